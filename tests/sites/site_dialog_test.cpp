// The site dialog driven as a user drives it, on the offscreen platform: typing, tabbing out,
// pasting links into either field, Enter and Esc, every message, edit mode with and without a
// new secret, and the QR view gate with a secret revealed from a real vault.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/qt_application.h"
#include "sites/frm_qr.h"
#include "sites/frm_site_data.h"
#include "sites/qr_unlock.h"
#include "storage/crypto_service.h"
#include "storage/kv_store.h"
#include "storage/site_vault.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using ::ketl::testing::TempFolder;

// The variable is never read; it exists only so the environment is registered during static
// initialization, before any test builds a widget.
[[maybe_unused]] ::testing::Environment* const kQtApplication = ::ketl::testing::AddQtApplication();

// These are the exact texts the dialog passes to ShowError; the Messages test in the validation
// tests expects the same texts from SiteInputMessage.
const std::string kMessageNoSecret = "Please specify a secret key.";
const std::string kMessageNameInUse = "The site name you've selected is already in use.  Please use another.";
const std::string kMessageTooShort = "The secret key must be at least 8 characters.";
const std::string kMessageInvalid = "The secret key provided does not appear to be valid.";

// Runs act on the first modal window of type W that opens while the caller blocks in exec();
// reports whether one opened.
template <typename W>
class WhenModal {
public:
    // exec() blocks the caller, so the check cannot run after the call that opens the window. The
    // timer instead fires inside the modal window's own event loop, every 10 ms. The object must
    // therefore exist before the key or click that opens the window.
    explicit WhenModal(std::function<void(W*)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // qobject_cast yields null both when no modal window is open and when it is of another
            // type, so polling simply goes on in those cases.
            if (auto* window = qobject_cast<W*>(QApplication::activeModalWidget())) {
                // The timer stops before act_ runs, so act_ runs at most once. If act_ spins an
                // event loop of its own, for instance by clicking a button that closes the window,
                // it cannot start a second run.
                timer_.stop();
                seen_ = true;
                act_(window);
            }
        });
        timer_.start();
    }
    bool Seen() const { return seen_; }

private:
    std::function<void(W*)> act_;
    // The lambda captures this and the timer lives inside the object, so polling ends when the
    // object goes out of scope, whether or not a window was seen.
    QTimer timer_;
    bool seen_ = false;
};

class SiteDialogTest : public ::testing::Test {
protected:
    // A dialog as the add command makes it, shown and active; messages are collected.
    void Open(SiteDialogServices services = {}) {
        // Messages are collected instead of shown in a box, so no modal window blocks the test and
        // each test can compare the exact texts.
        if (!services.ShowError) services.ShowError = [this](const std::string& text) { messages_.push_back(text); };
        // "elsewhere" is not the computer whose digest QrViewTest unlocks, so the QR view stays
        // locked unless a test supplies its own name.
        if (!services.ComputerName) services.ComputerName = [] { return std::string("elsewhere"); };
        // Calling Open again, as the case loops do, replaces the previous dialog; the unique_ptr
        // deletes the old one.
        dialog_ = std::make_unique<TfrmSiteData>(std::move(services));
        // These are the names a new site may not take; the case tables below rely on "Mail" and
        // "Bank" being taken.
        dialog_->SetSiteNames({"Mail", "Bank"});
    }
    // The wait matters because Key and Type send events to QApplication::focusWidget(), which
    // points into the dialog only once it is active. A failed ASSERT here ends only this helper,
    // not the calling test.
    void Show() {
        dialog_->show();
        dialog_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }
    // Events go to whatever holds focus, as a user's keys would. After a Tab, the next Type
    // therefore lands in the field that Tab moved to.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    void ClickInto(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // The click moves focus into the field before Ctrl+V. The pasted text then arrives the way a
    // user's paste would, and leaving the field afterwards is what triggers link reading.
    void Paste(QWidget* widget, const QString& text) {
        QApplication::clipboard()->setText(text);
        ClickInto(widget);
        Key(Qt::Key_V, Qt::ControlModifier);
    }
    std::string Name() const { return dialog_->tbName()->text().toStdString(); }
    std::string Secret() const { return dialog_->tbSecret()->text().toStdString(); }
    bool Masked() const { return dialog_->tbSecret()->echoMode() == QLineEdit::Password; }
    // Closed with OK?
    bool Accepted() const { return dialog_->isHidden() && dialog_->result() == QDialog::Accepted; }

