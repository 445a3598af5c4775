/*
 * Adapts the application's QClipboard to ClipboardText, converting between QString and
 * std::string.
 */
#include "app/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ketl {

std::string TQtClipboard::Text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // With no clipboard, no data or no text among its formats, the result is an empty string, the
    // same as an empty clipboard.
    if (!data || !data->hasText()) return {};
    return data->text().toStdString();
}

void TQtClipboard::SetText(const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
}

}  // namespace ketl
