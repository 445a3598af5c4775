// One instance per user, with the real program: later starts hand their link to the running one
// and end; a socket left by a crashed instance does not stop a new one; two starts at once end
// with one instance that has both links.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/identity.h"
#include "storage/kv_store.h"
#include "update/pending_file_ops.h"
#include "update/staging.h"

// The parent's environment, which Program copies into each child.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kLink = "otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV";
constexpr const char* kOtherLink = "otpauth://totp/Bank?secret=GEZDGNBVGY3TQOJQ";
// The tests count this line on a child's standard error to tell how many site dialogs it opened.
constexpr const char* kDialogLine = "ketl-startup: site dialog shown";

// The window program as a child process with its standard error in a pipe.
class Program {
public:
    // The child's environment is the parent's without DISPLAY, WAYLAND_DISPLAY or any XDG_
    // variable, followed by the given entries, so the test's own folders and the offscreen
    // platform apply. argv[0] is the program path. If pipe2 fails, pid_ and err_ stay -1 and
    // Running() is false.
    Program(const std::vector<std::string>& env, const std::vector<std::string>& args) {
        std::vector<std::string> envStore;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.starts_with("XDG_")) continue;
            envStore.push_back(entry);
        }
        envStore.insert(envStore.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStore = {KETL_APP_PATH};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);

        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe is close-on-exec, so the child keeps only the copy placed on its standard
        // error. Closing the parent's write end lets reads see end of file once the child ends,
        // and O_NONBLOCK makes Err() return what is there without waiting.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        if (::posix_spawn(&pid_, KETL_APP_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        err_ = pipeFds[0];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    // Asks for a clean end with SIGTERM and waits up to 5 s, then uses SIGKILL so no child
    // outlives the test.
    ~Program() {
        if (Running()) {
            ::kill(pid_, SIGTERM);
            if (!WaitForExit(std::chrono::seconds(5))) {
                ::kill(pid_, SIGKILL);
                WaitForExit(std::chrono::seconds(5));
            }
        }
        if (err_ >= 0) ::close(err_);
    }

    // Reaps first, so a child that has ended reads as not running.
    bool Running() {
        Reap(false);
        return pid_ > 0 && exitCode_ == kRunning;
    }
    // Polls every 5 ms and reaps once more after the deadline, so an exit right at the end still
    // counts.
    bool WaitForExit(std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (Reap(false)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Reap(false);
    }
    int ExitCode() const { return exitCode_; }
    // Standard error so far.
    const std::string& Err() {
        // Reads until the non-blocking pipe is empty or closed and keeps everything in err_text_,
        // so later calls see the whole output so far.
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(err_, buffer, sizeof buffer)) > 0) err_text_.append(buffer, static_cast<size_t>(got));
        return err_text_;
    }
    int Count(const std::string& text) {
        int n = 0;
        // Err() refreshes the text once, and the search then steps one character past each match,
        // so overlapping occurrences count too.
        for (size_t at = Err().find(text); at != std::string::npos; at = err_text_.find(text, at + 1)) ++n;
        return n;
    }
    bool WaitFor(const std::string& text, int times, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (Count(text) >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Count(text) >= times;
    }

private:
    // A sentinel outside the range of exit codes and 128 + signal values, meaning no exit has been
    // seen yet.
    static constexpr int kRunning = -1000;
    // Returns true when there is no child or it has already ended. The first successful waitpid is
    // cached, and a signal death is stored as 128 + the signal number, so SIGKILL (9) gives 137.
    bool Reap(bool) {
        if (pid_ <= 0) return true;
        if (exitCode_ != kRunning) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        return false;
    }
    pid_t pid_ = -1;
    int err_ = -1;
    int exitCode_ = kRunning;
    std::string err_text_;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // mkdtemp makes a fresh folder per test. Its run, config and data folders are owner-only, and
    // the store and XDG variables point into them, so each run starts with its own socket,
    // settings and data.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ketl-instance-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (const char* sub : {"run", "config", "data"}) {
            fs::create_directory(dir_ / sub);
            ::chmod((dir_ / sub).c_str(), 0700);
        }
        env_ = {"QT_QPA_PLATFORM=offscreen", "AUTHENTICATOR_REPORT_STARTUP=1",
                "AUTHENTICATOR_STORE=" + (dir_ / "config/store.sqlite").string(),
                "XDG_RUNTIME_DIR=" + (dir_ / "run").string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                "XDG_DATA_HOME=" + (dir_ / "data").string(),
                // A closed loopback port: the background update check never leaves this machine.
                "AUTHENTICATOR_UPDATE_URL=http://127.0.0.1:9/updates/authenticator/Authenticator.zbin"};
        // The socket the program is expected to create: run/TfrmKetlAuthenticator-<login name>.
        socket_ = dir_ / "run" / ("TfrmKetlAuthenticator-" + ketl::LoginName());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Connect succeeds only when something listens, so a socket file left without a listener
    // counts as not listening. Copying at most sun_path size - 1 bytes keeps the terminating zero.
    bool Listening() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket_.string().copy(address.sun_path, sizeof address.sun_path - 1);
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }
    // The first instance, up and listening.
    std::unique_ptr<Program> StartFirst(const std::vector<std::string>& args = {}) {
        // Waits up to 20 s, stopping early if the program ends. The check after the loop reports
        // the program's standard error when it is not listening.
        auto first = std::make_unique<Program>(env_, args);
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end && first->Running() && !Listening()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(Listening()) << first->Err();
        return first;
    }

    fs::path dir_;
    fs::path socket_;
    std::vector<std::string> env_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsLinkToTheRunningInstanceAndEnds) {
    auto first = StartFirst();
    EXPECT_TRUE(fs::exists(socket_));

    // The second start must end with code 0 and show no "This plugin" text on standard error,
    // while the first reports the dialog for the handed-over link.
    Program second(env_, {kLink});
    ASSERT_TRUE(second.WaitForExit(std::chrono::seconds(10)));
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    EXPECT_EQ(second.Count("This plugin"), 0) << "no window of its own: " << second.Err();
    EXPECT_TRUE(first->WaitFor(kDialogLine, 1, std::chrono::seconds(10))) << first->Err();
    EXPECT_TRUE(first->Running());
}

