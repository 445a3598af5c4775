#include "otp/clock_resync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/http_session.h"
#include "net/worker_thread.h"
#include "otp/clock_testing.h"
#include "testing/test_server.h"

namespace ketl {
namespace {

using namespace std::chrono_literals;
using test::FakeTimeSource;
using test::MakeDateTime;
using test::ScopedTimeZone;
using test::TestReply;
using test::TestRequest;
using test::TestServer;

constexpr const char* kPath = "/gettime2.php";
// The fake system clock reads 2024-07-04 12:00:00 UTC (08:00 in US Eastern summer time).
constexpr long double kClockUnix = 1720094400;

std::string Seconds(long double unixSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3Lf", unixSeconds);
    return text;
}

TestReply Reply(std::string body, int status = 200) {
    TestReply reply;
    reply.Status = status;
    reply.Body = std::move(body);
    return reply;
}

// The reply announces more bytes than it sends.
TestReply ShortReply(std::string body) {
    TestReply reply = Reply(body);
    reply.AnnouncedLength = body.size() + 10;
    return reply;
}

class ClockResyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenHttpSession());  // as the program does at start
        ASSERT_TRUE(server_.Start());
        source_.SetUtc(MakeDateTime(2024, 7, 4, 12, 0, 0));
        clock_ = std::make_unique<CorrectedClock>(source_);
        resync_ = MakeResync(".");
    }

    void TearDown() override {
        resync_.reset();
        dispatcher_->Stop();  // releases workers still waiting for the loop
        server_.Stop();
        EXPECT_TRUE(WaitForWorkers(10s));
    }

    std::unique_ptr<ClockResync> MakeResync(const std::string& separator) {
        return std::make_unique<ClockResync>(
            *clock_, dispatcher_, server_.Url(kPath), [this](const std::string& hint) { changes_.push_back(hint); },
            separator);
    }

    // The test's main loop: runs completions until `jobs` of them have run.
    bool Pump(size_t jobs) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        size_t ran = 0;
        while (ran < jobs && std::chrono::steady_clock::now() < deadline) {
            if (dispatcher_->WaitForJob(20ms)) ran += dispatcher_->RunPending();
        }
        return ran == jobs;
    }

    // One measurement whose round trip takes 400 ms on the fake tick. After the first the local
    // clock reads kClockUnix + 0.4, so that offset is 0.2 + S - (kClockUnix + 0.4).
    bool Measure(ClockResync& resync) {
        resync.ResyncClock();
        source_.AdvanceTick(400);
        return Pump(1);
    }

    ScopedTimeZone zone_{"EST5EDT,M3.2.0,M11.1.0"};
    TestServer server_;
    FakeTimeSource source_;
    std::unique_ptr<CorrectedClock> clock_;
    std::shared_ptr<QueuedDispatcher> dispatcher_ = std::make_shared<QueuedDispatcher>();
    std::vector<std::string> changes_;
    std::unique_ptr<ClockResync> resync_;
};

TEST_F(ClockResyncTest, AppliesTheMeasuredOffset) {
    server_.Serve(kPath, Reply("1720094490.25"));
    const double before = clock_->CorrectedUtcNow();

    ASSERT_TRUE(Measure(*resync_));

    EXPECT_NEAR(static_cast<double>(clock_->ClockOffset()), 90'050.0, 1e-3);
    EXPECT_EQ(resync_->Hint(), "Clock offset: 90.05 seconds");
    EXPECT_EQ(changes_, std::vector<std::string>{"Clock offset: 90.05 seconds"});
    EXPECT_NEAR(static_cast<double>(DateTimeToUnix(clock_->CorrectedUtcNow(), true) - DateTimeToUnix(before, true)),
                90.45, 1e-3);

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Target, kPath);
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
}

