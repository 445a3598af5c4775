// Checks run on O_PATH descriptors: they can be looked at (fstat) and changed through their
// /proc/self/fd link (chmod), and closing them never drops the POSIX locks SQLite holds on the
// same file through another descriptor of this process, as closing a real descriptor would.
#include "storage/store_file_guard.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "storage/store_errors.h"

namespace ketl {
namespace {

constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        return "'" + std::string(found->pw_name) + "' (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// chmod on exactly the inode behind an O_PATH descriptor.
bool ChangeMode(int fd, mode_t mode) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return ::chmod(link.c_str(), mode) == 0;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

void CheckOwner(const struct stat& st, const std::string& what, const std::string& path) {
    const uid_t me = ::geteuid();
    if (st.st_uid == me) return;
    throw EStoreFileError(path, what + " belongs to user " + UserName(st.st_uid) +
                                    ", not to the user running this program (" + UserName(me) +
                                    "). It has been left as it is.");
}

}  // namespace

void MakePrivateFolder(const std::string& folder, const std::string& storeFile, bool create) {
    if (create && ::mkdir(folder.c_str(), 0700) == 0) return;
    if (create && errno != EEXIST) {
        throw EStoreFileError(storeFile, "The folder " + Quoted(folder) + " for the store file cannot be created: " +
                                             std::strerror(errno) + ".");
    }
    // Another user's folder is reported when the store file is checked.
    Descriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (dir.Get() >= 0 && ::fstat(dir.Get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & kOthersBits) != 0) {
        ChangeMode(dir.Get(), st.st_mode & S_IRWXU);
    }
}

StoreFileCheck CheckStoreFile(const std::string& path, StoreOpening opening) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string file = "The store file " + Quoted(path);
    if (path.empty() || base.empty() || base == "." || base == "..") {
        throw EStoreFileError(path, "The store file name " + Quoted(path) + " names no file.");
    }

    // The folder may be reached through links (a moved config folder); it is checked as found.
    Descriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat dirStat {};
    if (dir.Get() < 0 && errno == ENOENT && opening == StoreOpening::ExistingOnly) {
        throw EStoreFileError(path, file + " does not exist.");
    }
    if (dir.Get() < 0 || ::fstat(dir.Get(), &dirStat) != 0) {
        throw EStoreFileError(path, "The folder of the store file " + Quoted(path) + " cannot be opened: " +
                                        std::strerror(errno) + ".");
    }
    const std::string theFolder = "The folder " + Quoted(folder) + " of the store file " + Quoted(path);
    CheckOwner(dirStat, theFolder, path);
    if ((dirStat.st_mode & kOthersWrite) != 0) {
        throw EStoreFileError(path, theFolder + " may be written by other users (mode " +
                                        Octal(dirStat.st_mode) +
                                        "), who could replace the store. It has been left as it is; "
                                        "make the folder writable by you alone.");
    }

    StoreFileCheck check;
    // O_NOFOLLOW with O_PATH opens a planted link itself, which fstat then shows as a link.
    Descriptor fd(::openat(dir.Get(), base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0 && errno == ENOENT) {
        if (opening == StoreOpening::ExistingOnly) {
            throw EStoreFileError(path, file + " does not exist.");
        }
        const int created = ::openat(dir.Get(), base.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (created >= 0) {
            // The umask can only take bits away; set the mode we want all the same. No one else
            // in this process can hold locks on a file it has just made, so closing is safe.
            ::fchmod(created, 0600);
            ::close(created);
            check.Created = true;
        } else if (errno != EEXIST) {
            throw EStoreFileError(path, file + " cannot be created: " + std::strerror(errno) + ".");
        }
        fd.Reset(::openat(dir.Get(), base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        throw EStoreFileError(path, file + " cannot be opened: " + std::strerror(errno) + ".");
    }
    if (S_ISLNK(st.st_mode)) {
        throw EStoreFileError(path, file + " is a symbolic link; a store must be a file of its own. "
                                           "It has been left as it is.");
    }
    if (!S_ISREG(st.st_mode)) {
        throw EStoreFileError(path, file + " is not a regular file. It has been left as it is.");
    }
    CheckOwner(st, file, path);
    if ((st.st_mode & kOthersBits) != 0) {
        const mode_t fixed = st.st_mode & (S_IRUSR | S_IWUSR);
        const bool changed = ChangeMode(fd.Get(), fixed);
        const int error = errno;
        // An empty file holds no secrets yet (a file made for us to take as a new store).
        if (st.st_size > 0) {
            check.Notice = changed
                ? file + " could be read or written by other users (mode " + Octal(st.st_mode) +
                      "). It is now yours alone (mode " + Octal(fixed) +
                      "), but the secrets in it may have been read by others."
                : file + " can be read or written by other users (mode " + Octal(st.st_mode) +
                      ") and its mode could not be changed (" + std::strerror(error) +
                      "). The secrets in it may be read by others.";
        }
    }
    check.Device = static_cast<uint64_t>(st.st_dev);
    check.Inode = static_cast<uint64_t>(st.st_ino);
    return check;
}

bool SameStoreFile(const std::string& path, const StoreFileCheck& check) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_dev) == check.Device && static_cast<uint64_t>(st.st_ino) == check.Inode;
}

}  // namespace ketl
