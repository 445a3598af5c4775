#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "app/app_icon.h"
#include "app/clock_line.h"
#include "app/code_list_model.h"
#include "app/code_refresh.h"
#include "app/code_row_delegate.h"
#include "app/header_texts.h"
#include "app/qt_clipboard.h"
#include "app/tray_icon.h"
#include "app/bottom_stack.h"
#include "platform/os_version.h"
#include "sites/site_code.h"
#include "storage/crypto_service.h"
#include "storage/kv_registry_calls.h"
#include "support/al_progress_bar.h"

namespace ketl {
namespace {

constexpr int kClientWidth = 209;
constexpr int kClientHeight = 341;
// Limits of the outer frame.
constexpr int kMinOuterWidth = 225;
constexpr int kMaxOuterWidth = 350;
constexpr int kMinOuterHeight = 225;
// The frame a desktop typically puts around a small window, used until the real one is known
// (and where the desktop never tells it, as with client-side decorations or no screen).
constexpr QSize kNominalFrame(16, 39);

constexpr int kHeaderHeight = 39;
constexpr int kUpdateHeight = 16;
constexpr int kClockHeight = 11;
constexpr int kBarHeight = 3;
// A move or resize counts as ended when the window has kept still this long.
constexpr int kResizeDoneMs = 300;

constexpr const char* kWindowPosValue = "WindowPos";

QColor Silver() { return QColor(192, 192, 192); }

// A font by face and character height in pixels (the negative heights of the design).
QFont PixelFont(const char* family, int pixels, bool bold = false) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

TfrmKetlAuthenticator::TfrmKetlAuthenticator(MainWindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), resizeCheck_(0) {
    if (!services_.Clipboard) services_.Clipboard = std::make_shared<TQtClipboard>();
    setObjectName(QStringLiteral("TfrmKetlAuthenticator"));
    setWindowTitle(QStringLiteral("Authenticator"));
    // A system menu and a minimize box, no maximize: a maximized list would stretch past the
    // width limit.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    setFont(PixelFont("Tahoma", 11));
    CreateControls();
    resize(kClientWidth, kClientHeight);
    UpdateSizeLimits();

    // Windows older than Vista derive keys with SHA-1; decided before any key is derived.
    if (WindowsVersion() <= 6) SetHashSettings({kCalgSha1, kCalgSha1});
    // The drive the program runs from and the link handler decide; the run is not waited for.
    if (services_.RegisterLinkHandler) services_.RegisterLinkHandler();
    OpenVault();
    options_ = ReadAppOptions(services_.Root);
    ApplyRowSettings();
    clock_.emplace(services_.Time ? *services_.Time : SystemTimeSource());
    resizeCheck_ = TResizeCheck(width());
    LoadSites();
    ShowHeaderTexts();
    tickState_.ResetStep();
    Timer1Timer();
    exitRequested_ = false;
    placement_ = ReadRegString(services_.Root, kAppKeyPath, kWindowPosValue, "");
    RestoreWindowPos(placement_, kPlacementReadFlags);
    if (services_.Dispatcher) {
        resync_ = std::make_unique<ClockResync>(*clock_, services_.Dispatcher, services_.TimeUrl,
                                                [this](const std::string& hint) {
                                                    lbClock_->setToolTip(QString::fromStdString(hint));
                                                    tickState_.ResetStep();
                                                    Timer1Timer();
                                                });
        resync_->ResyncClock();
    }
    WatchScreens();
    Timer1_->start();
    // Last: the update component's background check.
    SetUpUpdate();
    StartUpdateCheck();
}

TfrmKetlAuthenticator::~TfrmKetlAuthenticator() {
    Timer1_->stop();
    resync_.reset();
    model_->Clear();
    WriteRegString(services_.Root, kAppKeyPath, kWindowPosValue, SaveWindowPos(kPlacementWriteFlags));
}

void TfrmKetlAuthenticator::CreateControls() {
    pnlHeader_ = new QWidget(this);
    pnlHeader_->setObjectName(QStringLiteral("pnlHeader"));

    lbName_ = new QLabel(pnlHeader_);
    lbName_->setObjectName(QStringLiteral("lbName"));
    lbName_->setFont(PixelFont("Verdana", 13, true));
    lbName_->setCursor(Qt::PointingHandCursor);
    lbName_->move(8, 4);

    lbCopyright_ = new QLabel(pnlHeader_);
    lbCopyright_->setObjectName(QStringLiteral("lbCopyright"));
    QFont noticeFont = PixelFont("Tahoma", 9);
    noticeFont.setUnderline(true);
    lbCopyright_->setFont(noticeFont);
    QPalette noticePalette = lbCopyright_->palette();
    noticePalette.setColor(QPalette::WindowText, Qt::blue);
    lbCopyright_->setPalette(noticePalette);
    lbCopyright_->setCursor(Qt::PointingHandCursor);
    lbCopyright_->setGeometry(8, 19, 193, 16);

    btnAdd_ = new QPushButton(QStringLiteral("+"), pnlHeader_);
    btnAdd_->setObjectName(QStringLiteral("btnAdd"));
    btnAdd_->setToolTip(QStringLiteral("Click to add a new authenticator key"));
    btnAdd_->setFixedSize(21, 21);
    btnDel_ = new QPushButton(QStringLiteral("-"), pnlHeader_);
    btnDel_->setObjectName(QStringLiteral("btnDel"));
    btnDel_->setToolTip(QStringLiteral("Remove the selected authenticator key"));
    btnDel_->setFixedSize(21, 21);
    btnDel_->hide();

    model_ = new TCodeListModel(this);
    delegate_ = new TCodeRowDelegate(this);
    delegate_->SetCodeDrawn([this] {
        if (firstCodesReported_) return;
        firstCodesReported_ = true;
        if (services_.FirstCodesDrawn) services_.FirstCodesDrawn();
    });
    lbCodes_ = new QListView(this);
    lbCodes_->setObjectName(QStringLiteral("lbCodes"));
    lbCodes_->setFont(PixelFont("Verdana", 11));
    QPalette listPalette = lbCodes_->palette();
    listPalette.setColor(QPalette::Base, QColor(247, 247, 247));
    lbCodes_->setPalette(listPalette);
    lbCodes_->setModel(model_);
    lbCodes_->setItemDelegate(delegate_);
    lbCodes_->setUniformItemSizes(true);
    lbCodes_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbCodes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbCodes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbCodes_->viewport()->installEventFilter(this);
    connect(lbCodes_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { lbCodesClick(); });

    lbUpdate_ = new QLabel(QStringLiteral("Install Product Update"), this);
    lbUpdate_->setObjectName(QStringLiteral("lbUpdate"));
    lbUpdate_->setFont(PixelFont("Tahoma", 11));
    lbUpdate_->setAlignment(Qt::AlignCenter);
    QPalette updatePalette = lbUpdate_->palette();
    updatePalette.setColor(QPalette::Window, QColor(47, 47, 127));
    updatePalette.setColor(QPalette::WindowText, Qt::white);
    lbUpdate_->setPalette(updatePalette);
    lbUpdate_->setAutoFillBackground(true);
    lbUpdate_->installEventFilter(this);
    lbUpdate_->hide();

    lbClock_ = new QLabel(this);
    lbClock_->setObjectName(QStringLiteral("lbClock"));
    lbClock_->setFont(PixelFont("Tahoma", 9, true));
    lbClock_->setAlignment(Qt::AlignCenter);
    QPalette clockPalette = lbClock_->palette();
    clockPalette.setColor(QPalette::Window, Silver());
    clockPalette.setColor(QPalette::WindowText, Qt::black);
    lbClock_->setPalette(clockPalette);
    lbClock_->setAutoFillBackground(true);
    lbClock_->installEventFilter(this);

    pbTime_ = new TALProgressBar(this);
    pbTime_->setObjectName(QStringLiteral("pbTime"));
    pbTime_->SetMax(kBarMax);
    pbTime_->SetBackgroundColor(Silver());
    pbTime_->SetBarColor2(QColor(0, 128, 0));
    pbTime_->SetBorderColor1(QColor());
    pbTime_->SetBorderColor2(QColor());
    pbTime_->SetShowBorder(false);
    pbTime_->SetShowPosText(false);
    pbTime_->SetOverColor(Qt::black);
    pbTime_->SetUnderColor(Qt::black);
    pbTime_->SetMidColorPt(-1);
    // Without a border the bar covers every pixel of itself: nothing under it needs painting
    // when it changes each second.
    pbTime_->setAttribute(Qt::WA_OpaquePaintEvent);

    Timer1_ = new QTimer(this);
    Timer1_->setInterval(1000);
    connect(Timer1_, &QTimer::timeout, this, &TfrmKetlAuthenticator::Timer1Timer);

    resizeDone_ = new QTimer(this);
    resizeDone_->setSingleShot(true);
    resizeDone_->setInterval(kResizeDoneMs);
    connect(resizeDone_, &QTimer::timeout, this, &TfrmKetlAuthenticator::ResizeDone);

    tray_ = new TTrayIcon(this);
    connect(tray_, &TTrayIcon::OpenRequested, this, &TfrmKetlAuthenticator::TrayIcon1Click);
    connect(tray_, &TTrayIcon::ExitRequested, this, &TfrmKetlAuthenticator::Exit1Click);
    connect(tray_, &TTrayIcon::AddSiteRequested, this, &TfrmKetlAuthenticator::btnAddClick);
    connect(tray_, &TTrayIcon::CheckForUpdateRequested, this, &TfrmKetlAuthenticator::CheckforUpdate1Click);

    connect(btnAdd_, &QPushButton::clicked, this, &TfrmKetlAuthenticator::btnAddClick);
    connect(btnDel_, &QPushButton::clicked, this, &TfrmKetlAuthenticator::btnDelClick);
    lbName_->installEventFilter(this);
    lbCopyright_->installEventFilter(this);
    CreateMenus();
}

void TfrmKetlAuthenticator::LayoutControls() {
    pnlHeader_->setGeometry(0, 0, width(), kHeaderHeight);
    // The buttons keep their distance to the right edge.
    btnDel_->move(width() - (kClientWidth - 162), 9);
    btnAdd_->move(width() - (kClientWidth - 182), 9);

    // From the bottom up: the bar, the clock line, the update panel when it shows.
    std::vector<StackedControl> bottom{{true, kBarHeight, pbTime_->y()},
                                       {true, kClockHeight, lbClock_->y()},
                                       {lbUpdate_->isVisibleTo(this), kUpdateHeight, lbUpdate_->y()}};
    StackBottomControls(height(), 0, bottom);
    pbTime_->setGeometry(0, bottom[0].Top, width(), kBarHeight);
    lbClock_->setGeometry(0, bottom[1].Top, width(), kClockHeight);
    lbUpdate_->setGeometry(0, bottom[2].Top, width(), kUpdateHeight);
    const int listBottom = bottom[2].Visible ? bottom[2].Top : bottom[1].Top;
    lbCodes_->setGeometry(0, kHeaderHeight, width(), std::max(0, listBottom - kHeaderHeight));
}

void TfrmKetlAuthenticator::OpenVault() {
    // A store others could read was closed to them on opening; the user must know it happened.
    if (services_.Root.Store && !services_.Root.Store->Notice().empty()) Report(services_.Root.Store->Notice());
    vault_ = std::make_unique<TSiteVault>(services_.Root, services_.LoginName);
    const MasterKeyReport& report = vault_->KeyReport();
    if (!report.Unreadable) return;
    std::string text =
        "The stored master key could not be read: it was made under another login name, or it "
        "is damaged. Sites stored under it show \"Error\".\n\n";
    if (!report.KeptAs.empty()) {
        text += "The old key was kept as the value \"" + report.KeptAs +
                "\" beside the new one, so those sites can still be recovered.";
    } else {
        text += "The old key could not be kept aside, so it was left in place; new sites cannot be "
                "stored until the store can be written.";
    }
    Report(text);
}

void TfrmKetlAuthenticator::Report(const std::string& text) {
    if (services_.ReportProblem) {
        services_.ReportProblem(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Authenticator"), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    box.exec();
}

void TfrmKetlAuthenticator::LoadSites() {
    for (auto& site : vault_->LoadSites()) {
        model_->AddSite({std::move(site.Name), std::move(site.Secret), {}});
    }
}

void TfrmKetlAuthenticator::ShowHeaderTexts() {
    HeaderTexts texts = DecipherHeaderTexts();
    lbName_->setText(QString::fromStdString(texts.Name));
    lbName_->adjustSize();
    lbCopyright_->setText(QString::fromStdString(texts.Notice));
    for (std::string* text : {&texts.Name, &texts.NameLink, &texts.Notice, &texts.NoticeLink}) WipeString(*text, 3);
}

void TfrmKetlAuthenticator::ApplyRowSettings() {
    delegate_->SetSettings({options_.HideCodes, options_.SmallText, tickState_.Warning()});
    // The row height comes from the delegate's size hint; a layout pass picks it up.
    lbCodes_->doItemsLayout();
    lbCodes_->viewport()->update();
}

void TfrmKetlAuthenticator::Timer1Timer() {
    if (resync_) resync_->ResyncClockIfDue();
    const double utc = clock_->CorrectedUtcNow();
    const TickActions actions = tickState_.Tick(utc, FormatClockLine(UtcToLocal(utc), UserClockNames()));
    if (actions.SetClockText) lbClock_->setText(QString::fromStdString(tickState_.ClockText()));
    if (actions.RepaintList) {
        delegate_->SetSettings({options_.HideCodes, options_.SmallText, actions.Warning});
        lbCodes_->viewport()->update();
    }
    if (actions.SetBarPosition) pbTime_->SetPosition(actions.BarPosition);
    if (actions.RecomputeCodes) RecomputeCodes(utc);
}

void TfrmKetlAuthenticator::RecomputeCodes(double utc) {
    std::string clipboard;
    try {
        clipboard = services_.Clipboard->Text();
    } catch (...) {
        clipboard.clear();  // an unreadable clipboard holds no text
    }
    lbCodes_->clearSelection();
    lbCodes_->setCurrentIndex(QModelIndex());
    btnDel_->hide();
    const TSiteVault& vault = *vault_;
    CodeRefresh refresh = RefreshCodes(
        model_->Rows(), [&vault, utc](std::string_view secret) { return SiteCode(vault, secret, utc); }, clipboard);
    if (refresh.NewClipboard) {
        services_.Clipboard->SetText(*refresh.NewClipboard);
        WipeString(*refresh.NewClipboard, 3);
    }
    model_->RowsChanged(refresh.ChangedRows);
}

void TfrmKetlAuthenticator::lbCodesClick() { btnDel_->setVisible(lbCodes_->selectionModel()->hasSelection()); }

void TfrmKetlAuthenticator::SelectRowAt(const QPoint& position) {
    const QModelIndex index = lbCodes_->indexAt(position);
    if (!index.isValid()) return;
    lbCodes_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    lbCodesClick();
}

void TfrmKetlAuthenticator::lbCodesDblClick(bool fromList) {
    const QModelIndexList selected = lbCodes_->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        const auto row = static_cast<size_t>(selected.first().row());
        if (row < model_->Rows().Count()) {
            services_.Clipboard->SetText(model_->Rows().Row(row).Code);
            QApplication::beep();
        }
    }
    // A double-click puts the window away even where it found no row to copy.
    if (fromList && options_.MinimizeOnDblClick) HideWindow();
}

void TfrmKetlAuthenticator::ToggleOption(AppOption option) {
    ToggleAppOption(options_, services_.Root, option);
    if (option != AppOption::MinimizeOnDblClick) ApplyRowSettings();
}

void TfrmKetlAuthenticator::lbClockClick() {
    if (resync_) resync_->ResyncClock();
}

void TfrmKetlAuthenticator::Exit1Click() {
    exitRequested_ = true;
    close();
}

void TfrmKetlAuthenticator::TrayIcon1Click() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TfrmKetlAuthenticator::HideWindow() {
    // Without a notification area a hidden window could not be found again.
    if (TTrayIcon::Available()) {
        hide();
    } else {
        showMinimized();
    }
}

void TfrmKetlAuthenticator::closeEvent(QCloseEvent* event) {
    const bool shiftHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    if (exitRequested_ || shiftHeld) {
        event->accept();
        emit Ended();
        return;
    }
    event->ignore();
    HideWindow();
}

bool TfrmKetlAuthenticator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbCodes_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The context menu always acts on the row that was right-clicked.
            SelectRowAt(mouse->position().toPoint());
            return true;
        }
    }
    if (watched == lbCodes_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Anywhere on the list, like the list's own double-click: the first click has already
        // selected the row under the pointer.
        lbCodesDblClick(true);
        return false;
    }
    if (watched == lbClock_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lbClockClick();
        return true;
    }
    if (watched == lbUpdate_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        CheckforUpdate1Click();
        return true;
    }
    if ((watched == lbName_ || watched == lbCopyright_) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lbName_) {
            lbNameClick();
        } else {
            lbCopyrightClick();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmKetlAuthenticator::FormResize() {
    const bool fit = AllRowsFit(model_->Rows().Count(), RowHeight(options_), lbCodes_->viewport()->height());
    if (resizeCheck_.NeedsRepaint(width(), fit)) lbCodes_->viewport()->update();
}

void TfrmKetlAuthenticator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
    FormResize();
    if (isVisible()) resizeDone_->start();
}

void TfrmKetlAuthenticator::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) resizeDone_->start();
}

