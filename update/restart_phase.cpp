/*
 * Carries out the restart phase of an update and the start-up hook around it. Run reads the
 * command line that RestartArguments writes and waits for the installing process to end, or ends
 * it. It then reads that process's parameters, silence flag and log path from the staging key and
 * calls ReplaceStagedFile for each staged key, stopping at the first failure. A failing ordinary
 * run relaunches itself with the admin switch and takes that run's exit code as its verdict. The
 * elevated run reports through the kAdminExit codes and starts nothing. The two RunRestartPhase
 * overloads choose between the phase and an ordinary start.
 */
#include "update/restart_phase.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <thread>

#include "platform/process_control.h"
#include "platform/process_identity.h"
#include "storage/store_location.h"
#include "update/file_error.h"
#include "update/kv_file_lib.h"
#include "update/pending_file_ops.h"
#include "update/shell_execute.h"
#include "update/staging.h"

namespace ketl {

namespace {

// Sets the polling interval while the old process is awaited; the wait as a whole is bounded by
// OldProcessWait.
constexpr auto kPoll = std::chrono::milliseconds(10);

// Accepts 1 to 10 decimal digits and no sign. Ten digits stay below 10^10, so the 64-bit sum
// cannot overflow before the INT32_MAX check: "2147483647" passes, "2147483648" is refused.
std::optional<int32_t> ParseId(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// Resolves dots and links where the path exists; on an error the path comes back as written, so
// comparisons fall back to the raw text.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

// Callers treat a value of any other data type as absent and read "" instead of calling ReadString
// on it.
bool IsStringValue(TKvRegistry& reg, const std::string& name) {
    const RegDataType type = reg.GetDataType(name);
    return type == RegDataType::String || type == RegDataType::ExpandString;
}

}  // namespace

// The order must match the positions Run reads: switch at 0, executable at 1, thread id at 2,
// process id at 3 and title at 4.
std::vector<std::string> RestartArguments(const RestartCommand& command) {
    return {command.Admin ? kAdminUpdateSwitch : kUpdateSwitch, command.ExePath,
            std::to_string(command.ThreadId), std::to_string(command.ProcessId), command.Title};
}

// Writes the text for the log only; a title or path holding a double quote is written unchanged.
std::string RestartCommandLineText(const RestartCommand& command) {
    return std::string(command.Admin ? kAdminUpdateSwitch : kUpdateSwitch) + " \"" + command.ExePath + "\" " +
           std::to_string(command.ThreadId) + " " + std::to_string(command.ProcessId) + " \"" + command.Title +
           "\"";
}

// Only a blank triggers quoting, so {"a b", "c"} gives "a b" in quotes followed by c, while tabs
// and quotes inside a parameter are written as they are.
std::string JoinParams(const std::vector<std::string>& params) {
    std::string joined;
    for (const std::string& param : params) {
        if (!joined.empty()) joined += ' ';
        joined += param.find(' ') == std::string::npos ? param : "\"" + param + "\"";
    }
    return joined;
}

bool IsRestartPhaseCommand(const std::vector<std::string>& args) {
    return !args.empty() && (args[0] == kUpdateSwitch || args[0] == kAdminUpdateSwitch);
}

// Resolving OwnExe once here gives Run and EndOldProcess the same path to compare, and tests can
// preset it.
TRestartPhase::TRestartPhase(RestartPhaseOptions options) : options_(std::move(options)) {
    if (options_.OwnExe.empty()) options_.OwnExe = OwnExecutablePath();
}

// The log path comes from the staging key in Run. Run calls this again after the elevated run,
// because the log is closed while that run executes.
void TRestartPhase::OpenLog() {
    if (!logPath_.empty()) Log.Open(logPath_);
}

// Without a callback the kind is dropped and only the text reaches standard error.
void TRestartPhase::Message(RestartMessage kind, const std::string& text) {
    if (options_.ShowMessage) {
        options_.ShowMessage(kind, text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool TRestartPhase::EndOldProcess(int32_t threadId, int32_t processId, const std::string& exePath) {
    // On this system the main thread's id is the process id. An id that no longer runs this
    // program names a process that has ended (the id may since have gone to another program,
    // which must not be touched).
    const int32_t pid = processId != 0 ? processId : threadId;
    // Besides the executable named on the command line, ours also matches the copy running this
    // phase (OwnExe) and a process whose reported path is the program's path followed by "
    // (deleted)".
    const std::string program = Canonical(exePath);
    const auto ours = [&] {
        return ProcessRunsFile(pid, program) || ProcessRunsFile(pid, options_.OwnExe) ||
               ProcessExecutablePath(pid) == program + " (deleted)";
    };
    // A process that no longer runs our program counts as ended, so nothing is signalled.
    if (!ours()) return true;
    EndThreadAndProcess(threadId, processId, options_.ForcedEndTimeout);
    // Success is judged by checking again after the forced end, not by anything
    // EndThreadAndProcess reports.
    return !ours();
}

bool TRestartPhase::ReplaceStagedFile(const std::string& keyName) {
    try {
        TKvRegistry reg(options_.Root.Store);
        reg.SetRootKey(options_.Root);
        if (!reg.OpenKeyWithMask(std::string(kStagedFilesKeyPath) + "\\" + keyName, KEY_ALL_ACCESS)) {
            Log.Line("Update info not available: " + keyName);
            return false;
        }
        const std::string temp = IsStringValue(reg, "TempFile") ? reg.ReadString("TempFile") : std::string();
        const std::string dest = IsStringValue(reg, "DestFile") ? reg.ReadString("DestFile") : std::string();
        Log.Write("Update " + temp + " to " + dest + " ... ");
        struct stat old {};
        // Records the old mode before the copy. A missing destination, or one that is not a
        // regular file such as a symbolic link, leaves hadDest false, so no chmod follows.
        const bool hadDest = !dest.empty() && ::lstat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        // Clearing first means LastFileError below describes only this file's attempt.
        ClearFileError();
        // Empty names are recorded as an error instead of attempting a copy, so the failure path
        // below still writes a reason into the key.
        if (temp.empty() || dest.empty()) {
            SetFileError("Open Source File", 0, std::string("the staged file has no name"));
        } else if (CopyFileWithTimes(temp, dest, false)) {
            // The replaced file keeps its permission bits (the staged copy has the download's).
            if (hadDest) ::chmod(dest.c_str(), old.st_mode & 07777);
            Log.Line("Updated");
            return true;
        }
        const std::string error = LastFileError();
        // Returning true keeps Run's loop going to the remaining files. RebootPending later makes
        // the elevated run exit with kAdminExitAtNextStart, and the Error value is still written
        // for the record.
        if (AdminMode) {
            Log.Line("delay until reboot");
            ScheduleFileOperation(options_.Root, temp, dest);
            reg.WriteInteger("PendingReboot", 1);
            RebootPending = true;
            reg.WriteString("Error", error);
            return true;
        }
        Log.Line("Failed " + error);
        reg.WriteString("Error", error);
        return false;
    } catch (const std::exception& e) {
        Log.Line(std::string("Exception ") + e.what());
        return false;
    }
}

int TRestartPhase::Run(const std::vector<std::string>& args) {
    // The two flags are exclusive and at most one is set, matching the switch in position 0.
    UpdateMode = !args.empty() && args[0] == kUpdateSwitch;
    AdminMode = !args.empty() && args[0] == kAdminUpdateSwitch;
    // Missing positions read as "", and ParseId then turns an empty or non-numeric id into 0,
    // meaning no process to wait for.
    const auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::string(); };
    const std::string exePath = arg(1);
    const int32_t threadId = ParseId(arg(2)).value_or(0);
    const int32_t processId = ParseId(arg(3)).value_or(0);
    const std::string title = arg(4);
    bool ok = true;
    bool oldProcessStayed = false;

    // 1. Wait for the installing program to end; end it by force when it stays.
    if (processId != 0) {
        // Gives the installing program time to exit on its own before polling begins.
        std::this_thread::sleep_for(options_.FirstPause);
        const std::string program = Canonical(exePath);
        const auto deadline = std::chrono::steady_clock::now() + options_.OldProcessWait;
        const auto running = [&] {
            return ProcessRunsFile(processId, program) || ProcessRunsFile(processId, options_.OwnExe) ||
                   ProcessExecutablePath(processId) == program + " (deleted)";
        };
        while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPoll);
        // Checked again after the loop, because the deadline may pass while the process still
        // runs.
        ok = !running();
    }
    if (!ok && (threadId != 0 || processId != 0)) {
        // Reached only when the process outlived OldProcessWait. If it survives the forced end, no
        // file is replaced and the user is told below.
        ok = EndOldProcess(threadId, processId, exePath);
        oldProcessStayed = !ok;
    }

    // 2. What the installing program left: its parameters, its silence, its log.
    std::vector<std::string> params;
    bool silent = false;
    // A missing or unreadable staging key leaves no parameters, silent false and no log. The
    // exception is swallowed so the phase still goes on to the files.
    try {
        TKvRegistry reg(options_.Root.Store);
        reg.SetRootKey(options_.Root);
        if (reg.OpenKeyWithMask(kStagingKeyPath, KEY_READ)) {
            const int32_t count =
                reg.GetDataType("ParamCount") == RegDataType::Integer ? reg.ReadInteger("ParamCount") : 0;
            // Reads at most 1000 parameters. A non-string ParamN keeps its place as an empty
            // argument, so later parameters do not shift.
            for (int32_t i = 1; i <= count && i <= 1000; ++i) {
                const std::string name = "Param" + std::to_string(i);
                params.push_back(IsStringValue(reg, name) ? reg.ReadString(name) : std::string());
            }
            silent = reg.GetDataType("Silent") == RegDataType::Integer && reg.ReadInteger("Silent") != 0;
            if (IsStringValue(reg, "LogFile")) logPath_ = reg.ReadString("LogFile");
        }
    } catch (const std::exception&) {
    }

    std::this_thread::sleep_for(options_.SettlePause);
    OpenLog();

    // 3. Replace the files; when a copy fails, hand everything to an elevated run.
    if (ok) {
        // Stops at the first failure; the files not yet copied stay staged for the elevated run.
        for (const std::string& key : StagedFileKeys(options_.Root)) {
            ok = ReplaceStagedFile(key);
            if (!ok) break;
        }
        // Only the ordinary run escalates, so an elevated run never starts another. The log is
        // closed first so the elevated process can write the same file.
        if (!ok && UpdateMode) {
            Log.Close();
            RestartCommand admin{true, exePath, threadId, processId, title};
            int code = 0;
            const std::string folder = ExtractFilePath(options_.OwnExe);
            // The elevated run's exit code decides: a failed start or 0 (incomplete) leaves ok
            // false, while 1 or 2 count as success. Code 2 also sets RebootPending, so nothing is
            // launched here.
            ok = ShellExecuteWait(options_.ElevationVerb, options_.OwnExe, RestartArguments(admin), folder, true,
                                  &code) &&
                 code > 0;
            OpenLog();
            if (code == kAdminExitAtNextStart) RebootPending = true;
        }
    }

    if (oldProcessStayed) {
        Log.Line("Could not update ... previous version could not be closed");
        if (!silent) {
            Message(RestartMessage::Error,
                    title + " could not be updated because the previous version could not be closed.");
        }
    }
    Log.Line(ok ? "Update appears to have installed correctly."
                : "One or more issues prevent the update from being complete.");

    // The elevated run returns its verdict to the ordinary run that started it, which does the
    // launching in step 4.
    if (AdminMode) {
        Log.Close();
        if (!ok) return kAdminExitIncomplete;
        return RebootPending ? kAdminExitAtNextStart : kAdminExitReplaced;
    }

    // 4. Start the new version (or, after a failure, the old one again).
    if (!RebootPending) {
        Log.Line("Start New Version");
        SpawnProcess(exePath, params, ExtractFilePath(exePath));
        // When this phase ran from a different file than the installed program, that file is
        // handed to ScheduleFileOperation with no destination, for a later start.
        if (Canonical(options_.OwnExe) != Canonical(exePath)) {
            ScheduleFileOperation(options_.Root, options_.OwnExe, "");
        }
    } else if (ok) {
        Log.Line("New version requires reboot; will not be launched");
        if (!silent) Message(RestartMessage::Information, title + " will be updated after you restart your computer.");
    }
    if (!ok && !silent) Message(RestartMessage::Plain, title + " could not be updated.");
    // Staging is cleared only on success, so after a failure the staged files and their Error
    // values stay in the store.
    if (ok) ClearStaging(options_.Root);
    Log.Close();
    // The ordinary run always exits with 0; outcomes are reported through messages and the log.
    return 0;
}

std::optional<int> RunRestartPhase(int argc, char** argv, const RegRoot& root, RestartMessageFunction showMessage) {
    std::vector<std::string> args;
    // Drops argv[0] so the positions match those Run expects.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (!IsRestartPhaseCommand(args)) {
        // The staging is the caller's to clear, once this start is the program's only instance:
        // a start that merely hands its link over must leave a running download alone.
        RunPendingFileOperations(root);
        return std::nullopt;
    }
    RestartPhaseOptions options;
    options.Root = root;
    options.ShowMessage = std::move(showMessage);
    TRestartPhase phase(std::move(options));
    return phase.Run(args);
}

std::optional<int> RunRestartPhase(int argc, char** argv, RestartMessageFunction showMessage) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    RegRoot root;
    try {
        // Never made here: a start that fails later (no display) must leave nothing behind, and
        // a store that does not exist yet holds nothing for this start.
        root = {OpenUserStore(std::nullopt, StoreEnvironment::FromProcess(), StoreOpening::ExistingOnly),
                HKEY_CURRENT_USER};
    } catch (const std::exception&) {
        // Without a store there is nothing to replace, so a restart phase exits with 0 and an
        // ordinary start simply goes on.
        if (IsRestartPhaseCommand(args)) return 0;
        return std::nullopt;
    }
    return RunRestartPhase(argc, argv, root, std::move(showMessage));
}

}  // namespace ketl
