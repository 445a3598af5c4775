// The window's update hooks on the offscreen platform, against a real loopback server and a real
// store: the background check started with the window turns into the update panel and the tray
// balloon, and "Check for Update..." ends in the question, the refusal of a build that does not
// install, the error box or the information box.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_dispatcher.h"
#include "app/tray_icon.h"
#include "net/http_session.h"
#include "net/worker_thread.h"
#include "storage/kv_store.h"
#include "tests/storage/store_test_support.h"
#include "tests/testing/test_server.h"
#include "update/install_policy.h"

namespace ketl {
namespace {

using ::ketl::testing::TempFolder;

// Creates the one QApplication for every test, on the offscreen platform unless QT_QPA_PLATFORM is
// already set, with the HTTP session opened after it and closed before it.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QApplication requires argc and argv to stay valid for its whole lifetime.
        static int argc = 1;
        static char name[] = "update_hooks_test";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        folder_ = std::make_unique<TempFolder>();
        // Points the variable at a file in a throwaway folder; the tests give each window its own
        // store.
        setenv("AUTHENTICATOR_STORE", folder_->File("never-used.sqlite").c_str(), 1);
        // Created after the platform variable is set, because the platform is chosen when
        // QApplication is constructed.
        app_ = std::make_unique<QApplication>(argc, argv);
        ::ketl::test::BypassProxies();
        OpenHttpSession();
    }
    // Teardown runs in reverse order: session, then application, then folder.
    void TearDown() override {
        CloseHttpSession();
        app_.reset();
        folder_.reset();
    }

private:
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Polls done and processes events in slices of at most 10 ms, so results queued from worker
// threads reach the window. Returns false once the limit, 10 s by default, has passed.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The installed files' time; the server offers the program newer, the same or older.
constexpr std::time_t kInstalled = 1'700'000'000;
enum class Server { Newer, Same, Older, Failing };

// The server sends this as the update description; the install question must receive exactly this
// text.
constexpr const char* kDescription = "{\\rtf1 What is new}";
constexpr const char* kAnnounced = "An updated version of Ketl Authenticator is available.";
constexpr const char* kCheckFailed = "An error occurred while attempting to check for a product update.";
constexpr const char* kNoUpdate = "No update is currently available.";

// The stream is closed at the end of its block before utimes runs, so a later flush cannot
// overwrite the times just set.
void WriteFileAt(const std::string& path, const std::string& text, std::time_t when) {
    { std::ofstream(path) << text; }
    const timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

class UpdateHooksTest : public ::testing::Test {
protected:
    // Each test gets a fresh loopback server and an app folder holding the program and its
    // read-me, both dated kInstalled.
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        ASSERT_EQ(::mkdir(folder_.File("app").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(folder_.File("logs").c_str(), 0700), 0);
        WriteFileAt(folder_.File("app/Authenticator"), "installed program", kInstalled);
        WriteFileAt(folder_.File("app/ReadMe.rtf"), "{\\rtf1 read me}", kInstalled);
    }
    // The window goes first, then the dispatcher is shut down, then the workers are stopped and
    // given up to 5 s to finish.
    void TearDown() override {
        window_.reset();
        dispatcher_->Shutdown();
        TerminateWorkers();
        EXPECT_TRUE(WaitForWorkers(std::chrono::seconds(5)));
    }

    // Dates the offered program against kInstalled: Newer is an hour later (kInstalled + 3600),
    // Older an hour earlier. Failing answers 500 only for the program file; the read-me and the
    // description are served in every state.
    void Serve(Server state) {
        const std::time_t program = state == Server::Newer ? kInstalled + 3600
                                    : state == Server::Older ? kInstalled - 3600
                                                             : kInstalled;
        const auto dated = [](std::time_t when) {
            return ::ketl::test::TestReply{200, "zlib", {{"Last-Modified", ::ketl::test::TestServer::HttpDate(when)}}};
        };
        server_.Serve("/updates/authenticator/Authenticator.zbin",
                      state == Server::Failing ? ::ketl::test::TestReply{500, "down"} : dated(program));
        server_.Serve("/updates/authenticator/ReadMe.rtf.zcomp", dated(kInstalled));
        server_.Serve("/updates/authenticator/update.rtf", {200, kDescription});
    }

    // The window as the program makes it, its update component pointed at the loopback server
    // and at the program file in the temporary folder.
    TfrmKetlAuthenticator& Open(bool shown) {
        MainWindowServices services;
        services.Root = {store_, HKEY_CURRENT_USER};
        services.LoginName = "tester";
        services.Dispatcher = dispatcher_;
        services.TimeUrl = server_.Url("/gettime2.php");
        services.UpdateUrl = server_.Url("/updates/authenticator/Authenticator.zbin");
        services.PrepareUpdate = [this](TKvAutoUpdate& update) {
            update.ExeName = folder_.File("app/Authenticator");
            update.LogFolder = folder_.File("logs") + "/";
            update.Availability = availability_;
        };
        services.ShowBalloon = [this](const std::string& title, const std::string& text) {
            balloons_.push_back(title + ": " + text);
        };
        services.AskInstallUpdate = [this](const std::string& rtf) {
            asked_.push_back(rtf);
            return answer_;
        };
        services.InstallUpdate = [this](TKvAutoUpdate&) { ++installs_; };
        services.ShowInformation = [this](const std::string& text) { infos_.push_back(text); };
        services.ShowError = [this](const std::string& text) { errors_.push_back(text); };
        window_ = std::make_unique<TfrmKetlAuthenticator>(std::move(services));
        // Whether the window starts shown decides whether a found update also raises a balloon.
        if (shown) window_->show();
        return *window_;
    }
    // Waits for the background check's result to reach the window.
    void WaitForBackgroundCheck() {
        ASSERT_TRUE(SpinUntil([this] { return window_->KvAutoUpdate1().CheckStatus != usUnspecified; }));
    }
    QLabel& Panel() const { return *window_->findChild<QLabel*>("lbUpdate"); }
    // isVisibleTo works whether or not the window itself is shown.
    bool PanelShown() const { return Panel().isVisibleTo(window_.get()); }

    TempFolder folder_;
    std::shared_ptr<TKvStore> store_ = TKvStore::Open(folder_.File("store.sqlite"));
    ::ketl::test::TestServer server_;
    // Shared with the window; TearDown shuts it down after the window is gone.
    std::shared_ptr<TQtDispatcher> dispatcher_ = std::make_shared<TQtDispatcher>();
    InstallAvailability availability_ = InstallAvailability::Enabled;
    bool answer_ = false;
    std::vector<std::string> balloons_;
    std::vector<std::string> asked_;
    std::vector<std::string> infos_;
    std::vector<std::string> errors_;
    int installs_ = 0;
    std::unique_ptr<TfrmKetlAuthenticator> window_;
};

// ---------------------------------------------------------------------------------------------
// The background check.

struct BackgroundCase {
    const char* Name;
    Server State;
    bool Shown;
    bool Panel;
    int Balloons;
};

class BackgroundCheckTest : public UpdateHooksTest, public ::testing::WithParamInterface<BackgroundCase> {};

// The panel starts hidden. After the check it shows only for a newer program, with a balloon only
// while the window is hidden, and the background check never shows a box or asks.
TEST_P(BackgroundCheckTest, PanelAndBalloon) {
    const BackgroundCase& c = GetParam();
    Serve(c.State);
    Open(c.Shown);
    EXPECT_FALSE(PanelShown()) << "hidden at start";
    WaitForBackgroundCheck();
    EXPECT_EQ(PanelShown(), c.Panel);
    ASSERT_EQ(static_cast<int>(balloons_.size()), c.Balloons);
    if (c.Balloons > 0) {
        EXPECT_EQ(balloons_[0], std::string("Ketl Authenticator: ") + kAnnounced);
    }
    // The background check shows no box, whatever it found.
    EXPECT_TRUE(infos_.empty());
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(asked_.empty());
}

// An older package gets no panel here, although the command offers it (PackageOlderIsOfferedToo).
// Each Name doubles as the test name.
INSTANTIATE_TEST_SUITE_P(Outcomes, BackgroundCheckTest,
                         ::testing::Values(BackgroundCase{"UpdateWhileHidden", Server::Newer, false, true, 1},
                                           BackgroundCase{"UpdateWhileShown", Server::Newer, true, true, 0},
                                           BackgroundCase{"FailedCheck", Server::Failing, false, false, 0},
                                           BackgroundCase{"UpToDate", Server::Same, false, false, 0},
                                           BackgroundCase{"PackageOlder", Server::Older, false, false, 0}),
                         [](const auto& param) { return std::string(param.param.Name); });

// The panel sits between the list and the clock line, the bar stays at the very bottom.
TEST_F(UpdateHooksTest, PanelIsStackedAboveTheClockAndTheBar) {
    Serve(Server::Newer);
    Open(true);
    WaitForBackgroundCheck();
    ASSERT_TRUE(PanelShown());
    const QLabel& panel = Panel();
    const auto* clock = window_->findChild<QLabel*>("lbClock");
    const auto* bar = window_->findChild<QWidget*>("pbTime");
    const auto* list = window_->findChild<QListView*>("lbCodes");
    EXPECT_EQ(panel.text(), "Install Product Update");
    EXPECT_EQ(panel.height(), 16);
    EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(47, 47, 127));
    EXPECT_EQ(panel.palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(bar->geometry().bottom(), window_->height() - 1);
    EXPECT_EQ(clock->geometry().bottom() + 1, bar->y());
    EXPECT_EQ(panel.geometry().bottom() + 1, clock->y());
    EXPECT_EQ(list->geometry().bottom() + 1, panel.y());
}

// ---------------------------------------------------------------------------------------------
// "Check for Update...".

struct CommandCase {
    const char* Name;
    Server State;
    InstallAvailability Availability;
    bool Answer;
    // What the user saw and what followed.
    bool Asked;
    int Installs;
    std::string Info;
    std::string Error;
    bool PanelAfter;
};

class CheckCommandTest : public UpdateHooksTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CheckCommandTest, Outcome) {
    const CommandCase& c = GetParam();
    availability_ = c.Availability;
    answer_ = c.Answer;
    Serve(c.State);
    Open(true);
    WaitForBackgroundCheck();
    ASSERT_TRUE(errors_.empty()) << "a failed background check shows nothing";

