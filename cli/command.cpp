/*
 * Holds the program's one fixed table of commands, each with its name, synopsis, help summary and
 * run function, and answers lookups over it. FindCommand searches the table by exact name;
 * AllCommands copies the table and sorts the copy for the help text, leaving the table itself
 * untouched.
 */
#include "cli/command.h"

#include <algorithm>
#include <iterator>

#include "cli/code_command.h"
#include "cli/link_commands.h"
#include "cli/store_commands.h"

namespace ketl::cli {
namespace {

// Every command of the program, by name.
constexpr CliCommand kCommands[] = {
    {"add", "NAME [--store FILE]", "store a site; its secret key is read from standard input", RunAdd},
    {"add-uri", "[--store FILE]",
     "store a site from an otpauth://totp/ link read from standard input; prints the name it got", RunAddUri},
    {"code", "[--at UNIX_SECONDS]",
     "code of a Base32 secret read from standard input, now or at a Unix time; then the seconds left", RunCode},
    {"codes", "[--at UNIX_SECONDS] [--store FILE]",
     "each stored site's name, a tab and its code (\"Error\" when its secret cannot be read)", RunCodes},
    {"list", "[--store FILE]", "the stored site names, one a line, in the window's order", RunList},
    {"qr", "NAME [--png FILE] [--store FILE]",
     "the site's link as a QR code, drawn in the terminal or written as a PNG picture (mode 0600)", RunQr},
    {"remove", "NAME [--store FILE]", "delete a stored site", RunRemove},
    {"rename", "OLD NEW [--store FILE]", "give a stored site another name; its secret is not touched", RunRename},
    {"uri", "NAME [--store FILE]", "the site's otpauth://totp/ link, to move it to another authenticator", RunUri},
};

}  // namespace

// Linear search with whole, case-sensitive name comparison. The pointer refers into the static
// table, so it stays valid for the whole run; nullptr when no entry matches, as for "Code" or an
// empty name.
const CliCommand* FindCommand(std::string_view name) {
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [&](const CliCommand& command) { return command.name == name; });
    return it == std::end(kCommands) ? nullptr : &*it;
}

std::vector<CliCommand> AllCommands() {
    std::vector<CliCommand> commands(std::begin(kCommands), std::end(kCommands));
    // Byte-wise string_view order, so help stays alphabetical even if an entry is added to the
    // table out of order.
    std::sort(commands.begin(), commands.end(),
              [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    return commands;
}

}  // namespace ketl::cli
