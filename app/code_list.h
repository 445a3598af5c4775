#pragma once
// The rows of the code list: one SiteEntry per stored site, kept in name order. The rows own
// their records; a record's Secret stays the stored, encrypted bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ketl {

struct SiteEntry {
    std::string Name;    // also the name of the site's stored value
    std::string Secret;  // the stored value's encrypted bytes, never decrypted here
    std::string Code;    // "" before the first computation, six digits, or "Error"
};

class TCodeList {
public:
    TCodeList() = default;
    ~TCodeList();
    TCodeList(const TCodeList&) = delete;
    TCodeList& operator=(const TCodeList&) = delete;

    // The row an entry of that name would take.
    size_t PlaceOf(std::string_view name) const;
    // Inserts the entry at its place in name order (SiteNameLess); returns its row.
    size_t Add(SiteEntry entry);
    // Removes one row; its code is wiped.
    void Remove(size_t index);
    // Removes the rows one by one from the first; their codes are wiped.
    void Clear();

    size_t Count() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    const SiteEntry& Row(size_t index) const { return rows_.at(index); }
    SiteEntry& Row(size_t index) { return rows_.at(index); }

private:
    std::vector<SiteEntry> rows_;
};

}  // namespace ketl
