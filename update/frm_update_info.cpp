/*
 * Builds the fixed-size release-notes dialog, with a read-only rich-text view and Yes and No
 * buttons, and ShowUpdateInfo runs it modally. Yes accepts and No rejects. Yes is the default
 * button, so Enter answers Yes, and Escape rejects as in any QDialog. The window title is the
 * given title with " Update" appended.
 */
#include "update/frm_update_info.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include "update/rtf_text_document.h"

namespace ketl {

TfrmUpdateInfo::TfrmUpdateInfo(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmUpdateInfo"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(505, 293);

    reInfo = new QTextEdit(this);
    reInfo->setObjectName(QStringLiteral("reInfo"));
    reInfo->setGeometry(16, 16, 473, 238);
    reInfo->setReadOnly(true);
    reInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    lbVersionPrompt = new QLabel(QStringLiteral("Would you like to install this version?"), this);
    lbVersionPrompt->setObjectName(QStringLiteral("lbVersionPrompt"));
    lbVersionPrompt->setGeometry(140, 265, 175, 13);
    lbVersionPrompt->adjustSize();
    // Right-aligns the label to x 315 and centres it on y 272; a 13-pixel-high label gets its top
    // at 266.
    lbVersionPrompt->move(315 - lbVersionPrompt->width(), 272 - lbVersionPrompt->height() / 2);

    btnYes = new QPushButton(QStringLiteral("Yes"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setGeometry(328, 260, 75, 25);
    btnYes->setDefault(true);
    btnYes->setAutoDefault(true);
    connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);

    btnNo = new QPushButton(QStringLiteral("No"), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnNo->setGeometry(409, 260, 75, 25);
    // With autoDefault off on No, Enter still answers Yes even when No has focus.
    btnNo->setAutoDefault(false);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(btnYes, btnNo);
    // Tab moves from Yes to No and then to the text view.
    setTabOrder(btnNo, reInfo);
    btnYes->setFocus();
    FormCreate(title);
}

void TfrmUpdateInfo::FormCreate(const QString& title) {
    setWindowTitle(title + QStringLiteral(" Update"));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TfrmUpdateInfo::LoadRichText(std::string_view rtf) {
    LoadRtfInto(*reInfo->document(), rtf);
}

bool ShowUpdateInfo(std::string_view rtf, const QString& title) {
    TfrmUpdateInfo form(title);
    // Text that cannot be read leaves the view empty, but the question is still asked.
    form.LoadRichText(rtf);
    return form.exec() == QDialog::Accepted;
}

}  // namespace ketl
