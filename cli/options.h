#pragma once
// Option parsing shared by all commands: "--name VALUE", "--name=VALUE" and bare flags.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace ketl::cli {

struct OptionSpec {
    std::string_view name;  // with the dashes: "--at"
    bool takesValue = true;
};

// Options of several commands.
inline constexpr OptionSpec kAtOption{"--at", true};        // a Unix time, see ParseUnixSeconds
inline constexpr OptionSpec kStoreOption{"--store", true};  // the store file
inline constexpr OptionSpec kPngOption{"--png", true};      // a picture file to write

class ParsedOptions {
public:
    bool Has(std::string_view name) const;
    // The value of an option that takes one; nullopt when it was not given.
    std::optional<std::string> Value(std::string_view name) const;
    // Value(name), or a UsageError naming the option when it was not given.
    std::string Required(std::string_view name) const;

private:
    friend ParsedOptions ParseOptions(const CommandArgs& args, const std::vector<OptionSpec>& specs);
    std::map<std::string, std::string, std::less<>> values_;
};

// Throws UsageError on unknown options, missing values, repeated options and stray words.
ParsedOptions ParseOptions(const CommandArgs& args, const std::vector<OptionSpec>& specs);

// A Unix time as written on the command line: decimal digits with an optional fraction
// ("1700000000", "59.5"); no sign, exponent or blanks. Throws UsageError naming `option`.
long double ParseUnixSeconds(std::string_view text, std::string_view option = kAtOption.name);

}  // namespace ketl::cli
