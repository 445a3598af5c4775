// The main window's commands on sites: the list's context menu, add, edit and delete through the
// site dialog, the header links. The store side is in app/site_commands.
#include <QAction>
#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <utility>

#include "app/code_list_model.h"
#include "app/header_texts.h"
#include "app/main_window.h"
#include "app/site_commands.h"
#include "app/tray_icon.h"
#include "sites/frm_site_data.h"
#include "storage/crypto_service.h"
#include "support/text_utils.h"

namespace ketl {

// Builds the list's context menu: each item's object name comes from the first argument and its
// caption from the second. The list's own right-click is routed to ShowCodeMenu at the end, so
// lbCodes_ must already exist when this runs.
void TfrmKetlAuthenticator::CreateMenus() {
    pmCode_ = new QMenu(this);
    pmCode_->setObjectName(QStringLiteral("pmCode"));
    const auto item = [this](const char* name, const char* caption) {
        QAction* action = pmCode_->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    const auto separator = [this](const char* name) {
        QAction* action = pmCode_->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    CopyCodetoClipboard1_ = item("CopyCodetoClipboard1", "Copy Code to Clipboard");
    AddSitefromClipboard1_ = item("AddSitefromClipboard1", "Add Site from Clipboard");
    separator("N2");
    MinimizeonDoubleClick1_ = item("MinimizeonDoubleClick1", "Minimize on Double-Click");
    HideCodesUntilClicked1_ = item("HideCodesUntilClicked1", "Hide Codes Until Selected");
    SmallTextMode1_ = item("SmallTextMode1", "Small Text Mode");
    separator("N1");
    AddNewSite1_ = item("AddNewSite1", "Add New Site");
    EditSite1_ = item("EditSite1", "Edit Site");
    DeleteSite1_ = item("DeleteSite1", "Delete Site");
    // Where the desktop has no tray, the tray menu's "Exit" cannot be reached: the list offers it.
    N3_ = separator("N3");
    Exit2_ = item("Exit2", "Exit");
    // The option items take a tick. pmCodePopup sets each tick from options_ before every showing,
    // so the tick never drifts from the stored option.
    for (QAction* option : {MinimizeonDoubleClick1_, HideCodesUntilClicked1_, SmallTextMode1_}) {
        option->setCheckable(true);
    }

    // The menu's copy passes false, so the double-click rule that may hide the window does not
    // apply here.
    connect(CopyCodetoClipboard1_, &QAction::triggered, this, [this] { lbCodesDblClick(false); });
    connect(AddSitefromClipboard1_, &QAction::triggered, this, &TfrmKetlAuthenticator::AddSitefromClipboard1Click);
    connect(MinimizeonDoubleClick1_, &QAction::triggered, this,
            [this] { ToggleOption(AppOption::MinimizeOnDblClick); });
    connect(HideCodesUntilClicked1_, &QAction::triggered, this, [this] { ToggleOption(AppOption::HideCodes); });
    connect(SmallTextMode1_, &QAction::triggered, this, [this] { ToggleOption(AppOption::SmallText); });
    connect(AddNewSite1_, &QAction::triggered, this, &TfrmKetlAuthenticator::btnAddClick);
    connect(EditSite1_, &QAction::triggered, this, &TfrmKetlAuthenticator::EditSite1Click);
    connect(DeleteSite1_, &QAction::triggered, this, &TfrmKetlAuthenticator::btnDelClick);
    connect(Exit2_, &QAction::triggered, this, &TfrmKetlAuthenticator::Exit1Click);
    // Sets the items' states once at creation, so they are right even before the first popup.
    pmCodePopup();

    lbCodes_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbCodes_, &QWidget::customContextMenuRequested, this, &TfrmKetlAuthenticator::ShowCodeMenu);
}

// The list reports the request position in its viewport's coordinates, so the position is mapped
// from the viewport to the screen.
void TfrmKetlAuthenticator::ShowCodeMenu(const QPoint& position) {
    pmCodePopup();
    pmCode_->popup(lbCodes_->viewport()->mapToGlobal(position));
}

// CodeMenuPopupState decides from three inputs: whether a row is selected, the clipboard text
// (handed over as a callable rather than read here) and whether the tray exists.
void TfrmKetlAuthenticator::pmCodePopup() {
    const CodeMenuState state = CodeMenuPopupState(
        SelectedRow() >= 0, [this] { return services_.Clipboard->Text(); }, TTrayIcon::Available());
    CopyCodetoClipboard1_->setEnabled(state.RowCommands);
    EditSite1_->setEnabled(state.RowCommands);
    DeleteSite1_->setEnabled(state.RowCommands);
    MinimizeonDoubleClick1_->setChecked(options_.MinimizeOnDblClick);
    HideCodesUntilClicked1_->setChecked(options_.HideCodes);
    SmallTextMode1_->setChecked(options_.SmallText);
    // Adding a site needs no selected row, so this item is always enabled.
    AddNewSite1_->setEnabled(true);
    AddSitefromClipboard1_->setEnabled(state.AddFromClipboard);
    N3_->setVisible(state.ExitItem);
    Exit2_->setVisible(state.ExitItem);
}

// Takes the first selected index, and gives -1 when nothing is selected or that row lies past the
// model's rows. Callers treat any negative value as "no row".
int TfrmKetlAuthenticator::SelectedRow() const {
    const QModelIndexList selected = lbCodes_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return -1;
    const int row = selected.first().row();
    return row >= 0 && static_cast<size_t>(row) < model_->Rows().Count() ? row : -1;
}

// Without the hook, exec() runs the dialog modally and its result code is returned as it stands.
int TfrmKetlAuthenticator::RunSiteDialog(TfrmSiteData& dialog) {
    return services_.RunSiteDialog ? services_.RunSiteDialog(dialog) : dialog.exec();
}

// The names of every row but editedRow (-1: all of them), for the duplicate check.
void TfrmKetlAuthenticator::PrepareSiteDialog(TfrmSiteData& dialog, int editedRow) {
    // Rows are skipped by index, not by name. With editedRow 2 and names a, b, c, d, the dialog
    // gets a, b, d, so an edited site keeping its own name is not refused as a duplicate.
    std::vector<std::string> names;
    const TCodeList& rows = model_->Rows();
    for (size_t i = 0; i < rows.Count(); ++i) {
        if (static_cast<int>(i) != editedRow) names.push_back(rows.Row(i).Name);
    }
    dialog.SetSiteNames(std::move(names));
}

namespace {

// The dialog's refusals go where the window's errors go; without a hook, to the dialog's own box.
SiteDialogServices DialogServices(const TSiteVault& vault, std::function<void(const std::string&)> showError) {
    SiteDialogServices services;
    // The callable holds the vault by reference, so these services must not outlive the vault;
    // here they live only as long as the local dialog.
    services.RevealSecret = [&vault](std::string_view stored) { return vault.RevealSecret(stored); };
    services.ShowError = std::move(showError);
    return services;
}

}  // namespace

void TfrmKetlAuthenticator::AddSite(const std::string& link) {
    // The window is brought up before anything else, so a link handed over while it was hidden
    // opens its dialog in view.
    TrayIcon1Click();
    TfrmSiteData dialog(DialogServices(*vault_, services_.ShowError), this);
    // Only a Refused status stops here; any other status of a non-empty link goes on to the
    // dialog.
    if (!link.empty() && dialog.CheckStr(link) == OtpauthStatus::Refused) return;  // already told why
    PrepareSiteDialog(dialog, -1);
    if (RunSiteDialog(dialog) != QDialog::Accepted) return;
    const std::string name = dialog.NameText();
    std::string secret = dialog.SecretText();
    WipeOnExit wipe(secret);
    std::optional<SiteEntry> entry = StoreNewSite(*vault_, name, secret);
    if (!entry) {
        // The name is trimmed only for the message; StoreNewSite got the text as the dialog gave
        // it.
        StoreFailed(NotSavedMessage(Trim(name)));
        return;
    }
    // The model gains the row only after the store returned an entry.
    model_->AddSite(std::move(*entry));
    ShowNewCodes();
}

// The codes of an added or edited site show at once.
void TfrmKetlAuthenticator::ShowNewCodes() {
    // FormResize fits the list to the new row count. ResetStep makes Timer1Timer treat this tick
    // as a new step, so the codes are drawn now rather than at the next step.
    FormResize();
    tickState_.ResetStep();
    Timer1Timer();
}

void TfrmKetlAuthenticator::AddSitefromClipboard1Click() {
    // An empty clipboard does nothing. Any exception, whether from reading the clipboard or from
    // AddSite, ends in the same clipboard error.
    try {
        std::string text = services_.Clipboard->Text();
        WipeOnExit wipe(text);
        if (!text.empty()) AddSite(text);
    } catch (...) {
        ShowError(std::string(kClipboardError));
    }
}

void TfrmKetlAuthenticator::EditSite1Click() {
    const int row = SelectedRow();
    if (row < 0) return;
    const SiteEntry& edited = model_->Rows().Row(static_cast<size_t>(row));
    // The name is copied because the reference into the rows may not stay valid while the dialog
    // is open.
    const std::string oldName = edited.Name;
    TfrmSiteData dialog(DialogServices(*vault_, services_.ShowError), this);
    PrepareSiteDialog(dialog, row);
    dialog.SetEditMode(edited.Name, edited.Secret);
    if (RunSiteDialog(dialog) != QDialog::Accepted) return;

    // The rows may have changed while the dialog was open (a link handed over): find it again.
    const TCodeList& rows = model_->Rows();
    int at = -1;
    // The original index wins if it still holds the old name; otherwise the last match is taken.
    // Example: old row 1 "mail", rows now "mail", "x": at is 0. If the name is gone, nothing is
    // stored and nothing is told.
    for (size_t i = 0; i < rows.Count(); ++i) {
        if (rows.Row(i).Name == oldName) {
            at = static_cast<int>(i);
            if (i == static_cast<size_t>(row)) break;
        }
    }
    if (at < 0) return;
    SiteEntry entry = rows.Row(static_cast<size_t>(at));
    const std::string name = dialog.NameText();
    std::string secret;
    WipeOnExit wipe(secret);
    // An unchanged secret is passed as a null pointer, so StoreEditedSite keeps the stored one.
    const bool newSecret = !dialog.SecretUnchanged();
    if (newSecret) secret = dialog.SecretText();
    if (!StoreEditedSite(*vault_, entry, name, newSecret ? &secret : nullptr)) {
        // On a failed store, the copied entry's Code is wiped before the list is rebuilt.
        WipeString(entry.Code, 3);
        StoreFailed(NotSavedMessage(Trim(name)));
        return;
    }
    model_->ReplaceSite(at, std::move(entry));
    ShowNewCodes();
}

void TfrmKetlAuthenticator::btnDelClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    const std::string name = model_->Rows().Row(static_cast<size_t>(row)).Name;
    if (!AskYesNo(DeleteQuestion(name))) return;
    // The store is changed first; the model loses the row only after the store confirms the
    // delete.
    if (!vault_->DeleteSite(name)) {
        StoreFailed(NotRemovedMessage(name));
        return;
    }
    // The list keeps no selection after a row goes (a view would move it to the next row).
    lbCodes_->clearSelection();
    lbCodes_->setCurrentIndex(QModelIndex());
    model_->RemoveSite(row);
    // Runs the list's click handling with the selection now empty.
    lbCodesClick();
}

void TfrmKetlAuthenticator::StoreFailed(const std::string& message) {
    // The model is discarded and rebuilt from the store, so the list shows what was actually
    // saved. The codes are redrawn before the error box, so the list is already right while the
    // box is up.
    lbCodes_->clearSelection();
    model_->Clear();
    LoadSites();
    lbCodesClick();
    ShowNewCodes();
    ShowError(message);
}

void TfrmKetlAuthenticator::ShowError(const std::string& text) {
    if (services_.ShowError) {
        services_.ShowError(text);
        return;
    }
    // Without a hook: a critical box titled "Error" whose only button is Cancel.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(text),
                    QMessageBox::Cancel, this);
    box.exec();
}

