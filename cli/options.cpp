#include "cli/options.h"

#include <cctype>
#include <charconv>
#include <string>

namespace ketl::cli {
namespace {

// Codes are exact while the step counter fits in 32 bits: 2^32 steps of 30 seconds end in the year
// 6053; after that its low 32 bits wrap and the codes of year 1970 come back.
constexpr long double kEndOfExactCodes = 4294967296.0L * 30;  // 6053-01-23 02:08:00 UTC

const OptionSpec* FindSpec(const std::vector<OptionSpec>& specs, std::string_view name) {
    for (const auto& spec : specs) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

}  // namespace

bool ParsedOptions::Has(std::string_view name) const { return values_.find(name) != values_.end(); }

std::optional<std::string> ParsedOptions::Value(std::string_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string ParsedOptions::Required(std::string_view name) const {
    auto value = Value(name);
    if (!value) throw UsageError("missing option " + std::string(name));
    return *value;
}

ParsedOptions ParseOptions(const CommandArgs& args, const std::vector<OptionSpec>& specs) {
    ParsedOptions parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // Not repeated back: a stray word is often a secret typed in the wrong place.
        if (word.size() < 2 || word.substr(0, 2) != "--") {
            throw UsageError("unexpected argument (secrets are read from standard input)");
        }
        const size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        const OptionSpec* spec = FindSpec(specs, name);
        // An unknown name is not repeated (it may be a secret); a known one is ours to name.
        if (spec == nullptr) throw UsageError("unknown option");
        if (parsed.Has(name)) throw UsageError("option " + std::string(spec->name) + " given twice");

        std::string value;
        if (!spec->takesValue) {
            if (equals != std::string_view::npos) throw UsageError("option " + std::string(spec->name) + " takes no value");
        } else if (equals != std::string_view::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError("option " + std::string(spec->name) + " needs a value");
        }
        parsed.values_.emplace(std::string(name), std::move(value));
    }
    return parsed;
}

long double ParseUnixSeconds(std::string_view text, std::string_view option) {
    const auto invalid = [&] {
        // The value is not repeated: a secret pasted into the wrong place must not be echoed.
        return UsageError(std::string(option) + " wants Unix seconds (digits, optional fraction)");
    };
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    const auto allDigits = [](std::string_view s) {
        for (char c : s) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        }
        return true;
    };
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction) ||
        (dot != std::string_view::npos && fraction.empty())) {
        throw invalid();
    }
    long double seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size()) throw invalid();
    if (seconds >= kEndOfExactCodes) {
        throw UsageError(std::string(option) + " is after the year 6053, past which codes are not exact");
    }
    return seconds;
}

}  // namespace ketl::cli
