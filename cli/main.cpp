// authenticator-cli: the command-line tool over the same libraries as the window.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "cli/command.h"
#include "ketl_config.h"
#include "platform/process_hardening.h"
#include "storage/crypto_service.h"

namespace ketl::cli {
namespace {

bool IsHelp(std::string_view word) { return word == "--help" || word == "-h"; }

void PrintHelp(std::ostream& out) {
    out << "Usage: " << kProgramName << " COMMAND [OPTIONS]\n"
        << "       " << kProgramName << " --help | --version\n\n"
        << "Secrets are read from standard input, never from the command line.\n\n"
        << "Commands:\n";
    for (const auto& command : AllCommands()) {
        out << "  " << command.name << ' ' << command.synopsis << "\n      " << command.summary << '\n';
    }
    out << "\nExit codes: 0 success, 1 failure, 2 wrong command line.\n";
}

void PrintCommandUsage(std::ostream& out, const CliCommand& command) {
    out << "Usage: " << kProgramName << ' ' << command.name << ' ' << command.synopsis << '\n';
}

int Usage(CliContext& context, const std::string& message) {
    context.err << kProgramName << ": " << message << '\n';
    PrintHelp(context.err);
    return kExitUsage;
}

int Run(int argc, char** argv, CliContext& context) {
    const CommandArgs words(argv + 1, argv + argc);
    if (words.empty()) return Usage(context, "no command given");
    const std::string_view first = words.front();
    if (IsHelp(first)) {
        PrintHelp(context.out);
        return kExitOk;
    }
    if (first == "--version") {
        context.out << kProgramName << ' ' << KETL_VERSION << '\n';
        return kExitOk;
    }
    const CliCommand* command = FindCommand(first);
    if (command == nullptr) {
        // Not repeated back: a word in the wrong place is often a secret.
        return Usage(context, first.starts_with('-') ? "unknown option" : "unknown command");
    }
    const CommandArgs args(words.begin() + 1, words.end());
    for (auto word : args) {
        if (IsHelp(word)) {
            PrintCommandUsage(context.out, *command);
            context.out << command->summary << '\n';
            return kExitOk;
        }
    }
    try {
        return command->run(args, context);
    } catch (const UsageError& e) {
        context.err << kProgramName << ' ' << command->name << ": " << e.what() << '\n';
        PrintCommandUsage(context.err, *command);
        return kExitUsage;
    } catch (const std::exception& e) {
        context.err << kProgramName << ' ' << command->name << ": " << e.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace
}  // namespace ketl::cli

int main(int argc, char** argv) {
    // Before any secret is read: no core files, no reading of this process's memory by others.
    ketl::HardenProcess();
    try {
        ketl::InitCryptoService();  // algorithm objects once, before any command runs
    } catch (const std::exception& e) {
        std::cerr << ketl::cli::kProgramName << ": " << e.what() << '\n';
        return ketl::cli::kExitFailure;
    }
    // std::cin reads through stdio; unbuffered, no copy of a secret line stays behind in a stdio
    // buffer that nobody wipes, and each byte goes straight into the reader's wiped string.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    ketl::cli::CliContext context{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1,
                                   isatty(STDOUT_FILENO) == 1};
    const int code = ketl::cli::Run(argc, argv, context);
    std::cout.flush();
    return std::cout ? code : ketl::cli::kExitFailure;
}
