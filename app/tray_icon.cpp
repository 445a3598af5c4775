#include "app/tray_icon.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/app_icon.h"

namespace ketl {

TTrayIcon::TTrayIcon(QObject* parent)
    : QObject(parent),
      trayIcon_(new QSystemTrayIcon(AppIcon(), this)),
      pmTray_(new QMenu),
      open_(pmTray_->addAction(QStringLiteral("Open Authenticator"))),
      addSite_(pmTray_->addAction(QStringLiteral("Add Site"))),
      checkForUpdate_(pmTray_->addAction(QStringLiteral("Check for Update..."))),
      exit_(pmTray_->addAction(QStringLiteral("Exit"))) {
    pmTray_->setObjectName(QStringLiteral("pmTray"));
    open_->setObjectName(QStringLiteral("OpenKetlAuthenticator1"));
    addSite_->setObjectName(QStringLiteral("AddSite1"));
    checkForUpdate_->setObjectName(QStringLiteral("CheckforUpdate1"));
    exit_->setObjectName(QStringLiteral("Exit1"));
    trayIcon_->setObjectName(QStringLiteral("TrayIcon1"));
    trayIcon_->setToolTip(QString::fromLatin1(kTrayHint));
    trayIcon_->setContextMenu(pmTray_);
    connect(open_, &QAction::triggered, this, &TTrayIcon::OpenRequested);
    connect(addSite_, &QAction::triggered, this, &TTrayIcon::AddSiteRequested);
    connect(checkForUpdate_, &QAction::triggered, this, &TTrayIcon::CheckForUpdateRequested);
    connect(exit_, &QAction::triggered, this, &TTrayIcon::ExitRequested);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit OpenRequested();
    });
    // Shown even where no tray is there yet: a tray that starts after the program (as at login)
    // picks it up. Platforms without any desktop never have one.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) trayIcon_->show();
}

TTrayIcon::~TTrayIcon() {
    // A menu has no QObject parent here (a tray menu must not be owned by a widget).
    delete pmTray_;
}

bool TTrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString TTrayIcon::Hint() const { return trayIcon_->toolTip(); }

void TTrayIcon::ShowBalloon(const QString& title, const QString& text) {
    trayIcon_->showMessage(title, text, QSystemTrayIcon::Information);
}

}  // namespace ketl
