#pragma once
// The system's date-time form: days since 1899-12-30 00:00 as a double (fraction = time of day).

namespace ketl {

// Day count of 1970-01-01.
inline constexpr double kUnixEpochDays = 25569.0;

// (dateTime - 25569) * 86400, rounded to the millisecond. A day count near today can only hold a
// moment to within about a microsecond, so without the rounding a time exactly on a step boundary
// can come back a hair early and land in the previous step.
long double DateTimeToUnixSeconds(double dateTime);
double UnixSecondsToDateTime(long double unixSeconds);
// The system clock as UTC, in the day-count form.
double UtcNowDateTime();

}  // namespace ketl
