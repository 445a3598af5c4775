#include "cli/secret_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <istream>
#include <ostream>
#include <string>

#include "storage/crypto_service.h"

namespace ketl::cli {
namespace {

constexpr int kWipePasses = 3;

// The terminal settings to put back, for the signal handler as well.
termios gSaved{};
termios gQuiet{};

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void SetMode(const termios& mode) { ::tcsetattr(STDIN_FILENO, TCSANOW, &mode); }

// A signal that ends the program while echo is off: echo comes back first, then the signal does
// what it would have done (only async-signal-safe calls here).
extern "C" void RestoreEchoAndEnd(int signal) {
    SetMode(gSaved);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Ctrl-Z: echo comes back while the program is stopped and goes off again when it continues.
extern "C" void RestoreEchoAndStop(int) {
    const int saved = errno;
    SetMode(gSaved);
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    ::sigemptyset(&stop);
    ::sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    ::signal(SIGTSTP, RestoreEchoAndStop);
    SetMode(gQuiet);
    errno = saved;
}

// Turns terminal echo off for its lifetime, and puts it back on every way out: a return, an
// exception, and the signals that end or stop the program.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &gSaved) != 0) return;
        gQuiet = gSaved;
        gQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        struct sigaction action {};
        ::sigemptyset(&action.sa_mask);
        action.sa_handler = RestoreEchoAndEnd;
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &action, &previous_[i]);
        }
        action.sa_handler = RestoreEchoAndStop;
        ::sigaction(SIGTSTP, &action, &previousStop_);
        installed_ = true;
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gQuiet) == 0;
    }
    ~EchoOff() {
        if (!installed_) return;
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
        ::sigaction(SIGTSTP, &previousStop_, nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction previous_[std::size(kEndingSignals)] {};
    struct sigaction previousStop_ {};
    bool installed_ = false;
    bool active_ = false;
};

// Appends without letting the string reallocate behind our back: a grown buffer would leave an
// unwiped copy of the secret in freed memory.
void AppendWiping(std::string& line, char c) {
    if (line.size() == line.capacity()) {
        std::string bigger;
        bigger.reserve(line.capacity() * 2);
        bigger = line;
        WipeString(line, kWipePasses);
        line.swap(bigger);
    }
    line.push_back(c);
}

}  // namespace

std::optional<std::string> ReadSecretLine(CliContext& context, const char* prompt, size_t maxLength) {
    std::optional<EchoOff> echoOff;
    if (context.inIsTerminal) {
        // Echo goes off before the prompt shows, so nothing typed at once is shown.
        echoOff.emplace();
        context.err << prompt << std::flush;
    }
    std::string line;
    line.reserve(256);
    bool gotAny = false;
    bool tooLong = false;
    for (int c = context.in.get(); c != std::char_traits<char>::eof(); c = context.in.get()) {
        gotAny = true;
        if (c == '\n') break;
        // One more than maxLength for the "\r" of a "\r\n" line end.
        if (line.size() > maxLength) {
            tooLong = true;
            break;
        }
        AppendWiping(line, static_cast<char>(c));
    }
    if (context.inIsTerminal) context.err << '\n';
    if (!tooLong && !line.empty() && line.back() == '\r') line.pop_back();
    if (tooLong || line.size() > maxLength) {
        WipeString(line, kWipePasses);
        throw CommandError("the line on standard input is longer than " + std::to_string(maxLength) +
                           " characters");
    }
    if (!gotAny) return std::nullopt;
    return line;
}

}  // namespace ketl::cli