    std::unique_ptr<TfrmSiteData> dialog_;
    std::vector<std::string> messages_;
};

TEST_F(SiteDialogTest, Layout) {
    Open();
    Show();
    EXPECT_EQ(dialog_->windowTitle(), "Site Data");
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(dialog_->minimumSize(), dialog_->maximumSize()) << "fixed border";
    EXPECT_GE(dialog_->width(), 295);
    EXPECT_GE(dialog_->height(), 141);
    EXPECT_EQ(dialog_->findChild<QLabel*>("Label1")->text(), "Site Name:");
    EXPECT_EQ(dialog_->findChild<QLabel*>("Label2")->text(), "Secret Key:");
    EXPECT_EQ(dialog_->ckbHide()->text(), "Hide");
    EXPECT_EQ(dialog_->btnAdd()->text(), "Add");
    EXPECT_EQ(dialog_->btnCancel()->text(), "Cancel");
    EXPECT_TRUE(dialog_->btnAdd()->isDefault());
    // The height may grow beyond 21 when the platform font's size hint needs more, so the expected
    // height is the larger of the two.
    EXPECT_EQ(dialog_->tbName()->size(), QSize(199, std::max(21, dialog_->tbName()->sizeHint().height())));
    EXPECT_EQ(dialog_->tbName()->y(), 13);
    EXPECT_EQ(dialog_->tbSecret()->x(), dialog_->tbName()->x());
    // The secret field masks with a bullet; the hide box starts unchecked.
    EXPECT_TRUE(Masked());
    EXPECT_EQ(dialog_->tbSecret()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                      dialog_->tbSecret()),
              0x2022);
    EXPECT_FALSE(dialog_->ckbHide()->isChecked());

    // Nothing cut, nothing overlapping, everything inside the dialog.
    std::vector<QWidget*> controls = {dialog_->findChild<QLabel*>("Label1"), dialog_->findChild<QLabel*>("Label2"),
                                      dialog_->tbName(), dialog_->tbSecret(), dialog_->ckbHide(),
                                      dialog_->btnAdd(), dialog_->btnCancel()};
    // The inner loop starts at i + 1, so each pair of controls is checked for overlap exactly
    // once.
    for (size_t i = 0; i < controls.size(); ++i) {
        const QWidget* c = controls[i];
        EXPECT_TRUE(dialog_->rect().contains(c->geometry())) << c->objectName().toStdString();
        // Line edits are left out of the size-hint check; their size is pinned by the expectation
        // above instead.
        if (qobject_cast<const QLineEdit*>(c) == nullptr) {
            EXPECT_GE(c->width(), c->sizeHint().width()) << c->objectName().toStdString();
            EXPECT_GE(c->height(), c->sizeHint().height()) << c->objectName().toStdString();
        }
        for (size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(c->geometry().intersects(controls[j]->geometry()))
                << c->objectName().toStdString() << " and " << controls[j]->objectName().toStdString();
        }
    }

    // Tab order: name, secret, hide, add, cancel (a secret typed, so the hide box stays enabled).
    EXPECT_EQ(QApplication::focusWidget(), dialog_->tbName());
    // Setting the text directly, rather than typing it, leaves focus on the name field, where the
    // Tab walk starts.
    dialog_->tbSecret()->setText("JBSWY3DP");
    const std::vector<QWidget*> order = {dialog_->tbSecret(), dialog_->ckbHide(), dialog_->btnAdd(),
                                         dialog_->btnCancel()};
    // Each Tab must move focus exactly one step along the order.
    for (QWidget* next : order) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(SiteDialogTest, AddTypedSite) {
    Open();
    Show();
    // The blanks around the name are kept by the dialog; NameText returns them untouched.
    Type("  New Site ");
    Key(Qt::Key_Tab);
    // Lower case and an inner blank are accepted as typed and stay masked.
    Type("jbsw y3dp");
    EXPECT_EQ(Secret(), "jbsw y3dp");
    EXPECT_TRUE(Masked());
    Key(Qt::Key_Return);
    EXPECT_TRUE(Accepted());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(dialog_->NameText(), "  New Site ") << "the caller trims";
    EXPECT_EQ(dialog_->SecretText(), "jbsw y3dp");
    // The secret was typed, so it counts as changed even in add mode.
    EXPECT_FALSE(dialog_->SecretUnchanged());
}

