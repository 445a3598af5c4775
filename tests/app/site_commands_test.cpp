// The window's site commands driven as a user drives them, on the offscreen platform with a real
// store file: the two menus and their enabling rules, add (blank, from the clipboard, from a
// link), edit with and without a new secret, rename by case only, delete Yes and No, the header
// links, and a store that refuses writes. After each command the store file, read back on a
// connection of its own, holds exactly what the list shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/qt_application.h"
#include "app/code_list_model.h"
#include "app/main_window.h"
#include "app/site_commands.h"
#include "app/tray_icon.h"
#include "otp/totp.h"
#include "sites/frm_qr.h"
#include "sites/frm_site_data.h"
#include "sites/otpauth_uri.h"
#include "sites/site_validation.h"
#include "storage/kv_registry_calls.h"
#include "storage/kv_store.h"
#include "storage/site_vault.h"
#include "tests/otp/clock_testing.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using ::ketl::test::FakeTimeSource;
using ::ketl::testing::TempFolder;

// The call runs during static initialization, so the environment is registered before gtest starts
// any test; the constant exists only to force that call.
[[maybe_unused]] ::testing::Environment* const kQtApplication = ::ketl::testing::AddQtApplication();

// A clipboard that can also fail to be read.
class TestClipboard final : public ClipboardText {
public:
    // Throwing while fails is set is how these tests model a clipboard that cannot be read; the
    // window has to catch it and report it, as the clipboard case in AddFromClipboardAndFromALink
    // checks.
    std::string Text() override {
        if (fails) throw std::runtime_error("clipboard busy");
        return text;
    }
    // Copy commands land here, so a test can read the copied code back from text.
    void SetText(const std::string& value) override { text = value; }
    std::string text;
    bool fails = false;
};

constexpr const char* kBankSecret = "JBFHX9CSUMMI2IFV";
// Lower case with blanks on purpose: EditNameKeepsTheStoredBytes expects this site's code to equal
// the code of the upper-case, blank-free form, so the window must normalize before computing.
constexpr const char* kMailSecret = "gezd gnbv gy3t qojq";
// AddTypedSite types this secret in lower case with blanks and still expects the code of this
// exact spelling.
constexpr const char* kNewSecret = "MFRGGZDFMZTWQ2LK";
// The fake clock is set to this time in SetUp, and Expected computes codes at the same time, so
// shown codes and expected codes always come from the same moment.
constexpr long double kNow = 1'700'000'030.0L;

class SiteCommandsTest : public ::testing::Test {
protected:
    // Seeds the store file with two sites through the vault before any window exists. "Mail" and
    // "bank" differ in case, so the list order tests can tell case-insensitive sorting ("bank",
    // "Cloud", "Mail") from byte order (which would put "Cloud" and "Mail" before "bank").
    void SetUp() override {
        // The same login name is passed to the window and to StoredSecretText.
        TSiteVault vault(Root(), "tester");
        ASSERT_TRUE(vault.WriteSite("Mail", vault.EncryptSecret(kMailSecret)));
        ASSERT_TRUE(vault.WriteSite("bank", vault.EncryptSecret(kBankSecret)));
        time_.SetUtc(UnixSecondsToDateTime(kNow));
    }
    // Destroys the window at the end of each test, before the fixture's store, folder and
    // recorders go.
    void TearDown() override { window_.reset(); }

    // Built from store_ on every call, so replacing store_ before Open changes the store the
    // window gets, as the failed-writes test does.
    RegRoot Root() const { return {store_, HKEY_CURRENT_USER}; }
    std::string StorePath() const { return folder_.File("store.sqlite"); }