void TfrmKetlAuthenticator::showEvent(QShowEvent* event) {
    // Elsewhere this is where the program's hidden owner window takes the tool-window style so
    // that only the tray shows the program. Linux desktops offer that only through Qt::Tool,
    // which also takes the window out of the taskbar and the window switcher and lets some
    // desktops hide it whenever another program is active; and many desktops have no tray.
    // So the window keeps a normal frame and its taskbar entry, and nothing is changed here.
    QWidget::showEvent(event);
    // The frame is known once the window is on the desktop.
    UpdateSizeLimits();
    // Where the desktop puts the window as it appears is not a move by the user.
    desktopPlacing_ = true;
    resizeDone_->start();
}

void TfrmKetlAuthenticator::ResizeDone() {
    // Only a move or resize by the user counts: not where the desktop put the window as it
    // appeared, not a minimized or maximized window, and not the place our own restore put it.
    if (std::exchange(desktopPlacing_, false)) {
        // The real frame is known now. A restore that counted with a stand-in would leave the
        // window taller or shorter than its placement by the difference, and the placement
        // stored at the end (with the real frame) would move it again at each start.
        UpdateSizeLimits();
        if (!placement_.empty() && FrameExtra() != restoreFrame_) RestoreWindowPos(placement_, kPlacementReadFlags);
        placedGeometry_ = QRect(pos(), size());
        return;
    }
    if (isMinimized()) return;
    if (QRect(pos(), size()) == placedGeometry_) return;
    placement_ = SaveWindowPos(kPlacementWriteFlags);
}

