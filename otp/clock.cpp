#include "otp/clock.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

namespace ketl {

namespace {

constexpr long double kMsPerDay = 86'400'000.0L;
// About 3 million years either side of 1970: far beyond any real clock, and well inside what a
// 64-bit millisecond count and the C library's calendar can hold.
constexpr long double kMaxUnixMs = 1e17L;

// A wall-clock reading split into whole seconds since 1970 (as if UTC) and milliseconds.
struct SplitTime {
    std::time_t Seconds;
    int Millis;
};

std::optional<SplitTime> Split(double dateTime) {
    const long double ms = (static_cast<long double>(dateTime) - kUnixEpochDays) * kMsPerDay;
    if (!std::isfinite(ms) || std::fabs(ms) > kMaxUnixMs) return std::nullopt;
    const int64_t whole = std::llround(ms);
    int64_t seconds = whole / 1000;
    int64_t millis = whole % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    return SplitTime{static_cast<std::time_t>(seconds), static_cast<int>(millis)};
}

double Join(std::time_t seconds, int millis) {
    return UnixSecondsToDateTime(static_cast<long double>(seconds) + millis / 1000.0L);
}

}  // namespace

long double TickMs() {
    // The clock since boot, including the time the machine was suspended: the monotonic clock
    // stops during a suspend, and the corrected clock (and every code) would then lag behind by
    // that long after waking up, until the next measurement hours later.
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        return static_cast<long double>(now.tv_sec) * 1000.0L + static_cast<long double>(now.tv_nsec) / 1e6L;
    }
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceStart).count();
    return static_cast<long double>(ns) / 1e6L;
}

double UtcNow() { return UtcNowDateTime(); }

double LocalToUtc(double localDateTime) {
    const auto local = Split(localDateTime);
    if (!local) return localDateTime;
    std::tm fields{};
    if (!gmtime_r(&local->Seconds, &fields)) return localDateTime;
    // Let the zone rules of that date decide whether summer time applies.
    fields.tm_isdst = -1;
    const std::time_t utc = std::mktime(&fields);
    // -1 is also a valid moment (1969-12-31 23:59:59 UTC); then the zone flag comes back decided.
    if (utc == static_cast<std::time_t>(-1) && fields.tm_isdst < 0) return localDateTime;
    return Join(utc, local->Millis);
}

double UtcToLocal(double utcDateTime) {
    const auto utc = Split(utcDateTime);
    if (!utc) return utcDateTime;
    std::tm fields{};
    if (!localtime_r(&utc->Seconds, &fields)) return utcDateTime;
    const std::time_t local = timegm(&fields);
    return Join(local, utc->Millis);
}

long double DateTimeToUnix(double dateTime, bool isUtc) {
    return DateTimeToUnixSeconds(isUtc ? dateTime : LocalToUtc(dateTime));
}

namespace {

class SystemClocks final : public TimeSource {
public:
    long double TickMs() const override { return ketl::TickMs(); }
    double UtcNow() const override { return ketl::UtcNow(); }
};

}  // namespace

const TimeSource& SystemTimeSource() {
    static const SystemClocks clocks;
    return clocks;
}

CorrectedClock::CorrectedClock(const TimeSource& source) : source_(source) {
    startUtcTick_ = source_.TickMs();
    startUtcTime_ = source_.UtcNow();
    clockOffset_ = 0;
    resyncStartTick_ = startUtcTick_;
}

long double CorrectedClock::BeginResync() {
    resyncStartTick_ = source_.TickMs();
    return resyncStartTick_;
}

bool CorrectedClock::ResyncDue() const { return source_.TickMs() - resyncStartTick_ > kResyncIntervalMs; }

double CorrectedClock::CorrectedUtcNow() const {
    const long double passed = source_.TickMs() - startUtcTick_ + clockOffset_;
    return static_cast<double>(startUtcTime_ + passed / kMsPerDay);
}

double CorrectedClock::UtcNowFromTicks() const {
    const long double passed = source_.TickMs() - startUtcTick_;
    return static_cast<double>(startUtcTime_ + passed / kMsPerDay);
}

std::string CorrectedClock::ClockLineText() const { return FormatClockLine(UtcToLocal(CorrectedUtcNow())); }

std::string FormatClockLine(double localDateTime) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto time = Split(localDateTime);
    if (!time) return {};
    std::tm f{};
    if (!gmtime_r(&time->Seconds, &f)) return {};
    const int hour12 = f.tm_hour % 12 == 0 ? 12 : f.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %s %d, %d:%02d:%02d %s", kDays[f.tm_wday], kMonths[f.tm_mon], f.tm_mday,
                  hour12, f.tm_min, f.tm_sec, f.tm_hour < 12 ? "am" : "pm");
    return text;
}

}  // namespace ketl
