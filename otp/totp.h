#pragma once
// Time-based one-time passwords (RFC 6238, HMAC-SHA-1, six digits).

#include <cstdint>
#include <string>
#include <string_view>

namespace ketl {

// Day count of 1970-01-01 in the date-time form (days since 1899-12-30).
inline constexpr double kUnixEpochDays = 25569.0;

// `secret` is Base32 text; `step` and `t0` in seconds; `time` is a UTC moment as days since
// 1899-12-30, and 0.0 means "now" (system clock, UTC). Returns six digits with leading zeros.
// Throws std::runtime_error when the digest cannot be computed.
std::string GetTotpCode(std::string_view secret, int32_t step, int32_t t0, double time);

// Same computation for a Unix time in seconds (no "now" special case).
std::string GetTotpCodeAtUnix(std::string_view secret, int32_t step, int32_t t0, long double unixSeconds);

// Unix seconds <-> the date-time day count.
long double DateTimeToUnixSeconds(double dateTime);
double UnixSecondsToDateTime(long double unixSeconds);

}  // namespace ketl
