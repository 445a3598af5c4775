#pragma once
// The QR code window: one site's link as a QR symbol and its secret in groups of four, so the
// site can be moved to another authenticator. It holds the name and the secret only while it
// is open and wipes them when it closes.

#include <QDialog>
#include <string>

class QLabel;

namespace ketl {

class TfrmQR final : public QDialog {
    Q_OBJECT

public:
    explicit TfrmQR(QWidget* owner = nullptr);
    // Wipes what it still holds.
    ~TfrmQR() override;

    // The opener's set-up before showing: the site name and the plain secret text (Base32 as
    // typed: any case, spaces). The window takes both over.
    void SetSite(std::string siteName, std::string secret);

    const std::string& SiteName() const { return siteName_; }
    const std::string& Secret() const { return secret_; }
    QLabel* imgQR() const { return imgQR_; }
    QLabel* lblSecretCode() const { return lblSecretCode_; }
    QLabel* lbSecretKey() const { return lbSecretKey_; }

    // Closing, by any way: the texts, the label and the picture are wiped.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void LayoutControls();
    void WipeTexts();

    std::string siteName_;
    std::string secret_;
    QLabel* imgQR_ = nullptr;
    QLabel* lblSecretCode_ = nullptr;
    QLabel* lbSecretKey_ = nullptr;
};

}  // namespace ketl
