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
