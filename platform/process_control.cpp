/*
 * Starts programs with posix_spawn, checks and waits for processes by id, and signals them,
 * storing OS errors in the thread's last-error slot. ReapChild is the shared step. It runs a
 * non-blocking waitpid that collects an ended child's status and flags ids that are not our
 * children. For those ids, WaitForProcess and ProcessRunning fall back to kill with signal 0 to
 * see whether the id still exists. The four functions that take an id deal with zero or less
 * before making any system call.
 */
#include "platform/process_control.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/last_error.h"

extern char** environ;

namespace ketl {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Reaps a child that has ended; nullopt while it runs or when pid is not a child of ours.
std::optional<int> ReapChild(int32_t pid, bool* notOurs) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, the pid once it has ended, and -1 with
    // ECHILD for an id that is not our child.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    *notOurs = r < 0 && errno == ECHILD;
    if (r != pid) return std::nullopt;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A signal ends the child with 128 plus the signal number; SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

}  // namespace

std::optional<int32_t> SpawnProcess(const std::string& file, const std::vector<std::string>& args,
                                    const std::string& workDir) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    // argv[0] is the file itself, and the list ends with nullptr as exec expects. The pointers
    // borrow from file and args, which outlive the spawn call.
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        SetLastOsError(ENOMEM);
        return std::nullopt;
    }
    int rc = 0;
    // The chdir runs in the child before the program starts, so this process's own working folder
    // stays unchanged.
    if (!workDir.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence SetLastOsError(rc)
    // below. It does not search PATH, so file is used as given.
    if (rc == 0) rc = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastOsError(rc);
        return std::nullopt;
    }
    return pid;
}

bool ProcessRunning(int32_t pid) {
    if (pid <= 0) return false;
    bool notOurs = false;
    // A child that has ended is reaped here, so a later WaitForProcess can no longer read its exit
    // code.
    if (ReapChild(pid, &notOurs)) return false;
    if (kill(pid, 0) == 0) return true;
    return errno == EPERM;  // someone else's process that still exists
}

bool WaitForProcess(int32_t pid, std::chrono::milliseconds timeout, int* exitCode) {
    if (pid <= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool notOurs = false;
        if (const auto code = ReapChild(pid, &notOurs)) {
            if (exitCode) *exitCode = *code;
            return true;
        }
        // For a process that is not our child, only kill with signal 0 can tell; ESRCH means the
        // id names no process any more.
        if (notOurs && kill(pid, 0) != 0 && errno == ESRCH) return true;
        // The process is checked once before the deadline is compared, so a zero timeout still
        // reports a process that has already ended.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool RequestProcessQuit(int32_t pid) {
    if (pid <= 0 || kill(pid, SIGTERM) != 0) {
        // kill reads an id of zero or less as a whole process group or as every process we may
        // signal. Such ids are refused and reported as ESRCH.
        if (pid <= 0) errno = ESRCH;
        SetLastOsErrorFromErrno();
        return false;
    }
    return true;
}

bool KillProcess(int32_t pid) {
    if (pid <= 0 || kill(pid, SIGKILL) != 0) {
        if (pid <= 0) errno = ESRCH;
        SetLastOsErrorFromErrno();
        return false;
    }
    return true;
}

std::string OwnExecutablePath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The /proc/self/exe link names the running program file; a link that cannot be read gives "".
    return ec ? std::string() : path.string();
}

}  // namespace ketl
