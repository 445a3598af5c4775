/*
 * Drives the update's two Qt windows under a shared QApplication: the release-notes dialog's fixed
 * layout, its rich-text loading and its Yes or No answers, the progress window's status line and
 * bar, and the install hooks that act on that window and show message boxes. A modal window is
 * answered by a zero-delay timer queued before the blocking call; the timer fires once the modal's
 * own event loop runs. Setting KETL_SHOTS_DIR also saves pictures of the windows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <fstream>
#include <memory>
#include <sstream>

#include "testing/qt_application.h"
#include "net/http_request.h"
#include "update/frm_kv_auto_update.h"
#include "update/frm_update_info.h"
#include "update/install_windows.h"

namespace ketl {
namespace {

// Registered only for its side effect, so the QApplication exists before any test makes a widget.
[[maybe_unused]] ::testing::Environment* const kQtApplication = ::ketl::testing::AddQtApplication();

// Reads a whole file from the test-data folder; a missing file yields an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KETL_UPDATE_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// With KETL_SHOTS_DIR set, the window is saved there as <name>.png (scripts/update-window-shots.sh).
void MaybeSaveShot(QWidget& window, const QString& name) {
    // Unset means no picture. The window is shown and events are processed before grab, so the
    // picture has a laid-out, painted window.
    const QByteArray dir = qgetenv("KETL_SHOTS_DIR");
    if (dir.isEmpty()) return;
    window.show();
    QApplication::processEvents();
    window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false only counts the event; the label still paints.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Presses a key in the modal window as soon as it is up.
void PressInModal(int key) {
    // The zero-delay timer runs inside the modal's exec, so this must be called before the
    // blocking call. Keys go to the focused widget when there is one, so Enter reaches the default
    // button.
    QTimer::singleShot(0, [key] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
        QTest::keyClick(target, static_cast<Qt::Key>(key));
    });
}

TEST(UpdateInfoWindowTest, LayoutAndDescription) {
    TfrmUpdateInfo form(QStringLiteral("Ketl Authenticator"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ketl Authenticator Update"));
    EXPECT_EQ(form.minimumSize(), QSize(505, 293));
    EXPECT_EQ(form.maximumSize(), QSize(505, 293));
    // Without close or min/max buttons, the dialog can be answered only by its buttons or keys.
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(form.reInfo->isReadOnly());
    EXPECT_TRUE(form.btnYes->isDefault());
    EXPECT_EQ(form.btnYes->text(), QStringLiteral("Yes"));
    EXPECT_EQ(form.btnNo->text(), QStringLiteral("No"));
    EXPECT_EQ(form.lbVersionPrompt->text(), QStringLiteral("Would you like to install this version?"));
    EXPECT_EQ(form.btnYes->nextInFocusChain(), form.btnNo);

    form.LoadRichText(Fixture("update-notes.rtf"));
    QTextDocument* doc = form.reInfo->document();
    EXPECT_EQ(doc->blockCount(), 5);
    EXPECT_EQ(doc->firstBlock().text(), QStringLiteral("Ketl Authenticator 1.2"));
    QTextCursor bold(doc->firstBlock());
    // charFormat reports the character before the cursor, so the cursor moves one step in to read
    // the first character; red + 1 works the same way.
    bold.movePosition(QTextCursor::Right);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    const int red = doc->toPlainText().indexOf(QStringLiteral("red warning"));
    ASSERT_GE(red, 0);
    QTextCursor coloured(doc);
    coloured.setPosition(red + 1);
    EXPECT_EQ(coloured.charFormat().foreground().color(), QColor(0xC0, 0, 0));
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("\u65e5\u672c\u8a9e")));
    MaybeSaveShot(form, QStringLiteral("update-info"));

    // Text that cannot be parsed empties the view instead of keeping the previous notes.
    form.LoadRichText("not rich text");
    EXPECT_TRUE(doc->isEmpty()) << "an unreadable text leaves the view empty";
}

TEST(UpdateInfoWindowTest, EnterAnswersYesAndEscapeNo) {
    const std::string rtf = Fixture("update-notes.rtf");
    PressInModal(Qt::Key_Return);
    // Return and Enter both accept through the default Yes button, and Escape rejects; the last
    // case shows an empty text still opens the dialog.
    EXPECT_TRUE(ShowUpdateInfo(rtf, QStringLiteral("Ketl Authenticator")));
    PressInModal(Qt::Key_Enter);
    EXPECT_TRUE(ShowUpdateInfo(rtf, QStringLiteral("Ketl Authenticator")));
    PressInModal(Qt::Key_Escape);
    EXPECT_FALSE(ShowUpdateInfo(rtf, QStringLiteral("Ketl Authenticator")));
    PressInModal(Qt::Key_Escape);
    EXPECT_FALSE(ShowUpdateInfo("", QStringLiteral("Ketl Authenticator"))) << "asked all the same";
}

TEST(UpdateInfoWindowTest, ClickingTheButtonsAnswers) {
    for (const bool yes : {true, false}) {
        TfrmUpdateInfo form(QStringLiteral("Ketl Authenticator"));
        // The click waits for exec's loop, so exec returns the code chosen by that button.
        QTimer::singleShot(0, [&] { (yes ? form.btnYes : form.btnNo)->click(); });
        EXPECT_EQ(form.exec(), yes ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST(ProgressWindowTest, StatusTextAndBar) {
    TfrmKvAutoUpdate form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Downloading Update..."));
    EXPECT_EQ(form.size(), QSize(297, 57));
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
    EXPECT_EQ(form.lbProgress->text(), QStringLiteral("Downloading..."));
    EXPECT_EQ(form.pbProgress->minimum(), 0);
    EXPECT_EQ(form.pbProgress->maximum(), 1000);
    form.show();
    QApplication::processEvents();

    PaintCounter counter;
    form.lbProgress->installEventFilter(&counter);
    EXPECT_TRUE(form.SetStatusText(QStringLiteral("Checking for Update Files...")));
    const int afterFirst = counter.paints;
    // repaint paints before returning, so a paint is counted without running the event loop.
    EXPECT_GE(afterFirst, 1) << "repainted at once";
    // Identical text returns false and causes no paint at all.
    EXPECT_FALSE(form.SetStatusText(QStringLiteral("Checking for Update Files...")));
    EXPECT_EQ(counter.paints, afterFirst) << "the same text repaints nothing";

    HttpRequestOptions options;
    form.AttachTo(options);
    // AttachTo must fill all three callbacks, or the download would skip the progress steps.
    ASSERT_TRUE(options.Progress && options.ShowProgress && options.ProcessMessages);
    options.ShowProgress();
    // 640 on the 0 to 1,000 scale puts the bar at 64 percent.
    options.Progress(640);
    EXPECT_EQ(form.pbProgress->value(), 640);
    form.SetStatusText(QStringLiteral("Download 1 of 2 (ReadMe.rtf)..."));
    MaybeSaveShot(form, QStringLiteral("update-progress"));
}

TEST(InstallHooksTest, DriveTheProgressWindowAndShowTheBoxes) {
    TfrmKvAutoUpdate form;
    bool closed = false;
    // The close callback records the call and returns true, which CloseMainWindow is expected to
    // pass on.
    const TInstallHooks hooks = WindowInstallHooks(&form, "Ketl Authenticator", [&closed] { return closed = true; });
    hooks.SetProgressText("Checking for Update Files...");
    hooks.ShowProgress();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.lbProgress->text(), QStringLiteral("Checking for Update Files..."));
    hooks.SetProgress(250);
    EXPECT_EQ(form.pbProgress->value(), 250);
    hooks.CloseProgress();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(hooks.CloseMainWindow());
    EXPECT_TRUE(closed);

    QString seen;
    QMessageBox::StandardButtons buttons;
    // The timer records the box's title, text and buttons, then rejects it so WarningBox returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->windowTitle() + "|" + box->text();
        buttons = box->standardButtons();
        box->reject();
    });
    hooks.WarningBox("Software update information is not currently available.  Please try again later.");
    EXPECT_EQ(seen, QStringLiteral("Ketl Authenticator|Software update information is not currently available.  Please "
                                   "try again later."));
    // The warning offers Cancel as its only button.
    EXPECT_EQ(buttons, QMessageBox::Cancel);
}

}  // namespace
}  // namespace ketl
