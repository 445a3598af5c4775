// Installing an update: the install phase of TKvAutoUpdate.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <thread>

#include "net/error_text.h"
#include "net/http_request.h"
#include "otp/clock.h"
#include "storage/crypto_service.h"
#include "support/kv_encrypt_string.h"
#include "update/decompress_text.h"
#include "update/file_entry.h"
#include "update/file_error.h"
#include "update/kv_auto_update.h"
#include "update/kv_file_lib.h"
#include "update/release_signature.h"
#include "update/restart_phase.h"
#include "update/shell_execute.h"
#include "update/staging.h"
#include "update/update_log.h"

namespace ketl {

namespace {

// These must equal the check's key and shift, because the same stored credentials are unscrambled
// here.
constexpr int32_t kCredentialKey = 482913;
constexpr uint32_t kCredentialShift = 7351;
// Permission bits of a staged file: the program itself must be executable.
constexpr int kStagedExecutableMode = 0700;
// Other staged files are readable and writable by the owner only.
constexpr int kStagedFileMode = 0600;

// A file chosen for download: its resolved local path, its server name and the server's date,
// which the staged copy and its record receive.
struct UpdateEntry {
    std::string Local;
    std::string Remote;
    double ServerDate = 0;
};

// Returns the part after the last '/', or the whole path when there is none; it is used only in
// the progress text.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fetches the signature beside url and checks body against it; "" when it holds, else why not.
std::string CheckSignature(const std::string& url, const std::string& body, const std::string& publicKey,
                           const HttpRequestOptions& options) {
    // The signature has its own size limit but reuses the credentials and timeout of the file it
    // signs.
    HttpRequestOptions signatureOptions = options;
    signatureOptions.MaxBodyBytes = kMaxSignatureFileSize;
    const HttpGetResult got = HttpGetUrl(SignatureUrl(url), signatureOptions);
    if (!got.Success) {
        return "no signature: HTTP " + std::to_string(got.StatusCode) + " " + got.ErrorText;
    }
    std::string why;
    const auto signature = ParseSignatureFile(got.Body, &why);
    if (!signature) return why;
    // Verifies the bytes as downloaded, so callers decompress only what was signed.
    if (!VerifyEd25519(publicKey, body, *signature)) return "the signature does not match";
    return {};
}

}  // namespace

std::string TKvAutoUpdate::InstallLogPath() const {
    const std::string folder = LogFolder.empty() ? GetTempFolder() : LogFolder;
    if (folder.empty()) return {};
    // Uses the same folder rule as CheckLogPath, with " Install" passed to UpdateLogName so this
    // log is named apart from the check log.
    return folder + UpdateLogName(Title, " Install");
}

bool TKvAutoUpdate::InstallUpdate(bool silent) {
    // Every box goes through this, and silent or an empty hook shows nothing.
    const auto box = [&](const std::function<void(const std::string&)>& show, const std::string& text) {
        if (!silent && show) show(text);
    };
    HttpRequestOptions options;
    options.UserName = UnscrambleValue(username_, kCredentialKey, kCredentialShift);
    options.Password = UnscrambleValue(password_, kCredentialKey, kCredentialShift);
    WipeOnExit wipeUser(options.UserName);
    WipeOnExit wipePassword(options.Password);
    options.ConnectTimeout = kUpdateConnectTimeout;
    const UpdateServerLayout layout = SplitUpdateUrl(UpdateURL);

    TUpdateLog log;
    const std::string logPath = InstallLogPath();
    log.Open(logPath);
    log.Line("Update started at " + FormatLogDateTime(NowLocal ? NowLocal() : UtcToLocal(UtcNow())));
    bool result = false;

    // A key of any length other than kEd25519PublicKeySize counts as no key, even when
    // Availability is Enabled; that case is reported with the NoReleaseKey text.
    if (Availability != InstallAvailability::Enabled || ReleasePublicKey.size() != kEd25519PublicKeySize) {
        const InstallAvailability why = Availability != InstallAvailability::Enabled
                                            ? Availability
                                            : InstallAvailability::NoReleaseKey;
        log.Line("Installing is not possible: " + InstallRefusalText(why, Title));
        box(Hooks.ErrorBox, InstallRefusalText(why, Title));
        return false;
    }
    // Without a server base address there is nothing to request, so this returns false with no
    // box.
    if (layout.Base.empty()) return false;

    std::vector<std::string> aux = AuxFiles;
    // Unlike the check, installing requires the listing to be signed. A missing, mis-signed or
    // unparsable listing stops the install with a warning instead of falling back to AuxFiles.
    if (!FileListURL.empty()) {
        HttpRequestOptions listOptions = options;
        listOptions.UseCache = true;
        listOptions.MaxBodyBytes = kMaxListingBytes;
        const HttpGetResult got = HttpGetUrl(FileListURL, listOptions);
        std::string why;
        std::optional<std::vector<std::string>> lines;
        if (got.Success) {
            why = CheckSignature(FileListURL, got.Body, ReleasePublicKey, options);
            if (why.empty()) lines = ParseFileListing(got.Body, &why);
        }
        if (!got.Success || !lines) {
            log.Line("File listing not available " + FileListURL + " : HTTP " + std::to_string(got.StatusCode) +
                     " " + (got.Success ? why : got.ErrorText));
            box(Hooks.WarningBox, "Software update information is not currently available.  Please try again later.");
            return false;
        }
        log.Line("Got file listing from " + FileListURL);
        AuxFiles = *lines;
        aux = std::move(*lines);
    }

    // Starts as the installed program. It is replaced by the staged copy when the executable
    // itself is downloaded, so the new version runs the restart phase.
    std::string exeToRun = ExeName;
    if (Hooks.SetProgressText) Hooks.SetProgressText("Checking for Update Files...");
    if (Hooks.ShowProgress) Hooks.ShowProgress();

    const std::string appFolder = ExtractFilePath(ExeName);
    std::vector<FileEntry> entries{{ExeName, layout.Name}};
    for (const std::string& line : aux) entries.push_back(SplitFileEntry(line));
    std::vector<UpdateEntry> toUpdate;
    // Same selection as the check, except that files outside the folder or unreachable on the
    // server are skipped without any status, and the date gap is measured in both directions.
    for (size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& entry = entries[i];
        if (entry.Remote.empty() || entry.Local.empty()) continue;
        const std::string local = i == 0 ? entry.Local : ResolveLocalPath(entry.Local, appFolder);
        if (local.empty()) continue;
        log.Write(entry.Remote + " (" + local + ") ... ");
        if (!PathInsideFolder(local, appFolder)) {
            log.Line("refused: it lies outside the program folder");
            continue;
        }
        const double localDate = GetFileDateUtc(local);
        const HttpHeadResult head = HttpHeadUrl(layout.FileUrl(entry.Remote), options);
        if (!head.Success) {
            log.Line("could not be checked: HTTP " + std::to_string(head.StatusCode) + " " + head.ErrorText);
            continue;
        }
        const double serverDate = head.LastModified;
        const double apart = serverDate > localDate ? serverDate - localDate : localDate - serverDate;
        // Any gap beyond 5 s counts either way: a local file 10 s newer than the server's is also
        // replaced, which the check reports as usPackageOlder.
        if ((serverDate > 0 && apart > kUpdateDateTolerance) || localDate <= 0) {
            log.Line("will be updated");
            toUpdate.push_back({local, entry.Remote, serverDate});
        } else {
            log.Line("is up to date");
        }
    }

    if (!toUpdate.empty()) {
        ClearStaging(StagingRoot);
        const std::string tempFolder = GetTempFolder();
        const std::string folder = tempFolder.empty() ? std::string() : StagingFolder(tempFolder, ExeName);
        try {
            // The record is written before any download, and a failure to write it stops the
            // install. The folder may still be "" here, and the test below catches that.
            WriteStagingRecord(StagingRoot, {ExeName, folder, CommandLineParams, silent, logPath});
            result = true;
        } catch (const std::exception& e) {
            log.Line(std::string("Error: ") + e.what());
        }
        // An empty folder (no temporary folder) or a ForceFolder result of 2 ends the install.
        if (result && (folder.empty() || ForceFolder(folder) == 2)) {
            log.Line("Temp folder " + folder + " could not be created");
            result = false;
        }
        if (result) {
            log.Line("Files to update: " + std::to_string(toUpdate.size()));
            // The loop stops at the first failed download, signature check, decompression or
            // write.
            for (size_t i = 0; i < toUpdate.size() && result; ++i) {
                const UpdateEntry& entry = toUpdate[i];
                if (Hooks.SetProgressText) {
                    Hooks.SetProgressText("Download " + std::to_string(i + 1) + " of " +
                                          std::to_string(toUpdate.size()) + " (" + FileNameOf(entry.Local) + ")...");
                }
                if (Hooks.SetProgress) Hooks.SetProgress(0);
                log.Write("Download " + entry.Remote + " (" + entry.Local + ") ... ");
                // The drawn name is both the staged file's name in the folder and the key of its
                // record in the store.
                const std::string name = DrawStagedFileName(folder, entry.Local);
                const std::string tempFile = folder + name;
                const std::string url = layout.FileUrl(entry.Remote);
                HttpRequestOptions getOptions = options;
                // Download progress and message pumping use the progress window's hooks; empty
                // hooks are copied as empty.
                getOptions.Progress = Hooks.SetProgress;
                getOptions.ProcessMessages = Hooks.ProcessMessages;
                // A stream longer than the largest file it may unpack to is refused as it comes.
                getOptions.MaxBodyBytes = kMaxDecompressedSize;
                const HttpGetResult got = HttpGetUrl(url, getOptions);
                if (!got.Success) {
                    log.Line("Error HTTP " + std::to_string(got.StatusCode) + " " + got.ErrorText);
                    result = false;
                    break;
                }
                log.Line("OK");
                // Pumps messages for DownloadSettleMs after each download, sleeping 1 ms per
                // round; a value of 0 or less skips the pause.
                const auto settleEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(DownloadSettleMs);
                while (std::chrono::steady_clock::now() < settleEnd) {
                    if (Hooks.ProcessMessages) Hooks.ProcessMessages();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // Nothing unsigned is unpacked, let alone staged.
                if (const std::string why = CheckSignature(url, got.Body, ReleasePublicKey, options); !why.empty()) {
                    log.Line("Signature check failed for " + entry.Remote + ": " + why);
                    result = false;
                    break;
                }
                log.Write("Save to " + tempFile + " ... ");
                try {
                    const std::string bytes = DecompressText(got.Body);
                    // The executable is recognized by a path equal to ExeName, which is how entry
                    // 0 was built.
                    const bool isExe = entry.Local == ExeName;
                    // Mode 0700 for the executable and 0600 otherwise, dated with the server's
                    // date converted to local time.
                    if (WriteFileWithDate(tempFile, bytes, isExe ? kStagedExecutableMode : kStagedFileMode,
                                          UtcToLocal(entry.ServerDate))) {
                        log.Line("OK");
                        // The record is written only after the file was saved.
                        WriteStagedFile(StagingRoot, name, {tempFile, entry.Local, entry.ServerDate});
                        if (isExe) exeToRun = tempFile;
                    } else {
                        log.Line(LastFileError());
                        result = false;
                    }
                } catch (const std::exception& e) {
                    log.Line(std::string("Error: ") + e.what());
                    result = false;
                }
            }
        }
    }

    // Progress closes in every case. With nothing to update, result stays false and nothing is
    // started.
    if (Hooks.CloseProgress) Hooks.CloseProgress();
    if (result) {
        log.Line("Start " + exeToRun);
        log.Close();
        const RestartCommand command{false, ExeName, static_cast<int32_t>(::getpid()),
                                     static_cast<int32_t>(::getpid()), Title};
        // Starts the staged or installed executable in its own folder with the restart arguments;
        // this program ends only when that start succeeded.
        if (ShellExecuteWait("open", exeToRun, RestartArguments(command), ExtractFilePath(exeToRun), false)) {
            // With ForcedTerminate (the default), the process ends at once. Otherwise the main
            // window is asked to close, and if there is no hook or it returns false, EndProcess or
            // std::_Exit ends the process; _Exit runs no destructors or atexit handlers.
            if (ForcedTerminate || !Hooks.CloseMainWindow || !Hooks.CloseMainWindow()) {
                if (Hooks.EndProcess) {
                    Hooks.EndProcess(0);
                } else {
                    std::_Exit(0);
                }
            }
        } else {
            // The staging records written above are not cleared here when the start fails.
            result = false;
            box(Hooks.ErrorBox, "An error occurred attempting to install the " + Title + " update.\r\n\r\n" +
                                    LastErrorText());
        }
    }
    log.Close();
    return result;
}

}  // namespace ketl
