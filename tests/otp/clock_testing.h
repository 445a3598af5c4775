#pragma once
// Test helpers for the corrected clock: a time source the test moves by hand, a time zone set
// for the length of a scope, and date-times built from calendar fields.

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "otp/clock.h"
#include "otp/datetime.h"

namespace ketl::test {

// A date-time from calendar fields (taken as they are: UTC, or a local wall-clock reading).
inline double MakeDateTime(int year, int month, int day, int hour, int minute, int second, int millis = 0) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return UnixSecondsToDateTime(static_cast<long double>(timegm(&fields)) + millis / 1000.0L);
}

// Every read is recorded by name ("tick", "utc"); the tick can be made to move by a fixed amount
// on each read.
class FakeTimeSource final : public TimeSource {
public:
    long double TickMs() const override {
        reads_.push_back("tick");
        const long double now = tick_;
        tick_ += stepPerRead_;
        return now;
    }
    double UtcNow() const override {
        reads_.push_back("utc");
        return utc_;
    }

    void SetTick(long double ms) { tick_ = ms; }
    void AdvanceTick(long double ms) { tick_ += ms; }
    void SetTickStepPerRead(long double ms) { stepPerRead_ = ms; }
    void SetUtc(double dateTime) { utc_ = dateTime; }
    const std::vector<std::string>& Reads() const { return reads_; }

private:
    mutable long double tick_ = 1'000'000;
    long double stepPerRead_ = 0;
    double utc_ = 0;
    mutable std::vector<std::string> reads_;
};

// Sets TZ (a POSIX rule text or a zone name) and puts the old value back at the end.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// Puts this thread's number formatting into the first of the named locales whose decimal
// separator is the given one, as the toolkit does for the program when it takes the user's
// locale from the environment, and back at the end. Active() is false when none of them is
// installed.
class ScopedNumericLocale {
public:
    ScopedNumericLocale(std::initializer_list<const char*> names, const std::string& decimalPoint) {
        for (const char* name : names) {
            const locale_t candidate = ::newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
            if (!candidate) continue;
            const locale_t previous = ::uselocale(candidate);
            if (std::localeconv()->decimal_point == decimalPoint) {
                locale_ = candidate;
                previous_ = previous;
                return;
            }
            ::uselocale(previous);
            ::freelocale(candidate);
        }
    }
    ~ScopedNumericLocale() {
        if (!Active()) return;
        ::uselocale(previous_);
        ::freelocale(locale_);
    }
    ScopedNumericLocale(const ScopedNumericLocale&) = delete;
    ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;

    bool Active() const { return locale_ != static_cast<locale_t>(nullptr); }

private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// A decimal comma.
class ScopedCommaLocale : public ScopedNumericLocale {
public:
    ScopedCommaLocale()
        : ScopedNumericLocale({"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                               "ru_RU.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "pt_BR.UTF-8"},
                              ",") {}
};

}  // namespace ketl::test
