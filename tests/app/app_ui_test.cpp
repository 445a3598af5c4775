// The window on the offscreen platform: rows drawn into images, the tick against a fake clock
// across a step boundary on a real store in a temp folder, the copy, close and placement paths,
// and the dispatcher that hands worker jobs to the event loop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QClipboard>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/qt_application.h"
#include "app/code_list_model.h"
#include "app/code_row_delegate.h"
#include "app/main_window.h"
#include "app/qt_clipboard.h"
#include "app/qt_dispatcher.h"
#include "app/tray_icon.h"
#include "net/http_session.h"
#include "net/worker_thread.h"
#include "otp/totp.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "support/al_progress_bar.h"
#include "tests/otp/clock_testing.h"
#include "tests/storage/store_test_support.h"
#include "tests/testing/test_server.h"

namespace ketl {
namespace {

using ::ketl::test::FakeTimeSource;
using ::ketl::testing::TempFolder;

// This initializer runs at static start-up and registers the shared Qt application as a test
// environment, so it exists before any test creates a widget or a painter.
[[maybe_unused]] ::testing::Environment* const kQtApplication = ::ketl::testing::AddQtApplication();

// Runs the event loop until done holds or the time is up.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // The limit is measured on the steady clock, so changes to the system time neither shorten nor
    // stretch the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // On time-out it returns false; callers that pass a condition that never holds use this as
        // a plain wait that keeps the event loop running.
        if (std::chrono::steady_clock::now() > end) return false;
        // Events are processed for at most 10 ms per round, so done is checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside a running event loop, processEvents leaves deleteLater requests pending; sending
        // them here frees those objects during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rows drawn into images.

const QColor kHighlight(0, 0, 200);
// The list background outside a row's frame.
const QColor kBackground(247, 247, 247);
// The grey of the frame's edges.
const QColor kGrey(128, 128, 128);

struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;  // bounding box, -1 when none
    int count = 0;
    bool Any() const { return count > 0; }
};

// Pixels inside the region that differ clearly from the fill colour.
Ink FindInk(const QImage& image, const QRect& region, const QColor& fill) {
    Ink ink;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added, and 120 or more counts as ink. On white, an
            // anti-aliased grey of 200 differs by 165 and counts; a grey of 230 differs by 75 and
            // does not.
            const int diff = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                             std::abs(c.blue() - fill.blue());
            if (diff < 120) continue;
            // The first ink pixel seeds the box, and later ones only widen it.
            if (ink.count++ == 0) {
                ink.left = ink.right = x;
                ink.top = ink.bottom = y;
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Counts pixels of the region for which the test holds.
int CountPixels(const QImage& image, const QRect& region, const std::function<bool(const QColor&)>& test) {
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

class RowImageTest : public ::testing::Test {
protected:
    // Paints one row straight through the delegate into an image, with no view involved, at the
    // row's own height: 20 px for small text and 40 px otherwise.
    QImage Draw(const QString& name, const QString& code, bool selected, CodeRowSettings settings,
                int width = 200) {
        const int height = settings.SmallText ? 20 : 40;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::magenta);  // anything left undrawn stands out
        TCodeRowDelegate delegate;
        delegate.SetSettings(settings);
        QPainter painter(&image);
        // The row's rectangle is the whole image, so every pixel belongs to this one row.
        delegate.PaintRow(painter, QRect(0, 0, width, height), name, code, selected, ListFont(), Palette());
        painter.end();
        return image;
    }
    static QFont ListFont() {
        // A fixed font and pixel size keep text widths the same from run to run.
        QFont font(QStringLiteral("Verdana"));
        font.setPixelSize(11);
        return font;
    }
    static QPalette Palette() {
        QPalette palette;
        // Only the Active colour group is set; the selection tests look for this highlight colour.
        palette.setColor(QPalette::Active, QPalette::Highlight, kHighlight);
        palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
        return palette;
    }
};

TEST_F(RowImageTest, NormalRowFrameFillAndCentredTexts) {
    const QImage image = Draw("Bank", "123456", false, {});
    EXPECT_EQ(image.pixelColor(0, 0), kBackground) << "outside the frame: list background";
    EXPECT_EQ(image.pixelColor(1, 20), kBackground);
    EXPECT_EQ(image.pixelColor(100, 2), kGrey) << "top edge of the frame";
    EXPECT_EQ(image.pixelColor(2, 20), kGrey) << "left edge";
    EXPECT_EQ(image.pixelColor(197, 20), kGrey) << "right edge, inside Right - 2";
    EXPECT_EQ(image.pixelColor(100, 38), kGrey) << "bottom edge, inside Bottom - 1";
    EXPECT_EQ(image.pixelColor(198, 20), kBackground);
    EXPECT_EQ(image.pixelColor(100, 39), kBackground);
    EXPECT_EQ(image.pixelColor(6, 20), QColor(Qt::white)) << "inside the frame";
    // No magenta is left, so PaintRow covers every pixel of its rectangle.
    EXPECT_EQ(CountPixels(image, image.rect(), [](const QColor& c) { return c == QColor(Qt::magenta); }), 0);

    // The code in the upper part, the name below it, both centred and black. (The regions keep
    // clear of the rounded corners.)
    const Ink code = FindInk(image, QRect(8, 3, 184, 20), Qt::white);
    const Ink name = FindInk(image, QRect(8, 24, 184, 10), Qt::white);
    ASSERT_TRUE(code.Any());
    ASSERT_TRUE(name.Any());
    // A text counts as centred when its left and right ink edges add up to about the row width of
    // 200; the 4 px allow for font rendering.
    EXPECT_NEAR(code.left + code.right, 200, 4) << code.left << ".." << code.right;
    EXPECT_NEAR(name.left + name.right, 200, 4) << name.left << ".." << name.right;
    EXPECT_GT(code.right - code.left, name.right - name.left) << "the code is the large text";
    // Dark pixels inside the frame show that the texts are black.
    EXPECT_GT(CountPixels(image, QRect(4, 3, 192, 34), [](const QColor& c) { return c.lightness() < 60; }), 20);
}

TEST_F(RowImageTest, WarningAndSelectionColours) {
    const auto reddish = [](const QColor& c) { return c.red() > 90 && c.green() < 60 && c.blue() < 60; };
    const auto lightRed = [](const QColor& c) {
        return c.red() > 200 && c.green() > 140 && c.green() < 225 && std::abs(c.green() - c.blue()) < 20;
    };
    const auto black = [](const QColor& c) { return c.lightness() < 50; };
    const QRect inside(4, 3, 192, 34);

    // The third settings field turns the warning on.
    const QImage warning = Draw("Bank", "123456", false, {false, false, true});
    EXPECT_GT(CountPixels(warning, inside, reddish), 20) << "dark red code and name";
    // During the warning no pixel inside the frame is black: both texts take the red.
    EXPECT_EQ(CountPixels(warning, inside, black), 0);
    EXPECT_EQ(warning.pixelColor(6, 20), QColor(Qt::white));

    const QImage selected = Draw("Bank", "123456", true, {});
    EXPECT_EQ(selected.pixelColor(6, 20), kHighlight) << "highlight fill";
    // Selection changes only the fill; the frame keeps its grey.
    EXPECT_EQ(selected.pixelColor(100, 2), kGrey) << "the frame stays grey";
    EXPECT_GT(CountPixels(selected, inside, [](const QColor& c) { return c == QColor(Qt::white); }), 20);

    const QImage selectedWarning = Draw("Bank", "123456", true, {false, false, true});
    EXPECT_GT(CountPixels(selectedWarning, inside, lightRed), 20) << "light red on the highlight";
    // On the highlight, the warning replaces all of the white text with light red.
    EXPECT_EQ(CountPixels(selectedWarning, inside, [](const QColor& c) { return c == QColor(Qt::white); }), 0);
}

TEST_F(RowImageTest, HiddenCodesShowOnlyOnTheSelectedRow) {
    const CodeRowSettings hide{true, false, false};
    // The images are compared pixel by pixel.
    EXPECT_EQ(Draw("Bank", "123456", false, hide), Draw("Bank", "654321", false, hide))
        << "the mask does not depend on the code";
    // A hidden code is drawn exactly like the text "******" shown without hiding.
    EXPECT_EQ(Draw("Bank", "123456", false, hide), Draw("Bank", "******", false, {}));
    EXPECT_NE(Draw("Bank", "123456", false, hide), Draw("Bank", "123456", false, {}));
    EXPECT_EQ(Draw("Bank", "123456", true, hide), Draw("Bank", "123456", true, {}))
        << "the selected row shows its code";
}

TEST_F(RowImageTest, LongNameIsCutAtTheFrame) {
    const QString longName = QStringLiteral("A very long site name that cannot fit into one row");
    const QImage image = Draw(longName, "123456", false, {});
    // The search starts at x 3, so ink to the left of Left + 4 would be seen.
    const Ink name = FindInk(image, QRect(3, 24, 194, 10), Qt::white);
    ASSERT_TRUE(name.Any());
    EXPECT_GE(name.left, 4) << "drawn from Left + 4";
    EXPECT_LE(name.left, 6);
    EXPECT_GE(name.right, 190) << "runs up to the cut";
    EXPECT_LE(name.right, 195) << "cut at Right - 4";
    // The cut text stops short of the frame's edges at x 2 and x 197.
    EXPECT_EQ(image.pixelColor(197, 30), kGrey) << "the frame is not drawn over";
    EXPECT_EQ(image.pixelColor(2, 30), kGrey);
}

TEST_F(RowImageTest, SmallTextModeOneLine) {
    const CodeRowSettings small{false, true, false};
    const QImage image = Draw("Bank", "123456", false, small);
    ASSERT_EQ(image.height(), 20);
    EXPECT_EQ(image.pixelColor(100, 2), kGrey);
    // Small rows are 20 px high, and the frame's bottom edge lies at y 18.
    EXPECT_EQ(image.pixelColor(100, 18), kGrey) << "bottom edge at Bottom - 2";
    const Ink name = FindInk(image, QRect(3, 4, 60, 12), Qt::white);
    // The name is searched for in the left part of the row and the code in the right part.
    const Ink code = FindInk(image, QRect(120, 4, 76, 12), Qt::white);
    ASSERT_TRUE(name.Any());
    ASSERT_TRUE(code.Any());
    EXPECT_GE(name.left, 5) << "name at Left + 5";
    EXPECT_LE(name.left, 7);
    EXPECT_LE(code.right, 195) << "code right-aligned at Right - 5";
    EXPECT_GE(code.right, 192);

    // A long name stops short of the code, cut with an ellipsis: the code and the gap before it
    // look exactly as beside a short name.
    const QImage longName = Draw("A very long site name that cannot fit", "349147", false, small);
    const QImage beside = Draw("B", "349147", false, small);
    // Beside a short name, the code's left edge marks where the gap before the code begins.
    const Ink longCode = FindInk(beside, QRect(20, 4, 176, 12), Qt::white);  // "B" ends before 20
    ASSERT_TRUE(longCode.Any());
    // The region runs from the start of the gap to 3 px short of the right edge, 14 px high from y
    // 3.
    const QRect codeAndGap(longCode.left - kNameCodeGap, 3, 200 - 3 - (longCode.left - kNameCodeGap), 14);
    // Identical pixels here show that the long name is cut before the gap and that the code does
    // not move.
    EXPECT_EQ(longName.copy(codeAndGap), beside.copy(codeAndGap)) << "nothing of the name under the code";
    const Ink cutName = FindInk(longName, QRect(3, 4, longCode.left - 3, 12), Qt::white);
    ASSERT_TRUE(cutName.Any());
    // The cut name reaches to within 8 px of the gap.
    EXPECT_GE(cutName.right, longCode.left - kNameCodeGap - 8) << "the name uses the room it has";
    // A 9 by 4 px strip at the end of the name, low in the row, where the dots of an ellipsis lie.
    const Ink dots = FindInk(longName, QRect(cutName.right - 8, 12, 9, 4), Qt::white);
    EXPECT_TRUE(dots.Any()) << "an ellipsis on the base line ends the cut name";

    // Never centred, even when it would fit.
    const QImage shortName = Draw("B", "", false, small);
    const Ink b = FindInk(shortName, QRect(3, 4, 194, 12), Qt::white);
    ASSERT_TRUE(b.Any());
    // In small text the name starts at the left even when it has room to spare.
    EXPECT_LE(b.left, 7);
}

// ---------------------------------------------------------------------------------------------
// The window on a real store, driven by a fake clock.

// Records what the window does to the clipboard.
class FakeClipboard final : public ClipboardText {
public:
    // Every read and every write is counted, so tests can prove the clipboard is touched only when
    // a step changes.
    std::string Text() override {
        ++reads;
        return text;
    }
    void SetText(const std::string& value) override {
        ++writes;
        text = value;
    }
    std::string text;
    int reads = 0;
    int writes = 0;
};

constexpr const char* kBankSecret = "JBFHX9CSUMMI2IFV";
constexpr const char* kMailSecret = "gezd gnbv gy3t qojq";  // as typed: lower case with blanks
// 1,700,000,010 starts a step; the window starts 20 s into it.
constexpr long double kStepStart = 1'700'000'010.0L;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sites are written through a vault for the same login name the window gets in Open,
        // and the window decrypts them.
        TSiteVault vault(Root(), "tester");
        ASSERT_TRUE(vault.WriteSite("Mail", vault.EncryptSecret(kMailSecret)));
        ASSERT_TRUE(vault.WriteSite("bank", vault.EncryptSecret(kBankSecret)));
        // Bytes that are no encryption under this vault's key.
        ASSERT_TRUE(WriteRegBinary(Root(), kSitesKeyPath, "Broken", std::string(32, 'x')));
        // Every test starts 20 s into a step, so the first tick puts the bar at 2000.
        time_.SetUtc(UnixSecondsToDateTime(kStepStart + 20));
    }
    // The window goes first, while the store, fake clock and clipboard it was given are all still
    // alive; destroying it also writes its placement to the store.
    void TearDown() override { window_.reset(); }

    // The window and the test share this store, so each sees what the other writes.
    RegRoot Root() const { return {store_, HKEY_CURRENT_USER}; }

    TfrmKetlAuthenticator& Open() {
        MainWindowServices services;
        services.Root = Root();
        services.LoginName = "tester";
        // The window holds the clock by pointer, so time_ must outlive window_.
        services.Time = &time_;
        services.Clipboard = clipboard_;
        // Problems are collected in problems_ instead of being shown, so tests can inspect them.
        services.ReportProblem = [this](const std::string& text) { problems_.push_back(text); };
        window_ = std::make_unique<TfrmKetlAuthenticator>(std::move(services));
        return *window_;
    }
    // Moves the fake clock on and runs one tick.
    void TickAfter(int ms) {
        // The fake clock moves first and then the timer slot is called directly, so each tick sees
        // exactly the time the test set.
        time_.AdvanceTick(ms);
        window_->Timer1Timer();
    }

    std::string Code(int row) const {
        // The code comes from the model's code role and the name from the display role.
        return window_->Codes().data(window_->Codes().index(row), TCodeListModel::CodeRole).toString().toStdString();
    }
    std::string Name(int row) const {
        return window_->Codes().data(window_->Codes().index(row), Qt::DisplayRole).toString().toStdString();
    }
    static std::string Expected(const char* secret, long double unixSeconds) {
        // The expected code for a secret at a moment, with a period of 30 s and an offset of 0.
        return GetTotpCodeAtUnix(secret, 30, 0, unixSeconds);
    }
    QListView& List() const { return *window_->findChild<QListView*>("lbCodes"); }
    void Select(int row) {
        // ClearAndSelect makes the row both the current row and the only selected one.
        List().selectionModel()->setCurrentIndex(window_->Codes().index(row), QItemSelectionModel::ClearAndSelect);
    }

    TempFolder folder_;
    // The store file lies inside folder_, which is declared first so that it exists before the
    // open.
    std::shared_ptr<TKvStore> store_ = TKvStore::Open(folder_.File("store.sqlite"));
    FakeTimeSource time_;
    std::shared_ptr<FakeClipboard> clipboard_ = std::make_shared<FakeClipboard>();
    std::vector<std::string> problems_;
    std::unique_ptr<TfrmKetlAuthenticator> window_;
};

// A right-button press at a point of the widget.
void RightPress(QWidget* widget, const QPoint& at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // sendEvent delivers the event at once, so its effect is visible on the next line.
    QCoreApplication::sendEvent(widget, &press);
}

TEST_F(WindowTest, FirstTickShowsCodesInNameOrder) {
    TfrmKetlAuthenticator& window = Open();
    ASSERT_EQ(window.Codes().rowCount(), 3);
    // Names sort without regard to case, so "bank" comes before "Broken" and "Mail".
    EXPECT_EQ(Name(0), "bank");
    EXPECT_EQ(Name(1), "Broken");
    EXPECT_EQ(Name(2), "Mail");
    EXPECT_EQ(Code(0), Expected(kBankSecret, kStepStart + 20));
    EXPECT_EQ(Code(1), "Error") << "the undecryptable site only";
    // The mail secret was stored in lower case with blanks, yet its code equals that of the
    // upper-case secret without blanks.
    EXPECT_EQ(Code(2), Expected("GEZDGNBVGY3TQOJQ", kStepStart + 20));
    EXPECT_TRUE(problems_.empty());
    EXPECT_EQ(window.windowTitle(), "Authenticator");
    EXPECT_EQ(window.findChild<QLabel*>("lbName")->text(), "Ketl Authenticator");
    EXPECT_FALSE(window.findChild<QLabel*>("lbUpdate")->isVisibleTo(&window));
    EXPECT_FALSE(window.findChild<QPushButton*>("btnDel")->isVisibleTo(&window));
    EXPECT_EQ(window.findChild<QLabel*>("lbClock")->text().toStdString(),
              FormatClockLine(UtcToLocal(UnixSecondsToDateTime(kStepStart + 20))));
    // 20 s into the 30 s step, counted in hundredths of a second: 2000 of 3000.
    EXPECT_EQ(window.findChild<TALProgressBar*>("pbTime")->Position(), 2000);
    EXPECT_EQ(window.findChild<TALProgressBar*>("pbTime")->Max(), 3000);
}

TEST_F(WindowTest, TickAcrossAStepBoundary) {
    Open();
    const std::string bankBefore = Code(0);
    const std::string mailBefore = Code(2);
    // The user copied the bank's code.
    Select(0);
    // Passing false takes the menu path, which never hides the window.
    window_->lbCodesDblClick(false);
    ASSERT_EQ(clipboard_->text, bankBefore);
    const int readsBefore = clipboard_->reads;
    // The baselines are taken after the copy, so only the refresh's own clipboard traffic is
    // counted below.
    const int writesBefore = clipboard_->writes;

    int bankChanges = 0;
    std::string last = bankBefore;
    auto* bar = window_->findChild<TALProgressBar*>("pbTime");
    // Fifteen one-second ticks carry the clock from 21 s to 35 s, across the step boundary at 30
    // s.
    for (int second = 21; second <= 35; ++second) {
        TickAfter(1000);
        if (Code(0) != last) ++bankChanges;
        last = Code(0);
        if (second == 29) {
            EXPECT_EQ(bar->Position(), 2900);
        }
        if (second < 30) {
            EXPECT_EQ(Code(0), bankBefore) << "second " << second;
            // Within a step the clipboard is not even read.
            EXPECT_EQ(clipboard_->reads, readsBefore) << "no clipboard access within a step";
        }
    }
    EXPECT_EQ(bankChanges, 1) << "the codes change once";
    EXPECT_EQ(Code(0), Expected(kBankSecret, kStepStart + 30));
    EXPECT_EQ(Code(2), Expected("GEZDGNBVGY3TQOJQ", kStepStart + 30));
    EXPECT_NE(Code(2), mailBefore);
    EXPECT_EQ(Code(1), "Error");
    // At the boundary the clipboard is read once, matches the old bank code and is written once
    // with the new code.
    EXPECT_EQ(clipboard_->reads, readsBefore + 1) << "read once, at the step change";
    EXPECT_EQ(clipboard_->writes, writesBefore + 1);
    EXPECT_EQ(clipboard_->text, Code(0)) << "the copied code is followed by its successor";
    EXPECT_FALSE(List().selectionModel()->hasSelection()) << "a new step clears the selection";
    // Five seconds into the new step, in hundredths.
    EXPECT_EQ(bar->Position(), 500);

    // Any other text stays on the clipboard.
    clipboard_->text = "some note";
    // Thirty more ticks end at 65 s, inside the step that starts at 60 s.
    for (int i = 0; i < 30; ++i) TickAfter(1000);
    EXPECT_EQ(Code(0), Expected(kBankSecret, kStepStart + 60));
    EXPECT_EQ(clipboard_->text, "some note");
    // The note matches no code, so nothing is written.
    EXPECT_EQ(clipboard_->writes, writesBefore + 1);
}

TEST_F(WindowTest, WarningInTheLastFiveSeconds) {
    Open();
    auto* delegate = static_cast<TCodeRowDelegate*>(List().itemDelegate());
    const std::vector<std::pair<int, bool>> ticks{{24, false}, {25, true}, {29, true}, {30, false}};
    int second = 20;
    for (const auto& [at, warning] : ticks) {
        // The fake clock jumps from one listed second to the next in a single tick.
        TickAfter((at - second) * 1000);
        second = at;
        EXPECT_EQ(delegate->Settings().Warning, warning) << "second " << at;
    }
}

TEST_F(WindowTest, CopyHidesTheWindowWhenAsked) {
    TfrmKetlAuthenticator& window = Open();
    window.show();
    QApplication::processEvents();
    // A real double-click on the second row.
    QWidget* viewport = List().viewport();
    const QPoint row1 = List().visualRect(window.Codes().index(1)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Releases carry no held button and the other events carry the left button, as in a real
        // double-click.
        QMouseEvent mouse(type, QPointF(row1), viewport->mapToGlobal(QPointF(row1)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &mouse);
    }
    // Row 1 is the undecryptable site, so its shown text is what gets copied.
    EXPECT_EQ(clipboard_->text, "Error") << "the broken row copies its text";
    EXPECT_TRUE(!window.isVisible() || window.isMinimized()) << "MinimizeOnDblClick is on by default";

    window.TrayIcon1Click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    window.ToggleOption(AppOption::MinimizeOnDblClick);
    // The default 9 would show that nothing was written; the toggle stored 0.
    EXPECT_EQ(ReadRegInteger(Root(), kAppKeyPath, "MinimizeOnDblClick", 9), 0);
    Select(0);
    // Passing true is the list's own double-click; with the option off, the window stays up.
    window.lbCodesDblClick(true);
    EXPECT_EQ(clipboard_->text, Code(0));
    EXPECT_TRUE(window.isVisible() && !window.isMinimized());

    // The menu command copies the real code even while codes are hidden, and never hides.
    window.ToggleOption(AppOption::HideCodes);
    // This turns MinimizeOnDblClick back on, so the menu path is tested while the option would
    // hide the window.
    window.ToggleOption(AppOption::MinimizeOnDblClick);
    Select(2);
    window.lbCodesDblClick(false);
    EXPECT_EQ(clipboard_->text, Code(2));
    EXPECT_TRUE(window.isVisible() && !window.isMinimized());
}

// A double-click where no row is selected copies nothing but still puts the window away.
TEST_F(WindowTest, DoubleClickWithoutASelectionOnlyHides) {
    TfrmKetlAuthenticator& window = Open();
    window.show();
    QApplication::processEvents();
    ASSERT_FALSE(List().selectionModel()->hasSelection());
    const int writes = clipboard_->writes;
    // With no selection the list path writes nothing to the clipboard, yet it still puts the
    // window away.
    window.lbCodesDblClick(true);
    EXPECT_EQ(clipboard_->writes, writes);
    EXPECT_TRUE(!window.isVisible() || window.isMinimized());

    window.TrayIcon1Click();
    window.lbCodesDblClick(false);
    EXPECT_EQ(clipboard_->writes, writes);
    EXPECT_TRUE(window.isVisible() && !window.isMinimized()) << "the menu command never hides";
}

TEST_F(WindowTest, OptionsChangeTheRows) {
    TfrmKetlAuthenticator& window = Open();
    window.show();
    QApplication::processEvents();
    // The row height as the list lays it out: 40 px normally and 20 px once small text is on.
    EXPECT_EQ(List().visualRect(window.Codes().index(1)).height(), 40);
    window.ToggleOption(AppOption::SmallText);
    QApplication::processEvents();
    EXPECT_EQ(List().visualRect(window.Codes().index(1)).height(), 20);
    EXPECT_EQ(ReadRegInteger(Root(), kAppKeyPath, "SmallText", 9), 1);
    window.ToggleOption(AppOption::HideCodes);
    auto* delegate = static_cast<TCodeRowDelegate*>(List().itemDelegate());
    EXPECT_TRUE(delegate->Settings().HideCodes);
    EXPECT_EQ(ReadRegInteger(Root(), kAppKeyPath, "HideCodes", 9), 1);

    // A second window on the same store starts with the stored options.
    window_.reset();
    TfrmKetlAuthenticator& again = Open();
    EXPECT_TRUE(again.Options().SmallText);
    EXPECT_TRUE(again.Options().HideCodes);
    // This option was never toggled here, so it keeps its default of on.
    EXPECT_TRUE(again.Options().MinimizeOnDblClick);
}

TEST_F(WindowTest, RightClickSelectsTheRowUnderThePointer) {
    TfrmKetlAuthenticator& window = Open();
    window.show();
    QApplication::processEvents();
    QWidget* viewport = List().viewport();
    const QRect second = List().visualRect(window.Codes().index(1));
    RightPress(viewport, second.center());
    // The row under the pointer becomes selected, and the delete button appears with it.
    EXPECT_EQ(List().selectionModel()->selectedIndexes().value(0).row(), 1);
    EXPECT_TRUE(window.findChild<QPushButton*>("btnDel")->isVisibleTo(&window));

    // Below the last row nothing changes.
    RightPress(viewport, QPoint(10, viewport->height() - 2));
    // A press 2 px above the viewport's bottom lands below the last of the three rows.
    EXPECT_EQ(List().selectionModel()->selectedIndexes().value(0).row(), 1);
}

TEST_F(WindowTest, CloseHidesAndExitEnds) {
    TfrmKetlAuthenticator& window = Open();
    int ended = 0;
    QObject::connect(&window, &TfrmKetlAuthenticator::Ended, [&] { ++ended; });
    window.show();
    QApplication::processEvents();
    // close() returns false when the close is refused: the window is put away instead, and Ended
    // is not emitted.
    EXPECT_FALSE(window.close()) << "a close only hides the window";
    EXPECT_TRUE(!window.isVisible() || window.isMinimized());
    EXPECT_EQ(ended, 0);
    // The tray menu brings it back and ends the program.
    TTrayIcon& tray = window.Tray();
    EXPECT_EQ(tray.Hint(), "Ketl Authenticator");
    QStringList items;
    for (const QAction* action : tray.Menu()->actions()) items << action->text();
    // The tray menu has exactly these four commands, in this order.
    EXPECT_EQ(items, (QStringList{"Open Authenticator", "Add Site", "Check for Update...", "Exit"}));
    tray.OpenAction()->trigger();
    EXPECT_TRUE(window.isVisible() && !window.isMinimized());

    tray.ExitAction()->trigger();
    // Only the Exit command emits Ended, once, and it leaves the window hidden.
    EXPECT_TRUE(window.ExitRequested());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, MovesAndDesktopChanges) {
    TfrmKetlAuthenticator& window = Open();
    window.show();
    // Where the window lands as it appears is not a move by the user.
    SpinUntil([] { return false; }, std::chrono::milliseconds(500));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.PlacementString(), "") << "nothing stored yet";
    window.DesktopChange();
    // This is the position before any move, which shows later that the restore is not a no-op.
    const QPoint unplaced = window.pos();

    // A move that comes to rest is kept as the placement string...
    window.move(area.left() + 70, area.top() + 50);
    // The placement string is set only once the move has come to rest, after some rounds of the
    // event loop.
    ASSERT_TRUE(SpinUntil([&] { return !window.PlacementString().empty(); }));
    const std::string placement = window.PlacementString();
    // The kept string equals what SaveWindowPos returns with the usual write flags.
    EXPECT_EQ(placement, window.SaveWindowPos(kPlacementWriteFlags));
    EXPECT_NE(window.pos(), unplaced);

    // ...and a change of the desktop puts the window back there.
    window.move(area.left() + 5, area.top() + 5);
    // DesktopChange moves the window back to the kept place, undoing the later move.
    window.DesktopChange();
    EXPECT_EQ(window.pos(), QPoint(area.left() + 70, area.top() + 50)) << placement;
}

// The placement string has room for a one-byte separator only; a locale whose separator takes
// two bytes (the Arabic decimal separator) must still get its window back in place.
TEST_F(WindowTest, PlacementWithATwoByteDecimalSeparator) {
    // The first argument lists two spellings of one locale name; the second is the decimal
    // separator the locale must have for the test to run.
    const ::ketl::test::ScopedNumericLocale locale({"ps_AF.UTF-8", "ps_AF.utf8"}, "\xd9\xab");
    if (!locale.Active()) GTEST_SKIP() << "no locale with a two-byte decimal separator is installed";
    TfrmKetlAuthenticator& window = Open();
    window.show();
    QApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint at(area.left() + 70, area.top() + 50);
    window.move(at);
    // This is a plain save and restore round trip under that locale; the store is not involved.
    const std::string placement = window.SaveWindowPos(kPlacementWriteFlags);
    window.move(area.left() + 5, area.top() + 5);
    window.RestoreWindowPos(placement, kPlacementReadFlags);
    EXPECT_EQ(window.pos(), at) << placement;
}

TEST_F(WindowTest, PlacementReadAtStartAndWrittenAtTheEnd) {
    ASSERT_TRUE(WriteRegString(Root(), kAppKeyPath, "WindowPos", "M0S0L0T0"));
    {
        TfrmKetlAuthenticator& window = Open();
        EXPECT_EQ(window.PlacementString(), "M0S0L0T0");
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // With this stored string the window opens at the top-left of the available area.
        EXPECT_EQ(window.pos(), area.topLeft());
        window.move(area.left() + 40, area.top() + 30);
        // Destroying the window writes its placement for the next start.
        window_.reset();
    }
    const std::string stored = ReadRegString(Root(), kAppKeyPath, "WindowPos", "");
    // rfind from position 0 tests a prefix.
    EXPECT_EQ(stored.rfind("M0S0L", 0), 0u) << stored;
    EXPECT_NE(stored.find('H'), std::string::npos) << stored;
    // Among the stored fields there is an H but no W.
    EXPECT_EQ(stored.find('W'), std::string::npos) << "the width is not stored: " << stored;

    // The next start puts the window where the last one ended.
    TfrmKetlAuthenticator& window = Open();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.pos(), QPoint(area.left() + 40, area.top() + 30)) << stored;
}

