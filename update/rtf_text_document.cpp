/*
 * Turns the paragraphs and runs that ReadRtf produces into a QTextDocument. LoadRtfInto clears the
 * target, reads the text and passes a successful result to FillTextDocument. FillTextDocument
 * writes through one cursor, making one block per paragraph and one formatted insertion per run.
 */
#include "update/rtf_text_document.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "update/rtf_reader.h"

namespace ketl {

void FillTextDocument(QTextDocument& target, const RtfDocument& document) {
    target.clear();
    QTextCursor cursor(&target);
    bool first = true;
    for (const RtfParagraph& paragraph : document.Paragraphs) {
        // After clear() the cursor already sits in the empty first block, so a new block is opened
        // only between paragraphs.
        if (!first) cursor.insertBlock();
        first = false;
        for (const RtfRun& run : paragraph.Runs) {
            QTextCharFormat format;
            format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.Italic);
            format.setFontUnderline(run.Underline);
            // Half-points halve to points: 24 gives 12.0 and 21 gives 10.5. A value of 0 leaves
            // the view's own size.
            if (run.FontSizeHalfPoints > 0) format.setFontPointSize(run.FontSizeHalfPoints / 2.0);
            if (run.Color) format.setForeground(QColor(QRgb(*run.Color)));
            // A line break inside a paragraph is Qt's line separator.
            QString text = QString::fromUtf8(run.Text.data(), static_cast<qsizetype>(run.Text.size()));
            text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
            cursor.insertText(text, format);
        }
    }
}

bool LoadRtfInto(QTextDocument& target, std::string_view rtf) {
    target.clear();
    const auto document = ReadRtf(rtf);
    if (!document) return false;
    FillTextDocument(target, *document);
    return true;
}

}  // namespace ketl
