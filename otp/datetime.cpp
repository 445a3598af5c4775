/*
 * Converts between the day-count date-time form and Unix seconds, and reads the system clock into
 * that form at microsecond precision.
 */
#include "otp/datetime.h"

#include <chrono>
#include <cmath>

namespace ketl {

namespace {
constexpr long double kSecondsPerDay = 86400.0L;
}

long double DateTimeToUnixSeconds(double dateTime) {
    const long double seconds = (static_cast<long double>(dateTime) - kUnixEpochDays) * kSecondsPerDay;
    // For example, 25570.5 days gives (25570.5 − 25569) × 86400 = 129600 seconds.
    return std::round(seconds * 1000.0L) / 1000.0L;
}

double UnixSecondsToDateTime(long double unixSeconds) {
    return static_cast<double>(kUnixEpochDays + unixSeconds / kSecondsPerDay);
}

double UtcNowDateTime() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const long double micros =
        static_cast<long double>(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
    return UnixSecondsToDateTime(micros / 1e6L);
}

}  // namespace ketl