// Run from a fixed drive without the link handler, a normal start registers it in a child
// process; the files land in the user's XDG folders (here the test's own).
TEST_F(SingleInstanceTest, ANormalStartRegistersTheLinkHandler) {
    auto first = StartFirst();
    // Polls up to 10 s for mimeapps.list in the test's config folder, then checks the desktop
    // entry in its data folder.
    const fs::path mimeapps = dir_ / "config" / "mimeapps.list";
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end && !fs::exists(mimeapps)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(mimeapps));
    EXPECT_TRUE(fs::exists(dir_ / "data" / "applications" / "org.ketl_authenticator.Authenticator.desktop"));
}

TEST_F(SingleInstanceTest, ALaterStartWithoutALinkOnlyBringsTheFirstUp) {
    auto first = StartFirst();
    // Starting with no argument, with an hotp link, and with "/URL" must each end with code 0. The
    // 300 ms wait gives the first instance time to react before the test checks that it opened no
    // dialog.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"otpauth://hotp/Mail?secret=JBFHX9CSUMMI2IFV"}, {"/URL"}}) {
        Program second(env_, args);
        ASSERT_TRUE(second.WaitForExit(std::chrono::seconds(10)));
        EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(first->Count(kDialogLine), 0) << first->Err();
    EXPECT_TRUE(first->Running());
}

TEST_F(SingleInstanceTest, ALinkGivenToTheFirstStartOpensTheDialog) {
    auto first = StartFirst({kLink});
    EXPECT_TRUE(first->WaitFor(kDialogLine, 1, std::chrono::seconds(10))) << first->Err();
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsTakenOver) {
    {
        // Bind and close leave a socket file with no listener, as a crashed instance would.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket_.string().copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);  // nobody listens there any more
    }
    auto first = StartFirst();
    ASSERT_TRUE(first->Running());
    Program second(env_, {kLink});
    ASSERT_TRUE(second.WaitForExit(std::chrono::seconds(10)));
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    EXPECT_TRUE(first->WaitFor(kDialogLine, 1, std::chrono::seconds(10))) << first->Err();
}

