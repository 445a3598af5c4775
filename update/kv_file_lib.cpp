/*
 * Carries out the updater's file-system steps on POSIX calls. It reads and sets file times as
 * date-time values, copies a file through a temporary name that is then renamed into place, and
 * writes a new file. It also builds folder chains, finds a per-user temporary folder, and resolves
 * or checks paths as text. Helpers in the unnamed namespace do the shared low-level work: Fd
 * closes descriptors on every return path, WriteAll and CopyContents retry interrupted calls, and
 * the time converters map between timespec and the date-time scale of otp/datetime.h. Failures
 * come back as false, 0 or an empty string after SetLastOsErrorFromErrno and SetFileError record
 * the failed step.
 */
#include "update/kv_file_lib.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "otp/clock.h"
#include "otp/datetime.h"
#include "platform/last_error.h"
#include "update/file_error.h"

namespace ketl {

namespace {

// Size of the one buffer CopyContents allocates per copy; each read asks for at most this many
// bytes.
constexpr size_t kCopyBufferSize = 65536;

// Closes a descriptor when the scope ends.
class Fd {
public:
    // The default -1 means "no descriptor", which both the destructor and close() skip.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now; false (errno set) when the close reported an error.
    bool close() {
        // Clearing fd_ before the ::close means the destructor never closes the same number again,
        // even when this close fails.
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Nanoseconds are added as a fraction of a second in long double before converting, e.g. tv_sec 10
// and tv_nsec 500000000 give 10.5 Unix seconds.
double TimespecToDateTime(const timespec& t) {
    return UnixSecondsToDateTime(static_cast<long double>(t.tv_sec) +
                                 static_cast<long double>(t.tv_nsec) / 1e9L);
}

// floor rather than truncation keeps tv_nsec in [0, 1e9) for times before 1970: -1.25 seconds
// becomes tv_sec -2 and tv_nsec 750000000.
timespec DateTimeToTimespec(double utcDateTime) {
    const long double seconds = DateTimeToUnixSeconds(utcDateTime);
    const long double whole = std::floor(seconds);
    timespec t{};
    t.tv_sec = static_cast<time_t>(whole);
    t.tv_nsec = static_cast<long>((seconds - whole) * 1e9L);
    return t;
}

// Loops because write may accept fewer bytes than asked; EINTR retries, and any other error
// returns false with errno left from the failed write. An empty range returns true at once.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads until read returns 0 (end of file); the first read or write error other than EINTR returns
// false, leaving errno for the caller to record.
bool CopyContents(int from, int to) {
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(n))) return false;
    }
}

// lstat, not stat, so a symbolic link to a directory fails the S_ISDIR test. The folder must
// belong to uid and have no group or other bits (mode & 077 == 0), so 0700 passes and 0755 fails.
bool IsPrivateFolder(const std::string& path, uid_t uid) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

// Keeps at least one character, so "/tmp//" becomes "/tmp" and "/" stays "/".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// base with its last folder taken off ("/opt/app/" -> "/opt/"); "/" stays "/".
std::string ParentFolder(const std::string& base) {
    // The empty string and single-character bases come back unchanged. After one trailing slash is
    // removed, the last "/" marks the cut; a base with no "/" at all, like "app", yields "".
    if (base.size() <= 1) return base;
    std::string t = base;
    if (t.back() == '/') t.pop_back();
    const size_t slash = t.rfind('/');
    return slash == std::string::npos ? std::string() : t.substr(0, slash + 1);
}

// Lexical normal form: no "", "." or ".." segments; false when ".." would climb above the
// start of a relative path.
bool NormalSegments(std::string_view path, std::vector<std::string_view>* segments) {
    // Walks the text between slashes up to start == size, so the last segment (empty after a final
    // "/") is visited. start = end + 1 then passes the end and stops the loop.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments->empty()) {
                // In an absolute path, ".." at the root is dropped, so "/../a" gives {"a"}; in a
                // relative path it is an error.
                if (path.empty() || path.front() != '/') return false;
            } else {
                segments->pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments->push_back(segment);
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

// O_NOFOLLOW makes a symbolic link fail the open and yield 0, and O_NONBLOCK keeps open from
// waiting on a FIFO. The time is taken by fstat on the opened descriptor.
double GetFileDateUtc(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.ok()) return 0;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return 0;
    // A time of exactly the Unix epoch is treated as "no time" and also reported as 0.
    if (st.st_mtim.tv_sec == 0 && st.st_mtim.tv_nsec == 0) return 0;
    return TimespecToDateTime(st.st_mtim);
}

// Steps run in this order: open and check the source, make a unique temporary beside the
// destination, copy, set the mode, fsync, set the times, close, then rename over the destination.
// Every failure before the rename unlinks the temporary, so the destination is left as it was.
bool CopyFileWithTimes(const std::string& source, const std::string& destination,
                       bool keepCreationTime) {
    (void)keepCreationTime;  // no settable creation time on this system
    ClearFileError();
    Fd from(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.ok()) {
        SetLastOsErrorFromErrno();
        SetFileError("Open Source File");
        return false;
    }
    struct stat st {};
    // When fstat fails, the copy still goes on, but without the regular-file check, the mode or
    // the times; the missing times are recorded later.
    const bool haveTimes = ::fstat(from.get(), &st) == 0;
    if (!haveTimes) SetLastOsErrorFromErrno();
    if (haveTimes && !S_ISREG(st.st_mode)) {
        SetFileError("Open Source File", EINVAL, "The source is not a regular file");
        return false;
    }

    // mkostemp replaces the six X characters in place, which is why temp is a mutable string and
    // is used as the name afterwards; it creates the file exclusively with mode 0600.
    std::string temp = destination + ".kvcopy-XXXXXX";
    Fd to(::mkostemp(temp.data(), O_CLOEXEC));
    if (!to.ok()) {
        SetLastOsErrorFromErrno();
        SetFileError("Create Destination File");
        return false;
    }
    // Shared exit once the temporary exists: it records errno from the failing call before close
    // or unlink can change it, then removes the temporary.
    const auto fail = [&](std::string_view stage) {
        SetLastOsErrorFromErrno();
        SetFileError(stage);
        to.close();
        ::unlink(temp.c_str());
        return false;
    };
    if (!CopyContents(from.get(), to.get())) return fail("Allocate Copy Buffers");
    // Only the 0777 permission bits are carried over; setuid, setgid and sticky bits are dropped.
    if (haveTimes && ::fchmod(to.get(), st.st_mode & 0777) != 0) {
        return fail("Allocate Copy Buffers");
    }
    // fsync before the rename puts the data on disk before the destination name points at it.
    if (::fsync(to.get()) != 0) return fail("Allocate Copy Buffers");

    bool timesOk = haveTimes;
    if (!haveTimes) {
        SetFileError("Retrieve Source File Timestamps");
    } else {
        // The first element is the access time and the second the modification time; an all-zero
        // access time is replaced by the modification time.
        timespec times[2] = {st.st_atim, st.st_mtim};
        if (times[0].tv_sec == 0 && times[0].tv_nsec == 0) times[0] = st.st_mtim;
        if (::futimens(to.get(), times) != 0) {
            SetLastOsErrorFromErrno();
            timesOk = false;
        }
    }
    // close can report a delayed write error, so a failing close also aborts before the rename.
    if (!to.close()) return fail("Allocate Copy Buffers");
    if (::rename(temp.c_str(), destination.c_str()) != 0) {
        SetLastOsErrorFromErrno();
        SetFileError("Create Destination File");
        ::unlink(temp.c_str());
        return false;
    }
    // A timestamp failure is recorded only after the rename has succeeded, and the call still
    // returns true.
    if (haveTimes && !timesOk) SetFileError("Set Destination File Timestamps");
    return true;
}

// attributes < 0 gives mode 0600; otherwise the low nine bits are used, e.g. 0x1A4 is 0644, and
// the process umask still applies. The name is unlinked first, so O_CREAT | O_EXCL then refuses
// anything that reappears in between, a link included.
bool WriteFileWithDate(const std::string& path, std::string_view bytes, int attributes,
                       double localDate) {
    const mode_t mode = attributes < 0 ? 0600 : static_cast<mode_t>(attributes & 0777);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        SetLastOsErrorFromErrno();
        SetFileError("Create File " + path);
        return false;
    }
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.ok()) {
        SetLastOsErrorFromErrno();
        SetFileError("Create File " + path);
        return false;
    }
    // A write failure does not stop the call: the time is still set and the descriptor closed, but
    // false is returned.
    bool written = WriteAll(fd.get(), bytes.data(), bytes.size());
    if (!written) {
        SetLastOsErrorFromErrno();
        SetFileError("Writing File Contents");
    }
    // Only the modification time is set, and UTIME_OMIT leaves the access time alone. localDate is
    // turned into UTC before it becomes a timespec.
    if (localDate > -1) {
        const timespec times[2] = {{0, UTIME_OMIT}, DateTimeToTimespec(LocalToUtc(localDate))};
        if (::futimens(fd.get(), times) != 0) {
            SetLastOsErrorFromErrno();
            SetFileError("Set Destination File Timestamps");
        }
    }
    // A close error is recorded only when the write had succeeded, so an earlier write error stays
    // the recorded one.
    if (!fd.close() && written) {
        SetLastOsErrorFromErrno();
        SetFileError("Writing File Contents");
        written = false;
    }
    return written;
}

