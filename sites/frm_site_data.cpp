/*
 * Runs the site dialog. It builds and places the controls, growing the dialog for wider fonts. It
 * reacts when focus leaves the name or secret field by trying to read an otpauth link from that
 * field through CheckStr. In edit mode the secret field holds kUnchangedSecret: entering the field
 * clears it, leaving the field empty puts it back, and the hide box is enabled only while the
 * field holds something else. Add checks the input with ValidateSiteInput before accepting. A
 * double-click gesture, allowed only if the constructor found the computer unlocked for it, opens
 * TfrmQR with the typed secret or with one revealed from storedSecret_. Plain secrets pass through
 * std::string copies that are wiped.
 */
#include "sites/frm_site_data.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "platform/identity.h"
#include "sites/frm_qr.h"
#include "sites/pixel_font.h"
#include "sites/qr_unlock.h"
#include "sites/qstring_wipe.h"
#include "sites/site_validation.h"
#include "storage/crypto_service.h"
#include "support/screen_geometry.h"

namespace ketl {
namespace {

// The design's places, in pixels of the client area.
constexpr int kClientRightMargin = 18;   // 295 - (78 + 199)
constexpr int kClientBottomMargin = 16;  // 141 - (100 + 25)
const QPoint kLabel1Pos(16, 16);
const QPoint kLabel2Pos(16, 48);
const QRect kNameRect(78, 13, 199, 21);
const QRect kSecretRect(78, 45, 199, 21);
const QRect kHideRect(236, 68, 41, 17);
const QRect kAddRect(121, 100, 75, 25);
const QRect kCancelRect(202, 100, 75, 25);
// Gap after a label, and between rows that fonts push apart.
constexpr int kLabelGap = 4;

// Password character of the secret field: the bullet.
constexpr int kBullet = 0x2022;

QString FromText(std::string_view text) {
    // The explicit length keeps the conversion within the view, which need not end in a
    // terminator.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToText(const QString& text) {
    QByteArray bytes = text.toUtf8();
    std::string result(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The byte array goes now; overwrite it first (it is ours alone).
    std::fill(bytes.begin(), bytes.end(), '\0');
    return result;
}

// A focus change that counts as leaving a field: moving to another control of the dialog, not
// the dialog losing activation (a message box, another window) or a context menu opening.
bool LeavesControl(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

}  // namespace

TfrmSiteData::TfrmSiteData(SiteDialogServices services, QWidget* owner)
    : QDialog(owner), services_(std::move(services)) {
    setObjectName(QStringLiteral("frmSiteData"));
    setWindowTitle(QStringLiteral("Site Data"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(PixelFont("Tahoma", 11));
    CreateControls();
    LayoutControls();

    // FormCreate.
    editMode_ = false;
    // A ComputerName service replaces the platform's name.
    const std::string computer = services_.ComputerName ? services_.ComputerName() : ComputerName();
    // The unlock is settled once, here; an empty QrUnlockDigest falls back to kQrUnlockDigest, and
    // mouseDoubleClickEvent reads the result.
    qrUnlocked_ = QrUnlockedFor(computer, services_.QrUnlockDigest.empty() ? kQrUnlockDigest
                                                                             : std::string_view(services_.QrUnlockDigest));
}

TfrmSiteData::~TfrmSiteData() {
    // FormDestroy.
    WipeString(storedSecret_, 3);
    siteNames_.clear();
    // Same take-out, clear and wipe order as for any text holding a secret.
    QString secret = tbSecret_->text();
    tbSecret_->clear();
    WipeQString(secret);
}

void TfrmSiteData::CreateControls() {
    Label1_ = new QLabel(QStringLiteral("Site Name:"), this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    Label2_ = new QLabel(QStringLiteral("Secret Key:"), this);
    Label2_->setObjectName(QStringLiteral("Label2"));

    tbName_ = new QLineEdit(this);
    tbName_->setObjectName(QStringLiteral("tbName"));
    tbSecret_ = new QLineEdit(this);
    tbSecret_->setObjectName(QStringLiteral("tbSecret"));
    // arg writes the bullet's code point as a decimal number, which is what
    // lineedit-password-character takes.
    tbSecret_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(kBullet));
    tbSecret_->setEchoMode(QLineEdit::Password);

    ckbHide_ = new QCheckBox(QStringLiteral("Hide"), this);
    ckbHide_->setObjectName(QStringLiteral("ckbHide"));
    ckbHide_->setChecked(false);

    btnAdd_ = new QPushButton(QStringLiteral("Add"), this);
    btnAdd_->setObjectName(QStringLiteral("btnAdd"));
    // Enter in either field presses Add.
    btnAdd_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));

    // Tab order: name, secret, hide, add, cancel.
    setTabOrder(tbName_, tbSecret_);
    setTabOrder(tbSecret_, ckbHide_);
    setTabOrder(ckbHide_, btnAdd_);
    setTabOrder(btnAdd_, btnCancel_);
    tbName_->setFocus();

    // The filter routes focus changes of both fields to the enter and exit handlers.
    tbName_->installEventFilter(this);
    tbSecret_->installEventFilter(this);
    connect(tbSecret_, &QLineEdit::textChanged, this, [this] { tbSecretChange(); });
    connect(ckbHide_, &QCheckBox::toggled, this, [this] { ckbHideClick(); });
    connect(btnAdd_, &QPushButton::clicked, this, [this] { btnAddClick(); });
    // Cancel closes without any check.
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The design's places; where this desktop's fonts make a text wider or taller than its place,
// the controls after it move and the dialog grows, so nothing is cut.
void TfrmSiteData::LayoutControls() {
    Label1_->adjustSize();
    Label2_->adjustSize();
    const int labelWidth = std::max(Label1_->width(), Label2_->width());
    // Edits stay at x 78 unless a label is wider: labels 70 pixels wide give 16 + 70 + 4 = 90, so
    // the edits move to 90, their right edge to 289, and the dialog to 307 wide.
    const int editLeft = std::max(kNameRect.left(), kLabel1Pos.x() + labelWidth + kLabelGap);
    const int editHeight = std::max(kNameRect.height(), tbName_->sizeHint().height());
    const int editRight = editLeft + kNameRect.width();

    const int nameTop = kNameRect.top();
    // A taller edit pushes the secret row down; the label next to it moves by the same amount.
    const int secretTop = std::max(kSecretRect.top(), nameTop + editHeight + kLabelGap);
    tbName_->setGeometry(editLeft, nameTop, kNameRect.width(), editHeight);
    tbSecret_->setGeometry(editLeft, secretTop, kSecretRect.width(), editHeight);
    Label1_->move(kLabel1Pos.x(), kLabel1Pos.y() + nameTop - kNameRect.top());
    Label2_->move(kLabel2Pos.x(), kLabel2Pos.y() + secretTop - kSecretRect.top());

    const QSize hideHint = ckbHide_->sizeHint();
    const int hideWidth = std::max(kHideRect.width(), hideHint.width());
    const int hideHeight = std::max(kHideRect.height(), hideHint.height());
    const int hideTop = std::max(kHideRect.top(), secretTop + editHeight + 2);
    // The hide box stays right-aligned with the edits.
    ckbHide_->setGeometry(editRight - hideWidth, hideTop, hideWidth, hideHeight);

    const int buttonWidth = std::max({kAddRect.width(), btnAdd_->sizeHint().width(), btnCancel_->sizeHint().width()});
    const int buttonHeight = std::max({kAddRect.height(), btnAdd_->sizeHint().height(), btnCancel_->sizeHint().height()});
    const int buttonTop = std::max(kAddRect.top(), hideTop + hideHeight + kLabelGap);
    // From the design: 202 - 195 - 1 = 6 pixels between the buttons.
    const int buttonGap = kCancelRect.left() - kAddRect.right() - 1;
    btnCancel_->setGeometry(editRight - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    // Both buttons share the widest width; with 75 and editRight 277, Cancel lands at 202 and Add
    // at 121, as in the design.
    btnAdd_->setGeometry(editRight - 2 * buttonWidth - buttonGap, buttonTop, buttonWidth, buttonHeight);

    // At design sizes, 277 + 18 = 295 wide and 125 + 16 = 141 high.
    setFixedSize(editRight + kClientRightMargin, buttonTop + buttonHeight + kClientBottomMargin);
}

void TfrmSiteData::SetSiteNames(std::vector<std::string> names) { siteNames_ = std::move(names); }

void TfrmSiteData::SetEditMode(const std::string& name, std::string storedSecret) {
    tbName_->setText(FromText(name));
    // setText emits textChanged, so tbSecretChange runs and disables, checks and masks the hide
    // box for the placeholder.
    tbSecret_->setText(FromText(kUnchangedSecret));
    ckbHide_->setEnabled(false);
    btnAdd_->setText(QStringLiteral("Save"));
    // Laid out again because "Save" may need a wider button than "Add".
    LayoutControls();
    // A stored secret from an earlier set-up is wiped before being replaced.
    WipeString(storedSecret_, 3);
    storedSecret_ = std::move(storedSecret);
    editMode_ = true;
}

OtpauthStatus TfrmSiteData::CheckStr(std::string_view text) {
    const OtpauthReading reading = ReadOtpauthUri(text);
    if (reading.Status == OtpauthStatus::Refused) ShowError(reading.Message);
    // NotALink and Refused leave both fields untouched.
    if (reading.Status != OtpauthStatus::Read) return reading.Status;
    tbName_->setText(FromText(reading.Name));
    QString secret = FromText(reading.Secret);
    tbSecret_->setText(secret);
    WipeQString(secret);
    // A secret read from a link ends masked, even though tbSecretChange may have shown it plainly
    // while the link was being typed.
    SetHide(true);
    return reading.Status;
}

std::string TfrmSiteData::NameText() const { return ToText(tbName_->text()); }

std::string TfrmSiteData::SecretText() const { return ToText(tbSecret_->text()); }

// An exact comparison: the placeholder with a space added counts as a new secret.
bool TfrmSiteData::SecretUnchanged() const { return tbSecret_->text() == FromText(kUnchangedSecret); }

void TfrmSiteData::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

// Centred on the screen, then moved where needed into the work area it overlaps most.
void TfrmSiteData::FormShow() {
    // The owner's screen if there is an owner, otherwise the primary screen; with neither, the
    // dialog stays where Qt placed it.
    QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = geometry();
    // availableGeometry excludes the areas the desktop reserves, such as a taskbar.
    frame.moveCenter(screen->availableGeometry().center());
    std::vector<Rect> areas;
    for (const QScreen* each : QGuiApplication::screens()) {
        const QRect a = each->availableGeometry();
        areas.push_back({a.left(), a.top(), a.width(), a.height()});
    }
    const Rect placed = EnsureOnScreen({frame.left(), frame.top(), frame.width(), frame.height()}, areas);
    move(placed.left, placed.top);
}

bool TfrmSiteData::eventFilter(QObject* watched, QEvent* event) {
    // Entering the secret field for any reason clears the placeholder.
    if (event->type() == QEvent::FocusIn && watched == tbSecret_) {
        tbSecretEnter();
    } else if (event->type() == QEvent::FocusOut && LeavesControl(static_cast<QFocusEvent*>(event))) {
        if (watched == tbSecret_) tbSecretExit();
        if (watched == tbName_) tbNameExit();
    }
    // The event always goes on to the base class, so the field still handles its own focus change.
    return QDialog::eventFilter(watched, event);
}

void TfrmSiteData::tbSecretEnter() {
    if (SecretUnchanged()) tbSecret_->clear();
}

void TfrmSiteData::tbSecretExit() {
    // Leaving the field empty restores the placeholder, which means keep the stored secret; the
    // placeholder is then NotALink to CheckStr.
    if (tbSecret_->text().isEmpty()) tbSecret_->setText(FromText(kUnchangedSecret));
    std::string text = SecretText();
    WipeOnExit wipe(text);
    // A refused link does not stay in the field.
    if (CheckStr(text) == OtpauthStatus::Refused) tbSecret_->setText(FromText(kUnchangedSecret));
}

void TfrmSiteData::tbNameExit() {
    std::string text = NameText();
    WipeOnExit wipe(text);
    // A refused link (which holds a secret) must not become a site's name.
    if (CheckStr(text) == OtpauthStatus::Refused) tbName_->clear();
}

void TfrmSiteData::tbSecretChange() {
    // A link being typed or pasted is shown in plain text so the user can see it.
    if (tbSecret_->text().startsWith(QStringLiteral("otpauth://"))) SetHide(false);
    ckbHide_->setEnabled(!SecretUnchanged());
    // While the box is disabled, that is while the placeholder is shown, the field is always
    // masked.
    if (!ckbHide_->isChecked() && !ckbHide_->isEnabled()) SetHide(true);
}

// The box's own handler runs also when the box already stood that way: the field starts masked
// with the box unchecked, and a link pasted into it must still show in plain text.
void TfrmSiteData::SetHide(bool hide) {
    ckbHide_->setChecked(hide);
    ckbHideClick();
}

void TfrmSiteData::ckbHideClick() {
    tbSecret_->setEchoMode(ckbHide_->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

void TfrmSiteData::btnAddClick() {
    std::string name = NameText();
    std::string secret = SecretText();
    WipeOnExit wipe(secret);
    // Duplicates are checked against siteNames_, which in edit mode leaves out the edited site.
    const SiteInputError error = ValidateSiteInput(name, secret, siteNames_, editMode_);
    if (error != SiteInputError::None) {
        ShowError(std::string(SiteInputMessage(error)));
        // The dialog stays open so the user can correct the input.
        return;
    }
    accept();
}

// Only with Alt and Ctrl held and Shift not, on the computer the QR view is kept for, and on the
// dialog's own background.
void TfrmSiteData::mouseDoubleClickEvent(QMouseEvent* event) {
    const Qt::KeyboardModifiers keys = event->modifiers();
    const bool gesture = (keys & Qt::AltModifier) && (keys & Qt::ControlModifier) && !(keys & Qt::ShiftModifier);
    // childAt returns null only on the dialog's own background, not on a control.
    if (qrUnlocked_ && gesture && childAt(event->position().toPoint()) == nullptr) {
        FormDblClick();
        return;
    }
    QDialog::mouseDoubleClickEvent(event);
}

void TfrmSiteData::FormDblClick() {
    // Any failure (a stored secret that does not decrypt, say) is swallowed: nothing shows.
    try {
        std::string secret = SecretText();
        WipeOnExit wipe(secret);
        if (secret == kUnchangedSecret) {
            // Without a RevealSecret service, an unchanged secret shows no QR window.
            if (!services_.RevealSecret) return;
            // The field's text is wiped before the assignment replaces it.
            WipeString(secret, 3);
            secret = services_.RevealSecret(storedSecret_);
        }
        // The window is modal and lives on the stack; it takes over the secret and wipes it when
        // it closes.
        TfrmQR qr(this);
        qr.SetSite(NameText(), std::move(secret));
        qr.exec();
    } catch (...) {
    }
}

void TfrmSiteData::ShowError(const std::string& text) {
    // A ShowError service takes over from the message box, so callers and tests can catch the
    // message.
    if (services_.ShowError) {
        services_.ShowError(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), FromText(text), QMessageBox::Cancel, this);
    box.exec();
}

}  // namespace ketl
