/*
 * Wraps TCodeList in a Qt list model. Every change to the rows is bracketed by the matching
 * begin/end calls or a dataChanged signal, so attached views stay in step. Rows are found with
 * PlaceOf before the insert, because beginInsertRows must name the row before it exists.
 */
#include "app/code_list_model.h"

#include <utility>

#include "storage/crypto_service.h"

namespace ketl {

TCodeListModel::TCodeListModel(QObject* parent) : QAbstractListModel(parent) {}

int TCodeListModel::AddSite(SiteEntry entry) {
    // PlaceOf and Add use the same search, so the row announced is the row filled.
    const int row = static_cast<int>(rows_.PlaceOf(entry.Name));
    beginInsertRows(QModelIndex(), row, row);
    rows_.Add(std::move(entry));
    endInsertRows();
    return row;
}

void TCodeListModel::ReplaceSite(int row, SiteEntry entry) {
    SiteEntry& place = rows_.Row(static_cast<size_t>(row));
    // The old code is wiped before the move assignment replaces it, because the assignment alone
    // would drop that text unwiped.
    WipeString(place.Code, 3);
    place = std::move(entry);
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DisplayRole, CodeRole});
}

void TCodeListModel::RemoveSite(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    rows_.Remove(static_cast<size_t>(row));
    endRemoveRows();
}

void TCodeListModel::Clear() {
    beginResetModel();
    rows_.Clear();
    endResetModel();
}

void TCodeListModel::RowsChanged(const std::vector<size_t>& rows) {
    for (const size_t row : rows) {
        const QModelIndex at = index(static_cast<int>(row));
        emit dataChanged(at, at, {CodeRole});
    }
}

int TCodeListModel::rowCount(const QModelIndex& parent) const {
    // A list model has no children, so any valid parent has zero rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.Count());
}

QVariant TCodeListModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows give an empty QVariant instead of reaching Row's at(), which would throw.
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows_.Count()) return {};
    const SiteEntry& entry = rows_.Row(static_cast<size_t>(index.row()));
    if (role == Qt::DisplayRole) return QString::fromStdString(entry.Name);
    if (role == CodeRole) return QString::fromStdString(entry.Code);
    return {};
}

}  // namespace ketl
