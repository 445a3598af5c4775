// authenticator-cli on a real (pseudo) terminal: the "Secret key:" prompt reads without echo and
// gives the echo back on every way out, Ctrl-C, Ctrl-\ and SIGTERM included; and the process
// cannot be read by others while it waits for a secret.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using namespace std::chrono_literals;
using ::ketl::testing::TempFolder;

constexpr uid_t kOtherUid = 65534;

// The program started on the slave side of a new pseudo-terminal, as its controlling terminal and
// in the foreground, so that typed Ctrl-C and Ctrl-\ reach it as they would from a shell.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string>& args, const std::vector<std::string>& env, bool asOtherUser = false) {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        std::vector<std::string> argStore{KETL_CLI_PATH};
        argStore.insert(argStore.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::dup2(slave_, STDERR_FILENO);
            if (asOtherUser && (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0)) ::_exit(120);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            for (auto& a : argStore) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(KETL_CLI_PATH, argv.data());
            ::_exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Reads what the program wrote until it holds text (true) or 10 s have passed.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (screen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Drain(100);
        }
        return true;
    }
    void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // The terminal's echo flag as the program left it (the slave side stays open here).
    bool EchoOn() const {
        termios mode{};
        return ::tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    }

    // The wait status once the program has ended; -1 when it did not end within 10 s.
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                while (Drain(0)) {
                }
                return status;
            }
            Drain(10);
        }
        return -1;
    }
    const std::string& Screen() const { return screen_; }

private:
    // Appends what is there to read within timeoutMs; true when something was read.
    bool Drain(int timeoutMs) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0) return false;
        char buffer[512];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) return false;
        screen_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string screen_;
};

class CliTerminalTest : public ::testing::Test {
protected:
    std::vector<std::string> Env() const {
        return {"XDG_CONFIG_HOME=" + folder_.File("config"), "HOME=" + folder_.Path()};
    }
    std::vector<std::string> AddArgs() const { return {"add", "Mail", "--store", folder_.File("store.sqlite")}; }

    TempFolder folder_;
};

// A secret, or a link that holds one, is read without echo.
TEST_F(CliTerminalTest, SecretIsReadWithoutEchoAndEchoComesBack) {
    const std::string store = folder_.File("store.sqlite");
    const struct {
        std::vector<std::string> args;
        const char* prompt;
        const char* typed;
    } cases[] = {
        {AddArgs(), "Secret key: ", "JBSWY3DPEHPK3PXP\n"},
        {{"add-uri", "--store", store}, "otpauth link: ", "otpauth://totp/Link?secret=JBSWY3DPEHPK3PXP\n"},
    };
    for (const auto& c : cases) {
        TerminalRun run(c.args, Env());
        ASSERT_TRUE(run.Started()) << c.prompt;
        ASSERT_TRUE(run.WaitFor(c.prompt)) << run.Screen();
        EXPECT_FALSE(run.EchoOn()) << c.prompt << "echo is off once the prompt shows";
        run.Type(c.typed);
        const int status = run.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << run.Screen();
        EXPECT_TRUE(run.EchoOn()) << c.prompt;
        EXPECT_EQ(run.Screen().find("JBSWY3DP"), std::string::npos) << run.Screen();
    }
}

// On a terminal the QR symbol is drawn black on bright white, line by line, whatever the theme.
TEST_F(CliTerminalTest, QrIsDrawnBlackOnWhite) {
    const std::string store = folder_.File("store.sqlite");
    {
        TerminalRun add(AddArgs(), Env());
        ASSERT_TRUE(add.WaitFor("Secret key: ")) << add.Screen();
        add.Type("JBSWY3DPEHPK3PXP\n");
        ASSERT_EQ(add.Wait(), 0) << add.Screen();
    }
    TerminalRun run({"qr", "Mail", "--store", store}, Env());
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << run.Screen();
    EXPECT_TRUE(run.Screen().starts_with("\x1b[30;107m")) << run.Screen();
    EXPECT_NE(run.Screen().find("\x1b[0m\r\n\x1b[30;107m"), std::string::npos) << run.Screen();
}

// Every way out of the prompt gives the echo back; the program still ends by the signal, as the
// shell expects.
TEST_F(CliTerminalTest, EchoComesBackOnSignals) {
    const struct {
        const char* what;
        const char* keys;  // typed; none: the signal is sent
        int signal;
    } cases[] = {
        {"Ctrl-C", "\x03", SIGINT},
        {"Ctrl-\\", "\x1c", SIGQUIT},
        {"SIGTERM", nullptr, SIGTERM},
        {"SIGHUP", nullptr, SIGHUP},
    };
    for (const auto& c : cases) {
        TerminalRun run(AddArgs(), Env());
        ASSERT_TRUE(run.Started()) << c.what;
        ASSERT_TRUE(run.WaitFor("Secret key: ")) << c.what << ": " << run.Screen();
        ASSERT_FALSE(run.EchoOn()) << c.what;
        run.Type("JBSW");  // half a secret typed
        if (c.keys) run.Type(c.keys);
        else ::kill(run.Pid(), c.signal);
        const int status = run.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what << ": status " << status;
        EXPECT_TRUE(run.EchoOn()) << c.what;
    }
    EXPECT_FALSE(::ketl::testing::FileMode(folder_.File("store.sqlite")) & 077);
}

// While it waits for a secret, the process is not dumpable: its /proc entries belong to root, so
// another process of the same user can neither read its memory nor attach to it. Run as a user
// other than root where the test runs as root, since root's entries belong to root anyway.
TEST_F(CliTerminalTest, ProcessIsNotDumpable) {
    const bool asOther = ::geteuid() == 0;
    const uid_t user = asOther ? kOtherUid : ::geteuid();
    if (user == 0) GTEST_SKIP() << "cannot tell a non-dumpable process apart when running as root";
    TerminalRun run({"code", "--at", "59"}, Env(), asOther);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("Base32 secret: ")) << run.Screen();
    struct stat st {};
    const std::string entry = "/proc/" + std::to_string(run.Pid()) + "/status";
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "a dumpable process's entries belong to its user " << user;
    run.Type("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\n");
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << run.Screen();
    EXPECT_NE(run.Screen().find("287082"), std::string::npos) << run.Screen();
}

}  // namespace
}  // namespace ketl
