#pragma once
// The restart phase of an update: a process started with "/KvUpdate" (or, elevated,
// "/AdmKvUpdate") waits for the program that staged the update to end, copies every staged
// file over its destination, starts the new version and ends. At an ordinary start the same
// code carries out the replacements and deletions left for this start and clears the staging.
//
// The program calls RunRestartPhase first thing in main(), before the toolkit starts:
//
//     if (const auto code = ketl::RunRestartPhase(argc, argv)) return *code;
//
// It returns the process's exit code when the process was started for the restart phase and
// nullopt for an ordinary start, which then goes on as usual and calls ClearStaging once it is
// the program's only instance (a start that hands over to a running one must not clear that
// one's staging while it downloads).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/kv_registry.h"
#include "update/update_log.h"

namespace ketl {

inline constexpr const char* kUpdateSwitch = "/KvUpdate";
inline constexpr const char* kAdminUpdateSwitch = "/AdmKvUpdate";

// Exit codes of an elevated restart phase.
inline constexpr int kAdminExitIncomplete = 0;   // at least one file was not handled
inline constexpr int kAdminExitReplaced = 1;     // every file replaced
inline constexpr int kAdminExitAtNextStart = 2;  // every file handled, one waits for the next start

// The five positions of the restart phase's command line.
struct RestartCommand {
    bool Admin = false;     // "/AdmKvUpdate" instead of "/KvUpdate"
    std::string ExePath;    // the installed executable, started afterwards
    int32_t ThreadId = 0;   // the installing process's main thread
    int32_t ProcessId = 0;  // the installing process
    std::string Title;
};
// The arguments as handed to the new process (one argument per position).
std::vector<std::string> RestartArguments(const RestartCommand& command);
// The same as one line, for the log: path and title in double quotes, the ids bare.
std::string RestartCommandLineText(const RestartCommand& command);
// Parameters joined with one blank, each one that holds a blank in double quotes.
std::string JoinParams(const std::vector<std::string>& params);

enum class RestartMessage { Error, Information, Plain };

struct RestartPhaseOptions {
    RegRoot Root;
    // This process's program file; "" = read from the system.
    std::string OwnExe;
    // Pauses and waits of the phase; tests shorten them.
    std::chrono::milliseconds FirstPause{300};
    std::chrono::milliseconds OldProcessWait{15000};
    std::chrono::milliseconds ForcedEndTimeout{10000};
    std::chrono::milliseconds SettlePause{1000};
    // How the second, elevated run is started ("runas": through pkexec).
    std::string ElevationVerb = "runas";
    // Shows a message (no window exists yet); default: written to standard error.
    std::function<void(RestartMessage, const std::string&)> ShowMessage;
};

class TRestartPhase {
public:
    explicit TRestartPhase(RestartPhaseOptions options);

    // Runs the phase for a command line whose first argument is one of the two switches and
    // returns the exit code. args excludes the program name.
    int Run(const std::vector<std::string>& args);

    // Copies one staged file (key Files\<keyName>) over its destination, which keeps its
    // permission bits. In the elevated run a failed copy is left for the next start and counts
    // as handled.
    bool ReplaceStagedFile(const std::string& keyName);

    bool UpdateMode = false;
    bool AdminMode = false;
    bool RebootPending = false;
    TUpdateLog Log;

private:
    void OpenLog();
    void Message(RestartMessage kind, const std::string& text);
    bool EndOldProcess(int32_t threadId, int32_t processId, const std::string& exePath);

    RestartPhaseOptions options_;
    std::string logPath_;
};

// True when args (without the program name) start the restart phase.
bool IsRestartPhaseCommand(const std::vector<std::string>& args);

// The start-up hook: for "/KvUpdate" and "/AdmKvUpdate" the phase's exit code; otherwise the
// operations left for this start are carried out and nullopt (the staging stays for the caller
// to clear).
// showMessage shows the phase's messages (none given: standard error).
using RestartMessageFunction = std::function<void(RestartMessage, const std::string&)>;
std::optional<int> RunRestartPhase(int argc, char** argv, const RegRoot& root,
                                   RestartMessageFunction showMessage = {});
// The same on the user's own store (AUTHENTICATOR_STORE or the default place), which is never
// created here. A store that is missing or cannot be opened leaves nothing to do at an ordinary
// start and fails a restart phase (0).
std::optional<int> RunRestartPhase(int argc, char** argv, RestartMessageFunction showMessage = {});

}  // namespace ketl
