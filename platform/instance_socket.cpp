/*
 * Lets a start of the program reach an already running instance of the same user. The socket path
 * lies in a folder only this user may enter. A connection sends a message and waits for a one-byte
 * reply. A lock file beside the socket makes concurrent starts take turns, and PeerIsSameUser
 * checks the user id of the other end of a socket.
 */
#include "platform/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/identity.h"

namespace ketl {
namespace {

// A folder this user alone may enter: a real folder (not a link), owned by us, closed to others.
bool IsPrivateFolder(const std::string& folder, std::string* error) {
    struct stat info {};
    // lstat reports a link as a link rather than what it points to, so the directory test below
    // rejects it.
    if (::lstat(folder.c_str(), &info) != 0) {
        *error = "The folder '" + folder + "' cannot be used: " + std::strerror(errno) + ".";
        return false;
    }
    // All group and other permission bits must be clear: mode 0700 passes, 0755 fails.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        *error = "The folder '" + folder + "' is not this user's alone; it is not used.";
        return false;
    }
    return true;
}

std::optional<std::string> PrivateFolder(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder is tried, and its error text is dropped; on any failure the
    // per-user folder in /tmp is used instead.
    if (runtime != nullptr && runtime[0] == '/') {
        std::string ignored;
        if (IsPrivateFolder(runtime, &ignored)) return std::string(runtime);
    }
    const std::string folder = "/tmp/ketl-authenticator-" + std::to_string(::geteuid());
    // An existing folder is accepted here but then checked, so one made by another user under this
    // name is refused.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "The folder '" + folder + "' cannot be made: " + std::strerror(errno) + ".";
        return std::nullopt;
    }
    if (!IsPrivateFolder(folder, error)) return std::nullopt;
    return folder;
}

}  // namespace

std::optional<std::string> InstanceSocketPath(std::string* error) {
    const auto folder = PrivateFolder(error);
    if (!folder) return std::nullopt;
    std::string user = LoginName();
    // Without a login name, the numeric user id names the socket instead.
    if (user.empty()) user = std::to_string(::geteuid());
    return *folder + "/" + kInstanceClassName + "-" + user;
}

bool PeerIsSameUser(int socketDescriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return size == sizeof peer && peer.uid == ::geteuid();
}

TInstanceConnection::TInstanceConnection(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating zero, which the zeroed address supplies. A
    // path that is too long leaves the descriptor at -1, so every send fails.
    if (socketPath.size() >= sizeof address.sun_path) return;
    socketPath.copy(address.sun_path, socketPath.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

TInstanceConnection::~TInstanceConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool TInstanceConnection::SendAndWaitReply(const std::string& bytes, int timeoutMs, char* reply) {
    if (fd_ < 0) return false;
    // send may write only part of the data, so the loop continues from where it stopped, and an
    // interrupted call is retried. MSG_NOSIGNAL turns a closed peer into an error instead of a
    // SIGPIPE.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    pollfd wait{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wait, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // Zero means the timeout expired with no reply.
    if (ready <= 0) return false;
    ssize_t n;
    do {
        n = ::recv(fd_, reply, 1, 0);
    } while (n < 0 && errno == EINTR);
    // Exactly one byte is read into reply; a closed connection reads 0 bytes and counts as
    // failure.
    return n == 1;
}

TInstanceLock::TInstanceLock(const std::string& socketPath, std::chrono::milliseconds patience) {
    // O_NOFOLLOW refuses to open a link placed at the lock path.
    fd_ = ::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // Another start holds it while it looks for an instance or becomes one, which takes a moment;
    // one that holds it much longer is stuck, and this start must not hang behind it.
    const auto end = std::chrono::steady_clock::now() + patience;
    // The lock is tried without blocking every 5 ms until patience runs out. On giving up, the
    // descriptor is closed and set to -1, so the object holds no lock.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
            Release();
            return;
        }
        ::usleep(5000);
    }
}

TInstanceLock::~TInstanceLock() { Release(); }

void TInstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor drops the lock
    fd_ = -1;
}

}  // namespace ketl