// Adding a trailing "/" makes the last level visited too. Each "/" from index 3 on ends a prefix
// to check, so "/opt/app" gives "/opt" and then "/opt/app". A path shorter than four characters
// returns 1 at once. The result is the outcome of the last mkdir attempted.
int ForceFolder(const std::string& path) {
    std::string p = path;
    if (p.empty() || p.back() != '/') p += '/';
    if (p.size() < 4) return 1;
    int result = 1;
    for (size_t i = 3; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        const std::string prefix = p.substr(0, i);
        struct stat st {};
        // A prefix is skipped when lstat finds anything there, even a file, or fails with an error
        // other than ENOENT or ENOTDIR. Only a level that is plainly missing is created.
        if (::lstat(prefix.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) continue;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            result = 0;
        } else {
            SetLastOsErrorFromErrno();
            SetFileError("Create Folder " + prefix);
            result = 2;
        }
    }
    return result;
}

std::string PrivateTempFolderName(uid_t uid) {
    return "ketl-authenticator-" + std::to_string(uid);
}

// An accepted TMPDIR comes back with one trailing "/". Otherwise the private subfolder is made
// under it or /tmp, and a base of "/" gives "/ketl-authenticator-<uid>" rather than a doubled
// slash.
std::string GetTempFolder(const std::optional<std::string>& tmpdir, uid_t uid) {
    const bool given = tmpdir && !tmpdir->empty();
    const std::string base = given ? WithoutTrailingSlashes(*tmpdir) : std::string("/tmp");
    if (given && IsPrivateFolder(base, uid)) return base == "/" ? base : base + "/";

    const std::string own = (base == "/" ? std::string() : base) + "/" + PrivateTempFolderName(uid);
    // EEXIST is accepted because the folder may already be there; the IsPrivateFolder check that
    // follows decides whether it can be used.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastOsErrorFromErrno();
        SetFileError("Create Folder " + own);
        return {};
    }
    if (!IsPrivateFolder(own, uid)) {
        SetFileError("Temporary Folder", EACCES,
                     "The temporary folder " + own + " is not the user's own or is open to others");
        return {};
    }
    return own + "/";
}

