// The window program: one main window that lives in the notification area.

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/display_check.h"
#include "app/handover_message.h"
#include "app/instance_channel.h"
#include "app/main_window.h"
#include "app/program_modes.h"
#include "app/qt_dispatcher.h"
#include "net/http_session.h"
#include "net/worker_thread.h"
#include "otp/clock_resync.h"
#include "platform/identity.h"
#include "platform/instance_socket.h"
#include "platform/process_control.h"
#include "platform/process_clock.h"
#include "platform/process_hardening.h"
#include "platform/quit_signals.h"
#include "platform/url_scheme.h"
#include "storage/crypto_service.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "storage/store_location.h"
#include "update/install_windows.h"
#include "update/restart_phase.h"
#include "update/staging.h"
#include "update/update_url.h"

namespace {

constexpr const char* kReportStartupEnvVar = "AUTHENTICATOR_REPORT_STARTUP";
// The program could not start at all: no crypto service, no display.
constexpr int kExitStartFailed = 2;
// How long the program waits at the end for clock measurements still under way.
constexpr std::chrono::milliseconds kWorkerGrace{3000};

std::optional<std::string> Env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// For start-up measurements: one line on stderr when the first codes are on screen.
void ReportFirstCodes() {
    const auto wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "ketl-startup: first codes drawn %.1f ms after process start (wall clock %.6f)\n",
                 ketl::MillisecondsSinceProcessStart(), wall.count());
    std::fflush(stderr);
}

// While the toolkit connects to the display, a fatal message from it means the display could
// not be reached: it would abort with a message of its own; the program ends as documented.
std::atomic<bool> gConnectingDisplay{false};
QtMessageHandler gToolkitHandler = nullptr;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && gConnectingDisplay.load()) {
        const std::string message = ketl::UnreachableDisplayMessage(Env);
        std::fputs(message.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(kExitStartFailed);
    }
    if (gToolkitHandler) gToolkitHandler(type, context, text);
}

// For the hand-over measurement: one line on stderr when a handed-over link's dialog is up.
void ReportDialogShown() {
    const auto wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "ketl-startup: site dialog shown (wall clock %.6f)\n", wall.count());
    std::fflush(stderr);
}