// With no stored placement the window is not positioned by the program: the desktop places it.
TEST_F(WindowTest, FirstStartLeavesThePlaceToTheDesktop) {
    TfrmKetlAuthenticator& window = Open();
    // WA_Moved stays clear when the program never set a position.
    EXPECT_FALSE(window.testAttribute(Qt::WA_Moved)) << "no position asked for";
    window_.reset();
    const std::string stored = ReadRegString(Root(), kAppKeyPath, "WindowPos", "");
    // Even the first start ends by storing the place the desktop chose.
    EXPECT_EQ(stored.rfind("M0S0L", 0), 0u) << "the end stores where the desktop put it: " << stored;

    // From the second start on, the stored place is taken.
    TfrmKetlAuthenticator& again = Open();
    EXPECT_TRUE(again.testAttribute(Qt::WA_Moved));
}

TEST_F(WindowTest, NoMaximize) {
    ASSERT_TRUE(WriteRegString(Root(), kAppKeyPath, "WindowPos", "M0S2L0T0"));
    TfrmKetlAuthenticator& window = Open();
    const Qt::WindowFlags flags = window.windowFlags();
    // The title bar offers minimize and the system menu, but not maximize.
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(window.isMaximized()) << "a maximized state stored earlier opens normal";

    window.show();
    window.setWindowState(Qt::WindowMaximized);  // as a desktop shortcut would
    // The window undoes a maximize requested from outside within the wait.
    ASSERT_TRUE(SpinUntil([&] { return !window.isMaximized(); })) << "undone";
    // The frame stays at most 350 px wide.
    EXPECT_LE(window.frameGeometry().width(), 350) << "the width limit holds";
    const std::string placement = window.SaveWindowPos(kPlacementWriteFlags);
    // The placement saved afterwards holds the normal state, S0.
    EXPECT_EQ(placement.rfind("M0S0", 0), 0u) << placement;
}