TEST_F(SiteDialogTest, EmptySecretLeftShowsThePlaceholder) {
    Open();
    Show();
    Type("New");
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog_->tbSecret());
    // The click takes focus away from the empty secret field first, and leaving it empty puts the
    // placeholder in. Validation then sees "<Unchanged>" in add mode and reports a missing secret
    // rather than a short one.
    ClickInto(dialog_->btnAdd());  // focus moves to the button first, then it is clicked
    EXPECT_EQ(Secret(), "<Unchanged>");
    EXPECT_FALSE(dialog_->isHidden());
    EXPECT_EQ(messages_, std::vector<std::string>{kMessageNoSecret});
}

TEST_F(SiteDialogTest, EnterInTheEmptySecretField) {
    Open();
    Show();
    Type("New");
    Key(Qt::Key_Tab);
    // Here focus never leaves the secret field, so no placeholder is written. The empty text fails
    // on length instead, as the message shows, in contrast to the click above.
    Key(Qt::Key_Enter);
    EXPECT_EQ(Secret(), "");
    EXPECT_FALSE(dialog_->isHidden());
    EXPECT_EQ(messages_, std::vector<std::string>{kMessageTooShort});
}

TEST_F(SiteDialogTest, EachCheckAndItsMessage) {
    struct Case {
        const char* what;
        QString name;
        QString secret;
        std::string message;  // "" = closes with OK
    };
    // Each case sets a name and a secret; an empty message means OK must close the dialog. The
    // cases also pin precedence, for example "Mail" with "AB" reports the taken name before the
    // short secret.
    const Case cases[] = {
        {"name in use in other case", "mAIL", "JBFHX9CSUMMI2IFV", kMessageNameInUse},
        {"name in use with a leading space", " Bank", "JBFHX9CSUMMI2IFV", kMessageNameInUse},
        {"name in use beats a short secret", "Mail", "AB", kMessageNameInUse},
        {"seven characters", "New", "JBSWY3D", kMessageTooShort},
        {"digit 1", "New", "JBSWY3D1", kMessageInvalid},
        {"padding", "New", "JBSWY3D=", kMessageInvalid},
        {"eight with a space", "New", "JBSW Y3D", ""},
        {"lower case", "New", "jbswy3dp", ""},
        {"empty name when no site has one", "", "JBSWY3DP", ""},
    };
    // Each case opens a fresh dialog and clears the collected messages, so no text or focus
    // carries over from the previous case.
    for (const Case& c : cases) {
        messages_.clear();
        Open();
        Show();
        Type(c.name);
        Key(Qt::Key_Tab);
        Type(c.secret);
        Key(Qt::Key_Return);
        if (c.message.empty()) {
            EXPECT_TRUE(Accepted()) << c.what;
            EXPECT_TRUE(messages_.empty()) << c.what;
        } else {
            EXPECT_FALSE(dialog_->isHidden()) << c.what;
            EXPECT_EQ(messages_, std::vector<std::string>{c.message}) << c.what;
            // A refused OK must leave both fields exactly as typed.
            EXPECT_EQ(dialog_->tbName()->text(), c.name) << c.what << ": the fields stay as they were";
            EXPECT_EQ(dialog_->tbSecret()->text(), c.secret) << c.what;
        }
    }
}

