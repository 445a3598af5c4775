#pragma once
// Reading a secret from standard input: secrets never travel on the command line, where other
// users of the machine can read them.

#include <optional>
#include <string>

#include "cli/command.h"

namespace ketl::cli {

// One line without its line end ("\n" or "\r\n"); nullopt at end of input. On a terminal the
// typing is not echoed and `prompt` is shown on the error stream. The caller wipes the result.
std::optional<std::string> ReadSecretLine(CliContext& context, const char* prompt);

}  // namespace ketl::cli
