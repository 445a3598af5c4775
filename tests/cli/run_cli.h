#pragma once
// Runs the built authenticator-cli as a child process, as a user would from a shell.

#include <string>
#include <vector>

namespace ketl::test {

struct CliRun {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// `args` excludes the program name; `input` is written to the child's standard input, which is
// then closed. Extra environment entries ("NAME=value") are added to the inherited ones.
CliRun RunCli(const std::vector<std::string>& args, const std::string& input,
              const std::vector<std::string>& extraEnv = {});

}  // namespace ketl::test