TEST_F(SiteDialogTest, ErrorBoxHasTheSingleButtonCancel) {
    SiteDialogServices services;
    // With ShowError empty, the dialog shows its own message box. Open is not used, so no site
    // names are set and none can clash.
    services.ShowError = nullptr;
    services.ComputerName = [] { return std::string("elsewhere"); };
    dialog_ = std::make_unique<TfrmSiteData>(std::move(services));
    Show();
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The watcher is created before the key press, because the box's exec() blocks Key until
    // Cancel is clicked.
    WhenModal<QMessageBox> box([&](QMessageBox* b) {
        title = b->windowTitle();
        text = b->text();
        buttons = b->standardButtons();
        icon = b->icon();
        b->button(QMessageBox::Cancel)->click();
    });
    // Both fields are empty and focus stays in the name field, so no placeholder is written and
    // the empty secret fails on length.
    Key(Qt::Key_Return);
    ASSERT_TRUE(box.Seen());
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text.toStdString(), kMessageTooShort);
    EXPECT_EQ(buttons, QMessageBox::Cancel);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_FALSE(dialog_->isHidden());
}

TEST_F(SiteDialogTest, EscCancels) {
    Open();
    Show();
    Type("New");
    // Esc rejects without running any check, so no message appears even with a name typed.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(dialog_->isHidden());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SiteDialogTest, LinkPastedIntoTheSecretField) {
    Open();
    Show();
    Type("Old");
    // The label "Bank:alice" and the issuer "Corp" become the name "Bank:alice (Corp)". Each "+"
    // in the secret becomes a blank, giving "jbsw y3dp ehpk 3pxp".
    Paste(dialog_->tbSecret(), "otpauth://totp/Bank:alice?secret=jbsw+y3dp+ehpk+3pxp&issuer=Corp");
    EXPECT_FALSE(dialog_->ckbHide()->isChecked());
    EXPECT_FALSE(Masked()) << "the pasted link shows in plain text";
    EXPECT_EQ(Name(), "Old") << "nothing is read before the field is left";
    // Leaving the field is what reads the link; the same step checks the hide box and masks the
    // secret again.
    Key(Qt::Key_Tab);
    EXPECT_EQ(Name(), "Bank:alice (Corp)");
    EXPECT_EQ(Secret(), "jbsw y3dp ehpk 3pxp");
    EXPECT_TRUE(dialog_->ckbHide()->isChecked());
    EXPECT_TRUE(Masked());
    Key(Qt::Key_Return);
    EXPECT_TRUE(Accepted());
}

TEST_F(SiteDialogTest, LinkPastedIntoTheNameField) {
    Open();
    Show();
    // The scheme, type and parameter name are matched without regard to case, and "%20" in the
    // label decodes to a blank.
    Paste(dialog_->tbName(), "OTPAUTH://TOTP/My%20Bank?SECRET=JBFHX9CSUMMI2IFV");
    EXPECT_EQ(Secret(), "");
    Key(Qt::Key_Tab);
    EXPECT_EQ(Name(), "My Bank");
    EXPECT_EQ(Secret(), "JBFHX9CSUMMI2IFV");
    EXPECT_TRUE(dialog_->ckbHide()->isChecked());
    EXPECT_TRUE(Masked());
}

