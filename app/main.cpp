// The window program: one main window that lives in the notification area.

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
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

#include "app/display_check.h"
#include "app/main_window.h"
#include "app/qt_dispatcher.h"
#include "net/http_session.h"
#include "net/worker_thread.h"
#include "otp/clock_resync.h"
#include "platform/identity.h"
#include "platform/process_clock.h"
#include "platform/process_hardening.h"
#include "platform/quit_signals.h"
#include "storage/crypto_service.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "storage/store_location.h"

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
    if (const std::string message = ketl::NoDisplayMessage(Env); !message.empty()) {
        std::fputs(message.c_str(), stderr);
        return kExitStartFailed;
    }

    gToolkitHandler = qInstallMessageHandler(OnToolkitMessage);
    gConnectingDisplay = true;
    QApplication app(argc, argv);
    gConnectingDisplay = false;
    QApplication::setApplicationName(QStringLiteral("Ketl Authenticator"));
    // Closing the window only hides it; the program ends through Exit.
    QApplication::setQuitOnLastWindowClosed(false);

    ketl::MainWindowServices services;
    try {
        services.Root = {ketl::OpenUserStore(std::nullopt), ketl::HKEY_CURRENT_USER};
    } catch (const std::exception& e) {
        ShowFailure(QStringLiteral("The settings store could not be opened:\n") + QString::fromStdString(e.what()));
        return 1;
    }
    services.LoginName = ketl::LoginName();
    services.TimeUrl = ketl::TimeServiceUrl(
        Env(ketl::kTimeServiceEnvVar),
        ketl::ReadRegString(services.Root, ketl::kAppKeyPath, ketl::kTimeServiceSetting, ""));
    auto dispatcher = std::make_shared<ketl::TQtDispatcher>();
    services.Dispatcher = dispatcher;
    const auto report = Env(kReportStartupEnvVar);
    if (report && *report == "1") services.FirstCodesDrawn = ReportFirstCodes;

    std::unique_ptr<ketl::TfrmKetlAuthenticator> window;
    try {
        window = std::make_unique<ketl::TfrmKetlAuthenticator>(std::move(services));
    } catch (const std::exception& e) {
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
    window->show();
    const int result = QApplication::exec();

    // No completion may run once the window is gone: release the workers, then wait for them.
    dispatcher->Shutdown();
    ketl::TerminateWorkers();
    ketl::WaitForWorkers(kWorkerGrace);
    window.reset();
    ketl::CloseHttpSession();
    return result;
}
