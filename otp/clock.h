#pragma once
// The program's own clock. It is anchored once, at start, to the system clock and a monotonic
// millisecond tick; from then on only the tick and the measured offset to the time service move
// it, so changing the system clock while the program runs moves neither the clock line nor the
// codes. Date-times are days since 1899-12-30 as a double (otp/datetime.h).

#include <string>

#include "otp/datetime.h"

namespace ketl {

// Monotonic milliseconds since boot, the time suspended included; all clock arithmetic is done
// in these.
long double TickMs();
// The system clock as UTC, in the day-count form.
double UtcNow();

// Zone conversion with the C library's rules for the current zone (TZ), including the
// daylight-saving rule that applies at that date. A value the C library cannot convert comes
// back unchanged. A local reading that a summer-time change skips or repeats is resolved as the
// C library resolves it (glibc reads both as standard time).
double LocalToUtc(double localDateTime);
double UtcToLocal(double utcDateTime);

// Seconds since 1970-01-01 UTC with a fraction; a local value (isUtc false) goes through
// LocalToUtc first.
long double DateTimeToUnix(double dateTime, bool isUtc);

// Where the clock reads its time; tests substitute a fake to cross a step boundary at will.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual long double TickMs() const = 0;
    virtual double UtcNow() const = 0;
};

// The real clocks of this machine.
const TimeSource& SystemTimeSource();

// A measurement is started when the last one began more than four hours ago.
inline constexpr long double kResyncIntervalMs = 14'400'000.0L;

class CorrectedClock {
public:
    // Takes the start values, in this order: the tick, then UTC. The source must outlive the
    // clock.
    explicit CorrectedClock(const TimeSource& source = SystemTimeSource());

    const TimeSource& Source() const { return source_; }

    double StartUtcTime() const { return startUtcTime_; }
    long double StartUtcTick() const { return startUtcTick_; }

    // Time-service clock minus local clock, in milliseconds; 0 until a good measurement.
    long double ClockOffset() const { return clockOffset_; }
    void SetClockOffset(long double milliseconds) { clockOffset_ = milliseconds; }

    // Tick at which the latest measurement began. Until the first one it is the start tick,
    // so the four hours count from start.
    long double ResyncStartTick() const { return resyncStartTick_; }
    // Records that a measurement begins now; returns its start tick.
    long double BeginResync();
    // More than four hours since the latest measurement began (whether or not it succeeded).
    bool ResyncDue() const;

    // StartUtcTime + (tick - StartUtcTick + ClockOffset): the time the codes are made for.
    double CorrectedUtcNow() const;
    // StartUtcTime + (tick - StartUtcTick), without the offset: this machine's own clock, only
    // for measuring the offset. Kept in UTC: a local reading moved on by the tick goes wrong by
    // an hour once summer time begins or ends, and one taken in the hour that the change back
    // repeats cannot be told from its twin.
    double UtcNowFromTicks() const;

    // The clock line: UtcToLocal(CorrectedUtcNow()) as FormatClockLine writes it.
    std::string ClockLineText() const;

private:
    const TimeSource& source_;
    long double startUtcTick_ = 0;
    double startUtcTime_ = 0;
    long double clockOffset_ = 0;
    long double resyncStartTick_ = 0;
};

// "ddd, mmm d, h:nn:ss am/pm" with English short names, e.g. "Tue, Dec 8, 3:26:30 am":
// day without leading zero, 12-hour hour without leading zero (midnight and noon are 12),
// two-digit minutes and seconds. The time is taken to the millisecond and the seconds cut.
std::string FormatClockLine(double localDateTime);

}  // namespace ketl