TEST_F(ClockResyncTest, BadRepliesChangeNothing) {
    server_.Serve(kPath, Reply("1720094490.25"));
    ASSERT_TRUE(Measure(*resync_));
    const long double offset = clock_->ClockOffset();
    const std::string hint = resync_->Hint();

    struct Case {
        const char* name;
        TestReply reply;
    };
    const Case cases[] = {
        {"zero", Reply("0")},
        {"negative", Reply("-1720094490")},
        {"empty", Reply("")},
        {"text", Reply("now")},
        {"number and more", Reply("1720094500 UTC")},
        {"server error", Reply("1720094500", 500)},
        {"not found", Reply("1720094500", 404)},
        {"short body", ShortReply("1720094500")},
        {"exponent", Reply("8444444e4448")},
        {"exponent in range", Reply("1.7200945e9")},
        {"before 2020", Reply("1577836799.9")},
        {"2100 or later", Reply("4102444800")},
    };
    for (const Case& c : cases) {
        server_.Serve(kPath, c.reply);
        ASSERT_TRUE(Measure(*resync_)) << c.name;
        EXPECT_EQ(clock_->ClockOffset(), offset) << c.name;
        EXPECT_EQ(resync_->Hint(), hint) << c.name;
        EXPECT_EQ(changes_.size(), 1u) << c.name;
    }
}