void TfrmKetlAuthenticator::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A desktop that maximizes anyway (a keyboard shortcut, a double-click on the title) is
    // undone: the window has no maximized state.
    constexpr Qt::WindowStates kNotOffered = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & kNotOffered)) {
        QTimer::singleShot(0, this, [this, kNotOffered] { setWindowState(windowState() & ~kNotOffered); });
    }
}

void TfrmKetlAuthenticator::WatchScreens() {
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &TfrmKetlAuthenticator::DesktopChange);
        connect(screen, &QScreen::geometryChanged, this, &TfrmKetlAuthenticator::DesktopChange);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        DesktopChange();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &TfrmKetlAuthenticator::DesktopChange);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &TfrmKetlAuthenticator::DesktopChange);
}

void TfrmKetlAuthenticator::DesktopChange() {
    if (!placement_.empty()) RestoreWindowPos(placement_, kPlacementReadFlags);
}

QSize TfrmKetlAuthenticator::FrameExtra() const {
    const QSize extra = frameGeometry().size() - size();
    return extra.width() > 0 || extra.height() > 0 ? extra : kNominalFrame;
}

void TfrmKetlAuthenticator::UpdateSizeLimits() {
    const QSize extra = FrameExtra();
    setMinimumSize(kMinOuterWidth - extra.width(), kMinOuterHeight - extra.height());
    setMaximumWidth(kMaxOuterWidth - extra.width());
}

