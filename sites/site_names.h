#pragma once
// Site names are compared without regard to letter case (ASCII letters), as the store compares
// its value names: two names that differ only in case are the same site.

#include <string_view>

namespace ketl {

bool SameSiteName(std::string_view a, std::string_view b);
// The order of the site list: case-insensitive; names equal but for case in byte order.
bool SiteNameLess(std::string_view a, std::string_view b);

}  // namespace ketl
