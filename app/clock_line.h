#pragma once
// The clock line under the code list: "ddd, mmm d, h:nn:ss am/pm" (e.g. "Tue, Dec 8, 3:26:30 am")
// with the short day and month names of the user's language ("Di, Dez 8, 3:26:30 am" in German).
// The pattern, the digits and "am"/"pm" are the same in every language.

#include <array>
#include <string>

namespace ketl {

struct ClockLineNames {
    std::array<std::string, 7> Days;     // Sunday first
    std::array<std::string, 12> Months;  // January first
};

// The short names of a locale's LC_TIME; "" is the user's (LC_ALL, LC_TIME or LANG). English
// where that locale is not installed or does not write UTF-8.
ClockLineNames ClockNamesOf(const std::string& localeName);
// The user's names, read once.
const ClockLineNames& UserClockNames();

// localDateTime: days since 1899-12-30, local time, taken to the millisecond with the seconds
// cut. Empty for a moment no calendar holds.
std::string FormatClockLine(double localDateTime, const ClockLineNames& names);

}  // namespace ketl