TEST_F(SingleInstanceTest, TwoStartsAtOnceEndWithOneInstanceHoldingBothLinks) {
    // Both start at once. The loop waits up to 20 s until one has ended, and the extra 500 ms lets
    // a second exit show up before the test checks that exactly one still runs.
    Program a(env_, {kLink});
    Program b(env_, {kOtherLink});
    // One of them hands over and ends; the other stays with two dialogs asked for.
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end && a.Running() && b.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NE(a.Running(), b.Running()) << a.Err() << b.Err();
    Program& instance = a.Running() ? a : b;
    Program& ended = a.Running() ? b : a;
    EXPECT_EQ(ended.ExitCode(), 0) << ended.Err();
    // The survivor must show the dialog line twice: once for its own link and once for the one it
    // was handed.
    EXPECT_TRUE(instance.WaitFor(kDialogLine, 2, std::chrono::seconds(10))) << instance.Err();
}

}  // namespace

namespace {

// What an earlier update left behind: the staging with its folder and a downloaded file, and a
// deletion that waits for the next start.
struct LeftOver {
    // Folder is the staging folder, Staged the downloaded file inside it, and Pending the file
    // scheduled for the next start.
    fs::path Folder;
    fs::path Staged;
    fs::path Pending;
};
// Creates the files and writes the staging record, the staged-file record and the scheduled
// operation into the store under root. tag keeps the names of two calls in one test apart.
LeftOver LeaveUpdateBehind(const ketl::RegRoot& root, const fs::path& dir, const std::string& tag) {
    LeftOver left{dir / ("staging-" + tag), dir / ("staging-" + tag) / "KVUnew", dir / ("pending-" + tag)};
    fs::create_directories(left.Folder);
    { std::ofstream(left.Staged) << "new program"; }
    { std::ofstream(left.Pending) << "old copy"; }
    ketl::WriteStagingRecord(root, {"/opt/app/Authenticator", left.Folder.string() + "/", {"--x"}, false, ""});
    ketl::WriteStagedFile(root, "KVUnew", {left.Staged.string(), "/opt/app/Authenticator", 45000.5});
    EXPECT_TRUE(ketl::ScheduleFileOperation(root, left.Pending.string(), ""));
    return left;
}

}  // namespace

// The deletions an earlier update left for the next start happen at every start, a hand-over
// too; the staging is cleared only by the start that becomes the instance, so a later start
// never pulls the files from under a download of the running one.
TEST_F(SingleInstanceTest, OnlyTheInstanceClearsTheStagingEveryStartRunsWhatWaitsForIt) {
    // Opens the same store file the program gets through AUTHENTICATOR_STORE, so the test reads
    // and writes what the program sees.
    const auto store = ketl::TKvStore::Open((dir_ / "config/store.sqlite").string());
    const ketl::RegRoot root{store, ketl::HKEY_CURRENT_USER};
    const LeftOver before = LeaveUpdateBehind(root, dir_, "first");
    ASSERT_FALSE(ketl::StagingIsClear(root));

    auto first = StartFirst();
    // By the time the first instance listens, its staging is cleared and all three left-over paths
    // are gone.
    EXPECT_TRUE(ketl::StagingIsClear(root));
    EXPECT_FALSE(fs::exists(before.Staged));
    EXPECT_FALSE(fs::exists(before.Folder));
    EXPECT_FALSE(fs::exists(before.Pending));

    // A second left-over is made while the first runs. The hand-over start must run the scheduled
    // deletion but leave the staging record and staged file in place.
    const LeftOver during = LeaveUpdateBehind(root, dir_, "second");
    Program second(env_, {});
    ASSERT_TRUE(second.WaitForExit(std::chrono::seconds(10)));
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    EXPECT_FALSE(fs::exists(during.Pending));
    EXPECT_FALSE(ketl::StagingIsClear(root)) << "the running instance's staging stays";
    EXPECT_TRUE(fs::exists(during.Staged));
    EXPECT_TRUE(first->Running());
}
