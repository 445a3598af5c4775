/*
 * Checks whether newer files exist on the update server by comparing each server file's
 * Last-Modified date with the local file's date, and folds every result into one severity-ordered
 * status. Each check copies the settings into a Settings snapshot, runs the static Run on that
 * copy, and then Apply writes a downloaded listing back to the component. CheckForUpdate does all
 * three on the calling thread. CheckInBackground runs only Run on a worker, then does Apply and
 * calls the handler in a completion passed to the dispatcher.
 */
#include "update/kv_auto_update.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "net/generic_proc_thread.h"
#include "net/http_request.h"
#include "otp/clock.h"
#include "platform/process_control.h"
#include "platform/process_identity.h"
#include "storage/crypto_service.h"
#include "support/kv_encrypt_string.h"
#include "update/file_entry.h"
#include "update/rtf_reader.h"
#include "update/kv_file_lib.h"
#include "update/update_log.h"

namespace ketl {

namespace {

// The scrambler's key and shift for the two credentials.
constexpr int32_t kCredentialKey = 482913;
constexpr uint32_t kCredentialShift = 7351;

// Keeps the highest status seen. Because the enum is ordered by severity, one unreachable file
// (usError, 4) outranks everything else, and one file that needs an update (3) outranks files that
// are up to date (1).
void Raise(UpdateStatus& worst, UpdateStatus status) {
    worst = std::max(worst, status);
}

}  // namespace

// Everything Run reads, copied on the calling thread so the worker never touches the component's
// members.
struct TKvAutoUpdate::Settings {
    std::string UpdateURL;
    std::vector<std::string> AuxFiles;
    std::string Username;  // as stored (scrambled)
    std::string Password;
    std::string FileListURL;
    std::string InfoURLRTF;
    std::string InfoURLText;
    std::string ExeName;
    std::string LogPath;
    double Now = 0;
};

struct TKvAutoUpdate::Outcome {
    UpdateStatus Status = usUnspecified;
    std::optional<std::vector<std::string>> Listing;
};

const char* UpdateStatusText(UpdateStatus status) {
    switch (status) {
        case usUpToDate:
            return "Software is already up-to-date.";
        case usPackageOlder:
            return "The update package is older than the installed version.";
        case usUpdateAvailable:
            return "An update is available and can be installed.";
        case usError:
            return "Update cannot be installed; one or more error conditions prevent updating.";
        case usUnspecified:
            break;
    }
    // usUnspecified stays when every entry was skipped for lacking a local or remote name.
    return "Update cannot be installed; reason is not specified.";
}

TKvAutoUpdate::TKvAutoUpdate() : ExeName(OwnExecutablePath()), CommandLineParams(OwnCommandLineArgs()) {}

TKvAutoUpdate::~TKvAutoUpdate() {
    WipeString(username_, 3);
    WipeString(password_, 3);
}

void TKvAutoUpdate::SetHTTPUsername(const std::string& value) {
    // Only the scrambled form is stored; Run and InstallUpdate unscramble it with the same key and
    // shift.
    username_ = ScrambleValue(value, kCredentialKey, kCredentialShift);
}

void TKvAutoUpdate::SetHTTPPassword(const std::string& value) {
    password_ = ScrambleValue(value, kCredentialKey, kCredentialShift);
}

std::string TKvAutoUpdate::CheckLogPath() const {
    const std::string folder = LogFolder.empty() ? GetTempFolder() : LogFolder;
    if (folder.empty()) return {};
    return folder + UpdateLogName(Title);
}

TKvAutoUpdate::Settings TKvAutoUpdate::Snapshot() const {
    Settings s;
    s.UpdateURL = UpdateURL;
    s.AuxFiles = AuxFiles;
    s.Username = username_;
    s.Password = password_;
    s.FileListURL = FileListURL;
    s.InfoURLRTF = InfoURLRTF;
    s.InfoURLText = InfoURLText;
    s.ExeName = ExeName;
    s.LogPath = CheckLogPath();
    // NowLocal lets tests fix the log's start time; otherwise the UTC clock is converted to local
    // time.
    s.Now = NowLocal ? NowLocal() : UtcToLocal(UtcNow());
    return s;
}

TKvAutoUpdate::Outcome TKvAutoUpdate::Run(const Settings& s, std::string* rtfInfo,
                                          std::string* textInfo) {
    Outcome outcome;
    HttpRequestOptions options;
    // The plain credentials exist only in these options, and WipeOnExit overwrites them however
    // Run leaves.
    options.UserName = UnscrambleValue(s.Username, kCredentialKey, kCredentialShift);
    options.Password = UnscrambleValue(s.Password, kCredentialKey, kCredentialShift);
    WipeOnExit wipeUser(options.UserName);
    WipeOnExit wipePassword(options.Password);
    options.ConnectTimeout = kUpdateConnectTimeout;
    const UpdateServerLayout layout = SplitUpdateUrl(s.UpdateURL);

    TUpdateLog log;
    log.Open(s.LogPath);
    UpdateStatus worst = usUnspecified;
    log.Line("Update started at " + FormatLogDateTime(s.Now));

    std::vector<std::string> aux = s.AuxFiles;
    bool examine = true;
    // If the listing download fails or ParseFileListing rejects it, the status becomes usError and
    // no file is examined, because the file set is unknown; AuxFiles keeps its old lines.
    if (!s.FileListURL.empty()) {
        HttpRequestOptions listOptions = options;
        listOptions.UseCache = true;
        listOptions.MaxBodyBytes = kMaxListingBytes;
        const HttpGetResult got = HttpGetUrl(s.FileListURL, listOptions);
        std::string why;
        std::optional<std::vector<std::string>> lines;
        if (got.Success) lines = ParseFileListing(got.Body, &why);
        if (!got.Success) {
            worst = usError;
            examine = false;
        } else if (!lines) {
            log.Line("File listing refused (" + why + "): " + s.FileListURL);
            worst = usError;
            examine = false;
        } else {
            log.Line("Downloaded File Listing " + s.FileListURL);
            aux = *lines;
            // Kept in the Outcome instead of being written to AuxFiles, since Run may be on a
            // worker; Apply stores it.
            outcome.Listing = std::move(lines);
        }
    }

    if (examine) {
        try {
            const std::string appFolder = ExtractFilePath(s.ExeName);
            // The executable's own entry first (taken as it is: its path may hold "=" or "%"),
            // then the further files.
            std::vector<FileEntry> entries{{s.ExeName, layout.Name}};
            for (const std::string& line : aux) entries.push_back(SplitFileEntry(line));
            for (size_t i = 0; i < entries.size(); ++i) {
                const FileEntry& entry = entries[i];
                if (entry.Remote.empty() || entry.Local.empty()) continue;
                // Only the further files are resolved against the executable's folder; entry 0
                // already holds the full executable path.
                const std::string local = i == 0 ? entry.Local : ResolveLocalPath(entry.Local, appFolder);
                if (local.empty()) continue;
                log.Write("Check File " + entry.Remote + " ... ");
                // The server must not be able to name a file outside the program's folder.
                if (!PathInsideFolder(local, appFolder)) {
                    log.Line("Refused: " + local + " lies outside the program folder");
                    Raise(worst, usError);
                    continue;
                }
                const double localDate = GetFileDateUtc(local);
                const HttpHeadResult head = HttpHeadUrl(layout.FileUrl(entry.Remote), options);
                if (!head.Success) {
                    log.Line("Could not check " + entry.Remote + ": HTTP " +
                             std::to_string(head.StatusCode) + " " + head.ErrorText);
                    Raise(worst, usError);
                    continue;
                }
                const double serverDate = head.LastModified;
                log.Write(FormatLogDateTime(serverDate) + " ");
                // Example, with the 5 s tolerance expressed in days: a local file 10 s older than
                // the server's needs an update, while one 3 s older is up to date. A missing local
                // file (date <= 0) always needs installing. A server date of 0 combined with an
                // existing local file lands in the older-package branch.
                if ((serverDate > 0 && localDate + kUpdateDateTolerance < serverDate) || localDate <= 0) {
                    Raise(worst, usUpdateAvailable);
                    log.Line(localDate <= 0 ? std::string("Local File Missing... needs to be installed")
                                            : "Needs update from local copy " + FormatLogDateTime(localDate));
                } else if (localDate - kUpdateDateTolerance > serverDate) {
                    Raise(worst, usPackageOlder);
                    log.Line("Older Local @ " + FormatLogDateTime(localDate));
                } else {
                    Raise(worst, usUpToDate);
                    log.Line("Up-to-date Local @ " + FormatLogDateTime(localDate));
                }
            }

            // A null output skips the request. An empty URL or a failed download leaves the output
            // empty, and such failures are only logged, never raising the status.
            const auto fetchInfo = [&](std::string* out, const std::string& url, const char* what) {
                if (!out) return;
                out->clear();
                if (url.empty()) return;
                HttpRequestOptions infoOptions = options;
                infoOptions.MaxBodyBytes = kMaxRtfBytes;
                const HttpGetResult got = HttpGetUrl(url, infoOptions);
                if (got.Success) {
                    *out = got.Body;
                } else {
                    log.Line(std::string(what) + " Info Not Available: HTTP " +
                             std::to_string(got.StatusCode) + " " + got.ErrorText + " " + url);
                }
            };
            fetchInfo(rtfInfo, s.InfoURLRTF, "RTF");
            fetchInfo(textInfo, s.InfoURLText, "Text");
        } catch (const std::exception& e) {
            log.Line(std::string("Fatal error: ") + e.what());
            Raise(worst, usError);
        }
    }

    log.Line(UpdateStatusText(worst));
    log.Close();
    outcome.Status = worst;
    return outcome;
}

void TKvAutoUpdate::Apply(Outcome& outcome) {
    if (outcome.Listing) AuxFiles = std::move(*outcome.Listing);
}

UpdateStatus TKvAutoUpdate::CheckForUpdate(std::string* rtfInfo, std::string* textInfo) {
    // Anything thrown by Snapshot, Run or Apply becomes usError, which is how CheckForUpdate never
    // throws.
    try {
        Settings settings = Snapshot();
        // The snapshot holds its own scrambled copies; these wipe them on return.
        WipeOnExit wipeUser(settings.Username);
        WipeOnExit wipePassword(settings.Password);
        Outcome outcome = Run(settings, rtfInfo, textInfo);
        Apply(outcome);
        return outcome.Status;
    } catch (const std::exception&) {
        return usError;
    }
}

void TKvAutoUpdate::CheckInBackground(std::function<void(UpdateStatus)> handler) {
    CheckStatus = usUnspecified;
    OnChecked = std::move(handler);
    // Shared by the worker and completion lambdas, so the last owner destroys it and wipes the
    // snapshot's credentials.
    struct Job {
        Settings settings;
        Outcome outcome;
        ~Job() {
            WipeString(settings.Username, 3);
            WipeString(settings.Password, 3);
        }
    };
    auto job = std::make_shared<Job>();
    job->settings = Snapshot();
    // Once the component is destroyed, alive_ is released and this weak reference expires, so the
    // completion touches no member through a dangling this.
    std::weak_ptr<int> alive = alive_;
    TGenericProcThread::Start(
        Dispatcher, {}, nullptr,
        [job](std::any&) {
            // Only the static Run executes on the worker, with no description outputs, and it
            // reads nothing but the snapshot.
            job->outcome = Run(job->settings, nullptr, nullptr);
        },
        nullptr, nullptr, nullptr,
        [this, job, alive](bool, std::any&, const std::exception_ptr&) {
            if (alive.expired()) return;  // the component has gone meanwhile
            Apply(job->outcome);
            CheckStatus = job->outcome.Status;
            // Moved out and cleared before the call, so the handler runs once and may itself start
            // another check with a new handler.
            auto done = std::move(OnChecked);
            OnChecked = nullptr;
            if (done) done(CheckStatus);
        },
        TThreadPriority::Lower);
}

}  // namespace ketl
