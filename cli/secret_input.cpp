#include "cli/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <istream>
#include <ostream>

#include "storage/crypto_service.h"

namespace ketl::cli {
namespace {

constexpr int kWipePasses = 3;

// Turns terminal echo off for its lifetime.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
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

std::optional<std::string> ReadSecretLine(CliContext& context, const char* prompt) {
    std::optional<EchoOff> echoOff;
    if (context.inIsTerminal) {
        context.err << prompt << std::flush;
        echoOff.emplace();
    }
    std::string line;
    line.reserve(256);
    bool gotAny = false;
    for (int c = context.in.get(); c != std::char_traits<char>::eof(); c = context.in.get()) {
        gotAny = true;
        if (c == '\n') break;
        AppendWiping(line, static_cast<char>(c));
    }
    if (context.inIsTerminal) context.err << '\n';
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!gotAny) return std::nullopt;
    return line;
}

}  // namespace ketl::cli