void ShowFailure(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Authenticator"), text, QMessageBox::Cancel);
    box.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    ketl::HardenProcess();
    // A peer that closes a connection must not end the program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        ketl::InitCryptoService();  // the algorithm objects, once, before any key is derived
    } catch (const std::exception& e) {
        std::fprintf(stderr, "authenticator: the crypto service could not start, so no secret can be read:\n%s\n",
                     e.what());
        return kExitStartFailed;
    }
    // Before any thread starts. Codes need no network: without it only the clock stays uncorrected.
    if (!ketl::OpenHttpSession()) {
        std::fputs("authenticator: the HTTP module could not start; the clock will not be corrected by the time "
                   "service.\n",
                   stderr);
    }
    // The update component's start-up step, before anything else of the program's own: a start
    // for the restart phase finishes an update and ends here; an ordinary one carries out the
    // replacements and deletions an earlier update left for it.
    // While a restart phase replaces the program's files it holds the instance lock, so that no
    // start becomes the instance meanwhile and clears the staging under it; the new version it
    // starts waits for the lock until this process has ended.
    const std::vector<std::string> arguments(argv, argv + argc);
    std::optional<ketl::TInstanceLock> restartLock;
    if (ketl::IsRestartPhaseCommand({arguments.begin() + 1, arguments.end()})) {
        std::string ignored;
        if (const auto path = ketl::InstanceSocketPath(&ignored)) restartLock.emplace(*path);
    }
    if (const auto code = ketl::RunRestartPhase(argc, argv, ketl::RestartMessageBoxes(argc, argv))) return *code;

    if (ketl::IsRegistrationRun(arguments)) return ketl::RunSchemeRegistration();

    // One instance per user: a later start hands its command line to the running one and ends.
    // The lock makes "look for it, else become it" one step for starts at the same moment.
    const std::string handoverText = ketl::HandoverTextFromArguments(arguments);
    std::string socketProblem;
    const std::optional<std::string> socketPath = ketl::InstanceSocketPath(&socketProblem);
    std::optional<ketl::TInstanceLock> instanceLock;
    if (socketPath) {
        instanceLock.emplace(*socketPath);
        if (!instanceLock->Held()) {
            std::fputs("authenticator: another start of the program does not get on; try again in a moment.\n", stderr);
            return 1;
        }
        switch (ketl::HandOverToRunningInstance(*socketPath, handoverText)) {
        case ketl::HandOverResult::Delivered:
            return 0;
        case ketl::HandOverResult::Failed:
            std::fputs("authenticator: the running instance does not answer; try again when it does.\n", stderr);
            return 1;
        case ketl::HandOverResult::NoInstance:
            break;
        }
    } else {
        std::fprintf(stderr, "authenticator: %s Later starts will open windows of their own.\n", socketProblem.c_str());
    }

    if (const std::string message = ketl::NoDisplayMessage(Env); !message.empty()) {
        std::fputs(message.c_str(), stderr);
        return kExitStartFailed;
    }

    gToolkitHandler = qInstallMessageHandler(OnToolkitMessage);
    gConnectingDisplay = true;
    QApplication app(argc, argv);
    gConnectingDisplay = false;
    QApplication::setApplicationName(QStringLiteral("Ketl Authenticator"));
    // Desktops match the window to its desktop entry by this id.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ketl::kAppId.data(), static_cast<qsizetype>(ketl::kAppId.size())));
    // Closing the window only hides it; the program ends through Exit.
    QApplication::setQuitOnLastWindowClosed(false);

    ketl::MainWindowServices services;
    try {
        services.Root = {ketl::OpenUserStore(std::nullopt), ketl::HKEY_CURRENT_USER};
    } catch (const std::exception& e) {
        instanceLock.reset();  // later starts must not wait for this box
        ShowFailure(QStringLiteral("The settings store could not be opened:\n") + QString::fromStdString(e.what()));
        return 1;
    }
    // This start is the instance now: what an earlier update left staged goes.
    ketl::ClearStaging(services.Root);
    services.LoginName = ketl::LoginName();
    services.UpdateUrl = ketl::UpdateUrl(
        Env(ketl::kUpdateUrlEnvVar), ketl::ReadRegString(services.Root, ketl::kAppKeyPath, ketl::kUpdateUrlSetting, ""));
    services.TimeUrl = ketl::TimeServiceUrl(
        Env(ketl::kTimeServiceEnvVar),
        ketl::ReadRegString(services.Root, ketl::kAppKeyPath, ketl::kTimeServiceSetting, ""));
    auto dispatcher = std::make_shared<ketl::TQtDispatcher>();
    services.Dispatcher = dispatcher;
    const auto report = Env(kReportStartupEnvVar);
    if (report && *report == "1") services.FirstCodesDrawn = ReportFirstCodes;

    // Run from a fixed or network drive without our link handler: register it in a child
    // process, not waited for.
    services.RegisterLinkHandler = [] {
        if (!ketl::SchemeRegistrationWanted()) return;
        QProcess::startDetached(QString::fromStdString(ketl::OwnExecutablePath()),
                                {QString::fromLatin1(ketl::kRegistrationSwitch.data(),
                                                     static_cast<qsizetype>(ketl::kRegistrationSwitch.size()))});
    };

    std::unique_ptr<ketl::TfrmKetlAuthenticator> window;
    try {
        window = std::make_unique<ketl::TfrmKetlAuthenticator>(std::move(services));
    } catch (const std::exception& e) {
        instanceLock.reset();
        ShowFailure(QStringLiteral("The sites could not be read:\n") + QString::fromStdString(e.what()));
        return 1;
    }
    QObject::connect(window.get(), &ketl::TfrmKetlAuthenticator::Ended, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // The end of the session (SIGTERM) ends the program as Exit does, placement stored.
    std::unique_ptr<QSocketNotifier> quitSignals;
    if (const int fd = ketl::QuitSignalFd(); fd >= 0) {
        quitSignals = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(quitSignals.get(), &QSocketNotifier::activated, window.get(), [fd, &window] {
            char drained[16];
            while (::read(fd, drained, sizeof drained) > 0) {
            }
            window->Exit1Click();
        });
    }
    // Later starts: message 2503 brings the window up as a tray click does; a handed-over text
    // whose first field is a totp link opens the site dialog. The dialog is modal, so it opens
    // after the message is acknowledged: the sender does not wait for the user.
    const bool reportDialog = report && *report == "1";
    auto openLink = [&window, reportDialog](const std::string& link) {
        QTimer::singleShot(0, window.get(), [&window, link, reportDialog] {
            if (reportDialog) QTimer::singleShot(0, ReportDialogShown);
            window->AddSite(link);
        });
    };
    ketl::TInstanceServer instanceServer({[&window] { window->TrayIcon1Click(); },
                                          [openLink](const std::string& text) {
                                              if (auto link = ketl::HandoverLink(text)) openLink(*link);
                                          }});
    if (socketPath && !instanceServer.Listen(*socketPath)) {
        std::fprintf(stderr, "authenticator: %s cannot be made; later starts will open windows of their own.\n",
                     socketPath->c_str());
    }
    instanceLock.reset();

    window->show();
    // A link given to this first start is not dropped: it opens the site dialog as a handed-over
    // one would.
    if (auto link = ketl::HandoverLink(handoverText)) openLink(*link);
    const int result = QApplication::exec();

    // No completion may run once the window is gone: release the workers, then wait for them.
    dispatcher->Shutdown();
    ketl::TerminateWorkers();
    ketl::WaitForWorkers(kWorkerGrace);
    window.reset();
    ketl::CloseHttpSession();
    return result;
}