TEST_F(SiteDialogTest, OtherTextsAreNotLinks) {
    Open();
    Show();
    // An hotp link is neither read nor refused on leaving the field: it stays as the name with no
    // message. Only the later NameIsLink check stops it on OK.
    Paste(dialog_->tbName(), "otpauth://hotp/Bank?secret=JBSWY3DP&counter=1");
    Key(Qt::Key_Tab);
    EXPECT_EQ(Name(), "otpauth://hotp/Bank?secret=JBSWY3DP&counter=1");
    EXPECT_EQ(Secret(), "");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SiteDialogTest, RefusedLinkIsToldAndNotKept) {
    const QString link = "otpauth://totp/Bank?secret=JBFHX9CSUMMI2IFV&algorithm=SHA256&digits=8";
    const std::string message =
        "The link asks for codes this program cannot make (algorithm=SHA256, digits=8). Only SHA1 codes of 6 "
        "digits that change every 30 seconds are supported.";
    Open();
    Show();
    // This link is totp but asks for SHA256 and 8 digits, so it is refused when the field is left.
    Paste(dialog_->tbName(), link);
    Key(Qt::Key_Tab);
    EXPECT_EQ(messages_, std::vector<std::string>{message});
    EXPECT_EQ(Name(), "") << "a link holding a secret does not become a name";
    EXPECT_EQ(Secret(), "");

    messages_.clear();
    // After a refusal in the secret field, the field is emptied. Leaving it empty then shows the
    // placeholder, which is why the next check expects "<Unchanged>".
    Paste(dialog_->tbSecret(), link);
    Key(Qt::Key_Tab);
    EXPECT_EQ(messages_, std::vector<std::string>{message});
    EXPECT_EQ(Secret(), "<Unchanged>");
    EXPECT_EQ(Name(), "");

    // A link handed over by the caller: the caller learns of the refusal and shows no dialog.
    messages_.clear();
    // The dialog is not shown here; CheckStr is called directly, as a caller holding a link would
    // call it.
    Open();
    EXPECT_EQ(dialog_->CheckStr(link.toStdString()), OtpauthStatus::Refused);
    EXPECT_EQ(messages_, std::vector<std::string>{message});
    EXPECT_EQ(Name(), "");
    // A readable link fills both fields. A plain text that is not a link returns NotALink and
    // leaves the fields as they were.
    EXPECT_EQ(dialog_->CheckStr("otpauth://totp/A?secret=JBSWY3DP"), OtpauthStatus::Read);
    EXPECT_EQ(Name(), "A");
    EXPECT_EQ(Secret(), "JBSWY3DP");
    EXPECT_EQ(dialog_->CheckStr("anything"), OtpauthStatus::NotALink);
    EXPECT_EQ(Name(), "A");
}

TEST_F(SiteDialogTest, HideBox) {
    Open();
    Show();
    ClickInto(dialog_->tbSecret());
    Type("JBSWY3DP");
    // The hide box is enabled once the secret field holds text.
    EXPECT_TRUE(dialog_->ckbHide()->isEnabled());
    // The field starts masked while the box is unchecked, so the first click only makes the box
    // agree with the mask. The second click then shows the plain text.
    QTest::mouseClick(dialog_->ckbHide(), Qt::LeftButton);
    EXPECT_TRUE(dialog_->ckbHide()->isChecked());
    EXPECT_TRUE(Masked());
    QTest::mouseClick(dialog_->ckbHide(), Qt::LeftButton);
    EXPECT_FALSE(Masked());
    EXPECT_EQ(Secret(), "JBSWY3DP");
}

class SiteDialogEditTest : public SiteDialogTest {
protected:
    // Each test gets a fresh store in a temporary folder. stored_ holds only the encrypted form,
    // so the dialog can show the real secret only through RevealSecret.
    void SetUp() override {
        store_ = TKvStore::Open(folder_.File("store.sqlite"));
        vault_ = std::make_unique<TSiteVault>(RegRoot{store_, HKEY_CURRENT_USER}, "alice");
        stored_ = vault_->EncryptSecret("JBFHX9CSUMMI2IFV");
    }
    void OpenEdit(SiteDialogServices services = {}) {
        // The dialog gets no vault; it reaches the stored secret only through this callback.
        services.RevealSecret = [this](std::string_view bytes) { return vault_->RevealSecret(bytes); };
        Open(std::move(services));
        // This replaces the names set by Open. The site's own name "Mail" is absent, so keeping it
        // is no clash, while "Bank" stays taken.
        dialog_->SetSiteNames({"Bank"});  // the other sites
        dialog_->SetEditMode("Mail", stored_);
    }

    TempFolder folder_;
    std::shared_ptr<TKvStore> store_;
    std::unique_ptr<TSiteVault> vault_;
    std::string stored_;
};

