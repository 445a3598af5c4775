/*
 * Places the corrected time in its 30-second step and turns each tick into flags for only what
 * changed. TTickState keeps the last clock text, warning flag, bar position and step between
 * ticks, so a tick that repeats the previous state sets no change flag.
 */
#include "app/tick_state.h"

#include <algorithm>
#include <cmath>

#include "otp/datetime.h"

namespace ketl {

StepPoint StepPointAt(double utc) {
    const long double unixSeconds = DateTimeToUnixSeconds(utc);
    StepPoint point;
    // std::floor rather than a cast keeps the step correct for times before 1970, where the
    // division is negative.
    point.Step = static_cast<int64_t>(std::floor(unixSeconds / kStepSeconds));
    point.Elapsed = unixSeconds - static_cast<long double>(point.Step) * kStepSeconds;
    // The time is whole milliseconds; counting in them keeps 24.99 s from reading as 24.98999.
    const auto elapsedMs = std::min<int64_t>(std::llround(point.Elapsed * 1000.0L), kStepSeconds * 1000 - 1);
    // For example, 24.994 s elapsed rounds to 24994 ms, giving bar 2499 and no warning. 29.9996 s
    // would round to 30000 ms and is held at 29999, giving bar 2999.
    point.BarPosition = static_cast<int32_t>(elapsedMs / 10);
    point.Warning = elapsedMs >= kWarningMs;
    return point;
}

TickActions TTickState::Tick(double utc, const std::string& clockText) {
    TickActions actions;
    if (clockText != clockText_) {
        clockText_ = clockText;
        actions.SetClockText = true;
    }
    const StepPoint point = StepPointAt(utc);
    actions.Warning = point.Warning;
    if (point.Warning != warning_) {
        warning_ = point.Warning;
        actions.RepaintList = true;
    }
    actions.BarPosition = point.BarPosition;
    if (point.BarPosition != barPosition_) {
        barPosition_ = point.BarPosition;
        actions.SetBarPosition = true;
    }
    // Only the low 32 bits are compared. Because ResetStep stores 0, the tick after it counts as a
    // new step and recomputes the codes.
    const auto step = static_cast<uint32_t>(point.Step);
    if (step != lastStep_) {
        lastStep_ = step;
        actions.RecomputeCodes = true;
    }
    return actions;
}

}  // namespace ketl
