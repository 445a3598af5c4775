#pragma once
// `code`: the TOTP code of a secret read from standard input.

#include "cli/command.h"

namespace ketl::cli {

int RunCode(const CommandArgs& args, CliContext& context);

}  // namespace ketl::cli