    // Builds a fresh window whose services all feed the fixture's recorders, replacing any earlier
    // window. The dialog service takes the place of a modal run: it shows the dialog, lets user_
    // act on it, and returns the dialog's result.
    TfrmKetlAuthenticator& Open() {
        MainWindowServices services;
        services.Root = Root();
        services.LoginName = "tester";
        services.Time = &time_;
        services.Clipboard = clipboard_;
        services.ReportProblem = [this](const std::string& text) { problems_.push_back(text); };
        services.ShowError = [this](const std::string& text) { errors_.push_back(text); };
        services.AskYesNo = [this](const std::string& question) {
            questions_.push_back(question);
            return answer_;
        };
        services.OpenUrl = [this](const std::string& url) { urls_.push_back(url); };
        services.RunSiteDialog = [this](TfrmSiteData& dialog) {
            ++dialogs_;
            dialog.show();
            dialog.activateWindow();
            // The key helpers send to QApplication::focusWidget, which is inside the dialog only
            // once the dialog is the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            // Recorded before user_ acts, so tests see what the dialog opened with, not what the
            // user typed.
            seenName_ = dialog.tbName()->text().toStdString();
            seenSecret_ = dialog.tbSecret()->text().toStdString();
            if (user_) user_(dialog);
            if (dialog.isVisible()) dialog.reject();  // the user gave up
            // An accepted dialog returns Accepted; one that was still open and got rejected above
            // returns Rejected.
            return dialog.result();
        };
        window_ = std::make_unique<TfrmKetlAuthenticator>(std::move(services));
        return *window_;
    }

    // The user at the dialog: what the keyboard does there.
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go to whatever has focus, so Tab and Enter follow the dialog's real focus order, as
        // a user's keys would.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    static void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // The click moves focus into the field and Ctrl+A selects its whole text, so the typed text
    // replaces it instead of being added to it.
    static void Replace(QLineEdit* field, const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        Type(text);
    }

    // Looks the item up by object name; a missing item is recorded as a failure carrying the name.
    QAction* Action(const char* name) const {
        auto* action = window_->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // The user opens the list's menu and picks an item.
    void Choose(const char* name) const {
        // The popup is prepared first, so enabled and visible states reflect the current selection
        // and clipboard, just as they do when the menu opens.
        window_->pmCodePopup();
        QAction* action = Action(name);
        // A disabled or hidden item is never triggered, because a user could not pick it.
        ASSERT_TRUE(action->isEnabled() && action->isVisible()) << name;
        action->trigger();
    }
    QListView& List() const { return *window_->findChild<QListView*>("lbCodes"); }
    QPushButton& DelButton() const { return *window_->findChild<QPushButton*>("btnDel"); }
    // ClearAndSelect leaves exactly this row selected. An unknown name fails the test without
    // stopping it.
    void Select(const std::string& name) {
        for (int row = 0; row < window_->Codes().rowCount(); ++row) {
            if (Name(row) == name) {
                List().selectionModel()->setCurrentIndex(window_->Codes().index(row),
                                                         QItemSelectionModel::ClearAndSelect);
                return;
            }
        }
        ADD_FAILURE() << "no row " << name;
    }
    std::string Name(int row) const {
        return window_->Codes().data(window_->Codes().index(row), Qt::DisplayRole).toString().toStdString();
    }
    // Reads the model's rows directly, not the display text. "no row" never equals a code, so a
    // missing site fails the comparison.
    std::string CodeOf(const std::string& name) const {
        for (size_t i = 0; i < window_->Codes().Rows().Count(); ++i) {
            if (window_->Codes().Rows().Row(i).Name == name) return window_->Codes().Rows().Row(i).Code;
        }
        return "no row";
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int row = 0; row < window_->Codes().rowCount(); ++row) names.push_back(Name(row));
        return names;
    }

    // The store file read on a connection of its own: name -> stored bytes.
    std::map<std::string, std::string> Stored() const {
        RegRoot root{TKvStore::Open(StorePath(), StoreAccess::ReadOnly), HKEY_CURRENT_USER};
        std::map<std::string, std::string> sites;
        for (auto& site : LoadStoredSites(root, false)) sites[site.Name] = site.Secret;
        return sites;
    }
    // The secret text stored under name, as the vault reveals it from the file.
    std::string StoredSecretText(const std::string& name) const {
        const auto sites = Stored();
        const auto found = sites.find(name);
        if (found == sites.end()) return "not stored";
        RegRoot root{TKvStore::Open(StorePath(), StoreAccess::ReadOnly), HKEY_CURRENT_USER};
        return TSiteVault(root, "tester").RevealSecret(found->second);
    }
    // Every row is a stored site with the row's very bytes, and every stored site has its row.
    void ExpectListMatchesStore() const {
        std::map<std::string, std::string> shown;
        for (size_t i = 0; i < window_->Codes().Rows().Count(); ++i) {
            const SiteEntry& row = window_->Codes().Rows().Row(i);
            EXPECT_TRUE(shown.emplace(row.Name, row.Secret).second) << "two rows named " << row.Name;
        }
        EXPECT_EQ(shown, Stored()) << "the list and the store differ";
    }
    // Computes the code independently of the window, from the secret and the fixed time kNow.
    static std::string Expected(const char* secret) { return GetTotpCodeAtUnix(secret, 30, 0, kNow); }

