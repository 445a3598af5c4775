#pragma once
// Measuring the clock offset against the time service: a GET of its address answers with the
// Unix time in seconds; the offset is that time, taken to be half a round trip old, minus our
// own clock. Measurements run in the background and report back on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/main_thread_dispatcher.h"
#include "otp/clock.h"

namespace ketl {

// The time service: our own host unless the setting "TimeServiceUrl" (a string beside the other
// options) or AUTHENTICATOR_TIME_URL names another (people who host their own, and the tests).
inline constexpr const char* kTimeServiceEnvVar = "AUTHENTICATOR_TIME_URL";
inline constexpr const char* kTimeServiceSetting = "TimeServiceUrl";
inline constexpr const char* kDefaultTimeServiceUrl = "http://time.ketl-authenticator.org/gettime2.php";
// The variable wins over the stored setting, which wins over the default; empty means unset.
std::string TimeServiceUrl(const std::optional<std::string>& envValue, std::string_view storedValue = {});
std::string TimeServiceUrl();

inline constexpr uint32_t kTimeServiceConnectTimeout = 20'000;  // ms; the receive timeout stays

// The decimal separator of the C library's current numeric locale (the user's, once the program
// has taken the locale from the environment).
std::string UserDecimalSeparator();

// The replies the time service may give: a moment from 2020-01-01 up to (not including)
// 2100-01-01 UTC, in Unix seconds. Anything outside is a forged or broken reply.
inline constexpr long double kEarliestServiceTime = 1577836800.0L;  // 2020-01-01 00:00:00 UTC
inline constexpr long double kLatestServiceTime = 4102444800.0L;    // 2100-01-01 00:00:00 UTC
inline constexpr size_t kMaxServiceReplySize = 256;                 // blanks around it included

// The reply body as a plain decimal number of seconds: digits, and optionally a decimal
// separator followed by digits; blanks and line ends around it are allowed. The separator is
// "." (the service's own format) or the user's decimalSeparator. No sign, exponent, grouping or
// other text. nullopt for anything else and for a moment outside the range above.
std::optional<long double> ParseServiceTime(std::string_view body, std::string_view decimalSeparator);

// "Clock offset: -1.50 seconds": two decimals with the given separator.
std::string ClockOffsetHint(long double offsetSeconds, std::string_view decimalSeparator);

// Starts measurements and applies their results to a clock. Lives on the main thread, like the
// clock; a measurement whose completion comes after this object is gone is dropped.
class ClockResync {
public:
    // Runs after a good measurement has changed the offset, with the new hint text. The owner
    // shows the hint and has every code recomputed at once (forget the last step, run the tick).
    using OffsetChanged = std::function<void(const std::string& hint)>;

    // clock must outlive this object; completions come through dispatcher.
    ClockResync(CorrectedClock& clock, std::shared_ptr<MainThreadDispatcher> dispatcher,
                std::string url = TimeServiceUrl(), OffsetChanged onOffsetChanged = {},
                std::string decimalSeparator = UserDecimalSeparator());
    ~ClockResync();
    ClockResync(const ClockResync&) = delete;
    ClockResync& operator=(const ClockResync&) = delete;

    // Starts one measurement and returns at once. Several may be in flight; each measures its
    // own round trip and the one that completes last sets the offset.
    void ResyncClock();
    // The timer's rule: starts a measurement when the last one began more than four hours ago.
    // True when it started one.
    bool ResyncClockIfDue();

    // Completion of one measurement (main thread): startTick is the tick at which it began.
    // A failed request and a body that ParseServiceTime refuses change nothing.
    void ResyncClockDone(const std::string& body, bool success, long double startTick);

    // "Clock offset: ... seconds" after the first good measurement, empty before.
    const std::string& Hint() const { return hint_; }
    const std::string& Url() const { return url_; }
    const std::string& DecimalSeparator() const { return decimalSeparator_; }

private:
    CorrectedClock& clock_;
    std::shared_ptr<MainThreadDispatcher> dispatcher_;
    std::string url_;
    OffsetChanged onOffsetChanged_;
    std::string decimalSeparator_;
    std::string hint_;
    // Completions hold a weak reference to this: they find it gone once the object is.
    std::shared_ptr<ClockResync*> self_;
};

}  // namespace ketl
