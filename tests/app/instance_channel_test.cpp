// The instance socket with real sockets: a later start reaches the first, in order and only when
// it is the same user; a socket left behind by an ended instance does not stop a new one.
#include "app/instance_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/handover_message.h"
#include "platform/instance_socket.h"

namespace ketl {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder under the temp directory named by process id and open to the owner only;
// path_ is the socket path inside it, and the handlers log events into events_ so tests can
// compare their order.
class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("ketl-instance-" + std::to_string(getpid()));
        // Removes a folder left by an earlier run with the same process id before creating it
        // again.
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        fs::permissions(folder_, fs::perms::owner_all);
        path_ = (folder_ / "TfrmKetlAuthenticator-test").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the event loop until the hand-over started on another thread has finished.
    HandOverResult HandOver(const std::string& text) {
        // The hand-over blocks until it gets a reply, and the server on this thread only answers
        // while the Qt event loop runs. So the hand-over runs on another thread while this loop
        // pumps events, giving up pumping after 15 s.
        auto result = std::async(std::launch::async, [&] { return HandOverToRunningInstance(path_, text); });
        QElapsedTimer timer;
        timer.start();
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && timer.elapsed() < 15000) {
            QCoreApplication::processEvents();
        }
        return result.get();
    }

    fs::path folder_;
    std::string path_;
    std::vector<std::string> events_;
    // The first handler records a show request and the second records received text, so a
    // hand-over with a link logs "show" and then "text <link>".
    TInstanceServer::Handlers handlers_{[this] { events_.push_back("show"); },
                                        [this](const std::string& text) { events_.push_back("text " + text); }};
};

TEST_F(InstanceChannelTest, ALaterStartShowsTheWindowThenHandsOverItsText) {
    // Before any server listens, a hand-over reports NoInstance instead of failing or waiting.
    EXPECT_EQ(HandOverToRunningInstance(path_, "x"), HandOverResult::NoInstance);
    TInstanceServer server(handlers_);
    ASSERT_TRUE(server.Listen(path_));

    EXPECT_EQ(HandOver("otpauth://totp/A?secret=JBSWY3DP"), HandOverResult::Delivered);
    EXPECT_EQ(HandOver(""), HandOverResult::Delivered);
    // An empty text yields only "show", so two hand-overs give three events in order.
    const std::vector<std::string> expected = {"show", "text otpauth://totp/A?secret=JBSWY3DP", "show"};
    EXPECT_EQ(events_, expected);
}

TEST_F(InstanceChannelTest, ASocketLeftByAnEndedInstanceIsTakenOver) {
    {
        // An instance that ended without removing its socket.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding and then closing leaves the socket file on disk with nothing listening. The
        // zeroed address keeps sun_path terminated, because copy writes no terminating null.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, path_.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(fs::exists(path_));
    // Connecting to the leftover file finds no listener, and Listen must still succeed on the same
    // path.
    EXPECT_EQ(HandOverToRunningInstance(path_, "x"), HandOverResult::NoInstance);
    TInstanceServer server(handlers_);
    ASSERT_TRUE(server.Listen(path_));
    EXPECT_EQ(HandOver(""), HandOverResult::Delivered);
    EXPECT_EQ(events_, std::vector<std::string>{"show"});
}

TEST_F(InstanceChannelTest, AMalformedMessageIsDroppedAndTheInstanceGoesOn) {
    TInstanceServer server(handlers_);
    ASSERT_TRUE(server.Listen(path_));
    auto bad = std::async(std::launch::async, [&] {
        TInstanceConnection connection(path_);
        char reply = 0;
        // A show message that carries data is treated as malformed. The server drops the
        // connection, so SendAndWaitReply returns false and no handler runs.
        return connection.SendAndWaitReply(EncodeHandoverMessage({kShowWindowMessage, 1, "data"}), 5000, &reply);
    });
    while (bad.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) QCoreApplication::processEvents();
    EXPECT_FALSE(bad.get()) << "the connection is dropped without an answer";
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(HandOver("otpauth://totp/B?secret=C"), HandOverResult::Delivered);
    // The server still accepts afterwards, and the good hand-over logs its show and text events.
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(InstanceChannelTest, AStartDoesNotWaitForeverBehindAStuckOne) {
    // While one lock is held, a second lock with a 100 ms wait must fail well within 2 s; after
    // Release a new lock is taken.
    TInstanceLock stuck(path_);
    ASSERT_TRUE(stuck.Held());
    const auto started = std::chrono::steady_clock::now();
    TInstanceLock later(path_, std::chrono::milliseconds(100));
    EXPECT_FALSE(later.Held());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    stuck.Release();
    TInstanceLock next(path_, std::chrono::milliseconds(100));
    EXPECT_TRUE(next.Held());
}

TEST_F(InstanceChannelTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // The folder and socket are opened to everyone so the refusal comes from the server's check of
    // the peer and not from file permissions.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_all);  // let the other user reach it
    TInstanceServer server(handlers_);
    ASSERT_TRUE(server.Listen(path_));
    ::chmod(path_.c_str(), 0777);
    auto other = std::async(std::launch::async, [&] {
        // The fork runs on a worker thread so this thread keeps pumping events for the server. The
        // child exits 3 if it cannot switch ids, 4 if it cannot connect, 0 on a reply and 1
        // without one. The expected 1 means it connected but got no answer.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            TInstanceConnection connection(path_);
            if (!connection.Open()) ::_exit(4);
            char reply = 0;
            ::_exit(connection.SendAndWaitReply(EncodeHandoverMessage({kShowWindowMessage, 1, ""}), 5000, &reply) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    while (other.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) QCoreApplication::processEvents();
    EXPECT_EQ(other.get(), 1) << "connected, but no answer";
    EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace ketl

// A QCoreApplication must exist before the tests run, since they call processEvents and run a
// TInstanceServer on this thread.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
