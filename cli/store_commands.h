#pragma once
// Commands over the stored sites: list, add, remove, rename, codes. Each takes --store FILE.

#include "cli/command.h"

namespace ketl::cli {

int RunList(const CommandArgs& args, CliContext& context);
int RunAdd(const CommandArgs& args, CliContext& context);
int RunRemove(const CommandArgs& args, CliContext& context);
int RunRename(const CommandArgs& args, CliContext& context);
int RunCodes(const CommandArgs& args, CliContext& context);

}  // namespace ketl::cli
