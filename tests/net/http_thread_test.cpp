/*
 * Tests THTTPThread and TGenericProcThread, which do their work on a worker and post their
 * completions to a TestLoop's dispatcher. The test thread plays the main loop and runs those
 * completions through RunUntil or RunPending. Workers are tracked globally through
 * TerminateWorkers, WaitForWorkers and RunningWorkers. The checks cover completion order, which
 * thread a completion runs on, containment of exceptions, abandonment on termination or a stopped
 * loop, and that the std::any tag is freed on every path.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/generic_proc_thread.h"
#include "net/http_session.h"
#include "net/http_thread.h"
#include "net/loopback_fixture.h"
#include "net/test_loop.h"
#include "testing/test_server.h"

namespace ketl {
namespace {

using namespace std::chrono_literals;
using test::TestReply;

// Every test ends with no worker left, so leaks show in the sanitizer build.
class WorkerTest : public test::LoopbackTest {
protected:
    // Terminates first so that workers blocked on an unserved loop are released, then waits up to
    // 10 s. A worker still counted afterwards fails the test that left it.
    void TearDown() override {
        TerminateWorkers();
        EXPECT_TRUE(WaitForWorkers(10s));
        EXPECT_EQ(RunningWorkers(), 0u);
    }

    test::TestLoop loop;
    // Captured when the fixture is built on the test thread, so completions can prove they ran on
    // it.
    const std::thread::id mainThread = std::this_thread::get_id();
};

// Copies of what a completion saw, kept so they can be checked after RunUntil returns.
struct Outcome {
    int calls = 0;
    std::string url;
    std::string body;
    bool success = false;
    uint32_t status = 0;
    int tag = 0;
    std::string headers;
    uint32_t contentLength = 0;
    std::string errorText;
    bool onMainThread = false;
};

// DoneProc must run before OnDone, both on the test thread, with the tag 42 passed back. The raw
// headers are filled because the thread requests them itself.
TEST_F(WorkerTest, HttpThreadHandsItsResultToTheMainThread) {
    server.Serve("/time", {.Body = "1700000000"});
    std::vector<std::string> order;
    Outcome seen;
    auto record = [&](THTTPThread& thread, const std::string& url, const std::string& body,
                      bool success, uint32_t status, std::any& tag) {
        ++seen.calls;
        seen.url = url;
        seen.body = body;
        seen.success = success;
        seen.status = status;
        seen.tag = std::any_cast<int>(tag);
        seen.headers = thread.Headers;
        seen.contentLength = thread.ContentLength;
        seen.errorText = thread.ErrorText;
        seen.onMainThread = std::this_thread::get_id() == mainThread;
    };
    THTTPThread::Start(
        loop.dispatcher, server.Url("/time"),
        [&](THTTPThread&, const std::string&, const std::string&, bool, uint32_t, std::any&) {
            order.push_back("DoneProc");
        },
        [&](auto&&... args) {
            order.push_back("OnDone");
            record(args...);
        },
        42, 20000, 0, NullStr, NullStr);

    ASSERT_TRUE(loop.RunUntil([&] { return seen.calls > 0; }));
    EXPECT_EQ(order, (std::vector<std::string>{"DoneProc", "OnDone"}));
    EXPECT_TRUE(seen.onMainThread);
    EXPECT_EQ(seen.url, server.Url("/time"));
    EXPECT_EQ(seen.body, "1700000000");
    EXPECT_TRUE(seen.success);
    EXPECT_EQ(seen.status, 200u);
    EXPECT_EQ(seen.tag, 42);
    EXPECT_TRUE(seen.headers.starts_with("HTTP/1.1 200")) << "the thread wants the raw headers";
    EXPECT_EQ(seen.contentLength, 10u);
    EXPECT_EQ(seen.errorText, "");
}

// A null DoneProc is allowed. A 404 reaches OnDone as a failure with its body and an empty
// ErrorText.
TEST_F(WorkerTest, HttpThreadReportsFailuresThroughItsFields) {
    server.Serve("/gone", {.Status = 404, .Body = "no"});
    Outcome seen;
    THTTPThread::Start(loop.dispatcher, server.Url("/gone"), nullptr,
                       [&](THTTPThread& thread, const std::string&, const std::string& body,
                           bool success, uint32_t status, std::any&) {
                           ++seen.calls;
                           seen.body = body;
                           seen.success = success;
                           seen.status = status;
                           seen.errorText = thread.ErrorText;
                       });
    ASSERT_TRUE(loop.RunUntil([&] { return seen.calls > 0; }));
    EXPECT_FALSE(seen.success);
    EXPECT_EQ(seen.status, 404u);
    EXPECT_EQ(seen.body, "no");
    EXPECT_EQ(seen.errorText, "");
}

// The handler runs on the server's threads, hence the atomics. The compare-exchange loop raises
// mostInFlight to now only while now is larger, retrying when another thread changed it first. The
// 300 ms pause holds each request open so overlap can show. Each tag i is checked against its own
// body, so a completion paired with the wrong reply is counted.
TEST_F(WorkerTest, SeveralHttpThreadsRunAtOnce) {
    std::atomic<int> inFlight = 0;
    std::atomic<int> mostInFlight = 0;
    server.Handle("/slow", [&](const test::TestRequest& req) {
        const int now = ++inFlight;
        int most = mostInFlight.load();
        while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
        }
        server.Pause(300ms);
        --inFlight;
        return TestReply{.Body = "reply to " + req.Target};
    });
    constexpr int kThreads = 8;
    std::set<int> tags;
    int wrongBodies = 0;
    for (int i = 0; i < kThreads; ++i) {
        THTTPThread::Start(
            loop.dispatcher, server.Url("/slow?n=" + std::to_string(i)), nullptr,
            [&](THTTPThread&, const std::string&, const std::string& body, bool success, uint32_t,
                std::any& tag) {
                const int n = std::any_cast<int>(tag);
                tags.insert(n);
                if (!success || body != "reply to /slow?n=" + std::to_string(n)) {
                    ++wrongBodies;
                }
            },
            i);
    }
    ASSERT_TRUE(loop.RunUntil([&] { return tags.size() == kThreads; }));
    EXPECT_EQ(wrongBodies, 0);
    EXPECT_GT(mostInFlight.load(), 1) << "requests ran one after another";
}

// Both completions throw, but neither exception reaches the loop or the worker. onDoneCalls
// reaching 1 shows OnDone has a guard separate from DoneProc's. The second Start proves the loop
// still serves completions afterwards.
TEST_F(WorkerTest, ExceptionInACompletionReachesNeitherWorkerNorLoop) {
    server.Serve("/x", {.Body = "x"});
    int doneProcCalls = 0;
    int onDoneCalls = 0;
    THTTPThread::Start(
        loop.dispatcher, server.Url("/x"),
        [&](THTTPThread&, const std::string&, const std::string&, bool, uint32_t, std::any&) {
            ++doneProcCalls;
            throw std::runtime_error("completion failed");
        },
        [&](THTTPThread&, const std::string&, const std::string&, bool, uint32_t, std::any&) {
            ++onDoneCalls;  // its own guard: still called after the first one threw
            throw 7;
        });
    EXPECT_NO_THROW(loop.RunUntil([&] { return onDoneCalls > 0; }));
    EXPECT_EQ(doneProcCalls, 1);
    EXPECT_EQ(onDoneCalls, 1);
    EXPECT_TRUE(WaitForWorkers(10s)) << "the worker must end normally";

    // The loop goes on serving completions.
    bool later = false;
    THTTPThread::Start(loop.dispatcher, server.Url("/x"), nullptr,
                       [&](auto&&...) { later = true; });
    EXPECT_TRUE(loop.RunUntil([&] { return later; }));
}

// The tag (like a measurement's block) is freed with the thread even when no completion runs.
struct TagProbe {
    std::shared_ptr<int> held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    // exchange leaves held null, so nothing here keeps the int alive.
    std::any Release() { return std::exchange(held, nullptr); }
};

TEST_F(WorkerTest, TerminateAbandonsARunningRequestWithoutLeaks) {
    server.Serve("/silent", {.Body = "late", .Delay = 30s});
    TagProbe probe;
    bool completed = false;
    THTTPThread::Start(
        loop.dispatcher, server.Url("/silent"), nullptr, [&](auto&&...) { completed = true; },
        probe.Release());
    // Waits until the server has the request, so termination hits mid-request rather than before
    // it.
    ASSERT_TRUE(loop.RunUntil([&] { return server.RequestCount("/silent") > 0; }));

    TerminateWorkers();
    EXPECT_TRUE(WaitForWorkers(10s)) << "the request should be abandoned promptly";
    // Drains anything queued; the abandoned request's completion must not be among it.
    loop.dispatcher->RunPending();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(probe.watch.expired());
}

TEST_F(WorkerTest, TerminateReleasesAWorkerWaitingForAnIdleLoop) {
    server.Serve("/x", {.Body = "x"});
    TagProbe probe;
    bool completed = false;
    THTTPThread::Start(
        loop.dispatcher, server.Url("/x"), nullptr, [&](auto&&...) { completed = true; },
        probe.Release());
    // The completion is queued, but this "main loop" does not serve it.
    ASSERT_TRUE(loop.dispatcher->WaitForJob(10s));

    TerminateWorkers();
    EXPECT_TRUE(WaitForWorkers(10s));
    // Termination withdraws the queued completion, leaving nothing to run.
    EXPECT_EQ(loop.dispatcher->RunPending(), 0u);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(probe.watch.expired());
}

TEST_F(WorkerTest, StoppedLoopReleasesWaitingWorkers) {
    server.Serve("/x", {.Body = "x"});
    bool completed = false;
    THTTPThread::Start(loop.dispatcher, server.Url("/x"), nullptr,
                       [&](auto&&...) { completed = true; });
    ASSERT_TRUE(loop.dispatcher->WaitForJob(10s));
    // Stopping the dispatcher releases the waiting worker without running its completion. Workers
    // that finish later skip the wait entirely.
    loop.dispatcher->Stop();  // the loop has ended
    EXPECT_TRUE(WaitForWorkers(10s));
    EXPECT_FALSE(completed);

    // A worker that finishes after the loop stopped does not wait at all.
    THTTPThread::Start(loop.dispatcher, server.Url("/x"), nullptr,
                       [&](auto&&...) { completed = true; });
    EXPECT_TRUE(WaitForWorkers(10s));
    EXPECT_FALSE(completed);
}

TEST_F(WorkerTest, WorkerWithoutDispatcherFreesItselfSilently) {
    server.Serve("/x", {.Body = "x"});
    TagProbe probe;
    THTTPThread::Start(
        nullptr, server.Url("/x"), nullptr, [](auto&&...) { FAIL(); }, probe.Release());
    EXPECT_TRUE(WaitForWorkers(10s));
    EXPECT_EQ(server.RequestCount("/x"), 1u);
    EXPECT_TRUE(probe.watch.expired());
}

// Pieces are named P (proc), M (method), F (func), G (func method). An empty throwIn has '\0'
// first, which matches no piece name.
struct ProcCase {
    const char* name;
    bool withProc, withMethod, withFunc, withFuncMethod;
    bool funcAnswer, funcMethodAnswer;
    const char* throwIn;  // piece that throws std::runtime_error, or ""
    bool success;
    const char* ran;  // pieces that ran, in order
};

// Pieces run in the order P, M, F, G. A func answering false stops the later pieces and fails, as
// in "func says no" running PMF. A throw stops the rest and reaches the completion as an
// exception_ptr. The data "data" is always handed back.
TEST_F(WorkerTest, GenericProcThreadRunsThePiecesInOrder) {
    const ProcCase cases[] = {
        {"method only", false, true, false, false, true, true, "", true, "M"},
        {"all pieces", true, true, true, true, true, true, "", true, "PMFG"},
        {"func says no", true, true, true, true, false, true, "", false, "PMF"},
        {"func method says no", false, false, true, true, true, false, "", false, "FG"},
        {"proc throws", true, true, true, true, true, true, "P", false, "P"},
        {"method throws", true, true, true, true, true, true, "M", false, "PM"},
        // Work that threw has not succeeded, also when a function threw.
        {"func throws", true, true, true, true, true, true, "F", false, "PMF"},
        {"func method throws", false, false, true, true, true, true, "G", false, "FG"},
        {"nothing to do", false, false, false, false, true, true, "", true, ""},
    };
    for (const auto& c : cases) {
        std::string ran;
        bool done = false;
        // Starts opposite to the expected value, so a completion that never sets it is caught.
        bool success = !c.success;
        std::string failure;
        std::string dataSeen;
        const auto piece = [&](char name) {
            ran += name;
            if (c.throwIn[0] == name) {
                throw std::runtime_error(std::string("failed in ") + name);
            }
        };
        using Proc = TGenericProcThread::TProc;
        using Func = TGenericProcThread::TFunc;
        const Proc proc = [&](std::any&) { piece('P'); };
        const Proc method = [&](std::any&) { piece('M'); };
        const Func func = [&](std::any&) {
            piece('F');
            return c.funcAnswer;
        };
        const Func funcMethod = [&](std::any&) {
            piece('G');
            return c.funcMethodAnswer;
        };
        TGenericProcThread::Start(
            loop.dispatcher, std::string("data"), c.withProc ? proc : nullptr,
            c.withMethod ? method : nullptr, c.withFunc ? func : nullptr,
            c.withFuncMethod ? funcMethod : nullptr,
            [&](bool ok, std::any& data, const std::exception_ptr& exception) {
                done = true;
                success = ok;
                dataSeen = std::any_cast<std::string>(data);
                if (exception) {
                    try {
                        std::rethrow_exception(exception);
                    } catch (const std::exception& e) {
                        failure = e.what();
                    }
                }
            },
            nullptr);
        ASSERT_TRUE(loop.RunUntil([&] { return done; })) << c.name;
        EXPECT_EQ(ran, c.ran) << c.name;
        EXPECT_EQ(success, c.success) << c.name;
        EXPECT_EQ(dataSeen, "data") << c.name;
        EXPECT_EQ(failure, c.throwIn[0] ? std::string("failed in ") + c.throwIn : "") << c.name;
    }
}

// Unlike THTTPThread, the second completion shares the first one's guard, so a throw in the first
// skips it.
TEST_F(WorkerTest, GenericProcThreadCompletionsShareOneGuard) {
    int doneProcCalls = 0;
    int doneMethodCalls = 0;
    TGenericProcThread::Start(
        loop.dispatcher, {}, nullptr, [](std::any&) {}, nullptr, nullptr,
        [&](bool, std::any&, const std::exception_ptr&) {
            ++doneProcCalls;
            throw std::runtime_error("done failed");
        },
        [&](bool, std::any&, const std::exception_ptr&) { ++doneMethodCalls; });
    EXPECT_NO_THROW(loop.RunUntil([&] { return doneProcCalls > 0; }));
    EXPECT_TRUE(WaitForWorkers(10s));
    EXPECT_EQ(doneProcCalls, 1);
    EXPECT_EQ(doneMethodCalls, 0) << "the second completion is inside the same guard";
}

// A thrown int is not a std::exception, so the worker ends without running its completion, yet
// still frees its data.
TEST_F(WorkerTest, GenericProcThreadEndsQuietlyOnAForeignException) {
    TagProbe probe;
    bool completed = false;
    TGenericProcThread::Start(
        loop.dispatcher, probe.Release(), nullptr, [](std::any&) { throw 42; }, nullptr, nullptr,
        [&](bool, std::any&, const std::exception_ptr&) { completed = true; }, nullptr);
    EXPECT_TRUE(WaitForWorkers(10s));
    loop.dispatcher->RunPending();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(probe.watch.expired());
}

TEST_F(WorkerTest, GenericProcThreadRunsAtTheRequestedPriority) {
    const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    int seen = -100;
    bool done = false;
    TGenericProcThread::Start(
        loop.dispatcher, {}, nullptr,
        [&](std::any&) { seen = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); },
        nullptr, nullptr, [&](bool, std::any&, const std::exception_ptr&) { done = true; }, nullptr,
        TThreadPriority::Lower);
    ASSERT_TRUE(loop.RunUntil([&] { return done; }));
    // Lower adds 5 to the thread's nice value, capped at 19, the highest nice value.
    EXPECT_EQ(seen, std::min(base + 5, 19));
}

// The work spins until released, so termination is requested while it is still running. Once
// released, the worker must skip its completion and still free its data.
TEST_F(WorkerTest, TerminatedGenericProcThreadSkipsItsCompletion) {
    std::atomic<bool> release = false;
    TagProbe probe;
    bool completed = false;
    TGenericProcThread::Start(
        loop.dispatcher, probe.Release(), nullptr,
        [&](std::any&) {
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
        },
        nullptr, nullptr, [&](bool, std::any&, const std::exception_ptr&) { completed = true; },
        nullptr);
    TerminateWorkers();
    release = true;
    EXPECT_TRUE(WaitForWorkers(10s));
    loop.dispatcher->RunPending();
    EXPECT_FALSE(completed);
    EXPECT_TRUE(probe.watch.expired());
}

}  // namespace
}  // namespace ketl
