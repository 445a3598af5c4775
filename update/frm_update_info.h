#pragma once
// The window that shows the description of an available update and asks whether to install
// it. Enter answers yes, Escape no; it has no other way out.

#include <QDialog>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QTextEdit;

namespace ketl {

class TfrmUpdateInfo : public QDialog {
public:
    // caption: the application title (the window shows it + " Update").
    explicit TfrmUpdateInfo(const QString& title, QWidget* parent = nullptr);

    // The description as rich text; an empty or unreadable text leaves the view empty.
    void LoadRichText(std::string_view rtf);

    QTextEdit* reInfo;
    QLabel* lbVersionPrompt;
    QPushButton* btnYes;
    QPushButton* btnNo;

private:
    void FormCreate(const QString& title);
};

// Asks the question modally; true when the user chose to install.
bool ShowUpdateInfo(std::string_view rtf, const QString& title);

}  // namespace ketl