TEST_F(SiteDialogEditTest, PlaceholderAndHideBox) {
    OpenEdit();
    Show();
    EXPECT_TRUE(dialog_->EditMode());
    EXPECT_EQ(dialog_->btnAdd()->text(), "Save");
    EXPECT_EQ(Name(), "Mail");
    EXPECT_EQ(Secret(), "<Unchanged>");
    EXPECT_FALSE(dialog_->ckbHide()->isEnabled());
    EXPECT_TRUE(dialog_->ckbHide()->isChecked());
    EXPECT_TRUE(Masked());

    // Entering the field clears the placeholder and enables the hide box. Leaving it empty puts
    // the placeholder back and disables the box again.
    ClickInto(dialog_->tbSecret());
    EXPECT_EQ(Secret(), "");
    EXPECT_TRUE(dialog_->ckbHide()->isEnabled());
    EXPECT_TRUE(dialog_->ckbHide()->isChecked());
    Key(Qt::Key_Tab);
    EXPECT_EQ(Secret(), "<Unchanged>");
    EXPECT_FALSE(dialog_->ckbHide()->isEnabled());
    EXPECT_TRUE(dialog_->ckbHide()->isChecked());
}

TEST_F(SiteDialogEditTest, NothingChanged) {
    OpenEdit();
    Show();
    // Returning the untouched placeholder in edit mode passes validation and reports the secret as
    // unchanged.
    Key(Qt::Key_Return);
    EXPECT_TRUE(Accepted());
    EXPECT_TRUE(dialog_->SecretUnchanged());
    EXPECT_EQ(dialog_->NameText(), "Mail");
}

TEST_F(SiteDialogEditTest, RenamedAndNewSecret) {
    OpenEdit();
    Show();
    // Selecting all first makes the typed text replace "Mail" instead of being added to it.
    dialog_->tbName()->selectAll();
    Type("Post");
    Key(Qt::Key_Tab);
    Type("mzxw 6ytb oi");
    Key(Qt::Key_Return);
    EXPECT_TRUE(Accepted());
    EXPECT_FALSE(dialog_->SecretUnchanged());
    EXPECT_EQ(dialog_->NameText(), "Post");
    EXPECT_EQ(dialog_->SecretText(), "mzxw 6ytb oi");
}

TEST_F(SiteDialogEditTest, RenamedOnlyButTaken) {
    // Both spellings match the other site "Bank" once blanks are trimmed and case is ignored.
    for (const QString name : {"bANK", " Bank"}) {
        messages_.clear();
        OpenEdit();
        Show();
        dialog_->tbName()->selectAll();
        Type(name);
        Key(Qt::Key_Return);
        EXPECT_FALSE(dialog_->isHidden()) << name.toStdString();
        EXPECT_EQ(messages_, std::vector<std::string>{kMessageNameInUse}) << name.toStdString();
    }
}

TEST_F(SiteDialogEditTest, NewSecretTooShort) {
    OpenEdit();
    Show();
    ClickInto(dialog_->tbSecret());
    Type("AB");
    Key(Qt::Key_Return);
    EXPECT_EQ(messages_, std::vector<std::string>{kMessageTooShort});
}

TEST(QrUnlock, ComputerNameDigest) {
    // The stored digest is the SHA-1 hex of the lower-cased computer name. "TestBox" and "testbox"
    // therefore both match the digest of "testbox", while a digest of the mixed-case name never
    // matches.
    EXPECT_TRUE(QrUnlockedFor("TestBox", Sha1Hex("testbox")));
    EXPECT_TRUE(QrUnlockedFor("testbox", Sha1Hex("testbox")));
    EXPECT_FALSE(QrUnlockedFor("TestBox", Sha1Hex("TestBox"))) << "only the lower-cased name counts";
    EXPECT_FALSE(QrUnlockedFor("TestBox2", Sha1Hex("testbox")));
    // An empty computer name does not unlock, even against the built-in digest.
    EXPECT_FALSE(QrUnlockedFor("", kQrUnlockDigest));
    // 40 hex characters are the 20 bytes of a SHA-1 digest.
    EXPECT_EQ(kQrUnlockDigest.size(), 40u);
}