namespace {

std::vector<WorkArea> WorkAreas() {
    std::vector<WorkArea> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        areas.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return areas;
}

// The placement string holds a one-byte separator; a locale whose separator takes more bytes
// (the Arabic decimal separator in UTF-8) writes a point instead, which the reader then reads.
char DecimalSeparator() {
    const std::string separator = UserDecimalSeparator();
    return separator.size() == 1 ? separator.front() : '.';
}

}  // namespace

PlacementWindow TfrmKetlAuthenticator::DescribeWindow() const {
    // The placement is measured on the outer frame, as the desktop's own window list sees it.
    const QSize extra = FrameExtra();
    PlacementWindow window;
    window.Left = x();
    window.Top = y();
    window.Width = width() + extra.width();
    window.Height = height() + extra.height();
    // Minimized or normal: the window offers no maximize, and a desktop that forgets to clear
    // its maximized mark after a restore must not make the window open maximized next time.
    window.State = isMinimized() ? WindowShowState::Minimized : WindowShowState::Normal;
    window.MinWidth = kMinOuterWidth;
    window.MaxWidth = kMaxOuterWidth;
    window.MinHeight = kMinOuterHeight;
    window.MaxHeight = 0;
    window.Monitor = static_cast<int>(QGuiApplication::screens().indexOf(screen()));
    return window;
}

