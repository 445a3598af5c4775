#include "otp/clock_resync.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <system_error>

#include "net/http_thread.h"
#include "support/text_utils.h"

namespace ketl {

std::string TimeServiceUrl(const std::optional<std::string>& envValue, std::string_view storedValue) {
    if (envValue && !envValue->empty()) return *envValue;
    if (!storedValue.empty()) return std::string(storedValue);
    return kDefaultTimeServiceUrl;
}

std::string TimeServiceUrl() {
    const char* value = std::getenv(kTimeServiceEnvVar);
    return TimeServiceUrl(value ? std::optional<std::string>(value) : std::nullopt);
}

std::string UserDecimalSeparator() {
    const std::lconv* numeric = std::localeconv();
    if (!numeric || !numeric->decimal_point || !*numeric->decimal_point) return ".";
    return numeric->decimal_point;
}

namespace {

// The length of the run of digits at the start of text.
size_t DigitRun(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return n;
}

// Digits, then optionally a separator and digits, and nothing more.
std::optional<size_t> FractionAt(std::string_view text, size_t whole, std::string_view separator) {
    if (separator.empty() || text.substr(whole, separator.size()) != separator) return std::nullopt;
    const size_t start = whole + separator.size();
    const size_t digits = DigitRun(text.substr(start));
    if (digits == 0 || start + digits != text.size()) return std::nullopt;
    return start;
}

}  // namespace

std::optional<long double> ParseServiceTime(std::string_view body, std::string_view decimalSeparator) {
    if (body.size() > kMaxServiceReplySize) return std::nullopt;
    const std::string text = Trim(body);
    const size_t whole = DigitRun(text);
    if (whole == 0) return std::nullopt;
    // Rewritten with a point, so that the conversion neither depends on the process locale nor
    // accepts more than the checks above.
    std::string plain = text.substr(0, whole);
    if (whole != text.size()) {
        std::optional<size_t> fraction = FractionAt(text, whole, ".");
        if (!fraction) fraction = FractionAt(text, whole, decimalSeparator);
        if (!fraction) return std::nullopt;
        plain.append(".").append(text, *fraction);
    }
    long double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    if (value < kEarliestServiceTime || value >= kLatestServiceTime) return std::nullopt;
    return value;
}

std::string ClockOffsetHint(long double offsetSeconds, std::string_view decimalSeparator) {
    // std::to_chars, unlike printf, ignores the process locale: the separator is put in below.
    char number[64];
    const auto [end, error] = std::to_chars(std::begin(number), std::end(number), offsetSeconds,
                                            std::chars_format::fixed, 2);
    std::string text = error == std::errc() ? std::string(number, end) : "0.00";
    // A tiny negative offset rounds to zero, which has no sign.
    if (text == "-0.00") text = "0.00";
    return "Clock offset: " + ReplaceText(".", decimalSeparator, text) + " seconds";
}

ClockResync::ClockResync(CorrectedClock& clock, std::shared_ptr<MainThreadDispatcher> dispatcher,
                         std::string url, OffsetChanged onOffsetChanged, std::string decimalSeparator)
    : clock_(clock),
      dispatcher_(std::move(dispatcher)),
      url_(std::move(url)),
      onOffsetChanged_(std::move(onOffsetChanged)),
      decimalSeparator_(std::move(decimalSeparator)),
      self_(std::make_shared<ClockResync*>(this)) {}

ClockResync::~ClockResync() = default;

void ClockResync::ResyncClock() {
    const long double startTick = clock_.BeginResync();
    const std::weak_ptr<ClockResync*> self = self_;
    auto done = [self](THTTPThread&, const std::string&, const std::string& body, bool success, uint32_t,
                       std::any& tag) {
        const auto owner = self.lock();
        const auto* start = std::any_cast<long double>(&tag);
        if (owner && start) (*owner)->ResyncClockDone(body, success, *start);
    };
    try {
        // The start tick travels with the request and is freed with it, completion or not.
        THTTPThread::Start(dispatcher_, url_, {}, std::move(done), std::any(startTick), kTimeServiceConnectTimeout,
                           0, NullStr, NullStr);
    } catch (const std::exception&) {
        // No thread to be had: this measurement does not happen; the next trigger tries again.
    }
}

bool ClockResync::ResyncClockIfDue() {
    if (!clock_.ResyncDue()) return false;
    ResyncClock();
    return true;
}

void ClockResync::ResyncClockDone(const std::string& body, bool success, long double startTick) {
    if (!success) return;
    const long double roundTripMs = clock_.Source().TickMs() - startTick;
    const long double own = DateTimeToUnix(clock_.UtcNowFromTicks(), true);
    // A reply that is no plain time in range is ignored like any garbage: whoever can change the
    // (plain HTTP) traffic must not be able to move the codes to any moment they like.
    const std::optional<long double> service = ParseServiceTime(body, decimalSeparator_);
    if (!service) return;
    const long double offset = roundTripMs / 1000 / 2 + *service - own;
    clock_.SetClockOffset(offset * 1000);
    hint_ = ClockOffsetHint(offset, decimalSeparator_);
    if (onOffsetChanged_) onOffsetChanged_(hint_);
}

}  // namespace ketl
