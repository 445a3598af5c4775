#pragma once
// Draws the rows of the code list: a rounded white frame per site with the code large above the
// name, or code and name on one line in small text mode; dark red text in the last five seconds
// of a step; "******" for hidden codes on rows that are not selected.

#include <QAbstractItemDelegate>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QString>
#include <functional>

#include "app/code_row_layout.h"

namespace ketl {

struct CodeRowSettings {
    bool HideCodes = false;
    bool SmallText = false;
    bool Warning = false;
};

class TCodeRowDelegate final : public QAbstractItemDelegate {
    Q_OBJECT

public:
    explicit TCodeRowDelegate(QObject* parent = nullptr);

    // The owner repaints the list after a change.
    void SetSettings(const CodeRowSettings& settings) { settings_ = settings; }
    const CodeRowSettings& Settings() const { return settings_; }

    // Runs after each paint of a row that shows a code (not before the first codes exist).
    void SetCodeDrawn(std::function<void()> onCodeDrawn) { onCodeDrawn_ = std::move(onCodeDrawn); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // One row, as the list draws it. listFont is the font drawing starts from; palette gives
    // the highlight and text colours.
    void PaintRow(QPainter& painter, const QRect& rect, const QString& name, const QString& code,
                  bool selected, const QFont& listFont, const QPalette& palette) const;

    // The list font's face at the largest pixel size whose cell (ascent + descent) is no
    // higher than cellHeight.
    QFont FontWithCellHeight(const QFont& base, int cellHeight) const;

private:
    CodeRowSettings settings_;
    // Every row asks for the same few fonts; measuring them once is enough.
    mutable QHash<QString, QFont> fonts_;
    std::function<void()> onCodeDrawn_;
};

}  // namespace ketl
