#pragma once
// The commands of authenticator-cli. Each command group lives in a file of its own with a header
// that declares its run functions; the one table of commands, with their synopsis and summary,
// is in command.cpp.

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ketl::cli {

inline constexpr std::string_view kProgramName = "authenticator-cli";

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command ran and failed
inline constexpr int kExitUsage = 2;    // the command line was wrong

// Streams of one run; commands never reach for std::cin/std::cout themselves.
struct CliContext {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal = false;
    bool outIsTerminal = false;
};

using CommandArgs = std::vector<std::string_view>;  // the words after the command name

struct CliCommand {
    std::string_view name;
    std::string_view synopsis;  // options after the name, e.g. "[--at UNIX_SECONDS]"
    std::string_view summary;   // one line for the help text
    int (*run)(const CommandArgs& args, CliContext& context);
};

// A wrong command line. The program prints the message and the command's usage, exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure the user can act on; the program prints the message, exit code 1.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const CliCommand* FindCommand(std::string_view name);
std::vector<CliCommand> AllCommands();  // sorted by name

}  // namespace ketl::cli
