#pragma once
// Starting a program (optionally elevated) and waiting for it, and ending another process of
// the program. Programs get their arguments as a list, never through a shell.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ketl {

// How long EndThreadAndProcess lets the quit request work before it waits at all.
inline constexpr auto kQuitRequestPause = std::chrono::milliseconds(5000);

// verb "open" (or "") starts file with args; "runas" starts it elevated through pkexec, which
// counts as declined (false) when pkexec is missing or refuses. workDir "" keeps ours. With
// wait, waits for the process to end, calling processMessages (when given) every 100 ms, and
// stores its exit code in *exitCode. True when the program was started. A failure leaves the
// OS error in the last-error slot.
bool ShellExecuteWait(const std::string& verb, const std::string& file,
                      const std::vector<std::string>& args, const std::string& workDir, bool wait,
                      int* exitCode = nullptr, const std::function<void()>& processMessages = {});

// Nothing to enable on this system: always true.
bool EnablePrivilege(const std::string& name, bool enable);

// Ends the program that staged an update. With threadId: sends it the quit request (SIGTERM),
// always waits kQuitRequestPause, then up to timeout for it to end. With processId: ends that
// process by force (SIGKILL) and waits up to timeout. True when the process ended in time.
bool EndThreadAndProcess(int32_t threadId, int32_t processId, std::chrono::milliseconds timeout);

}  // namespace ketl
