// The main window's side of the updater: the background check started with the window, the
// update panel and the tray balloon it leads to, and the check-for-update command.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include "app/main_window.h"
#include "app/tray_icon.h"
#include "update/frm_kv_auto_update.h"
#include "update/frm_update_info.h"
#include "update/install_policy.h"
#include "update/install_windows.h"
#include "update/update_url.h"

namespace ketl {
namespace {

constexpr const char* kUpdateTitle = "Ketl Authenticator";
constexpr const char* kUpdateAnnounced = "An updated version of Ketl Authenticator is available.";
constexpr const char* kNoUpdate = "No update is currently available.";
constexpr const char* kCheckFailed = "An error occurred while attempting to check for a product update.";

// The busy cursor while a blocking check runs; the default one again however the check ends.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

void TfrmKetlAuthenticator::SetUpUpdate() {
    // Without an address there is no server to ask: the component stays empty and a check finds
    // nothing to compare (the program always names one).
    if (!services_.UpdateUrl.empty()) ConfigureAuthenticatorUpdate(KvAutoUpdate1_, services_.UpdateUrl);
    KvAutoUpdate1_.Title = kUpdateTitle;
    KvAutoUpdate1_.StagingRoot = services_.Root;
    KvAutoUpdate1_.Dispatcher = services_.Dispatcher;
    if (services_.PrepareUpdate) services_.PrepareUpdate(KvAutoUpdate1_);
}

void TfrmKetlAuthenticator::StartUpdateCheck() {
    // Without a dispatcher the result could not come back to this thread.
    if (!services_.Dispatcher || services_.UpdateUrl.empty()) return;
    KvAutoUpdate1_.CheckInBackground([this](UpdateStatus status) { UpdateChecked(status); });
}

void TfrmKetlAuthenticator::ShowUpdatePanel(bool visible) {
    lbUpdate_->setVisible(visible);
    // The panel sits above the clock line and the bar; the list ends above whatever shows.
    LayoutControls();
}

void TfrmKetlAuthenticator::UpdateChecked(UpdateStatus status) {
    ShowUpdatePanel(status == usUpdateAvailable);
    // A failed check shows nothing; only the command tells about failures.
    const bool onScreen = isVisible() && !isMinimized();
    if (!lbUpdate_->isVisibleTo(this) || onScreen) return;
    if (services_.ShowBalloon) {
        services_.ShowBalloon(kUpdateTitle, kUpdateAnnounced);
    } else {
        tray_->ShowBalloon(QString::fromLatin1(kUpdateTitle), QString::fromLatin1(kUpdateAnnounced));
    }
}

void TfrmKetlAuthenticator::CheckforUpdate1Click() {
    std::string rtf;
    UpdateStatus status = usUnspecified;
    {
        BusyCursor busy;
        status = KvAutoUpdate1_.CheckForUpdate(&rtf, nullptr);
    }
    switch (status) {
        case usPackageOlder:
        case usUpdateAvailable: {
            // A build that does not install updates says why instead of offering to.
            if (KvAutoUpdate1_.Availability != InstallAvailability::Enabled) {
                ShowInformation(InstallRefusalText(KvAutoUpdate1_.Availability, kUpdateTitle));
                return;
            }
            const bool install = services_.AskInstallUpdate
                                     ? services_.AskInstallUpdate(rtf)
                                     : ShowUpdateInfo(rtf, QString::fromLatin1(kUpdateTitle));
            if (install) {
                InstallProductUpdate();
            } else {
                ShowUpdatePanel(false);
            }
            return;
        }
        case usError:
            ShowError(kCheckFailed);
            return;
        case usUnspecified:
        case usUpToDate:
            ShowInformation(kNoUpdate);
            return;
    }
}

void TfrmKetlAuthenticator::InstallProductUpdate() {
    if (services_.InstallUpdate) {
        services_.InstallUpdate(KvAutoUpdate1_);
        return;
    }
    TfrmKvAutoUpdate progress;
    KvAutoUpdate1_.Hooks = WindowInstallHooks(&progress, kUpdateTitle, [this] {
        Exit1Click();
        return true;
    });
    // On success the program ends here (or, without forced termination, through Exit); a failed
    // install has told the user why and the program goes on.
    KvAutoUpdate1_.InstallUpdate(false);
    KvAutoUpdate1_.Hooks = {};
}

void TfrmKetlAuthenticator::ShowInformation(const std::string& text) {
    if (services_.ShowInformation) {
        services_.ShowInformation(text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    box.exec();
}

}  // namespace ketl
