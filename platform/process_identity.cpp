/*
 * Finds which program file a process runs by reading its /proc/<pid>/exe link, and compares that
 * against a wanted path. It also splits this process's own /proc/self/cmdline into its arguments.
 */
#include "platform/process_identity.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ketl {

std::string ProcessExecutablePath(int32_t pid) {
    if (pid <= 0) return {};
    std::error_code ec;
    // Example: pid 1234 reads the link /proc/1234/exe. A failed read, such as for another user's
    // process, gives "".
    const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : path.string();
}

bool ProcessRunsFile(int32_t pid, const std::string& path) {
    const std::string running = ProcessExecutablePath(pid);
    if (running.empty() || path.empty()) return false;
    std::error_code ec;
    // weakly_canonical resolves links in the part of path that exists and normalizes the rest, so
    // the result can be compared as text with the resolved link. A program file shown with "
    // (deleted)" never matches.
    const auto wanted = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    return running == wanted.string();
}

std::vector<std::string> OwnCommandLineArgs() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    // Each argument ends in a NUL: "ketl\0--x\0\0" gives "ketl", "--x" and "". Empty arguments are
    // kept, and the final NUL adds no extra entry.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!args.empty()) args.erase(args.begin());  // the program name
    return args;
}

}  // namespace ketl
