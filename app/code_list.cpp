/*
 * Keeps the rows sorted by SiteNameLess and wipes each row's code before the row is dropped,
 * destruction included.
 */
#include "app/code_list.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "sites/site_names.h"
#include "storage/crypto_service.h"

namespace ketl {

TCodeList::~TCodeList() { Clear(); }

size_t TCodeList::PlaceOf(std::string_view name) const {
    // upper_bound places a new entry after any rows of an equal name, so equal names keep the
    // order they were added in.
    const auto place = std::upper_bound(
        rows_.begin(), rows_.end(), name,
        [](std::string_view n, const SiteEntry& row) { return SiteNameLess(n, row.Name); });
    return static_cast<size_t>(std::distance(rows_.begin(), place));
}

size_t TCodeList::Add(SiteEntry entry) {
    const size_t place = PlaceOf(entry.Name);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(place), std::move(entry));
    return place;
}

void TCodeList::Remove(size_t index) {
    // at() throws std::out_of_range for a bad index before anything is wiped or erased.
    WipeString(rows_.at(index).Code, 3);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TCodeList::Clear() {
    for (auto& row : rows_) WipeString(row.Code, 3);
    rows_.clear();
}

}  // namespace ketl
