#include "sites/site_names.h"

#include <wchar.h>
#include <wctype.h>

#include <cstring>
#include <vector>

namespace ketl {
namespace {

unsigned char Folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// Every site name is UTF-8, whatever the user's character set: names are decoded and their
// case folded with the C library's UTF-8 character classes; only the collation is the user's.
constexpr const char* kUtf8Ctype = "C.UTF-8";

// Makes `locale` the calling thread's locale until the end of the scope.
class ThreadLocale {
public:
    explicit ThreadLocale(locale_t locale) : old_(::uselocale(locale)) {}
    ~ThreadLocale() { ::uselocale(old_); }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t old_;
};

}  // namespace

bool SameSiteName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Folded(a[i]) != Folded(b[i])) return false;
    }
    return true;
}

SiteNameOrder::SiteNameOrder(const std::string& localeName) {
    locale_t base = ::newlocale(LC_ALL_MASK, kUtf8Ctype, static_cast<locale_t>(nullptr));
    if (base == static_cast<locale_t>(nullptr)) base = ::duplocale(LC_GLOBAL_LOCALE);
    // On success newlocale takes base over; on failure base stays ours and is the order.
    const locale_t collating = ::newlocale(LC_COLLATE_MASK, localeName.c_str(), base);
    valid_ = collating != static_cast<locale_t>(nullptr);
    locale_ = valid_ ? collating : base;
}

SiteNameOrder::~SiteNameOrder() {
    if (locale_ != static_cast<locale_t>(nullptr)) ::freelocale(locale_);
}

std::wstring SiteNameOrder::Key(std::string_view name) const {
    std::wstring folded;
    folded.reserve(name.size());
    {
        const ThreadLocale scope(locale_);
        mbstate_t state{};
        size_t at = 0;
        while (at < name.size()) {
            wchar_t c = 0;
            const size_t used = ::mbrtowc(&c, name.data() + at, name.size() - at, &state);
            if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) {
                // Not UTF-8 (or a zero byte): one byte stands for a replacement character.
                c = L'\xFFFD';
                state = mbstate_t{};
                at += 1;
            } else {
                at += used;
            }
            folded.push_back(static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(c), locale_)));
        }
    }
    const size_t size = ::wcsxfrm_l(nullptr, folded.c_str(), 0, locale_);
    std::vector<wchar_t> key(size + 1);
    ::wcsxfrm_l(key.data(), folded.c_str(), key.size(), locale_);
    return std::wstring(key.data(), size);
}

bool SiteNameOrder::Less(std::string_view a, std::string_view b) const {
    const std::wstring keyA = Key(a);
    const std::wstring keyB = Key(b);
    if (keyA != keyB) return keyA < keyB;
    return a < b;
}

const SiteNameOrder& UserSiteNameOrder() {
    static const SiteNameOrder order("");
    return order;
}

bool SiteNameLess(std::string_view a, std::string_view b) { return UserSiteNameOrder().Less(a, b); }

}  // namespace ketl
