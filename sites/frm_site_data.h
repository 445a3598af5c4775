#pragma once
// The site dialog: a site name, a secret key and a box that hides the key. It checks the input
// and closes with OK only when the site may be stored; storing is the caller's job. It fills
// itself from an otpauth://totp/ link given by the caller or pasted into either field. In edit
// mode the secret field holds "<Unchanged>" instead of the stored secret.
//
// Use: create, set up (SetSiteNames; CheckStr for a link, or SetEditMode), exec(); on Accepted
// store Trim(NameText()) and, unless SecretUnchanged(), SecretText(), which the caller wipes.

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sites/otpauth_uri.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ketl {

// What the dialog is given rather than reaching for it itself.
struct SiteDialogServices {
    // The secret text of the edited site's stored bytes (a vault's RevealSecret); it throws
    // when they do not decrypt. Null: the QR view shows nothing for an unchanged secret.
    std::function<std::string(std::string_view storedSecret)> RevealSecret;
    // The computer's short name; null: the platform's.
    std::function<std::string()> ComputerName;
    // The digest that opens the QR view (kQrUnlockDigest; tests name a computer of their own).
    std::string QrUnlockDigest;
    // Tells the user about refused input; null: a modal box titled "Error" with an error icon
    // and the single button "Cancel".
    std::function<void(const std::string& text)> ShowError;
};

class TfrmSiteData final : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSiteData(SiteDialogServices services = {}, QWidget* owner = nullptr);
    // Wipes what it still holds.
    ~TfrmSiteData() override;

    // The names of the other sites, for the duplicate check (in edit mode without the edited one).
    void SetSiteNames(std::vector<std::string> names);
    // Edit set-up: the site's name, "<Unchanged>" as the secret, the hide box disabled, "Save" on
    // the OK button, and the site's stored (encrypted) bytes for the QR view.
    void SetEditMode(const std::string& name, std::string storedSecret);

    // Fills the name and secret fields from an otpauth://totp/ link and checks the hide box.
    // NotALink: nothing changes. Refused: the user has been told why and nothing changes;
    // a caller that was handed the link should not show the dialog then.
    OtpauthStatus CheckStr(std::string_view text);

    // The fields as they stand.
    std::string NameText() const;
    // Holds the plain secret: the caller wipes it.
    std::string SecretText() const;
    // The secret field holds "<Unchanged>": keep the stored secret as it is.
    bool SecretUnchanged() const;

    bool QrUnlocked() const { return qrUnlocked_; }
    bool EditMode() const { return editMode_; }
    const std::vector<std::string>& SiteNames() const { return siteNames_; }

    QLineEdit* tbName() const { return tbName_; }
    QLineEdit* tbSecret() const { return tbSecret_; }
    QCheckBox* ckbHide() const { return ckbHide_; }
    QPushButton* btnAdd() const { return btnAdd_; }
    QPushButton* btnCancel() const { return btnCancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void LayoutControls();
    void FormShow();
    void FormDblClick();
    void tbNameExit();
    void tbSecretEnter();
    void tbSecretExit();
    void tbSecretChange();
    void ckbHideClick();
    void SetHide(bool hide);
    void btnAddClick();
    void ShowError(const std::string& text);

    SiteDialogServices services_;
    bool qrUnlocked_ = false;
    std::vector<std::string> siteNames_;
    bool editMode_ = false;
    std::string storedSecret_;

    QLabel* Label1_ = nullptr;
    QLabel* Label2_ = nullptr;
    QLineEdit* tbName_ = nullptr;
    QLineEdit* tbSecret_ = nullptr;
    QCheckBox* ckbHide_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

}  // namespace ketl
