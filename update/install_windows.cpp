/*
 * Builds the callbacks the installer uses to show progress and message boxes through Qt widgets.
 * WindowInstallHooks captures the raw progress window pointer in each progress hook, so that
 * window must outlive the hooks; with no progress window those four hooks stay empty and the
 * installer skips them. RestartMessageBoxes returns a function that can run before any application
 * object exists.
 */
#include "update/install_windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include "update/frm_kv_auto_update.h"

namespace ketl {

namespace {

// Runs the box modally and ignores which button closed it.
void Box(QMessageBox::Icon icon, const QString& title, const std::string& text, QMessageBox::StandardButton button) {
    QMessageBox box(icon, title, QString::fromStdString(text), button);
    box.exec();
}

}  // namespace

TInstallHooks WindowInstallHooks(TfrmKvAutoUpdate* progress, const std::string& title,
                                 std::function<bool()> closeMainWindow) {
    TInstallHooks hooks;
    const QString caption = QString::fromStdString(title);
    if (progress) {
        hooks.SetProgressText = [progress](const std::string& text) {
            progress->SetStatusText(QString::fromStdString(text));
        };
        hooks.SetProgress = [progress](int position) { progress->SetProgress(position); };
        hooks.ShowProgress = [progress] { progress->show(); };
        hooks.CloseProgress = [progress] { progress->close(); };
    }
    // Used by the installer's download and settle loops to keep the windows responsive.
    hooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
    hooks.ErrorBox = [caption](const std::string& text) {
        Box(QMessageBox::Critical, caption, text, QMessageBox::Cancel);
    };
    hooks.WarningBox = [caption](const std::string& text) {
        Box(QMessageBox::Warning, caption, text, QMessageBox::Cancel);
    };
    hooks.CloseMainWindow = std::move(closeMainWindow);
    return hooks;
}

RestartMessageFunction RestartMessageBoxes(int& argc, char** argv) {
    // argc is captured by reference because QApplication keeps a reference to it, so main's argc
    // must outlive the returned function.
    return [&argc, argv](RestartMessage kind, const std::string& text) {
        std::unique_ptr<QApplication> app;
        // The object made here is destroyed when the lambda returns, so each later box without an
        // application makes its own.
        if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
        const QString caption = QStringLiteral("Ketl Authenticator");
        switch (kind) {
            case RestartMessage::Error:
                Box(QMessageBox::Critical, caption, text, QMessageBox::Cancel);
                break;
            case RestartMessage::Information:
                Box(QMessageBox::Information, caption, text, QMessageBox::Ok);
                break;
            case RestartMessage::Plain:
                Box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
                break;
        }
    };
}

}  // namespace ketl
