/*
 * Turns SIGTERM, SIGINT and SIGHUP into a byte written to a pipe whose read end an event loop can
 * watch. The first call to QuitSignalFd installs the handlers through a function-local static;
 * later calls only return the stored read end.
 */
#include "platform/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace ketl {
namespace {

int writeEnd = -1;

void OnQuitSignal(int) {
    // errno is saved because the write may change it under the code that the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

int Install() {
    int fds[2];
    // The pipe is non-blocking so the handler never waits on a full pipe, and close-on-exec so
    // spawned programs get neither end.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    // writeEnd is set before the handlers are installed, so a signal never finds it still at -1.
    writeEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    ::sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls cut off by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    return fds[0];
}

}  // namespace

int QuitSignalFd() {
    static const int readEnd = Install();
    return readEnd;
}

}  // namespace ketl
