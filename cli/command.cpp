#include "cli/command.h"

#include <algorithm>

namespace ketl::cli {
namespace {

// Filled during static initialisation, so it must exist before the first registration.
std::vector<CliCommand>& Table() {
    static std::vector<CliCommand> table;
    return table;
}

}  // namespace

bool RegisterCommand(const CliCommand& command) {
    Table().push_back(command);
    return true;
}

const CliCommand* FindCommand(std::string_view name) {
    for (const auto& command : Table()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::vector<CliCommand> AllCommands() {
    std::vector<CliCommand> commands = Table();
    std::sort(commands.begin(), commands.end(),
              [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
    return commands;
}

}  // namespace ketl::cli
