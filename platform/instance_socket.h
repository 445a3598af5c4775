#pragma once
// Where the running instance listens for later starts of the same user: a socket named after the
// window class and the user, in a folder only that user can enter ($XDG_RUNTIME_DIR when it is
// the user's own, else a folder of the user's under /tmp made for it). A lock file beside it
// makes "find the running instance, else become it" one step for starts at the same moment.

#include <chrono>
#include <optional>
#include <string>

namespace ketl {

inline constexpr const char* kInstanceClassName = "TfrmKetlAuthenticator";

// The socket path, or nullopt with the reason in *error when no folder of the user's alone can
// be had (a folder owned by another user or open to others is never used).
std::optional<std::string> InstanceSocketPath(std::string* error);

// True when the peer of a connected local socket runs as the effective user of this process.
bool PeerIsSameUser(int socketDescriptor);

// A connection to the running instance's socket, closed with the object.
class TInstanceConnection {
public:
    // Connects to the socket at socketPath; Open() is false when nobody listens there (no
    // socket, or one left behind by an instance that ended).
    explicit TInstanceConnection(const std::string& socketPath);
    ~TInstanceConnection();
    TInstanceConnection(const TInstanceConnection&) = delete;
    TInstanceConnection& operator=(const TInstanceConnection&) = delete;
    bool Open() const { return fd_ >= 0; }
    // Writes bytes, then waits up to timeoutMs for one reply byte; false on any failure.
    bool SendAndWaitReply(const std::string& bytes, int timeoutMs, char* reply);

private:
    int fd_ = -1;
};

// Held from before the look for a running instance until this process listens (or has handed
// over); a crashed holder releases it with its process.
class TInstanceLock {
public:
    // Waits for the lock up to patience; Held() is false when it did not come.
    explicit TInstanceLock(const std::string& socketPath,
                           std::chrono::milliseconds patience = std::chrono::seconds(10));
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

}  // namespace ketl