// Under a real X server with a window manager and a panel at the top; run by
// window_manager_test.sh, skipped elsewhere.
class WindowManagerTest : public WindowTest {
protected:
    void SetUp() override {
        // Skipping before the base SetUp means no sites are written to a store.
        if (qEnvironmentVariable("KETL_TEST_WINDOW_MANAGER") != "1")
            GTEST_SKIP() << "needs a window manager: run by window_manager_test.sh";
        WindowTest::SetUp();
    }
    // Shows the window and waits until the desktop has framed and placed it.
    void ShowAndSettle(TfrmKetlAuthenticator& window) {
        window.show();
        // Waits until the window is exposed, then 700 ms more for the window manager to finish
        // framing and placing it.
        ASSERT_TRUE(SpinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        SpinUntil([] { return false; }, std::chrono::milliseconds(700));
    }
};

TEST_F(WindowManagerTest, FirstStartIsPlacedBelowATopPanel) {
    TfrmKetlAuthenticator& window = Open();
    ShowAndSettle(window);
    // A busy machine may tell the toolkit of the panel's room a moment later.
    SpinUntil([&] { return window.screen()->availableGeometry().top() > 0; });
    const QRect area = window.screen()->availableGeometry();
    // If the panel's room never showed up during the wait, this assert reports it.
    ASSERT_GT(area.top(), 0) << "the panel at the top reserves its room";
    // The frame, title bar included, starts inside the available area, below the panel.
    EXPECT_GE(window.frameGeometry().top(), area.top()) << "the title bar stays reachable";
    EXPECT_GE(window.frameGeometry().left(), area.left());
}

TEST_F(WindowManagerTest, MinimizeAndRestoreStoresTheNormalStateAndMovesCountAgain) {
    TfrmKetlAuthenticator& window = Open();
    ShowAndSettle(window);
    window.showMinimized();
    ASSERT_TRUE(SpinUntil([&] { return window.isMinimized(); }));
    // The tray click brings the minimized window back.
    window.TrayIcon1Click();
    ASSERT_TRUE(SpinUntil([&] { return !window.isMinimized() && window.windowHandle()->isExposed(); }));
    // A short wait lets the restore settle before the move.
    SpinUntil([] { return false; }, std::chrono::milliseconds(500));

    const QRect area = window.screen()->availableGeometry();
    window.move(area.left() + 60, area.top() + 40);
    // After the restore, moves are recorded again.
    ASSERT_TRUE(SpinUntil([&] { return !window.PlacementString().empty(); })) << "the move is recorded";
    window_.reset();
    const std::string stored = ReadRegString(Root(), kAppKeyPath, "WindowPos", "");
    // The stored placement carries the normal state S0, not the minimized one.
    EXPECT_EQ(stored.rfind("M0S0L", 0), 0u) << stored;
}

TEST_F(WindowManagerTest, TheDesktopOffersNoMaximize) {
    TfrmKetlAuthenticator& window = Open();
    ShowAndSettle(window);
    // What the window manager itself allows for the window, once it has said so.
    const std::string command = "xprop -id " + std::to_string(window.winId()) + " _NET_WM_ALLOWED_ACTIONS";
    std::string actions;
    // xprop prints the actions the window manager allows for this window's X id; it is polled
    // until the reply names any action, since the property may be set some time after the window
    // appears.
    SpinUntil([&] {
        actions.clear();
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe)) actions += buffer;
            ::pclose(pipe);
        }
        return actions.find("_NET_WM_ACTION_") != std::string::npos;
    });
    ASSERT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
    // No form of maximize appears in the list of actions.
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;

    // A maximize requested by the program itself is refused as well.
    window.showMaximized();
    SpinUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_FALSE(window.isMaximized());
    EXPECT_LE(window.frameGeometry().width(), 350);
}