bool TfrmKetlAuthenticator::AskYesNo(const std::string& question) {
    if (services_.AskYesNo) return services_.AskYesNo(question);
    // Without a hook, only the Yes button counts as agreement; No or closing the box gives false.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Confirm"), QString::fromStdString(question),
                    QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
}

void TfrmKetlAuthenticator::lbNameClick() { OpenHeaderLink(false); }

void TfrmKetlAuthenticator::lbCopyrightClick() { OpenHeaderLink(true); }

void TfrmKetlAuthenticator::OpenHeaderLink(bool notice) {
    HeaderTexts texts = DecipherHeaderTexts();
    const std::string& link = notice ? texts.NoticeLink : texts.NameLink;
    if (!link.empty()) {
        if (services_.OpenUrl) {
            services_.OpenUrl(link);
        } else {
            // StrictMode makes a malformed link an invalid QUrl instead of a corrected one.
            QDesktopServices::openUrl(QUrl(QString::fromStdString(link), QUrl::StrictMode));
        }
    }
    // All four header texts are wiped, the unused ones too, on the way out, whether or not a link
    // was opened.
    for (std::string* text : {&texts.Name, &texts.NameLink, &texts.Notice, &texts.NoticeLink}) WipeString(*text, 3);
}

}  // namespace ketl
