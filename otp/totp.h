#pragma once
// Time-based one-time passwords (RFC 6238, HMAC-SHA-1, six digits).

#include <cstdint>
#include <string>
#include <string_view>

#include "otp/datetime.h"

namespace ketl {

// `secret` is Base32 text; `step` and `t0` in seconds; `time` is a UTC moment as days since
// 1899-12-30, and 0.0 means "now" (system clock, UTC). Returns six digits with leading zeros.
// Throws std::invalid_argument for step <= 0 or a time that gives no counter, and
// std::runtime_error when the digest cannot be computed.
std::string GetTotpCode(std::string_view secret, int32_t step, int32_t t0, double time);

// Same computation for a Unix time in seconds (no "now" special case).
std::string GetTotpCodeAtUnix(std::string_view secret, int32_t step, int32_t t0, long double unixSeconds);

}  // namespace ketl
