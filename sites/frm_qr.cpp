/*
 * Shows one site's secret in groups of four and its otpauth link as a QR picture, both rebuilt
 * from the fields that SetSite fills, so SetSite must run before the window is shown. Each
 * program-driven show decodes the secret, fills the code label and the picture, and lays the
 * controls out again for the picture's size. Closing through done and destruction both wipe the
 * two strings, the code label's text and the picture.
 */
#include "sites/frm_qr.h"

#include <QLabel>
#include <QPixmap>
#include <QShowEvent>
#include <algorithm>
#include <utility>

#include "otp/base32.h"
#include "sites/otpauth_uri.h"
#include "sites/pixel_font.h"
#include "sites/qr_image.h"
#include "sites/qstring_wipe.h"
#include "sites/qr_symbol.h"
#include "storage/crypto_service.h"

namespace ketl {
namespace {

constexpr int kClientWidth = 246;
constexpr int kClientHeight = 237;
const QRect kImageRect(18, 14, 209, 185);
const QRect kCodeRect(68, 201, 170, 32);
const QPoint kKeyLabelPos(10, 209);
// Each module becomes a 4 by 4 pixel square: a symbol 50 modules across gives a 200-pixel picture,
// wider than nothing in the 209 by 185 place but 15 pixels taller, so LayoutControls moves
// everything below it down by 15.
constexpr int kModulePixels = 4;
constexpr int kLabelGap = 4;

}  // namespace

TfrmQR::TfrmQR(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmQR"));
    setWindowTitle(QStringLiteral("QR Code"));
    // Fixed border with the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(PixelFont("Tahoma", 11));

    imgQR_ = new QLabel(this);
    imgQR_->setObjectName(QStringLiteral("imgQR"));
    imgQR_->setAlignment(Qt::AlignCenter);
    // The picture keeps its own pixel size; when it is larger, the label is grown rather than the
    // picture shrunk.
    imgQR_->setScaledContents(false);

    lblSecretCode_ = new QLabel(this);
    lblSecretCode_->setObjectName(QStringLiteral("lblSecretCode"));
    lblSecretCode_->setAlignment(Qt::AlignCenter);
    // Wrapping lets a long grouped code break inside its place; LayoutControls asks heightForWidth
    // how tall the wrapped text is.
    lblSecretCode_->setWordWrap(true);
    lblSecretCode_->setTextFormat(Qt::PlainText);
    lblSecretCode_->setFont(PixelFont("Lucida Console", 12));

    lbSecretKey_ = new QLabel(QStringLiteral("Secret Key:"), this);
    lbSecretKey_->setObjectName(QStringLiteral("lbSecretKey"));

    // With no picture yet, this gives the design's size; FormShow lays out again once the picture
    // is set.
    LayoutControls();
}

TfrmQR::~TfrmQR() { WipeTexts(); }

void TfrmQR::SetSite(std::string siteName, std::string secret) {
    // The previous site's texts are wiped before being replaced, so nothing of an earlier site
    // stays in memory.
    WipeString(siteName_, 3);
    WipeString(secret_, 3);
    siteName_ = std::move(siteName);
    secret_ = std::move(secret);
    // Whatever the moved-from parameters still hold is wiped as well before they go.
    WipeString(siteName, 3);
    WipeString(secret, 3);
}

void TfrmQR::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, not from show() or exec(), so they
    // leave the content as it is.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TfrmQR::FormShow() {
    // Decoding and encoding again makes the shown code the same whatever case or spacing the
    // secret was typed with.
    std::string key = Base32Decode(secret_);
    WipeOnExit wipeKey(key);
    std::string grouped = Base32Encode(key, 4);
    WipeOnExit wipeGrouped(grouped);
    lblSecretCode_->setText(QString::fromStdString(grouped));

    std::string uri = BuildOtpauthUri(siteName_, secret_);
    WipeOnExit wipeUri(uri);
    if (const std::optional<QrSymbol> symbol = MakeQrSymbol(uri)) {
        imgQR_->setPixmap(QPixmap::fromImage(QrSymbolImage(*symbol, kModulePixels)));
    } else {
        // No symbol could be made: the picture is cleared so none from an earlier show stays.
        imgQR_->clear();
    }
    LayoutControls();
}

// The design's places; a symbol larger than the picture area, or a label this desktop's fonts
// make larger than its place, grows the window rather than being cut.
void TfrmQR::LayoutControls() {
    const QSize picture = imgQR_->pixmap().isNull() ? QSize() : imgQR_->pixmap().size();
    const int imageWidth = std::max(kImageRect.width(), picture.width());
    const int imageHeight = std::max(kImageRect.height(), picture.height());
    const int down = imageHeight - kImageRect.height();
    imgQR_->setGeometry(kImageRect.left(), kImageRect.top(), imageWidth, imageHeight);

    lbSecretKey_->adjustSize();
    lbSecretKey_->move(kKeyLabelPos.x(), kKeyLabelPos.y() + down);

    // For a 200 by 200 picture, down is 15: the key label moves to y 224 and the code label to y
    // 216; with the design's fonts, the window becomes 246 by 252.
    const int codeLeft = std::max(kCodeRect.left(), lbSecretKey_->geometry().right() + 1 + kLabelGap);
    const int codeHeight = std::max(kCodeRect.height(), lblSecretCode_->heightForWidth(kCodeRect.width()));
    lblSecretCode_->setGeometry(codeLeft, kCodeRect.top() + down, kCodeRect.width(), codeHeight);

    const int width = std::max({kClientWidth + imageWidth - kImageRect.width(),
                                codeLeft + kCodeRect.width() + kClientWidth - kCodeRect.right() - 1});
    const int height = std::max(kClientHeight + down, lblSecretCode_->geometry().bottom() + 1 + kLabelGap);
    setFixedSize(width, height);
}

void TfrmQR::done(int result) {
    WipeTexts();
    QDialog::done(result);
}

void TfrmQR::WipeTexts() {
    WipeString(siteName_, 3);
    WipeString(secret_, 3);
    if (lblSecretCode_ != nullptr) {
        // The text is taken out before the label is cleared so this copy can be overwritten once
        // the label has let it go.
        QString shown = lblSecretCode_->text();
        lblSecretCode_->clear();
        WipeQString(shown);
    }
    if (imgQR_ != nullptr) imgQR_->clear();
}

}  // namespace ketl
