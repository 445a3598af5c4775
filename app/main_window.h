#pragma once
// The main window: header, code list, clock line and countdown bar, tray icon. It coordinates
// the plain pieces (tick decisions, code refresh, options, placement, corrected clock) and the
// widgets that show them; the decisions themselves live in those pieces.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_options.h"
#include "app/clipboard_text.h"
#include "app/resize_check.h"
#include "app/tick_state.h"
#include "app/window_placement.h"
#include "net/main_thread_dispatcher.h"
#include "otp/clock.h"
#include "otp/clock_resync.h"
#include "storage/kv_registry.h"
#include "storage/site_vault.h"
#include "update/kv_auto_update.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QTimer;

namespace ketl {

class TALProgressBar;
class TCodeListModel;
class TCodeRowDelegate;
class TfrmSiteData;
class TTrayIcon;

// What the window is given rather than reaching for it itself.
struct MainWindowServices {
    RegRoot Root;                 // the user's store
    std::string LoginName;        // the vault's user
    // Where the clock reads its time; null: this machine's clocks. Must outlive the window.
    const TimeSource* Time = nullptr;
    // Null: the desktop clipboard.
    std::shared_ptr<ClipboardText> Clipboard;
    // Completions of the clock measurements come through it; null: no measurement is made.
    std::shared_ptr<MainThreadDispatcher> Dispatcher;
    std::string TimeUrl = ketl::TimeServiceUrl();
    // Tells the user about a problem found while the window is made; null: a message box.
    std::function<void(const std::string& text)> ReportProblem;
    // Runs once, when the first codes have been drawn.
    std::function<void()> FirstCodesDrawn;
    // Shows a site dialog that is set up and gives its result (QDialog::Accepted or Rejected);
    // null: exec().
    std::function<int(TfrmSiteData& dialog)> RunSiteDialog;
    // Tells the user that a command failed, also the site dialog's refusals; null: a box titled
    // "Error" with an error icon and the single button "Cancel".
    std::function<void(const std::string& text)> ShowError;
    // Asks the user a question; true for Yes. Null: a warning box with Yes and No.
    std::function<bool(const std::string& question)> AskYesNo;
    // Opens a header link; null: the desktop's handler of web addresses.
    std::function<void(const std::string& url)> OpenUrl;
    // Registers the otpauth link handler when this start should (called once, before the vault
    // opens); null: the window leaves the handler alone.
    std::function<void()> RegisterLinkHandler;

    // The update server's address of the program file (update/update_url.h); empty: no check
    // runs in the background (the command still checks). The background check needs Dispatcher.
    std::string UpdateUrl;
    // Sets the update component up further before the background check starts (tests: where
    // the program and the logs are, whether installing is possible).
    std::function<void(TKvAutoUpdate& update)> PrepareUpdate;
    // Shows an update's description and asks whether to install it; true for Yes. Null: the
    // update information window.
    std::function<bool(const std::string& rtf)> AskInstallUpdate;
    // Installs the update the user said Yes to; null: the component installs it with the
    // progress window and its boxes.
    std::function<void(TKvAutoUpdate& update)> InstallUpdate;
    // Tells the user something; null: a box titled "Information" with an information icon and
    // the single button "OK".
    std::function<void(const std::string& text)> ShowInformation;
    // Shows a balloon at the tray icon (information icon); null: the tray icon's own.
    std::function<void(const std::string& title, const std::string& text)> ShowBalloon;
};

class TfrmKetlAuthenticator final : public QWidget {
    Q_OBJECT

public:
    // Makes the window and everything it shows, up to the first codes and the placement read
    // from the store. Throws EStoreError when the store cannot be read.
    explicit TfrmKetlAuthenticator(MainWindowServices services, QWidget* parent = nullptr);
    // Frees the rows and stores the placement.
    ~TfrmKetlAuthenticator() override;

    // The one-second tick: clock line, bar, warning colours, and the codes at a new step.
    void Timer1Timer();
    // Copies the selected row's code; fromList: a double-click (which may hide the window),
    // not the menu command.
    void lbCodesDblClick(bool fromList);
    // The option commands: invert, store at once, redraw what they change.
    void ToggleOption(AppOption option);
    // Starts a new clock measurement.
    void lbClockClick();
    // "Exit": ends the program.
    void Exit1Click();
    // A click on the tray icon or "Open Authenticator": brings the window up.
    void TrayIcon1Click();
    // The desktop's monitors or work areas changed: puts the window back where it stood.
    void DesktopChange();