    // The assertions follow without spinning events, so the command must finish its check before
    // it returns.
    window_->CheckforUpdate1Click();
    ASSERT_EQ(asked_.size(), c.Asked ? 1u : 0u);
    if (c.Asked) {
        EXPECT_EQ(asked_[0], kDescription) << "the description from the server";
    }
    EXPECT_EQ(installs_, c.Installs);
    EXPECT_EQ(infos_.empty() ? std::string() : infos_[0], c.Info);
    EXPECT_EQ(infos_.size(), c.Info.empty() ? 0u : 1u);
    EXPECT_EQ(errors_.empty() ? std::string() : errors_[0], c.Error);
    EXPECT_EQ(errors_.size(), c.Error.empty() ? 0u : 1u);
    EXPECT_EQ(PanelShown(), c.PanelAfter);
    // Every outcome must restore the normal cursor.
    EXPECT_FALSE(QApplication::overrideCursor()) << "the busy cursor is gone";
}

// No hides the panel, Yes installs and keeps it, and an older package is offered on request.
// Builds that cannot install are never asked; they show the refusal text and keep the panel. A
// failed check shows the error box; an up-to-date program shows the information box.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CheckCommandTest,
    ::testing::Values(
        CommandCase{"AnsweredNoHidesThePanel", Server::Newer, InstallAvailability::Enabled, false, true, 0, "", "", false},
        CommandCase{"AnsweredYesInstalls", Server::Newer, InstallAvailability::Enabled, true, true, 1, "", "", true},
        CommandCase{"PackageOlderIsOfferedToo", Server::Older, InstallAvailability::Enabled, true, true, 1, "", "",
                    false},
        CommandCase{"PackageBuildSaysWhyInstead", Server::Newer, InstallAvailability::PackageManaged, true, false, 0,
                    InstallRefusalText(InstallAvailability::PackageManaged, "Ketl Authenticator"), "", true},
        CommandCase{"BuildWithoutKeySaysWhyInstead", Server::Newer, InstallAvailability::NoReleaseKey, true, false, 0,
                    InstallRefusalText(InstallAvailability::NoReleaseKey, "Ketl Authenticator"), "", true},
        CommandCase{"FailedCheckShowsTheErrorBox", Server::Failing, InstallAvailability::Enabled, true, false, 0, "",
                    kCheckFailed, false},
        CommandCase{"UpToDate", Server::Same, InstallAvailability::Enabled, true, false, 0, kNoUpdate, "", false}),
    [](const auto& param) { return std::string(param.param.Name); });

// The tray item and a click on the panel both run the command; "No" keeps the panel away for
// the rest of the run, a later check by command notwithstanding.
TEST_F(UpdateHooksTest, TrayItemAndPanelClickRunTheCommand) {
    Serve(Server::Newer);
    Open(true);
    WaitForBackgroundCheck();
    ASSERT_TRUE(PanelShown());

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Panel().mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Panel(), &release);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(PanelShown());

    window_->Tray().CheckForUpdateAction()->trigger();
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_FALSE(PanelShown());
}

}  // namespace
}  // namespace ketl
