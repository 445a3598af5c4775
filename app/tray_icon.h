#pragma once
// The notification-area icon of the main window, with its menu. It stays visible while the
// program runs; where the desktop offers no notification area, Available() is false and the
// window minimizes instead of hiding.

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ketl {

inline constexpr const char* kTrayHint = "Ketl Authenticator";

class TTrayIcon final : public QObject {
    Q_OBJECT

public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Whether the desktop shows tray icons at all.
    static bool Available();

    QMenu* Menu() const { return pmTray_; }
    QAction* OpenAction() const { return open_; }
    QAction* AddSiteAction() const { return addSite_; }
    QAction* CheckForUpdateAction() const { return checkForUpdate_; }
    QAction* ExitAction() const { return exit_; }
    QString Hint() const;
    // A balloon at the icon with the information icon.
    void ShowBalloon(const QString& title, const QString& text);

signals:
    // A click on the icon or "Open Authenticator".
    void OpenRequested();
    // "Add Site".
    void AddSiteRequested();
    // "Check for Update...".
    void CheckForUpdateRequested();
    // "Exit".
    void ExitRequested();

private:
    QSystemTrayIcon* trayIcon_;
    QMenu* pmTray_;
    QAction* open_;
    QAction* addSite_;
    QAction* checkForUpdate_;
    QAction* exit_;
};

}  // namespace ketl
