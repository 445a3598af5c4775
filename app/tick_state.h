#pragma once
// What one tick of the window's one-second timer has to do, decided from the corrected time
// alone: the clock line, the countdown bar, the warning colours and the code refresh. Only what
// changed is redrawn.

#include <cstdint>
#include <string>

namespace ketl {

inline constexpr int32_t kStepSeconds = 30;
inline constexpr int64_t kWarningMs = 25'000;  // the last five seconds of a step
inline constexpr int32_t kBarMax = 3000;               // hundredths of a second in a step

// Where a moment lies in its 30-second step of Unix time.
struct StepPoint {
    int64_t Step = 0;            // Unix seconds / 30, truncated
    long double Elapsed = 0;     // seconds into the step, 0 <= Elapsed < 30
    int32_t BarPosition = 0;     // hundredths of a second elapsed: 0 .. 2999
    bool Warning = false;        // 25 s or more elapsed
};
// utc: days since 1899-12-30, UTC.
StepPoint StepPointAt(double utc);

struct TickActions {
    bool SetClockText = false;   // the clock line's text changed
    bool SetBarPosition = false;
    int32_t BarPosition = 0;
    bool RepaintList = false;    // the warning flag flipped
    bool Warning = false;
    bool RecomputeCodes = false; // a new step began (or a refresh was asked for)
};

class TTickState {
public:
    // One tick at the corrected time utc, whose clock line reads clockText.
    TickActions Tick(double utc, const std::string& clockText);

    // The next tick recomputes every code (after a site is added or the clock offset changed).
    void ResetStep() { lastStep_ = 0; }

    bool Warning() const { return warning_; }
    const std::string& ClockText() const { return clockText_; }
    int32_t BarPosition() const { return barPosition_; }

private:
    uint32_t lastStep_ = 0;  // low 32 bits of the step the codes belong to; 0 = none yet
    bool warning_ = false;
    std::string clockText_;
    int32_t barPosition_ = 0;
};

}  // namespace ketl
