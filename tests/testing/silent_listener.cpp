/*
 * Sets up loopback TCP ports that make a client's connect fail in a known way. BindFree binds a
 * fresh socket to port 0 and reads back the port the kernel chose. SilentListener listens on that
 * port and opens non-blocking connections until one stays pending. ClosedPort only keeps the bound
 * socket. Each class owns its descriptors and closes them in its destructor.
 */
#include "testing/silent_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ketl::test {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Binds a fresh socket to a free loopback port; returns the socket and port.
int BindFree(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Port 0 asks the kernel for any free port; getsockname then reads back the one it picked.
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

SilentListener::SilentListener() {
    listener_ = BindFree(port_);
    // Backlog 0 asks for the shortest accept queue the kernel allows, so few fillers are needed to
    // fill it.
    if (listener_ < 0 || ::listen(listener_, 0) != 0) {
        return;
    }
    // Connect until one attempt stays pending: from then on the queue is full
    // and new SYNs are dropped.
    const sockaddr_in address = Loopback(port_);
    for (int i = 0; i < 64 && !ready_; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return;
        }
        fillers_.push_back(fd);
        // A connect that completes at once was queued: keep it open as a filler and try another.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        // If the socket does not become writable within 200 ms, the handshake never finished and
        // the queue is full.
        if (::poll(&p, 1, 200) == 0) {
            ready_ = true;
        }
    }
}

SilentListener::~SilentListener() {
    for (int fd : fillers_) {
        ::close(fd);
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

ClosedPort::ClosedPort() {
    fd_ = BindFree(port_);
}

ClosedPort::~ClosedPort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace ketl::test