TEST_F(WindowTest, UnreadableKeyIsReported) {
    // Eighty bytes that the window cannot read as a key.
    ASSERT_TRUE(WriteRegBinary(Root(), kAppKeyPath, "Key", std::string(80, 'k')));
    Open();
    ASSERT_EQ(problems_.size(), 1u);
    // The report says the key could not be read and names the value Key.unreadable-1.
    EXPECT_NE(problems_[0].find("could not be read"), std::string::npos) << problems_[0];
    EXPECT_NE(problems_[0].find("Key.unreadable-1"), std::string::npos) << problems_[0];
    // The sites were encrypted under the key that was replaced, so the first row no longer
    // decrypts.
    EXPECT_EQ(Code(0), "Error") << "sites stored under the old key";
}

TEST_F(WindowTest, AStoreOthersCouldReadIsClosedAndReported) {
    // The store is closed before its mode changes and reopened afterwards.
    store_.reset();
    ASSERT_EQ(::chmod(folder_.File("store.sqlite").c_str(), 0644), 0);
    store_ = TKvStore::Open(folder_.File("store.sqlite"));
    Open();
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_NE(problems_[0].find("may have been read by others"), std::string::npos) << problems_[0];
    struct stat info {};
    ASSERT_EQ(::stat(folder_.File("store.sqlite").c_str(), &info), 0);
    // Opening tightens the file back to read and write for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The report does not keep the sites from loading.
    EXPECT_EQ(Name(0), "bank") << "the sites are shown as usual";
}

