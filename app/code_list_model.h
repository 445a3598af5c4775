#pragma once
// The code list's rows as a Qt list model, so a view can show and repaint them row by row.
// The model owns the rows; the code refresh works on Rows() and reports what it changed.

#include <QAbstractListModel>
#include <vector>

#include "app/code_list.h"

namespace ketl {

class TCodeListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // Qt::DisplayRole is the site name; this role is the row's code.
    static constexpr int CodeRole = Qt::UserRole + 1;

    explicit TCodeListModel(QObject* parent = nullptr);

    TCodeList& Rows() { return rows_; }
    const TCodeList& Rows() const { return rows_; }

    // Adds a site at its place in name order; returns its row.
    int AddSite(SiteEntry entry);
    // Puts an edited entry in place of a row; the row keeps its position (the list is ordered
    // again when it is next loaded).
    void ReplaceSite(int row, SiteEntry entry);
    // Frees one row.
    void RemoveSite(int row);
    // Frees every row.
    void Clear();
    // Asks the views to redraw these rows only.
    void RowsChanged(const std::vector<size_t>& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    TCodeList rows_;
};

}  // namespace ketl
