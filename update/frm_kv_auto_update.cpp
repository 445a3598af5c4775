/*
 * Builds the fixed-size progress tool window and lets an HTTP download drive it through callbacks.
 * SetStatusText and SetProgress repaint at once instead of waiting for the event loop, and
 * SetProgress also processes pending events, so the window keeps updating while the download runs.
 */
#include "update/frm_kv_auto_update.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>

#include "net/http_request.h"

namespace ketl {

TfrmKvAutoUpdate::TfrmKvAutoUpdate(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("frmKvAutoUpdate"));
    setWindowTitle(QStringLiteral("Downloading Update..."));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(297, 57);

    lbProgress = new QLabel(QStringLiteral("Downloading..."), this);
    lbProgress->setObjectName(QStringLiteral("lbProgress"));
    // The label grows with its text, as far as the window lets it.
    lbProgress->setGeometry(14, 8, 273, 13);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setGeometry(12, 24, 273, 20);
    // The 0 to 1,000 range means a position of 640 shows as 64 percent.
    pbProgress->setRange(0, 1000);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

bool TfrmKvAutoUpdate::SetStatusText(const QString& text) {
    // Returning early on identical text avoids a repaint.
    if (lbProgress->text() == text) return false;
    lbProgress->setText(text);
    lbProgress->repaint();
    return true;
}

void TfrmKvAutoUpdate::SetProgress(int position) {
    pbProgress->setValue(position);
    pbProgress->repaint();
    QApplication::processEvents();
}

void TfrmKvAutoUpdate::AttachTo(HttpRequestOptions& options) {
    // The callbacks may outlive the window; QPointer turns them into no-ops once it is deleted.
    QPointer<TfrmKvAutoUpdate> self(this);
    options.ShowProgress = [self] {
        if (!self) return;
        self->pbProgress->show();
        self->pbProgress->raise();
        self->pbProgress->repaint();
    };
    options.Progress = [self](int position) {
        if (self) self->SetProgress(position);
    };
    // Needs no window, so it captures nothing and still works after the window is gone.
    options.ProcessMessages = [] { QApplication::processEvents(); };
}

}  // namespace ketl