// The measurement started at window creation reaches the window through the event loop: the
// hint shows the offset and every code is recomputed for the corrected time at once.
TEST_F(WindowTest, ClockOffsetFromTheTimeService) {
    ::ketl::test::ScopedTimeZone utc("UTC0");
    ::ketl::test::BypassProxies();
    // The HTTP session must be open before the window starts its measurement.
    ASSERT_TRUE(OpenHttpSession());  // as the program does at start
    ::ketl::test::TestServer server;
    ASSERT_TRUE(server.Start());
    // The service is 45 s ahead of this machine: 65 s into the step, i.e. the next step.
    server.Serve("/gettime2.php", {200, "1700000075"});

    // A real dispatcher carries the measurement's result from its worker onto the event loop.
    auto dispatcher = std::make_shared<TQtDispatcher>();
    MainWindowServices services;
    services.Root = Root();
    services.LoginName = "tester";
    services.Time = &time_;
    services.Clipboard = clipboard_;
    services.Dispatcher = dispatcher;
    // Points the measurement at the local test server.
    services.TimeUrl = server.Url("/gettime2.php");
    window_ = std::make_unique<TfrmKetlAuthenticator>(std::move(services));
    // Right after creation the codes still follow the fake clock at 20 s.
    EXPECT_EQ(Code(0), Expected(kBankSecret, kStepStart + 20));

    auto* clock = window_->findChild<QLabel*>("lbClock");
    // The tooltip is set when the measurement's result arrives.
    ASSERT_TRUE(SpinUntil([&] { return !clock->toolTip().isEmpty(); }));
    // The server answers 1,700,000,075 while the fake clock stands at 1,700,000,030: an offset of
    // 45 s, shown with two decimals.
    EXPECT_EQ(clock->toolTip(), "Clock offset: 45.00 seconds");
    // The codes are recomputed without waiting for the next tick.
    EXPECT_EQ(Code(0), Expected(kBankSecret, kStepStart + 65)) << "recomputed at once";
    // The clock line shows the corrected time.
    EXPECT_EQ(clock->text().toStdString(), FormatClockLine(UnixSecondsToDateTime(kStepStart + 65)));
    EXPECT_EQ(server.RequestCount("/gettime2.php"), 1u);

    // A click on the clock line measures again.
    window_->lbClockClick();
    // The second request comes from the click on the clock line.
    ASSERT_TRUE(SpinUntil([&] { return server.RequestCount("/gettime2.php") == 2; }));

    // The dispatcher shuts down first, then the workers are ended and awaited, so none is left
    // blocked on a dispatcher job.
    dispatcher->Shutdown();
    TerminateWorkers();
    EXPECT_TRUE(WaitForWorkers(std::chrono::seconds(5)));
}

