/*
 * Starts programs through SpawnProcess, either directly or, for the "runas" verb, with pkexec
 * placed in front. When asked to wait, it polls WaitForProcess in 100 ms slices and lets the
 * caller's message pump run between them. EndThreadAndProcess ends a staging program by sending a
 * quit request, then killing a process by force.
 */
#include "update/shell_execute.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include <optional>
#include <thread>

#include "platform/last_error.h"
#include "platform/process_control.h"

namespace ketl {

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(100);

// pkexec from PATH, else from the usual place; "" when there is none.
std::string FindElevationTool() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        size_t start = 0;
        // Empty PATH entries are skipped, and /usr/bin is tried after every PATH folder.
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            if (end > start) folders.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    folders.emplace_back("/usr/bin");
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/pkexec";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

bool ShellExecuteWait(const std::string& verb, const std::string& file,
                      const std::vector<std::string>& args, const std::string& workDir, bool wait,
                      int* exitCode, const std::function<void()>& processMessages) {
    std::optional<int32_t> pid;
    if (verb.empty() || verb == "open") {
        pid = SpawnProcess(file, args, workDir);
    } else if (verb == "runas") {
        const std::string tool = FindElevationTool();
        if (tool.empty()) {
            // ECANCELED is the error a missing pkexec leaves, so callers see it as a declined
            // elevation.
            SetLastOsError(ECANCELED);
            return false;
        }
        // pkexec takes the program as its first argument, followed by the program's own arguments.
        std::vector<std::string> toolArgs{file};
        toolArgs.insert(toolArgs.end(), args.begin(), args.end());
        pid = SpawnProcess(tool, toolArgs, workDir);
    } else {
        SetLastOsError(EINVAL);
        return false;
    }
    if (!pid) return false;
    if (wait) {
        int code = 0;
        // Each unfinished wait returns after kWaitSlice and gives processMessages a turn; the loop
        // ends only when the process does.
        while (!WaitForProcess(*pid, kWaitSlice, &code)) {
            if (processMessages) processMessages();
        }
        if (exitCode) *exitCode = code;
    }
    return true;
}

bool EnablePrivilege(const std::string& name, bool enable) {
    (void)name;
    (void)enable;
    return true;
}

bool EndThreadAndProcess(int32_t threadId, int32_t processId, std::chrono::milliseconds timeout) {
    EnablePrivilege("SeDebugPrivilege", true);
    bool success = false;
    if (threadId != 0) {
        const bool asked = RequestProcessQuit(threadId);
        // The pause runs even when the quit request could not be sent.
        std::this_thread::sleep_for(kQuitRequestPause);
        if (asked) success = WaitForProcess(threadId, timeout);
    }
    // The forced kill runs whether or not the quit request worked, and its wait result replaces
    // the earlier one.
    if (processId != 0 && KillProcess(processId)) {
        success = WaitForProcess(processId, timeout);
    }
    return success;
}

}  // namespace ketl