std::string TfrmKetlAuthenticator::SaveWindowPos(unsigned flags) const {
    return ketl::SaveWindowPos(DescribeWindow(), WorkAreas(), flags, DecimalSeparator());
}

void TfrmKetlAuthenticator::RestoreWindowPos(const std::string& text, unsigned flags) {
    PlacementWindow window = DescribeWindow();
    const QSize extra = FrameExtra();
    restoreFrame_ = extra;
    const unsigned placed = ketl::RestoreWindowPos(window, text, flags, WorkAreas(), DecimalSeparator());
    // A maximized state stored by an earlier version opens normal: there is no maximize.
    if (window.State == WindowShowState::Maximized) window.State = WindowShowState::Normal;
    if (window.State == WindowShowState::Normal) {
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        resize(window.Width - extra.width(), window.Height - extra.height());
    }
    // x() and y() are the outer frame's corner for a window, as the placement's Left and Top.
    // Where the text places neither edge (a first start) the desktop places the window: a
    // move, even to where it stands, would pin it to the screen's corner under a top panel.
    if (placed & (kPlaceLeft | kPlaceTop)) {
        move(placed & kPlaceLeft ? window.Left : x(), placed & kPlaceTop ? window.Top : y());
    }
    if (window.State == WindowShowState::Minimized) setWindowState(Qt::WindowMinimized);
    placedGeometry_ = QRect(pos(), size());
}

}  // namespace ketl
