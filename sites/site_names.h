#pragma once
// Site names. Identity: two names that differ only in the case of ASCII letters are the same
// site, as the store compares its value names. Order: the site list (window and command-line
// tool alike) sorts by the user's locale without regard to case, so "éclair" sits among the
// e's and "Ölgesellschaft" where the user's language puts it.

#include <locale.h>

#include <string>
#include <string_view>

namespace ketl {

bool SameSiteName(std::string_view a, std::string_view b);

// One collation order for site names (UTF-8 texts).
class SiteNameOrder {
public:
    // The collation of the named locale; "" is the user's, from LC_ALL, LC_COLLATE or LANG. A
    // locale that is not installed leaves the order of Unicode code points (Valid() is then
    // false). Case is folded the same way in every locale.
    explicit SiteNameOrder(const std::string& localeName);
    ~SiteNameOrder();
    SiteNameOrder(const SiteNameOrder&) = delete;
    SiteNameOrder& operator=(const SiteNameOrder&) = delete;

    // Case-insensitive collation order; names that collate alike are in byte order, so the
    // order is total and the same on every run.
    bool Less(std::string_view a, std::string_view b) const;
    bool Valid() const { return valid_; }

private:
    // The name with its case folded, as a key whose code-unit order is the collation order.
    std::wstring Key(std::string_view name) const;

    locale_t locale_ = static_cast<locale_t>(nullptr);
    bool valid_ = false;
};

// The user's order, made once.
const SiteNameOrder& UserSiteNameOrder();
// The order of the site list: UserSiteNameOrder().Less.
bool SiteNameLess(std::string_view a, std::string_view b);

}  // namespace ketl
