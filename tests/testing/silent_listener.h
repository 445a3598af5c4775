#pragma once
// A TCP port on 127.0.0.1 whose connection attempts hang: it listens with a
// backlog that is already full and never accepts, so the kernel drops every
// further SYN and a client's connect runs into its connect timeout without
// any packet leaving the machine.

#include <vector>

namespace ketl::test {

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // False when the port could not be set up or its backlog not filled.
    bool Ready() const { return ready_; }
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    bool ready_ = false;
    std::vector<int> fillers_;  // connections that occupy the backlog
};

// A port on 127.0.0.1 that is bound but not listened on, so connections are
// refused; holding it keeps anyone else from taking the port meanwhile.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace ketl::test
