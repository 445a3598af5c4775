#pragma once
// The update component: knows where the program's current files lie on the update server,
// compares each server file's date with the local file's and reports one status. Downloading
// and installing build on it. Plain C++: the windows live in files of their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/main_thread_dispatcher.h"
#include "storage/kv_registry.h"
#include "update/install_policy.h"

namespace ketl {

// Ordered by severity; a check reports the highest value any step produced.
enum UpdateStatus : uint8_t {
    usUnspecified = 0,
    usUpToDate = 1,
    usPackageOlder = 2,
    usUpdateAvailable = 3,
    usError = 4,
};

// The line a check writes last for each status.
const char* UpdateStatusText(UpdateStatus status);

// What installing shows and asks while it runs; the windows hand these in. Any left empty is
// skipped (EndProcess defaults to ending the process at once).
struct TInstallHooks {
    std::function<void(const std::string&)> SetProgressText;
    std::function<void(int)> SetProgress;  // 0..1000
    std::function<void()> ShowProgress;
    std::function<void()> CloseProgress;
    std::function<void()> ProcessMessages;
    std::function<void(const std::string&)> ErrorBox;    // single button Cancel
    std::function<void(const std::string&)> WarningBox;  // single button Cancel
    // Closes the main window so the program ends normally; false when there is none.
    std::function<bool()> CloseMainWindow;
    std::function<void(int)> EndProcess;
};

// Server and local dates may differ this much (in days) and still count as the same.
inline constexpr double kUpdateDateTolerance = 5.0 / 86400.0;
inline constexpr uint32_t kUpdateConnectTimeout = 20'000;  // ms; the receive timeout stays

class TKvAutoUpdate {
public:
    TKvAutoUpdate();
    ~TKvAutoUpdate();
    TKvAutoUpdate(const TKvAutoUpdate&) = delete;
    TKvAutoUpdate& operator=(const TKvAutoUpdate&) = delete;

    // Address of the program's executable on the server; a query ("?...") on it is appended
    // to every file request.
    std::string UpdateURL;
    // Further files, one "local=remote" line each.
    std::vector<std::string> AuxFiles;
    // Kept scrambled behind "Encr:"; a value that already has the prefix is kept as it is.
    const std::string& HTTPUsername() const { return username_; }
    void SetHTTPUsername(const std::string& value);
    const std::string& HTTPPassword() const { return password_; }
    void SetHTTPPassword(const std::string& value);
    bool ForcedTerminate = true;
    // Optional listing whose lines replace AuxFiles before each check.
    std::string FileListURL;
    std::string InfoURLRTF;
    std::string InfoURLText;

    // Where the program runs: the executable's full path (its folder bounds every local file
    // an entry may name) and the title the logs are named after. Default: this process's
    // program file and "Ketl Authenticator".
    std::string ExeName;
    std::string Title = "Ketl Authenticator";
    // The folder of the logs, with a trailing "/"; "" = the private temporary folder.
    std::string LogFolder;
    // The current local date-time for the log; tests pass a fixed one.
    std::function<double()> NowLocal;
    // Runs the background check's completion on the main thread.
    std::shared_ptr<MainThreadDispatcher> Dispatcher;

    // Result of the last background check; 0 while one runs.
    UpdateStatus CheckStatus = usUnspecified;
    // One-shot completion handler of the background check.
    std::function<void(UpdateStatus)> OnChecked;

    // Blocking check on the calling thread. rtfInfo/textInfo (optional) receive the update's
    // descriptions. Never throws.
    UpdateStatus CheckForUpdate(std::string* rtfInfo = nullptr, std::string* textInfo = nullptr);
    // Starts the check on a worker one step below normal priority; on the main thread
    // afterwards CheckStatus is set and handler (if any) is called once.
    void CheckInBackground(std::function<void(UpdateStatus)> handler);

    // The full path of the check log.
    std::string CheckLogPath() const;

    // Installing. The store that keeps the staging (the user's store).
    RegRoot StagingRoot;
    // Whether this build installs at all (a package build or one without a release key does
    // not); the window asks this to tell the user how the newer version comes.
    InstallAvailability Availability = BuildInstallAvailability();
    // The release public key (32 raw bytes) every downloaded file must be signed with.
    std::string ReleasePublicKey = BuiltInReleaseKey();
    // The parameters of this process, handed to the new version. Default: our own.
    std::vector<std::string> CommandLineParams;
    TInstallHooks Hooks;
    // The progress window's pause after each download (ms).
    int DownloadSettleMs = 500;

    // Downloads every file that differs from the server's, checks its signature, unpacks it
    // into the private temporary folder, records it in the store and starts the restart phase,
    // then ends the program. True when the restart phase was started. silent suppresses every
    // message box. Runs on the main thread.
    bool InstallUpdate(bool silent);
    // The full path of the install log.
    std::string InstallLogPath() const;

private:
    struct Settings;
    struct Outcome;
    Settings Snapshot() const;
    static Outcome Run(const Settings& settings, std::string* rtfInfo, std::string* textInfo);
    void Apply(Outcome& outcome);

    std::string username_;
    std::string password_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ketl