// The service writes a point; users of comma locales get their correction all the same.
TEST_F(ClockResyncTest, ReadsTheReplyWithAPointOrTheUsersDecimalSeparator) {
    const auto resync = MakeResync(",");

    // Each measurement moves the local clock on by 0.4 s.
    server_.Serve(kPath, Reply("1720094490.5"));
    ASSERT_TRUE(Measure(*resync));
    EXPECT_NEAR(static_cast<double>(clock_->ClockOffset()), 90'300.0, 1e-3);
    EXPECT_EQ(resync->Hint(), "Clock offset: 90,30 seconds");

    server_.Serve(kPath, Reply("1720094490\r\n"));
    ASSERT_TRUE(Measure(*resync));
    EXPECT_NEAR(static_cast<double>(clock_->ClockOffset()), 89'400.0, 1e-3);
    EXPECT_EQ(resync->Hint(), "Clock offset: 89,40 seconds");

    server_.Serve(kPath, Reply("1720094490,5"));
    ASSERT_TRUE(Measure(*resync));
    EXPECT_NEAR(static_cast<double>(clock_->ClockOffset()), 89'500.0, 1e-3);
    EXPECT_EQ(resync->Hint(), "Clock offset: 89,50 seconds");
}

TEST_F(ClockResyncTest, LastCompletionWinsAndEachMeasuresItsOwnRoundTrip) {
    std::atomic<int> seen{0};
    std::atomic<bool> releaseFirst{false};
    server_.Handle(kPath, [&](const TestRequest&) {
        if (++seen == 1) {
            // The first request answers only once the second has been applied.
            while (!releaseFirst && server_.Pause(10ms)) {
            }
            return Reply(Seconds(kClockUnix + 10));
        }
        return Reply(Seconds(kClockUnix + 20));
    });

    resync_->ResyncClock();  // A, started at the start tick
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server_.RequestCount(kPath) < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    source_.AdvanceTick(1000);
    resync_->ResyncClock();  // B, one second later

    ASSERT_TRUE(Pump(1));
    // B: no round trip, local clock one second on.
    EXPECT_NEAR(static_cast<double>(clock_->ClockOffset()), 19'000.0, 1e-3);
    releaseFirst = true;
    ASSERT_TRUE(Pump(1));
    // A: a round trip of one second, of which half is added.
    EXPECT_NEAR(static_cast<double>(clock_->ClockOffset()), 9'500.0, 1e-3);
    EXPECT_EQ(changes_, (std::vector<std::string>{"Clock offset: 19.00 seconds", "Clock offset: 9.50 seconds"}));
}

TEST_F(ClockResyncTest, MeasuresAgainFourHoursAfterTheLastStartEvenAfterAFailure) {
    server_.Serve(kPath, Reply("", 503));
    EXPECT_FALSE(resync_->ResyncClockIfDue());
    ASSERT_TRUE(Measure(*resync_));  // the one at start-up, failed

    source_.AdvanceTick(kResyncIntervalMs - 400);
    EXPECT_FALSE(resync_->ResyncClockIfDue());
    source_.AdvanceTick(1);
    server_.Serve(kPath, Reply(Seconds(kClockUnix + 3)));
    EXPECT_TRUE(resync_->ResyncClockIfDue());
    EXPECT_FALSE(resync_->ResyncClockIfDue()) << "the new measurement restarts the four hours";
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(server_.RequestCount(kPath), 2u);
    EXPECT_EQ(changes_.size(), 1u);
}

// A program left running across a change of summer time, or started inside the hour that the
// change back repeats, measures the same offset as any other: its own clock is what the system
// clock said at start moved on by the tick, whatever the zone's rules do meanwhile.
TEST_F(ClockResyncTest, SummerTimeChangesDoNotEnterTheOffset) {
    struct Case {
        const char* name;
        double startUtc;
        long double runMs;  // from start to the measurement
    };
    const long double fourHours = 4 * 3'600'000.0L;
    const Case cases[] = {
        {"running across the change to summer time", MakeDateTime(2024, 3, 10, 5, 0, 0), fourHours},
        {"running across the change back", MakeDateTime(2024, 11, 3, 4, 30, 0), fourHours},
        {"started in the first pass of the repeated hour", MakeDateTime(2024, 11, 3, 5, 30, 0), 0},
        {"started in the second pass of the repeated hour", MakeDateTime(2024, 11, 3, 6, 30, 0), 0},
        {"an ordinary summer day", MakeDateTime(2024, 7, 4, 12, 0, 0), fourHours},
    };
    for (const Case& c : cases) {
        FakeTimeSource source;
        source.SetUtc(c.startUtc);
        CorrectedClock clock(source);
        ClockResync resync(clock, dispatcher_, server_.Url(kPath), {}, ".");
        source.AdvanceTick(c.runMs);
        // The service agrees with this machine's clock.
        server_.Serve(kPath, Reply(Seconds(DateTimeToUnix(c.startUtc, true) + c.runMs / 1000)));
        resync.ResyncClock();
        ASSERT_TRUE(Pump(1)) << c.name;
        EXPECT_NEAR(static_cast<double>(clock.ClockOffset()), 0.0, 1.0) << c.name;
    }
}

TEST_F(ClockResyncTest, CompletionAfterTheOwnerIsGoneIsDropped) {
    server_.Serve(kPath, Reply(Seconds(kClockUnix + 60)));
    resync_->ResyncClock();
    resync_.reset();
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(clock_->ClockOffset(), 0);
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ClockResyncTest, MeasurementCutShortAtExitLeavesNothingBehind) {
    TestReply slow = Reply(Seconds(kClockUnix + 60));
    slow.Delay = 10s;
    server_.Serve(kPath, slow);
    resync_->ResyncClock();
    resync_->ResyncClock();
    TerminateWorkers();
    EXPECT_TRUE(WaitForWorkers(10s));
    EXPECT_EQ(dispatcher_->RunPending(), 0u);
    EXPECT_EQ(clock_->ClockOffset(), 0);
}

TEST(ClockResyncSystemTest, MeasuresTheRealClock) {
    ASSERT_TRUE(OpenHttpSession());
    TestServer server;
    ASSERT_TRUE(server.Start());
    server.Handle(kPath, [](const TestRequest&) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long double seconds = std::chrono::duration<long double>(now).count();
        return Reply(Seconds(seconds - 2.5L));
    });
    auto dispatcher = std::make_shared<QueuedDispatcher>();
    CorrectedClock clock;
    std::string hint;
    ClockResync resync(clock, dispatcher, server.Url(kPath), [&](const std::string& text) { hint = text; });

    resync.ResyncClock();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (hint.empty() && std::chrono::steady_clock::now() < deadline) {
        if (dispatcher->WaitForJob(20ms)) dispatcher->RunPending();
    }
    EXPECT_NEAR(static_cast<double>(clock.ClockOffset()), -2500.0, 500.0);
    EXPECT_EQ(hint, ClockOffsetHint(clock.ClockOffset() / 1000, resync.DecimalSeparator()));
    EXPECT_TRUE(WaitForWorkers(10s));
}

// Only a plain decimal moment from 2020 up to 2100 is a reply; anything else is garbage.
TEST(ServiceTimeTest, TakesOnlyAPlainMomentInRange) {
    struct Case {
        const char* body;
        const char* separator;
        std::optional<long double> expected;
    };
    const std::nullopt_t no = std::nullopt;
    const Case cases[] = {
        {"1700000000", ".", 1700000000.0L},
        {"  1700000000.5\r\n", ".", 1700000000.5L},
        {"1700000000.5", ",", 1700000000.5L},  // the service's point, in a comma locale
        {"1700000000,5", ",", 1700000000.5L},
        {"1700000000\xd9\xab" "5", "\xd9\xab", 1700000000.5L},  // a separator of two bytes
        {"1700000000.5", "\xd9\xab", 1700000000.5L},
        {"1700000000.123456789", ".", 1700000000.123456789L},
        {"01700000000", ".", 1700000000.0L},
        {"1577836800", ".", 1577836800.0L},  // 2020-01-01 00:00:00
        {"4102444799.999", ".", 4102444799.999L},
        {"1577836799.999", ".", no},  // 2019
        {"4102444800", ".", no},  // 2100-01-01
        {"99999999999999999999", ".", no},
        {"0", ".", no},
        {"17", ".", no},
        {"1700000000,5", ".", no},  // a comma that is not the user's separator
        {"1,700,000,000", ",", no},
        {"+1700000000", ".", no},
        {"-1700000000", ".", no},
        {"1.7e9", ".", no},
        {"1700000000e0", ".", no},
        {"8444444e4448", ".", no},
        {"1700000000.", ".", no},
        {".5", ".", no},
        {"1700000000.5.5", ".", no},
        {"1700000000.5,5", ",", no},
        {"1700 000000", ".", no},
        {"", ".", no},
        {" ", ".", no},
        {".", ".", no},
        {"0x65000000", ".", no},
        {"inf", ".", no},
        {"nan", ".", no},
        {"1700000000 seconds", ".", no},
        {"<html>", ".", no},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseServiceTime(c.body, c.separator), c.expected) << "'" << c.body << "'";
    EXPECT_EQ(ParseServiceTime(std::string_view("17000\0" "00000", 11), "."), std::nullopt);
    // Bounded: a long reply is refused before it is looked at.
    const std::string padded = std::string(kMaxServiceReplySize - 10, ' ') + "1700000000";
    EXPECT_EQ(ParseServiceTime(padded, "."), 1700000000.0L);
    EXPECT_EQ(ParseServiceTime(" " + padded, "."), std::nullopt);
}

struct HintCase {
    long double seconds;
    const char* separator;
    const char* expected;
};
const HintCase kHintCases[] = {
    {-1.5L, ".", "Clock offset: -1.50 seconds"},
    {-1.5L, ",", "Clock offset: -1,50 seconds"},
    {0, ".", "Clock offset: 0.00 seconds"},
    {-0.001L, ".", "Clock offset: 0.00 seconds"},
    {-0.001L, ",", "Clock offset: 0,00 seconds"},
    {12.3456L, ".", "Clock offset: 12.35 seconds"},
    {3600.25L, ",", "Clock offset: 3600,25 seconds"},
};

TEST(ServiceTimeTest, HintHasTwoDecimalsWithTheUsersSeparator) {
    for (const HintCase& c : kHintCases) EXPECT_EQ(ClockOffsetHint(c.seconds, c.separator), c.expected) << c.expected;
}

// The program runs in the user's locale (the toolkit sets it from the environment); the C
// library's own separator must not leak into the hint.
TEST(ServiceTimeTest, HintDoesNotDependOnTheProcessLocale) {
    const test::ScopedCommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    for (const HintCase& c : kHintCases) EXPECT_EQ(ClockOffsetHint(c.seconds, c.separator), c.expected) << c.expected;
}

TEST(TimeServiceUrlTest, EnvironmentOverridesTheSettingWhichOverridesTheDefault) {
    EXPECT_EQ(TimeServiceUrl(std::nullopt), kDefaultTimeServiceUrl);
    EXPECT_EQ(TimeServiceUrl(std::string()), kDefaultTimeServiceUrl);
    EXPECT_EQ(TimeServiceUrl(std::string("http://127.0.0.1:8080/gettime2.php")), "http://127.0.0.1:8080/gettime2.php");
    EXPECT_TRUE(std::string(kDefaultTimeServiceUrl).ends_with("/gettime2.php"));
    const std::string stored = "http://time.example.net/gettime2.php";
    EXPECT_EQ(TimeServiceUrl(std::nullopt, stored), stored);
    EXPECT_EQ(TimeServiceUrl(std::string(), stored), stored);
    EXPECT_EQ(TimeServiceUrl(std::string("http://127.0.0.1:9/gettime2.php"), stored), "http://127.0.0.1:9/gettime2.php");
}

}  // namespace
}  // namespace ketl
