#pragma once
// Reading a secret from standard input: secrets never travel on the command line, where other
// users of the machine can read them.

#include <cstddef>
#include <optional>
#include <string>

#include "cli/command.h"

namespace ketl::cli {

// No secret or link is longer; a longer line is refused rather than read on without end.
inline constexpr size_t kMaxInputLine = 8192;

// One line without its line end ("\n" or "\r\n"); nullopt at end of input. On a terminal the
// typing is not echoed and `prompt` is shown on the error stream. A line of more than maxLength
// characters throws CommandError (the rest is not read). The caller wipes the result.
std::optional<std::string> ReadSecretLine(CliContext& context, const char* prompt,
                                          size_t maxLength = kMaxInputLine);

}  // namespace ketl::cli