    // The background update check has ended: the update panel shows exactly when an update is
    // available, and a window that is not on screen announces it in a balloon.
    void UpdateChecked(UpdateStatus status);
    // "Check for Update..." and a click on the update panel: a blocking check, then the
    // description and the question, or what the check found.
    void CheckforUpdate1Click();
    TKvAutoUpdate& KvAutoUpdate1() { return KvAutoUpdate1_; }

    // Site commands. AddSite brings the window up and opens the site dialog, filled from link
    // when it is an otpauth://totp/ link (a refused link is told and no dialog opens); an empty
    // link opens a blank dialog. Also for links handed over by a second start.
    void AddSite(const std::string& link);
    void btnAddClick() { AddSite({}); }
    void AddSitefromClipboard1Click();
    void EditSite1Click();
    // "Delete Site" and the button "-": asks first.
    void btnDelClick();
    // The header labels open their links.
    void lbNameClick();
    void lbCopyrightClick();
    // Sets the context menu's items as they must stand before it shows.
    void pmCodePopup();
    QMenu* CodeMenu() const { return pmCode_; }

    const AppOptions& Options() const { return options_; }
    const TCodeListModel& Codes() const { return *model_; }
    const std::string& PlacementString() const { return placement_; }
    bool ExitRequested() const { return exitRequested_; }
    TTrayIcon& Tray() const { return *tray_; }
    // The placement string of the window as it stands now (the one stored at the end).
    std::string SaveWindowPos(unsigned flags) const;
    void RestoreWindowPos(const std::string& text, unsigned flags);

signals:
    // The window has closed for good: the program ends.
    void Ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void LayoutControls();
    void OpenVault();
    void LoadSites();
    void ShowHeaderTexts();
    void ApplyRowSettings();
    void RecomputeCodes(double utc);
    void lbCodesClick();
    void SelectRowAt(const QPoint& position);
    void FormResize();
    void HideWindow();
    void ResizeDone();
    void WatchScreens();
    void UpdateSizeLimits();
    QSize FrameExtra() const;
    PlacementWindow DescribeWindow() const;
    void Report(const std::string& text);
    void CreateMenus();
    void ShowCodeMenu(const QPoint& position);
    int SelectedRow() const;
    int RunSiteDialog(TfrmSiteData& dialog);
    void PrepareSiteDialog(TfrmSiteData& dialog, int editedRow);
    void ShowNewCodes();
    void ShowError(const std::string& text);
    bool AskYesNo(const std::string& question);
    void OpenHeaderLink(bool notice);
    // A write did not reach the store: the list is read again from the store and the user told.
    void StoreFailed(const std::string& message);
    void SetUpUpdate();
    void StartUpdateCheck();
    void ShowUpdatePanel(bool visible);
    void InstallProductUpdate();
    void ShowInformation(const std::string& text);

    MainWindowServices services_;
    std::unique_ptr<TSiteVault> vault_;
    AppOptions options_;
    std::optional<CorrectedClock> clock_;
    std::unique_ptr<ClockResync> resync_;
    TKvAutoUpdate KvAutoUpdate1_;
    TTickState tickState_;
    TResizeCheck resizeCheck_;
    bool exitRequested_ = false;
    std::string placement_;
    bool firstCodesReported_ = false;
    // Where our last placement restore or the desktop put the window; a move that ends there
    // is not the user's.
    QRect placedGeometry_;
    bool desktopPlacing_ = false;  // the window has just been shown
    // The frame our last placement restore counted with: before the window is first shown the
    // desktop has not told it yet, and a typical one stands in.
    QSize restoreFrame_;

    QWidget* pnlHeader_ = nullptr;
    QLabel* lbName_ = nullptr;
    QLabel* lbCopyright_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnDel_ = nullptr;
    QListView* lbCodes_ = nullptr;
    QLabel* lbUpdate_ = nullptr;
    QLabel* lbClock_ = nullptr;
    TALProgressBar* pbTime_ = nullptr;
    QTimer* Timer1_ = nullptr;
    QTimer* resizeDone_ = nullptr;
    TCodeListModel* model_ = nullptr;
    TCodeRowDelegate* delegate_ = nullptr;
    TTrayIcon* tray_ = nullptr;
    QMenu* pmCode_ = nullptr;
    QAction* CopyCodetoClipboard1_ = nullptr;
    QAction* AddSitefromClipboard1_ = nullptr;
    QAction* MinimizeonDoubleClick1_ = nullptr;
    QAction* HideCodesUntilClicked1_ = nullptr;
    QAction* SmallTextMode1_ = nullptr;
    QAction* AddNewSite1_ = nullptr;
    QAction* EditSite1_ = nullptr;
    QAction* DeleteSite1_ = nullptr;
    QAction* N3_ = nullptr;  // before "Exit", shown where the desktop has no tray
    QAction* Exit2_ = nullptr;
};

}  // namespace ketl
