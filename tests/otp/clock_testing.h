#pragma once
// Test helpers for the corrected clock: a time source the test moves by hand, a time zone set
// for the length of a scope, and date-times built from calendar fields.

#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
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

// Where a locale is not installed, it is compiled for the tests with localedef (from the locale
// sources of the C library's locales package) into a folder of this process, which goes at exit.
class CompiledLocales {
public:
    static locale_t Load(const std::string& name) {
        static CompiledLocales folder;
        return folder.LoadOrCompile(name);
    }

private:
    CompiledLocales() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ketl-test-locales-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~CompiledLocales() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // "de_DE.UTF-8": the source "de_DE" in the charset "UTF-8".
    locale_t LoadOrCompile(const std::string& name) {
        const size_t dot = name.find('.');
        if (dir_.empty() || dot == std::string::npos) return static_cast<locale_t>(nullptr);
        const std::string source = name.substr(0, dot);
        const std::string charset = name.substr(dot + 1);
        const std::string target = dir_ + "/" + name;
        if (!std::filesystem::exists(target)) {
            const char* argv[] = {"localedef", "-i", source.c_str(), "-f", charset.c_str(), target.c_str(), nullptr};
            pid_t child = 0;
            if (::posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
                return static_cast<locale_t>(nullptr);
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        // newlocale reads LOCPATH on every call; the old value goes back at once.
        const char* old = std::getenv("LOCPATH");
        const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("LOCPATH", dir_.c_str(), 1);
        const locale_t loaded = ::newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(nullptr));
        if (saved) {
            ::setenv("LOCPATH", saved->c_str(), 1);
        } else {
            ::unsetenv("LOCPATH");
        }
        return loaded;
    }

    std::string dir_;
};

// Puts this thread's number formatting into the first of the named locales whose decimal
// separator is the given one, as the toolkit does for the program when it takes the user's
// locale from the environment, and back at the end. Active() is false when none of them is
// installed and the first cannot be compiled either.
class ScopedNumericLocale {
public:
    ScopedNumericLocale(std::initializer_list<const char*> names, const std::string& decimalPoint) {
        for (const char* name : names) {
            if (Use(::newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr)), decimalPoint)) return;
        }
        // None is installed: compile the first one.
        if (names.size() > 0) Use(CompiledLocales::Load(*names.begin()), decimalPoint);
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
    bool Use(locale_t candidate, const std::string& decimalPoint) {
        if (!candidate) return false;
        const locale_t previous = ::uselocale(candidate);
        if (std::localeconv()->decimal_point == decimalPoint) {
            locale_ = candidate;
            previous_ = previous;
            return true;
        }
        ::uselocale(previous);
        ::freelocale(candidate);
        return false;
    }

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
