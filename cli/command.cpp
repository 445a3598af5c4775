#include "cli/command.h"

#include <algorithm>
#include <iterator>

#include "cli/code_command.h"
#include "cli/store_commands.h"

namespace ketl::cli {
namespace {

// Every command of the program, by name.
constexpr CliCommand kCommands[] = {
    {"add", "NAME [--store FILE]", "store a site; its secret key is read from standard input", RunAdd},
    {"code", "[--at UNIX_SECONDS]",
     "code of a Base32 secret read from standard input, now or at a Unix time; then the seconds left", RunCode},
    {"codes", "[--at UNIX_SECONDS] [--store FILE]",
     "each stored site's name, a tab and its code (\"Error\" when its secret cannot be read)", RunCodes},
    {"list", "[--store FILE]", "the stored site names, one a line, in the window's order", RunList},
    {"remove", "NAME [--store FILE]", "delete a stored site", RunRemove},
};

}  // namespace

const CliCommand* FindCommand(std::string_view name) {
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [&](const CliCommand& command) { return command.name == name; });
    return it == std::end(kCommands) ? nullptr : &*it;
}

std::vector<CliCommand> AllCommands() {
    std::vector<CliCommand> commands(std::begin(kCommands), std::end(kCommands));
    std::sort(commands.begin(), commands.end(),
              [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    return commands;
}

}  // namespace ketl::cli