    TempFolder folder_;
    // Declared after folder_, so the folder exists before the store file is opened in it.
    std::shared_ptr<TKvStore> store_ = TKvStore::Open(folder_.File("store.sqlite"));
    FakeTimeSource time_;
    // Shared with the window through its services, so tests set or break the clipboard the window
    // reads.
    std::shared_ptr<TestClipboard> clipboard_ = std::make_shared<TestClipboard>();
    std::vector<std::string> problems_;
    std::vector<std::string> errors_;
    std::vector<std::string> questions_;
    std::vector<std::string> urls_;
    // What the Yes/No question returns.
    bool answer_ = false;
    // Counts dialog runs; AddTypedSite expects one, then three.
    int dialogs_ = 0;
    std::string seenName_, seenSecret_;
    // Left empty, the dialog is simply rejected, which acts as the user giving up.
    std::function<void(TfrmSiteData&)> user_;
    std::unique_ptr<TfrmKetlAuthenticator> window_;
};

// Presses Enter on the dialog with what it holds.
void PressEnter(TfrmSiteData&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

// Includes hidden items and shows separators as "-", so a whole menu compares as one vector.
std::vector<std::string> Captions(const QMenu& menu) {
    std::vector<std::string> captions;
    for (const QAction* action : menu.actions()) {
        captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    return captions;
}

TEST_F(SiteCommandsTest, MenusAndButtons) {
    TfrmKetlAuthenticator& window = Open();
    // The popup must be prepared before reading visibility, because which items show is decided
    // there.
    window.pmCodePopup();
    std::vector<std::string> expected{"Copy Code to Clipboard", "Add Site from Clipboard", "-",
                                      "Minimize on Double-Click", "Hide Codes Until Selected", "Small Text Mode", "-",
                                      "Add New Site", "Edit Site", "Delete Site"};
    std::vector<std::string> shown;
    // Keeps only visible items, so the hidden Exit item does not count when a tray exists.
    for (const QAction* action : window.CodeMenu()->actions()) {
        if (action->isVisible()) shown.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    // With a tray, Exit sits in the tray menu instead.
    if (!TTrayIcon::Available()) {
        // Without a tray the list's menu is the way out.
        expected.insert(expected.end(), {"-", "Exit"});
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Captions(*window.Tray().Menu()),
              (std::vector<std::string>{"Open Authenticator", "Add Site", "Check for Update...", "Exit"}));

    auto* add = window.findChild<QPushButton*>("btnAdd");
    EXPECT_EQ(add->text(), "+");
    EXPECT_EQ(add->toolTip(), "Click to add a new authenticator key");
    EXPECT_EQ(DelButton().text(), "-");
    EXPECT_EQ(DelButton().toolTip(), "Remove the selected authenticator key");
    // A fresh window has no selection, so the remove button starts hidden.
    EXPECT_FALSE(DelButton().isVisibleTo(&window));

    // The option items show the options and change them.
    EXPECT_TRUE(Action("MinimizeonDoubleClick1")->isChecked());
    EXPECT_FALSE(Action("HideCodesUntilClicked1")->isChecked());
    // Triggering flips the option. The popup is prepared again so the check mark is read after the
    // menu refreshes, and the new value must also be written to the store.
    Action("SmallTextMode1")->trigger();
    window.pmCodePopup();
    EXPECT_TRUE(Action("SmallTextMode1")->isChecked());
    EXPECT_TRUE(window.Options().SmallText);
    EXPECT_EQ(ReadRegInteger(Root(), kAppKeyPath, "SmallText", 9), 1);
    // What "Check for Update..." does is update_hooks_test's.
}

// One table drives the menu's enabling rules. "Add Site from Clipboard" is enabled only for a
// lower-case time-based link at the very start of the text; capitals, a counter-based link, a
// leading blank and an unreadable clipboard all leave it disabled.
TEST_F(SiteCommandsTest, PopupEnablesWhatFits) {
    struct Case {
        const char* what;
        bool selected;
        std::optional<std::string> clipboard;  // none: reading it fails
        bool fromClipboard;
    };
    const Case cases[] = {
        {"nothing selected, empty clipboard", false, "", false},
        {"a row selected, other text", true, "123456", false},
        {"lower-case totp link", false, "otpauth://totp/Bank?secret=JBSWY3DP", true},
        {"link in capitals", true, "OTPAUTH://TOTP/Bank?secret=JBSWY3DP", false},
        {"scheme in capitals only", true, "otpauth://TOTP/Bank?secret=JBSWY3DP", false},
        {"counter-based link", true, "otpauth://hotp/Bank?secret=JBSWY3DP&counter=1", false},
        {"blank before the link", false, " otpauth://totp/Bank?secret=JBSWY3DP", false},
        {"clipboard cannot be read", true, std::nullopt, false},
    };
    // A single window serves every case, so each case sets both the selection and the clipboard in
    // full rather than relying on the previous one.
    TfrmKetlAuthenticator& window = Open();
    for (const Case& c : cases) {
        if (c.selected) {
            Select("Mail");
        } else {
            List().clearSelection();
        }
        // A case without a value makes reading the clipboard throw.
        clipboard_->fails = !c.clipboard;
        clipboard_->text = c.clipboard.value_or("");
        window.pmCodePopup();
        EXPECT_EQ(Action("AddSitefromClipboard1")->isEnabled(), c.fromClipboard) << c.what;
        // The three row commands follow the selection exactly.
        for (const char* item : {"CopyCodetoClipboard1", "EditSite1", "DeleteSite1"}) {
            EXPECT_EQ(Action(item)->isEnabled(), c.selected) << c.what << ": " << item;
        }
        // Adding by hand never depends on the selection or the clipboard.
        EXPECT_TRUE(Action("AddNewSite1")->isEnabled()) << c.what;
    }
}

// Copying from the menu puts the selected row's current code on the clipboard and leaves the
// window where it is.
TEST_F(SiteCommandsTest, CopyCodeFromTheMenuKeepsTheWindow) {
    TfrmKetlAuthenticator& window = Open();
    window.show();
    Select("bank");
    Choose("CopyCodetoClipboard1");
    EXPECT_EQ(clipboard_->text, Expected(kBankSecret));
    EXPECT_TRUE(window.isVisible()) << "only a double-click puts the window away";
}

TEST_F(SiteCommandsTest, AddTypedSite) {
    TfrmKetlAuthenticator& window = Open();
    // Hidden first, so the visibility check afterwards proves the add command raised the window.
    window.hide();
    // Blanks around the name and a lower-case secret with blanks. Tab moves focus from the name
    // field to the secret field.
    user_ = [](TfrmSiteData& dialog) {
        Replace(dialog.tbName(), "  Cloud  ");
        Key(Qt::Key_Tab);
        Type("mfrg gzdf mztw q2lk");
        PressEnter(dialog);
    };
    window.findChild<QPushButton*>("btnAdd")->click();
    EXPECT_EQ(dialogs_, 1);
    EXPECT_TRUE(window.isVisible()) << "adding brings the window up";
    EXPECT_TRUE(errors_.empty());
    // "  Cloud  " becomes "Cloud", which sorts between "bank" and "Mail" without regard to case.
    EXPECT_EQ(Names(), (std::vector<std::string>{"bank", "Cloud", "Mail"})) << "trimmed, in name order";
    EXPECT_EQ(CodeOf("Cloud"), Expected(kNewSecret)) << "the code shows at once";
    // Only code computation normalizes the secret; the stored text keeps the typed blanks and
    // case.
    EXPECT_EQ(StoredSecretText("Cloud"), "mfrg gzdf mztw q2lk") << "stored exactly as typed";
    ExpectListMatchesStore();

    // The tray's "Add Site" and the menu's "Add New Site" open the same blank dialog; Esc
    // changes nothing.
    user_ = [](TfrmSiteData&) { Key(Qt::Key_Escape); };
    window.Tray().AddSiteAction()->trigger();
    Choose("AddNewSite1");
    // One dialog from the first add plus one each from the tray and the menu makes three.
    EXPECT_EQ(dialogs_, 3);
    EXPECT_EQ(seenName_, "");
    EXPECT_EQ(seenSecret_, "");
    EXPECT_EQ(Names().size(), 3u);
    ExpectListMatchesStore();
}

// Each refused entry shows exactly one error, SiteInputMessage of its kind, and leaves both list
// and file unchanged. If the dialog stays open after the refusal, the dialog service rejects it.
TEST_F(SiteCommandsTest, DialogRefusalsStoreNothing) {
    struct Case {
        const char* what;
        const char* name;
        const char* secret;
        SiteInputError error;
    };
    // "MAIL" clashes with the stored "Mail" regardless of case; a counter-based link typed as the
    // name is refused; "ABC" is below the minimum secret length.
    const Case cases[] = {
        {"name in use in other case", "MAIL", kNewSecret, SiteInputError::NameInUse},
        {"an hotp link as the name", "otpauth://hotp/Bank?secret=JBSWY3DP&counter=1", kNewSecret,
         SiteInputError::NameIsLink},
        {"secret too short", "New", "ABC", SiteInputError::SecretTooShort},
    };
    Open();
    for (const Case& c : cases) {
        errors_.clear();
        // Capturing c by reference is valid because user_ runs only inside btnAddClick, within
        // this loop iteration.
        user_ = [&c](TfrmSiteData& dialog) {
            Replace(dialog.tbName(), QString::fromUtf8(c.name));
            Replace(dialog.tbSecret(), QString::fromUtf8(c.secret));
            PressEnter(dialog);
        };
        window_->btnAddClick();
        EXPECT_EQ(errors_, std::vector<std::string>{std::string(SiteInputMessage(c.error))}) << c.what;
        EXPECT_EQ(Names(), (std::vector<std::string>{"bank", "Mail"})) << c.what;
    }
    ExpectListMatchesStore();
}

TEST_F(SiteCommandsTest, AddFromClipboardAndFromALink) {
    TfrmKetlAuthenticator& window = Open();
    // The secret uses '+' between groups. The name comes from ReadOtpauthUri, so the test does not
    // repeat how the label and issuer become a name.
    const std::string link = "otpauth://totp/Corp:alice?secret=mfrg+gzdf+mztw+q2lk&issuer=Corp";
    const std::string name = ReadOtpauthUri(link).Name;
    clipboard_->text = link;
    // The dialog is accepted exactly as the link filled it.
    user_ = PressEnter;
    Choose("AddSitefromClipboard1");
    EXPECT_EQ(seenName_, name) << "the dialog opens filled from the link";
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(CodeOf(name), Expected(kNewSecret));
    ExpectListMatchesStore();

    // A link handed over from elsewhere brings the window up and fills the dialog the same way.
    window.hide();
    // A link passed in directly raises the hidden window and goes through the same dialog.
    window.AddSite("otpauth://totp/Shop?secret=JBFHX9CSUMMI2IFV");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(CodeOf("Shop"), Expected(kBankSecret));
    ExpectListMatchesStore();

    // A link the program must not take is told and opens no dialog.
    const int shown = dialogs_;
    // An eight-digit link is refused before any dialog, and the error names the digits parameter.
    window.AddSite("otpauth://totp/Odd?secret=JBFHX9CSUMMI2IFV&digits=8");
    EXPECT_EQ(dialogs_, shown);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("digits"), std::string::npos) << errors_[0];

    // A clipboard that cannot be read is told and changes nothing.
    errors_.clear();
    clipboard_->fails = true;
    // Called directly because, with the clipboard failing, the menu would keep this item disabled.
    window.AddSitefromClipboard1Click();  // it became unreadable after the menu opened
    EXPECT_EQ(errors_, std::vector<std::string>{"The data on the clipboard could not be retrieved."});
    EXPECT_EQ(dialogs_, shown);
    ExpectListMatchesStore();
}

// Renaming with the secret left alone keeps the encrypted bytes; the bytes are read from the file
// before the edit.
TEST_F(SiteCommandsTest, EditNameKeepsTheStoredBytes) {
    Open();
    const std::string bytes = Stored().at("Mail");
    Select("Mail");
    user_ = [](TfrmSiteData& dialog) {
        EXPECT_EQ(dialog.btnAdd()->text(), "Save");
        Replace(dialog.tbName(), "A Mail");
        PressEnter(dialog);
    };
    Choose("EditSite1");
    EXPECT_EQ(seenName_, "Mail");
    // The placeholder stands for the unchanged secret; the real secret is never put in the field.
    EXPECT_EQ(seenSecret_, "<Unchanged>");
    // Sorted, "A Mail" would come before "bank". The expected order shows the edited row stays in
    // its old position.
    EXPECT_EQ(Names(), (std::vector<std::string>{"bank", "A Mail"})) << "the row keeps its place";
    EXPECT_EQ(Stored().count("Mail"), 0u) << "the old value is gone";
    EXPECT_EQ(Stored().at("A Mail"), bytes) << "not decrypted and encrypted again";
    EXPECT_EQ(CodeOf("A Mail"), Expected("GEZDGNBVGY3TQOJQ"));
    ExpectListMatchesStore();

    // Typing the placeholder as the new secret keeps the old one as well.
    Select("A Mail");
    user_ = [](TfrmSiteData& dialog) {
        // Typing the placeholder text itself also counts as no change.
        Replace(dialog.tbSecret(), "<Unchanged>");
        PressEnter(dialog);
    };
    Choose("EditSite1");
    EXPECT_EQ(Stored().at("A Mail"), bytes);
    ExpectListMatchesStore();
}

TEST_F(SiteCommandsTest, EditWithANewSecret) {
    Open();
    const std::string bytes = Stored().at("bank");
    Select("bank");
    user_ = [](TfrmSiteData& dialog) {
        // Clicking into the secret field clears the placeholder, so the typed secret does not get
        // the placeholder added to it.
        QTest::mouseClick(dialog.tbSecret(), Qt::LeftButton);
        EXPECT_EQ(dialog.tbSecret()->text(), "") << "the placeholder goes on entering";
        Type(kNewSecret);
        PressEnter(dialog);
    };
    Choose("EditSite1");
    // A new secret produces new bytes, which reveal to exactly the typed text.
    EXPECT_NE(Stored().at("bank"), bytes);
    EXPECT_EQ(StoredSecretText("bank"), kNewSecret);
    EXPECT_EQ(CodeOf("bank"), Expected(kNewSecret));
    ExpectListMatchesStore();
}

// A rename that changes only letter case is not refused as a name in use, unlike "MAIL" when
// adding, because the clashing name is the site's own.
TEST_F(SiteCommandsTest, RenameByCaseOnly) {
    Open();
    const std::string bytes = Stored().at("bank");
    Select("bank");
    user_ = [](TfrmSiteData& dialog) {
        Replace(dialog.tbName(), "Bank");
        PressEnter(dialog);
    };
    Choose("EditSite1");
    EXPECT_TRUE(errors_.empty());
    const auto stored = Stored();
    // The file must hold only the new spelling, with the same bytes.
    ASSERT_EQ(stored.count("Bank"), 1u) << "stored under the new spelling";
    EXPECT_EQ(stored.count("bank"), 0u);
    EXPECT_EQ(stored.at("Bank"), bytes);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bank", "Mail"}));
    ExpectListMatchesStore();
}

TEST_F(SiteCommandsTest, DeleteAsksFirst) {
    TfrmKetlAuthenticator& window = Open();
    window.show();
    Select("Mail");
    // Selecting a row shows the remove button.
    EXPECT_TRUE(DelButton().isVisibleTo(&window));

    answer_ = false;
    // Answering No records the question and removes nothing.
    DelButton().click();
    EXPECT_EQ(questions_, std::vector<std::string>{"Are you sure you wish to remove Mail from your list?"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"bank", "Mail"}));
    ExpectListMatchesStore();

    answer_ = true;
    // The menu item asks again; answering Yes removes the site from both the list and the file.
    Choose("DeleteSite1");
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_EQ(Names(), std::vector<std::string>{"bank"});
    EXPECT_EQ(Stored().count("Mail"), 0u);
    // Removing the selected row leaves no selection, which hides the button again.
    EXPECT_FALSE(DelButton().isVisibleTo(&window)) << "no row is selected any more";
    ExpectListMatchesStore();
}

// A store that refuses writes: each command tells the user the site was not saved (or not
// removed), and the list shows what the store holds, also what another program wrote meanwhile.
TEST_F(SiteCommandsTest, FailedWritesAreToldAndTheListShowsTheStore) {
    // Replaced before Open, so the window gets a read-only connection and all its writes fail.
    // SetUp has already seeded the file.
    store_ = TKvStore::Open(StorePath(), StoreAccess::ReadOnly);
    TfrmKetlAuthenticator& window = Open();
    ASSERT_EQ(Names(), (std::vector<std::string>{"bank", "Mail"}));
    {
        // Another program adds a site while the window is open.
        RegRoot other{TKvStore::Open(StorePath()), HKEY_CURRENT_USER};
        // Writes "Extra" with the same login name the window uses.
        TSiteVault vault(other, "tester");
        ASSERT_TRUE(vault.WriteSite("Extra", vault.EncryptSecret(kNewSecret)));
    }

    user_ = [](TfrmSiteData& dialog) {
        Replace(dialog.tbName(), "Cloud");
        Replace(dialog.tbSecret(), kNewSecret);
        PressEnter(dialog);
    };
    window.btnAddClick();
    // After the failed add, the list is reloaded from the file: "Cloud" is absent and "Extra"
    // appears with its working code.
    EXPECT_EQ(errors_, std::vector<std::string>{NotSavedMessage("Cloud")});
    EXPECT_EQ(Names(), (std::vector<std::string>{"bank", "Extra", "Mail"}));
    EXPECT_EQ(CodeOf("Extra"), Expected(kNewSecret));
    ExpectListMatchesStore();

    errors_.clear();
    Select("Mail");
    user_ = [](TfrmSiteData& dialog) {
        Replace(dialog.tbName(), "Renamed");
        PressEnter(dialog);
    };
    Choose("EditSite1");
    // The failed rename reports the new name, and the list still matches the file, so "Mail" is
    // unchanged.
    EXPECT_EQ(errors_, std::vector<std::string>{NotSavedMessage("Renamed")});
    ExpectListMatchesStore();

    errors_.clear();
    Select("bank");
    answer_ = true;
    // Yes is answered, the removal fails, and "bank" stays in both the list and the file.
    window.btnDelClick();
    EXPECT_EQ(errors_, std::vector<std::string>{NotRemovedMessage("bank")});
    EXPECT_EQ(Names(), (std::vector<std::string>{"bank", "Extra", "Mail"}));
    ExpectListMatchesStore();
}

TEST_F(SiteCommandsTest, HeaderLinksAndExit) {
    TfrmKetlAuthenticator& window = Open();
    window.show();
    QTest::mouseClick(window.findChild<QLabel*>("lbName"), Qt::LeftButton);
    QTest::mouseClick(window.findChild<QLabel*>("lbCopyright"), Qt::LeftButton);
    EXPECT_EQ(urls_, (std::vector<std::string>{"https://ketl-authenticator.org/",
                                               "https://ketl-authenticator.org/security"}));

    // The list's own "Exit" (shown where there is no tray) ends the program.
    if (TTrayIcon::Available()) return;
    int ended = 0;
    QObject::connect(&window, &TfrmKetlAuthenticator::Ended, [&] { ++ended; });
    // Choosing Exit marks the exit as requested and emits Ended exactly once.
    Choose("Exit2");
    EXPECT_TRUE(window.ExitRequested());
    EXPECT_EQ(ended, 1);
}

// The QR window can only be opened on one configured computer, so scripts/screenshots.sh draws
// it here: with KETL_SHOTS_DIR set it is saved there as qr_window.png.
TEST(QrWindowShot, SavedWhenAsked) {
    const QByteArray dir = qgetenv("KETL_SHOTS_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "only for scripts/screenshots.sh";
    TfrmQR qr;
    qr.SetSite("Corp: alice-01", "jbsw y3dp ehpk 3pxp gezd gnbv");  // a published example
    qr.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&qr));
    // Gives pending paint events time to run before the window is grabbed.
    QTest::qWait(200);
    // save returns false if the image cannot be written to the folder.
    EXPECT_TRUE(qr.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("qr_window.png"))));
}

}  // namespace
}  // namespace ketl