// Uses the effective user id, the one that owns files this process creates.
std::string GetTempFolder() {
    const char* value = std::getenv("TMPDIR");
    return GetTempFolder(value ? std::optional<std::string>(value) : std::nullopt, ::geteuid());
}

// e.g. "/opt/app/run" gives "/opt/app/".
std::string ExtractFilePath(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string CombinePath(std::string_view base, std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return std::string(path);
    if (!path.empty() && path.front() == '/') return std::string(path);

    std::string folder(base);
    // A base naming an existing directory (stat follows links) gets a "/". Any other base is
    // treated as a file and cut to its folder.
    if (!folder.empty() && folder.back() != '/') {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folder += '/';
        } else {
            folder = ExtractFilePath(folder);
        }
    }
    // Only leading "../" is consumed, and ParentFolder stops at "/". "../../x" against "/opt/app/"
    // goes to "/opt/", then "/", and gives "/x".
    while (path.substr(0, 3) == "../") {
        path.remove_prefix(3);
        folder = ParentFolder(folder);
    }
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return folder + std::string(path);
}

// Both must be absolute. After normalising, path needs more segments than folder and must match it
// segment by segment, so "/a/b/../c" is inside "/a" but "/a" and "/ab" are not.
bool PathInsideFolder(std::string_view path, std::string_view folder) {
    if (path.empty() || folder.empty() || path.front() != '/' || folder.front() != '/') return false;
    std::vector<std::string_view> p;
    std::vector<std::string_view> f;
    if (!NormalSegments(path, &p) || !NormalSegments(folder, &f)) return false;
    if (p.size() <= f.size()) return false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (p[i] != f[i]) return false;
    }
    return true;
}

}  // namespace ketl
