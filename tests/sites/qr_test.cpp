// The QR symbol and the QR code window: the picture decodes back to the exact link with a real
// QR reader, the secret label groups by four, and the window lets go of its texts on closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <string>

#include "testing/qt_application.h"
#include "sites/frm_qr.h"
#include "sites/otpauth_uri.h"
#include "sites/qr_image.h"
#include "sites/qr_symbol.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using ::ketl::testing::TempFolder;

[[maybe_unused]] ::testing::Environment* const kQtApplication = ::ketl::testing::AddQtApplication();

// What a real QR reader finds in the picture; "" when it finds nothing.
std::string DecodeWithReader(const QImage& image) {
    TempFolder folder;
    const QString file = QString::fromStdString(folder.File("symbol.png"));
    if (!image.save(file, "PNG")) return "<not saved>";
    QProcess reader;
    reader.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    if (!reader.waitForFinished(30000)) return "<reader did not finish>";
    std::string text = reader.readAllStandardOutput().toStdString();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The window as the site dialog opens it: set up, then shown.
std::unique_ptr<TfrmQR> ShowQr(const std::string& name, const std::string& secret) {
    auto window = std::make_unique<TfrmQR>();
    window->SetSite(name, secret);
    window->show();
    return window;
}

TEST(QrSymbol, QuietZoneAndFinderPattern) {
    const std::optional<QrSymbol> symbol = MakeQrSymbol("otpauth://totp/x?secret=JBSWY3DP");
    ASSERT_TRUE(symbol);
    const int side = symbol->Side();
    EXPECT_EQ((side - 2 * kQrQuietZone - 17) % 4, 0) << "a QR symbol has 17 + 4 * version modules a side";
    for (int i = 0; i < side; ++i) {
        for (int q = 0; q < kQrQuietZone; ++q) {
            EXPECT_FALSE(symbol->IsDark(q, i) || symbol->IsDark(side - 1 - q, i) || symbol->IsDark(i, q) ||
                         symbol->IsDark(i, side - 1 - q))
                << "quiet zone at " << q << ", " << i;
        }
    }
    // The top left finder pattern: a dark ring of 7 x 7 around a light ring and a dark 3 x 3 core.
    const int o = kQrQuietZone;
    for (int k = 0; k < 7; ++k) {
        EXPECT_TRUE(symbol->IsDark(o, o + k) && symbol->IsDark(o + 6, o + k) && symbol->IsDark(o + k, o) &&
                    symbol->IsDark(o + k, o + 6));
    }
    EXPECT_FALSE(symbol->IsDark(o + 1, o + 1));
    EXPECT_TRUE(symbol->IsDark(o + 3, o + 3));

    EXPECT_EQ(MakeQrSymbol("x", 0)->Side(), 21);
}

TEST(QrSymbol, NothingToDraw) {
    EXPECT_FALSE(MakeQrSymbol(""));
    EXPECT_FALSE(MakeQrSymbol(std::string("a\0b", 3)));
    EXPECT_FALSE(MakeQrSymbol(std::string(3000, 'a'))) << "more than a version 40 symbol holds in byte mode";
    EXPECT_TRUE(MakeQrSymbol(std::string(2953, 'a')));
}

TEST(QrSymbolImage, FourPixelsPerModuleBlackOnWhite) {
    const std::optional<QrSymbol> symbol = MakeQrSymbol("otpauth://totp/x?secret=JBSWY3DP");
    ASSERT_TRUE(symbol);
    const QImage image = QrSymbolImage(*symbol, 4);
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    ASSERT_EQ(image.size(), QSize(symbol->Side() * 4, symbol->Side() * 4));
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = symbol->IsDark(y / 4, x / 4) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            wrong += image.pixel(x, y) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TfrmQR, SymbolReadsBackAsTheExactLink) {
    struct Case {
        const char* what;
        std::string name;
        std::string secret;
        std::string link;
    };
    const Case cases[] = {
        {"lower-case spaced secret", "My Bank", "mzxw 6ytb oi", "otpauth://totp/My+Bank?secret=MZXW6YTBOI"},
        {"name with : and -", "Bank:alice-smith", "JBSWY3DPEHPK3PXP",
         "otpauth://totp/Bank%3Aalice%2Dsmith?secret=JBSWY3DPEHPK3PXP"},
        {"empty secret", "x", "", "otpauth://totp/x?secret="},
    };
    for (const Case& c : cases) {
        const auto window = ShowQr(c.name, c.secret);
        const QPixmap picture = window->imgQR()->pixmap();
        ASSERT_FALSE(picture.isNull()) << c.what;
        EXPECT_EQ(DecodeWithReader(picture.toImage()), c.link) << c.what;
        // What the window shows is the picture, unscaled and whole.
        EXPECT_EQ(DecodeWithReader(window->imgQR()->grab().toImage()), c.link) << c.what;
    }
}

TEST(TfrmQR, SecretAsTypedGivesTheSameSymbolAsItsCanonicalForm) {
    const auto typed = ShowQr("My Bank", "mzxw 6ytb oi===");
    const auto canonical = ShowQr("My Bank", "MZXW6YTBOI");
    EXPECT_EQ(typed->imgQR()->pixmap().toImage(), canonical->imgQR()->pixmap().toImage());
    EXPECT_EQ(typed->lblSecretCode()->text(), canonical->lblSecretCode()->text());
}

TEST(TfrmQR, SecretLabelInGroupsOfFour) {
    struct Case {
        std::string secret;
        std::string label;
    };
    const Case cases[] = {
        {"JBSWY3DPEHPK3PXP", "JBSW Y3DP EHPK 3PXP "},  // 16 whole digits: a trailing space
        {"MZXW6YTB", "MZXW 6YTB "},
        {"mzxw 6ytb oi", "MZXW 6YTB OI"},             // 10 digits, the last one rebuilt
        {"MZXW6YTBO", "MZXW 6YTB "},                  // bits past the last byte dropped
        {"MZXW6YTBP", "MZXW 6YTB "},
        {"MY", "MY"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto window = ShowQr("x", c.secret);
        EXPECT_EQ(window->lblSecretCode()->text().toStdString(), c.label) << c.secret;
    }
}

TEST(TfrmQR, WindowAsDesigned) {
    const auto window = ShowQr("My Bank", "JBSWY3DPEHPK3PXP");
    EXPECT_EQ(window->windowTitle(), "QR Code");
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed border";
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->imgQR()->geometry(), QRect(18, 14, 209, 185));
    EXPECT_EQ(window->imgQR()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(window->lbSecretKey()->text(), "Secret Key:");
    EXPECT_EQ(window->lbSecretKey()->pos(), QPoint(10, 209));
    EXPECT_TRUE(window->lblSecretCode()->wordWrap());
    // The secret keeps its place unless this desktop's font makes "Secret Key:" reach into it;
    // then it moves right just clear of it and the window grows by as much.
    const QRect code = window->lblSecretCode()->geometry();
    const int clear = std::max(68, window->lbSecretKey()->geometry().right() + 5);
    EXPECT_EQ(code, QRect(clear, 201, 170, 32));
    EXPECT_EQ(window->size(), QSize(246 + clear - 68, 237));
    // The symbol is centred in its area.
    const QSize picture = window->imgQR()->pixmap().size();
    const QImage shown = window->imgQR()->grab().toImage();
    const QPoint corner((209 - picture.width()) / 2, (185 - picture.height()) / 2);
    EXPECT_EQ(shown.pixel(corner + QPoint(4 * kQrQuietZone, 4 * kQrQuietZone)), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(corner + QPoint(4 * kQrQuietZone - 1, 4 * kQrQuietZone)), qRgb(255, 255, 255));
}

TEST(TfrmQR, GrowsRatherThanCutting) {
    // A long name makes a symbol larger than the picture area, a long secret more lines.
    const std::string name(120, 'n');
    const std::string secret(128, 'A');
    const auto window = ShowQr(name, secret);
    const QSize picture = window->imgQR()->pixmap().size();
    ASSERT_GT(picture.height(), 185);
    EXPECT_TRUE(window->imgQR()->geometry().contains(QRect(window->imgQR()->geometry().topLeft(), picture)));
    EXPECT_TRUE(window->rect().contains(window->imgQR()->geometry()));
    EXPECT_TRUE(window->rect().contains(window->lblSecretCode()->geometry()));
    EXPECT_LE(window->imgQR()->geometry().bottom(), window->lblSecretCode()->geometry().top());
    EXPECT_GE(window->lblSecretCode()->height(),
              window->lblSecretCode()->heightForWidth(window->lblSecretCode()->width()));
    EXPECT_EQ(DecodeWithReader(window->imgQR()->grab().toImage()), BuildOtpauthUri(name, secret));
}

TEST(TfrmQR, ClosingWipesWhatItHeld) {
    for (const bool byCloseBox : {true, false}) {
        const auto window = ShowQr("My Bank", "JBSWY3DPEHPK3PXP");
        ASSERT_EQ(window->Secret(), "JBSWY3DPEHPK3PXP");
        if (byCloseBox) {
            window->close();
        } else {
            window->reject();  // Esc
        }
        EXPECT_TRUE(window->isHidden());
        EXPECT_EQ(window->Secret(), "") << byCloseBox;
        EXPECT_EQ(window->SiteName(), "") << byCloseBox;
        EXPECT_EQ(window->lblSecretCode()->text(), "") << byCloseBox;
        EXPECT_TRUE(window->imgQR()->pixmap().isNull()) << byCloseBox;
    }
}

}  // namespace
}  // namespace ketl
