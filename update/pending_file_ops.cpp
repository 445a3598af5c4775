/*
 * Keeps a queue of file moves and deletions in the key-value store under kPendingFileOpsKeyPath.
 * ScheduleFileOperation adds one binary value per operation holding source, a zero byte and
 * destination. RunPendingFileOperations reads the values back, deletes each before acting on it,
 * then deletes the source (empty destination) or moves it over the destination. Store exceptions
 * are turned into false or a count.
 */
#include "update/pending_file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "storage/crypto_service.h"
#include "update/kv_file_lib.h"

namespace ketl {

namespace {

constexpr std::string_view kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A record: source, a zero byte, destination.
std::string Record(const std::string& source, const std::string& destination) {
    // std::string(1, '\0') is needed because a "\0" literal would add no byte. The reader splits
    // at the first zero byte, so the source must contain none.
    return source + std::string(1, '\0') + destination;
}

// The old regular file's mode is read (lstat, so a link is not followed) and put back after the
// move, so the replacement keeps the old permission bits. When the move crosses file systems, a
// failed copy leaves the old destination whole.
bool MoveOver(const std::string& source, const std::string& destination) {
    struct stat old {};
    const bool hadDestination = ::lstat(destination.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (::rename(source.c_str(), destination.c_str()) != 0) {
        // Another file system: copy beside the destination and rename over it, then drop the source.
        if (errno != EXDEV || !CopyFileWithTimes(source, destination, false)) return false;
        ::unlink(source.c_str());
    }
    if (hadDestination) ::chmod(destination.c_str(), old.st_mode & 07777);
    return true;
}

// A path already missing counts as done. A directory is removed by rmdir, so only when empty;
// anything else, including a symbolic link, is unlinked.
bool Delete(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) == 0 : ::unlink(path.c_str()) == 0;
}

}  // namespace

bool ScheduleFileOperation(const RegRoot& root, const std::string& source, const std::string& destination) {
    try {
        TKvRegistry reg(root.Store);
        reg.SetRootKey(root);
        if (!reg.OpenKey(kPendingFileOpsKeyPath, true)) return false;
        // Names only need to differ; the order is the order of writing.
        reg.WriteRawData("Op" + RandomText(12, kNameChars), REG_BINARY, Record(source, destination));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Each value is deleted before its operation runs, so a failed or interrupted operation is not
// tried again. An unreadable value becomes an empty record and is skipped.
int RunPendingFileOperations(const RegRoot& root) {
    int done = 0;
    try {
        TKvRegistry reg(root.Store);
        reg.SetRootKey(root);
        if (!reg.OpenKeyWithMask(kPendingFileOpsKeyPath, KEY_ALL_ACCESS)) return 0;
        std::vector<std::string> names;
        reg.GetValueNames(names);
        for (const std::string& name : names) {
            std::string record;
            try {
                record = reg.ReadRawData(name);
            } catch (const std::exception&) {
            }
            reg.DeleteValue(name);
            const size_t split = record.find('\0');
            if (split == std::string::npos) continue;
            const std::string source = record.substr(0, split);
            const std::string destination = record.substr(split + 1);
            if (source.empty()) continue;
            if (destination.empty() ? Delete(source) : MoveOver(source, destination)) ++done;
        }
    } catch (const std::exception&) {
    }
    return done;
}

}  // namespace ketl
