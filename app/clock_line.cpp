/*
 * Builds the clock line text. Short day and month names come from a locale through the POSIX
 * per-locale calls, starting from the English table. A day-number time becomes Unix seconds and is
 * split with gmtime_r, so the value, already local, gets no zone applied again. UserClockNames
 * keeps the user's names in a function-local static, so the locale is looked up once.
 */
#include "app/clock_line.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "otp/datetime.h"

namespace ketl {
namespace {

const ClockLineNames& EnglishNames() {
    static const ClockLineNames names{{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
                                      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                                       "Nov", "Dec"}};
    return names;
}

// Far beyond any clock, still well inside time_t.
constexpr long double kLargestSeconds = 1e15L;

}  // namespace

ClockLineNames ClockNamesOf(const std::string& localeName) {
    // An empty name takes the user's environment settings; only the time and character-type
    // categories are loaded.
    const locale_t locale =
        ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return EnglishNames();
    // Starting from the English copy keeps a complete set when the codeset test fails.
    ClockLineNames names = EnglishNames();
    // Texts are UTF-8 throughout the program; names in another character set would show as
    // garbage, so those stay English.
    if (std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0) {
        for (int i = 0; i < 7; ++i) names.Days[static_cast<size_t>(i)] = ::nl_langinfo_l(ABDAY_1 + i, locale);
        for (int i = 0; i < 12; ++i) names.Months[static_cast<size_t>(i)] = ::nl_langinfo_l(ABMON_1 + i, locale);
    }
    ::freelocale(locale);
    return names;
}

const ClockLineNames& UserClockNames() {
    static const ClockLineNames names = ClockNamesOf("");
    return names;
}

std::string FormatClockLine(double localDateTime, const ClockLineNames& names) {
    const long double seconds = std::floor(DateTimeToUnixSeconds(localDateTime));
    // The negated test also rejects NaN, since every comparison with NaN is false.
    if (!(std::fabs(seconds) < kLargestSeconds)) return {};
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm f{};
    if (!::gmtime_r(&whole, &f)) return {};
    // Hour 0 shows as 12 am, 12 as 12 pm and 13 as 1 pm.
    const int hour12 = f.tm_hour % 12 == 0 ? 12 : f.tm_hour % 12;
    char text[160];
    std::snprintf(text, sizeof text, "%s, %s %d, %d:%02d:%02d %s", names.Days[static_cast<size_t>(f.tm_wday)].c_str(),
                  names.Months[static_cast<size_t>(f.tm_mon)].c_str(), f.tm_mday, hour12, f.tm_min, f.tm_sec,
                  f.tm_hour < 12 ? "am" : "pm");
    return text;
}

}  // namespace ketl
