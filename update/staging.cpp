/*
 * Keeps the record of a staged update in the key-value store: values under kStagingKeyPath and one
 * subkey per downloaded file under kStagedFilesKeyPath. It also names the temporary folder and
 * files. Both writers work inside a TStoreTransaction that is committed only after every value is
 * written, while the readers swallow store errors. ClearStaging undoes a staging in three steps.
 * It drops the staging values, deletes each record's temporary file and empties the record, then
 * removes the temporary folder. Anything it cannot remove now goes to ScheduleFileOperation.
 */
#include "update/staging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "storage/crypto_service.h"
#include "update/pending_file_ops.h"

namespace ketl {

namespace {

// 62 letters and digits, so a 16-character draw has 62^16 outcomes.
constexpr std::string_view kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a file name with its dot ("" when none; a leading dot is no extension).
std::string ExtensionOf(const std::string& path) {
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    // dot == 0 keeps ".config" without an extension; "a.tar.gz" gives ".gz".
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat, so a dangling link still counts as a name in use.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void WriteStagingRecord(const RegRoot& root, const StagingRecord& record) {
    TStoreTransaction transaction(*root.Store);
    TKvRegistry reg(root.Store);
    reg.SetRootKey(root);
    if (!reg.OpenKey(kStagingKeyPath, true)) throw ERegistryException(SetDataFailedMessage("AppName"));
    reg.WriteString("AppName", record.AppName);
    reg.WriteString("TempPath", record.TempPath);
    // ParamCount tells ClearStaging how many Param values to delete; the values are numbered from
    // 1.
    reg.WriteInteger("ParamCount", static_cast<int32_t>(record.Params.size()));
    reg.WriteInteger("Silent", record.Silent ? 1 : 0);
    reg.WriteString("LogFile", record.LogFile);
    for (size_t i = 0; i < record.Params.size(); ++i) {
        reg.WriteString("Param" + std::to_string(i + 1), record.Params[i]);
    }
    transaction.Commit();
}

void WriteStagedFile(const RegRoot& root, const std::string& keyName, const StagedFile& file) {
    TStoreTransaction transaction(*root.Store);
    TKvRegistry reg(root.Store);
    reg.SetRootKey(root);
    if (!reg.OpenKey(std::string(kStagedFilesKeyPath) + "\\" + keyName, true)) {
        throw ERegistryException(SetDataFailedMessage("TempFile"));
    }
    reg.WriteString("TempFile", file.TempFile);
    reg.WriteString("DestFile", file.DestFile);
    // The double is stored as its raw sizeof(double) bytes.
    reg.WriteBinaryData("FileDate", &file.FileDate, sizeof file.FileDate);
    transaction.Commit();
}

std::vector<std::string> StagedFileKeys(const RegRoot& root) {
    std::vector<std::string> keys;
    try {
        TKvRegistry reg(root.Store);
        reg.SetRootKey(root);
        // A missing Files key means nothing is staged, which gives an empty list rather than an
        // error.
        if (!reg.OpenKeyWithMask(kStagedFilesKeyPath, KEY_READ)) return keys;
        std::vector<std::string> names;
        reg.GetKeyNames(names);
        for (const std::string& name : names) {
            TKvRegistry sub(root.Store);
            sub.SetRootKey(root);
            // Keys emptied by an earlier ClearStaging have no TempFile and are left out.
            if (sub.OpenKeyWithMask(std::string(kStagedFilesKeyPath) + "\\" + name, KEY_READ) &&
                sub.ValueExists("TempFile")) {
                keys.push_back(name);
            }
        }
    } catch (const std::exception&) {
    }
    return keys;
}

std::string StagingFolder(const std::string& tempFolder, const std::string& exePath) {
    std::string name = FileNameOf(exePath);
    const std::string extension = ExtensionOf(name);
    // tempFolder is joined without a separator, so it needs its own trailing slash. Example:
    // "/tmp/" and "/opt/app/Tool.bin" give "/tmp/Tool/".
    name.resize(name.size() - extension.size());
    return tempFolder + name + "/";
}

std::string DrawStagedFileName(const std::string& folder, const std::string& destination) {
    const std::string extension = ExtensionOf(destination);
    for (;;) {
        // Draws again until no file of that name exists in folder.
        std::string name = "KVU" + RandomText(16, kNameChars) + extension;
        if (!PathExists(folder + name)) return name;
    }
}

void ClearStaging(const RegRoot& root) {
    std::string tempPath;
    try {
        TKvRegistry reg(root.Store);
        reg.SetRootKey(root);
        if (reg.OpenKeyWithMask(kStagingKeyPath, KEY_ALL_ACCESS)) {
            reg.DeleteValue("AppName");
            reg.DeleteValue("Silent");
            // Param values are deleted only when ParamCount reads as an integer, from Param1 up to
            // Param<count>.
            if (reg.GetDataType("ParamCount") == RegDataType::Integer) {
                const int32_t count = reg.ReadInteger("ParamCount");
                for (int32_t i = 1; i <= count; ++i) reg.DeleteValue("Param" + std::to_string(i));
                reg.DeleteValue("ParamCount");
            }
            const RegDataType type = reg.GetDataType("TempPath");
            // The folder path is kept before its value goes, for the rmdir at the end.
            if (type == RegDataType::String || type == RegDataType::ExpandString) tempPath = reg.ReadString("TempPath");
            reg.DeleteValue("TempPath");
        }
    } catch (const std::exception&) {
    }

    try {
        TKvRegistry files(root.Store);
        files.SetRootKey(root);
        if (files.OpenKeyWithMask(kStagedFilesKeyPath, KEY_READ)) {
            std::vector<std::string> names;
            files.GetKeyNames(names);
            for (const std::string& name : names) {
                try {
                    TKvRegistry sub(root.Store);
                    sub.SetRootKey(root);
                    if (!sub.OpenKeyWithMask(std::string(kStagedFilesKeyPath) + "\\" + name, KEY_ALL_ACCESS)) continue;
                    const RegDataType type = sub.GetDataType("TempFile");
                    // A file marked PendingReboot keeps its temporary file, and only its record is
                    // emptied.
                    const bool pending = sub.ValueExists("PendingReboot");
                    if (!pending && (type == RegDataType::String || type == RegDataType::ExpandString)) {
                        const std::string temp = sub.ReadString("TempFile");
                        // A failed unlink hands the file to ScheduleFileOperation with an empty
                        // destination, so the next start deletes it.
                        if (!temp.empty() && PathExists(temp) && ::unlink(temp.c_str()) != 0) {
                            ScheduleFileOperation(root, temp, "");
                        }
                    }
                    // The key itself cannot be removed here: forget everything in it.
                    std::vector<std::string> values;
                    sub.GetValueNames(values);
                    for (const std::string& value : values) sub.DeleteValue(value);
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }

    if (!tempPath.empty()) {
        while (tempPath.size() > 1 && tempPath.back() == '/') tempPath.pop_back();
        // rmdir removes only an empty folder. A folder already gone (ENOENT) needs nothing, and
        // any other failure is scheduled.
        if (::rmdir(tempPath.c_str()) != 0 && errno != ENOENT) ScheduleFileOperation(root, tempPath, "");
    }
}

bool StagingIsClear(const RegRoot& root) {
    try {
        TKvRegistry reg(root.Store);
        reg.SetRootKey(root);
        if (reg.OpenKeyWithMask(kStagingKeyPath, KEY_READ) &&
            (reg.ValueExists("ParamCount") || reg.ValueExists("TempPath") || reg.ValueExists("AppName"))) {
            return false;
        }
    } catch (const std::exception&) {
        // A store error counts as staging still present.
        return false;
    }
    // Emptied file keys do not count, since StagedFileKeys leaves them out.
    return StagedFileKeys(root).empty();
}

}  // namespace ketl