class QrViewTest : public SiteDialogEditTest {
protected:
    // The edit dialog on a computer the QR view is kept for ("TestBox") or another one.
    void OpenOn(const std::string& computer) {
        SiteDialogServices services;
        services.ComputerName = [computer] { return computer; };
        // The digest is of "testbox", so OpenOn("TestBox") unlocks through lower-casing and
        // "elsewhere" does not.
        services.QrUnlockDigest = Sha1Hex("testbox");
        OpenEdit(std::move(services));
        Show();
    }
    // Double-clicks the dialog's background; the label of the QR window that opened, or
    // nullopt when none did.
    std::optional<std::string> DoubleClick(Qt::KeyboardModifiers keys) {
        std::optional<std::string> label;
        WhenModal<TfrmQR> qr([&](TfrmQR* window) {
            label = window->lblSecretCode()->text().toStdString();
            window->close();
        });
        // The point lies 6 pixels in from the bottom-left corner and is checked to hold no child.
        // The double-click thus reaches the dialog itself rather than a control.
        const QPoint background(6, dialog_->height() - 6);
        EXPECT_EQ(dialog_->childAt(background), nullptr);
        QTest::mouseDClick(dialog_.get(), Qt::LeftButton, keys, background);
        // The pause gives the 10 ms poll several rounds to catch a window that opens late. If none
        // opens, label stays empty and nullopt is returned.
        QTest::qWait(50);
        return label;
    }
    const Qt::KeyboardModifiers kAltCtrl = Qt::AltModifier | Qt::ControlModifier;
};

TEST_F(QrViewTest, UnchangedSecretIsRevealedFromTheVault) {
    OpenOn("TestBox");
    EXPECT_TRUE(dialog_->QrUnlocked());
    // The code is shown in capitals, in groups of four, each group followed by a blank, trailing
    // one included.
    EXPECT_EQ(DoubleClick(kAltCtrl), "JBSW Y3DP EHPK 3PXP ");
    EXPECT_EQ(Secret(), "<Unchanged>") << "the dialog stays as it was";
    EXPECT_FALSE(dialog_->isHidden());
}

TEST_F(QrViewTest, TypedSecretIsShown) {
    OpenOn("TestBox");
    ClickInto(dialog_->tbSecret());
    Type("mzxw 6ytb");
    // The typed lower-case secret is shown in the same upper-case grouping: "mzxw 6ytb" becomes
    // "MZXW 6YTB ".
    EXPECT_EQ(DoubleClick(kAltCtrl), "MZXW 6YTB ");
}

TEST_F(QrViewTest, NothingWithoutTheGesture) {
    OpenOn("TestBox");
    // Only Alt and Ctrl together open the view; adding Shift, or using either key alone, opens
    // nothing.
    EXPECT_EQ(DoubleClick(kAltCtrl | Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(DoubleClick(Qt::ControlModifier), std::nullopt);
    EXPECT_EQ(DoubleClick(Qt::AltModifier), std::nullopt);
    EXPECT_EQ(DoubleClick(Qt::NoModifier), std::nullopt);
}

TEST_F(QrViewTest, NothingOnAnotherComputer) {
    OpenOn("elsewhere");
    EXPECT_FALSE(dialog_->QrUnlocked());
    EXPECT_EQ(DoubleClick(kAltCtrl), std::nullopt);
}

TEST_F(QrViewTest, UndecryptableSecretShowsNothing) {
    // stored_ is replaced before OpenOn, so the vault cannot reveal it. No window opens, and the
    // dialog keeps its placeholder and stays open.
    stored_ = "not a stored secret";
    OpenOn("TestBox");
    EXPECT_EQ(DoubleClick(kAltCtrl), std::nullopt);
    EXPECT_EQ(Secret(), "<Unchanged>");
    EXPECT_FALSE(dialog_->isHidden());
}

}  // namespace
}  // namespace ketl
