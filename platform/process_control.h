#pragma once
// Starting, waiting for and ending other processes. Programs are started with their arguments
// as a list, never through a shell, so nothing in an argument is read as shell syntax.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ketl {

// Starts file with args (not including the program name itself) in workDir ("" = ours).
// The process id, or nullopt with the OS error in the last-error slot (the program missing
// or not executable is such an error).
std::optional<int32_t> SpawnProcess(const std::string& file, const std::vector<std::string>& args,
                                    const std::string& workDir);

// Waits up to timeout for the process to end, polling every few milliseconds. A child of
// ours is reaped and its exit code (128 + signal number after a signal) stored in *exitCode;
// for any other process only its disappearance can be seen and the exit code stays unknown.
// True when it has ended (a process id that names no process has ended).
bool WaitForProcess(int32_t pid, std::chrono::milliseconds timeout, int* exitCode = nullptr);

// True while a process of that id exists and has not ended.
bool ProcessRunning(int32_t pid);

// The quit request (SIGTERM) and the forced end (SIGKILL). False, with the OS error stored,
// when the signal could not be sent (no such process, or not ours to signal).
bool RequestProcessQuit(int32_t pid);
bool KillProcess(int32_t pid);

// The program file of this process ("" when it cannot be read).
std::string OwnExecutablePath();

}  // namespace ketl