TEST(QtClipboardTest, TextInAndOut) {
    TQtClipboard clipboard;
    clipboard.SetText("123456");
    EXPECT_EQ(clipboard.Text(), "123456");
    // Once the system clipboard is cleared, Text returns an empty string.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(clipboard.Text(), "");
}

// ---------------------------------------------------------------------------------------------
// The dispatcher.


TEST(QtDispatcherTest, JobRunsOnTheMainThreadWhileTheWorkerWaits) {
    auto dispatcher = std::make_shared<TQtDispatcher>();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> onMain{false};
    // The worker thread blocks in RunAndWait until the main thread runs the job.
    auto result = std::async(std::launch::async, [&] {
        return dispatcher->RunAndWait([&] { onMain = std::this_thread::get_id() == mainThread; }, {});
    });
    // The job can run only while this thread processes events; the future is polled with a zero
    // wait.
    ASSERT_TRUE(SpinUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // RunAndWait reports true once the job has run.
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(onMain);
    dispatcher->Shutdown();
}

TEST(QtDispatcherTest, ShutdownReleasesAWaitingWorker) {
    auto dispatcher = std::make_shared<TQtDispatcher>();
    std::atomic<bool> ran{false};
    std::atomic<bool> queued{false};
    auto result = std::async(std::launch::async, [&] {
        queued = true;
        return dispatcher->RunAndWait([&] { ran = true; }, {});
    });
    while (!queued) std::this_thread::yield();
    // A short pause makes it likely that the worker is already blocked in RunAndWait before
    // Shutdown.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop has ended without running the job.
    dispatcher->Shutdown();
    // Shutdown must release the blocked worker, which then gets false.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "worker still waiting";
    EXPECT_FALSE(result.get());
    // Events processed after Shutdown still do not run the queued job.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    // After Shutdown the call returns false at once, even on the main thread.
    EXPECT_FALSE(dispatcher->RunAndWait([&] { ran = true; }, {})) << "no jobs after shutdown";
}

TEST(QtDispatcherTest, LastReferenceDroppedOnAWorker) {
    auto dispatcher = std::make_shared<TQtDispatcher>();
    std::weak_ptr<TQtDispatcher> alive = dispatcher;
    std::atomic<bool> ran{false};
    // The only strong reference moves into the worker.
    std::thread worker([held = std::move(dispatcher), &ran]() mutable {
        held->RunAndWait([&] { ran = true; }, {});
        held.reset();  // the dispatcher ends on this thread
    });
    // The dispatcher ends once the worker drops it, while the main thread keeps processing events.
    EXPECT_TRUE(SpinUntil([&] { return alive.expired(); }));
    worker.join();
    EXPECT_TRUE(ran);
    // Frees anything the dispatcher left for deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace ketl
