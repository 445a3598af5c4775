/*
 * Runs HttpGetUrl and HttpHeadUrl against the fixture's local TestServer and checks each result's
 * fields together with the last-call state read through HttpLastError, HttpLastStatus and
 * LastOsError. Each test first registers replies with Serve or Handle, then makes the call, then
 * inspects server.Requests() to see what actually went out. Table-driven tests run their rows one
 * after another on the same session, so row order matters wherever a row sets a timeout that later
 * rows inherit. Extra servers (TLS, closed port, silent listener) stand in for failures that the
 * main server cannot produce.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "net/error_text.h"
#include "net/http_request.h"
#include "net/http_session.h"
#include "net/inet_errors.h"
#include "net/loopback_fixture.h"
#include "platform/last_error.h"
#include "testing/silent_listener.h"
#include "testing/test_server.h"

namespace ketl {
namespace {

using namespace std::chrono_literals;
using test::TestReply;
using test::TestServer;

// Unresolvable on purpose: the ".invalid" domain never exists, and a 64-byte label is longer
// than DNS allows, so the resolver gives up before it sends a query anywhere.
const std::string kUnresolvableHost = std::string(64, 'x') + ".invalid";

// Dates are days since 1899-12-30.
double DateTimeOfUnix(std::time_t seconds) {
    // Divides by 86400 to get days, then adds 25569, the day count between the two epochs. For
    // example, 86400 seconds gives 1.0 + 25569 = 25570.0.
    return static_cast<double>(seconds) / 86400.0 + 25569.0;
}

// Accepts text that ends in a space followed by "(0x" and exactly eight uppercase hex digits in
// parentheses. The $ anchor means the code must be the last thing in the text. The regex is
// static, so it is compiled once.
bool EndsInHexCode(const std::string& text) {
    static const std::regex suffix(R"( \(0x[0-9A-F]{8}\)$)");
    return std::regex_search(text, suffix);
}

using HttpRequestTest = test::LoopbackTest;

// One row of the GET table: the reply the server sends and every field the result must then hold.
// A receiveTimeout of 0 passes no timeout, so the row inherits whatever an earlier row left on the
// session.
struct GetCase {
    const char* name;
    TestReply reply;
    bool success;
    uint32_t status;
    uint32_t contentLength;
    std::string body;
    int32_t errorCode;  // 0: no error text expected
    uint32_t receiveTimeout = 0;
};

// Every row re-registers "/case", so each call sees only its own reply. "/target" is set up once
// for the redirect row. Traced rows: "short body" announces 100 bytes but sends 60, so
// ContentLength stays 100, the 60 bytes are kept, and the request fails with no error text. "body
// stalls" delivers its first 4-byte chunk and then goes silent for longer than the 300 ms timeout,
// so Body is "0123". The redirect row reports the target's length, 10 for "redirected".
TEST_F(HttpRequestTest, GetOutcomesFollowStatusLengthAndBody) {
    const std::string sixty(60, 's');
    server.Serve("/target", {.Body = "redirected"});
    // clang-format off
    const GetCase cases[] = {
        {"200 with length", {.Body = "hello"}, true, 200, 5, "hello", 0},
        {"200 without length", {.Body = "chunked body", .Chunked = true},
         true, 200, 0, "chunked body", 0},
        {"200 empty", {}, true, 200, 0, "", 0},
        {"201", {.Status = 201, .Body = "made"}, true, 201, 4, "made", 0},
        {"short body", {.Body = sixty, .AnnouncedLength = 100}, false, 200, 100, sixty, 0},
        {"404 body still read", {.Status = 404, .Body = "missing"}, false, 404, 7, "missing", 0},
        {"500", {.Status = 500, .Body = "oops"}, false, 500, 4, "oops", 0},
        {"300 without location", {.Status = 300, .Body = "pick"}, false, 300, 4, "pick", 0},
        {"redirect followed", {.Status = 302, .Body = "moved", .Headers = {{"Location", "/target"}}},
         true, 200, 10, "redirected", 0},
        // A body that breaks off fails the request even without a Content-Length to compare.
        {"stream cut off", {.Body = "partial", .Chunked = true, .CutOff = true},
         false, 200, 0, "partial", kInetConnectionAborted},
        {"body stalls", {.Body = "0123456789", .ChunkSize = 4, .ChunkPause = 30s},
         false, 200, 10, "0123", kInetTimeout, 300},
        // The receive timeout limits silence, not the whole download.
        {"slow but steady body", {.Body = "0123456789", .ChunkSize = 1, .ChunkPause = 100ms},
         true, 200, 10, "0123456789", 0, 500},
    };
    // clang-format on
    for (const auto& c : cases) {
        server.Serve("/case", c.reply);
        const HttpGetResult r =
            HttpGetUrl(server.Url("/case"), {.ReceiveTimeout = c.receiveTimeout});
        EXPECT_EQ(r.Success, c.success) << c.name;
        EXPECT_EQ(r.StatusCode, c.status) << c.name;
        EXPECT_EQ(r.ContentLength, c.contentLength) << c.name;
        EXPECT_EQ(r.Body, c.body) << c.name;
        // No Last-Modified header in any row, so the date must stay 0.
        EXPECT_EQ(r.LastModified, 0) << c.name;
        if (c.errorCode == 0) {
            EXPECT_EQ(r.ErrorText, "") << c.name;
        } else {
            // A break in the body: the error text alone, without a step prefix.
            EXPECT_EQ(r.ErrorText, ErrorCodeText(c.errorCode)) << c.name;
            // On a break in the body the global last error mirrors the result's text exactly.
            EXPECT_EQ(HttpLastError(), r.ErrorText) << c.name;
        }
        // The last status follows the final reply, so the redirect row reports 200 here, not 302.
        EXPECT_EQ(HttpLastStatus(), c.status) << c.name;
    }
}

// The same header must give the same date through GET and HEAD. A header that cannot be parsed
// yields 0 rather than failing the request.
TEST_F(HttpRequestTest, LastModifiedBecomesADateTime) {
    const std::time_t when = 1700000000;  // 2023-11-14 22:13:20 UTC
    server.Serve("/dated",
                 {.Body = "x", .Headers = {{"Last-Modified", TestServer::HttpDate(when)}}});
    server.Serve("/garbled", {.Body = "x", .Headers = {{"Last-Modified", "yesterday"}}});

    EXPECT_DOUBLE_EQ(HttpGetUrl(server.Url("/dated")).LastModified, DateTimeOfUnix(when));
    EXPECT_DOUBLE_EQ(HttpHeadUrl(server.Url("/dated")).LastModified, DateTimeOfUnix(when));
    EXPECT_EQ(HttpGetUrl(server.Url("/garbled")).LastModified, 0);
}

// A hostile server must not fill the memory: a bounded GET stops at the bound, whether the reply
// announces its length or streams it in chunks.
TEST_F(HttpRequestTest, BoundedBodiesStopAtTheBound) {
    // The body is 5000 bytes, one byte over the first bound and exactly the second. Both the sized
    // and the chunked path are checked.
    const std::string body(5000, 'b');
    server.Serve("/sized", {.Body = body});
    server.Serve("/chunked", {.Body = body, .Chunked = true, .ChunkSize = 512});
    for (const char* path : {"/sized", "/chunked"}) {
        HttpRequestOptions options;
        options.MaxBodyBytes = 4999;
        const HttpGetResult over = HttpGetUrl(server.Url(path), options);
        EXPECT_FALSE(over.Success) << path;
        // Past the bound the body is dropped entirely, not cut to 4999 bytes.
        EXPECT_TRUE(over.Body.empty()) << path;
        EXPECT_NE(over.ErrorText.find("The reply is longer than 4999 bytes"), std::string::npos) << over.ErrorText;
        // The message carries a closing parenthesized suffix, like the code suffix on transport
        // errors.
        EXPECT_TRUE(over.ErrorText.ends_with(")")) << over.ErrorText;

        // The bound is inclusive: a body of exactly MaxBodyBytes succeeds.
        options.MaxBodyBytes = 5000;
        const HttpGetResult at = HttpGetUrl(server.Url(path), options);
        EXPECT_TRUE(at.Success) << path << ": " << at.ErrorText;
        EXPECT_EQ(at.Body, body) << path;
    }
}

TEST_F(HttpRequestTest, CapitalSchemeIsPlainHttpAndPathIsTrimmed) {
    server.Serve("/echo", {.Body = "plain"});
    // The scheme is uppercase, yet the plain-text server answers. The path carries a space after
    // the slash and a trailing space, and the server must see neither in the target.
    const std::string url = "HTTPS://127.0.0.1:" + std::to_string(server.Port()) + "/ echo?x=1 ";
    const HttpGetResult r = HttpGetUrl(url);
    EXPECT_TRUE(r.Success) << r.ErrorText;
    EXPECT_EQ(r.Body, "plain");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Target, "/echo?x=1");
}

TEST_F(HttpRequestTest, SendsProgramTitleAsUserAgentAndAcceptsAnyType) {
    server.Serve("/ua", {.Body = "x"});
    ASSERT_TRUE(HttpGetUrl(server.Url("/ua")).Success);
    const auto seen = server.Requests().at(0);
    // The expected agent is this test program's title.
    EXPECT_EQ(seen.Header("User-Agent"), "net_http_test");
    EXPECT_EQ(seen.Header("Accept"), "*/*");
    // No credentials were given, so no Authorization header may appear at all.
    EXPECT_FALSE(seen.HasHeader("Authorization"));
}

// Finds the header block's fixed size from one probe, then pads the headers to land exactly on
// kMaxRawHeaders and one byte past it. For example, if fixedPart were 150 with a limit of 1024, a
// pad of 874 is kept and a pad of 875 is dropped.
TEST_F(HttpRequestTest, RawHeadersUpTo1024Bytes) {
    const auto padded = [&](size_t pad) {
        server.Serve("/h", {.Body = "body", .Headers = {{"X-Pad", std::string(pad, 'p')}}});
        return HttpGetUrl(server.Url("/h"), {.WantHeaders = true});
    };
    const HttpGetResult probe = padded(100);
    ASSERT_TRUE(probe.Success);
    ASSERT_FALSE(probe.Headers.empty());
    EXPECT_TRUE(probe.Headers.starts_with("HTTP/1.1 200 OK\r\n")) << probe.Headers;
    EXPECT_TRUE(probe.Headers.ends_with("\r\n\r\n")) << probe.Headers;
    EXPECT_NE(probe.Headers.find("X-Pad: " + std::string(100, 'p') + "\r\n"), std::string::npos);
    // Everything except the 100 pad bytes; the other headers do not change with the pad length.
    const size_t fixedPart = probe.Headers.size() - 100;

    const HttpGetResult fits = padded(kMaxRawHeaders - fixedPart);
    EXPECT_TRUE(fits.Success);
    EXPECT_EQ(fits.Headers.size(), kMaxRawHeaders);

    const HttpGetResult tooLong = padded(kMaxRawHeaders - fixedPart + 1);
    EXPECT_TRUE(tooLong.Success) << "long headers must not fail the request";
    // Over the limit, Headers is emptied rather than truncated, while the body still arrives.
    EXPECT_EQ(tooLong.Headers, "");
    EXPECT_EQ(tooLong.Body, "body");

    const HttpGetResult huge = padded(20000);
    EXPECT_TRUE(huge.Success);
    EXPECT_EQ(huge.Headers, "");

    // Without WantHeaders the raw headers are never filled, even when they would fit.
    EXPECT_EQ(HttpGetUrl(server.Url("/h")).Headers, "") << "headers only when wanted";
}

// prefix names the step that failed; code is the error whose text must follow that prefix and
// which must be left in LastOsError.
struct FailureCase {
    std::string name;
    std::string url;
    HttpRequestOptions options;
    std::string prefix;
    int32_t code;
};

// Each row must fail with prefix + ErrorCodeText(code), end in the hex suffix, leave the code as
// the last OS error, and report status 0 with an empty body. Connect-stage failures and send-stage
// failures are told apart by the prefix.
TEST_F(HttpRequestTest, TransportFailuresNameTheStepAndTheCode) {
    test::ClosedPort closed;
    test::SilentListener silent;
    ASSERT_TRUE(silent.Ready());
    TestServer tls(true);
    ASSERT_TRUE(tls.Start());
    tls.Serve("/", {.Body = "secret"});
    server.Serve("/silent", {.Body = "late", .Delay = 30s});
    const std::string loopback = "http://127.0.0.1:";

    // clang-format off
    const FailureCase cases[] = {
        {"name not resolved", "http://" + kUnresolvableHost + "/", {},
         "Connect Failed: ", kInetNameNotResolved},
        {"closed port", loopback + std::to_string(closed.Port()) + "/", {},
         "Connect Failed: ", kInetCannotConnect},
        {"no host", "http:///x", {}, "Connect Failed: ", kInetInvalidUrl},
        // The whole host part is the name: the text after "@" is not where the request goes.
        {"user information in the host part", "http://nobody@" + server.Url("/x").substr(7), {},
         "Connect Failed: ", kInetInvalidUrl},
        {"connect timeout", loopback + std::to_string(silent.Port()) + "/", {.ConnectTimeout = 300},
         "Connect Failed: ", kInetTimeout},
        {"silent server", server.Url("/silent"), {.ReceiveTimeout = 300},
         "Send Request Failed: ", kInetTimeout},
        {"untrusted certificate", tls.Url("/"), {}, "Send Request Failed: ", kInetInvalidCa},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Cleared first so that a code left by an earlier row cannot satisfy the LastOsError
        // check.
        SetLastOsError(0);
        const HttpGetResult r = HttpGetUrl(c.url, c.options);
        EXPECT_FALSE(r.Success) << c.name;
        EXPECT_EQ(r.ErrorText, c.prefix + ErrorCodeText(c.code)) << c.name;
        EXPECT_TRUE(EndsInHexCode(r.ErrorText)) << c.name << ": " << r.ErrorText;
        EXPECT_EQ(LastOsError(), c.code) << c.name;
        EXPECT_EQ(r.StatusCode, 0u) << c.name;
        EXPECT_EQ(r.Body, "") << c.name;
        EXPECT_EQ(HttpLastStatus(), 0u) << c.name;
    }
    // The certificate check fails during the send step, before any request line reaches the TLS
    // server.
    EXPECT_EQ(tls.RequestCount("/"), 0u) << "nothing is sent over an untrusted connection";
    EXPECT_EQ(server.RequestCount("/x"), 0u) << "nothing is sent to the host after \"@\"";
}

// The first call stores 300 ms on the current session. The second call gives no timeout, and the
// 30 s delay still trips that stored timeout.
TEST_F(HttpRequestTest, TimeoutsStayOnTheSessionForLaterRequests) {
    server.Serve("/fast", {.Body = "ok"});
    server.Serve("/silent", {.Body = "late", .Delay = 30s});
    ASSERT_TRUE(HttpGetUrl(server.Url("/fast"), {.ReceiveTimeout = 300}).Success);
    EXPECT_EQ(CurrentHttpSession()->ReceiveTimeout(), 300u);

    // No timeout given: the one set before still holds.
    const HttpGetResult r = HttpGetUrl(server.Url("/silent"));
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.ErrorText, "Send Request Failed: " + ErrorCodeText(kInetTimeout));
}

// With the session closed, both calls fail before touching the network. The result text stays
// empty, and only HttpLastError names the failed open. After OpenHttpSession the next success
// clears the last error.
TEST_F(HttpRequestTest, ClosedSessionFailsBeforeAnyRequest) {
    server.Serve("/x", {.Body = "x"});
    CloseHttpSession();
    const HttpGetResult get = HttpGetUrl(server.Url("/x"));
    EXPECT_FALSE(get.Success);
    EXPECT_EQ(get.ErrorText, "");
    EXPECT_EQ(HttpLastError(), "InternetOpen Failed");
    const HttpHeadResult head = HttpHeadUrl(server.Url("/x"));
    EXPECT_FALSE(head.Success);
    EXPECT_EQ(HttpLastError(), "InternetOpen Failed");
    EXPECT_EQ(server.Requests().size(), 0u);

    ASSERT_TRUE(OpenHttpSession());
    EXPECT_TRUE(HttpGetUrl(server.Url("/x")).Success);
    EXPECT_EQ(HttpLastError(), "");
}

TEST_F(HttpRequestTest, CredentialsGoOutOnlyWhenGiven) {
    server.Handle("/auth", [](const test::TestRequest& req) {
        // Only this exact header is accepted; anything else gets a 401 with a Basic challenge.
        if (req.Header("Authorization") == "Basic dXNlcjpwdw==") {  // user:pw
            return TestReply{.Body = "welcome"};
        }
        return TestReply{.Status = 401,
                         .Body = "who?",
                         .Headers = {{"WWW-Authenticate", "Basic realm=\"test\""}}};
    });
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        uint32_t status;
        const char* body;
        const char* authorization;  // last one the server saw; "" = none at all
    };
    // NullStr marks an absent value; "" is an empty one, and the third row shows that an empty
    // user name with a password still sends a header.
    const Case cases[] = {
        {"absent", NullStr, NullStr, 401, "who?", ""},
        {"given", "user", "pw", 200, "welcome", "Basic dXNlcjpwdw=="},
        {"empty user name is sent", "", "pw", 401, "who?", "Basic OnB3"},
    };
    for (const auto& c : cases) {
        // One call may make more than one request, so only the Authorization header of the last
        // request since this mark is compared.
        const size_t before = server.Requests().size();
        const HttpGetResult r =
            HttpGetUrl(server.Url("/auth"), {.UserName = c.user, .Password = c.password});
        EXPECT_EQ(r.StatusCode, c.status) << c.name;
        EXPECT_EQ(r.Body, c.body) << c.name << ": only the last reply's body counts";
        const auto requests = server.Requests();
        std::string authorization;
        for (size_t i = before; i < requests.size(); ++i) {
            authorization = requests[i].Header("Authorization");
        }
        EXPECT_EQ(authorization, c.authorization) << c.name;
        const HttpHeadResult head =
            HttpHeadUrl(server.Url("/auth"), {.UserName = c.user, .Password = c.password});
        EXPECT_EQ(head.StatusCode, c.status) << c.name << " (HEAD)";
    }
}

TEST_F(HttpRequestTest, ProgressRunsThroughTheFullRangeWithHooksBeforeEachRead) {
    // The header comment's "200000-byte" count, patterned so a misplaced piece would change the
    // content. It is sent in 20000-byte chunks with 5 ms pauses so it arrives in several reads.
    std::string body(200000, '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    server.Serve("/big", {.Body = body, .ChunkSize = 20000, .ChunkPause = 5ms});

    std::vector<std::string> events;
    const HttpGetResult r =
        HttpGetUrl(server.Url("/big"),
                   {.ShowProgress = [&] { events.push_back("show"); },
                    .Progress = [&](int position) { events.push_back(std::to_string(position)); },
                    .ProcessMessages = [&] { events.push_back("messages"); }});
    ASSERT_TRUE(r.Success) << r.ErrorText;
    EXPECT_EQ(r.Body, body);

    // Expected stream: "show", one hook before the first read, then for each piece its position
    // followed by another hook.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "show");
    EXPECT_EQ(events[1], "messages");
    std::vector<int> positions;
    // Steps two events per pass, because the ++i in the body adds to the loop's own increment.
    for (size_t i = 2; i < events.size(); ++i) {
        // Each piece: its progress, then the hook before the next read.
        ASSERT_LT(i + 1, events.size()) << "no hook after the last piece";
        ASSERT_EQ(events[i + 1], "messages") << "after event " << i;
        positions.push_back(std::stoi(events[i]));
        ++i;
    }
    ASSERT_GE(positions.size(), 2u) << "the body should come in several pieces";
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GE(positions.front(), 0);
    // Positions are scaled to 0..1000, so the full body ends exactly at 1000.
    EXPECT_EQ(positions.back(), 1000);
}

// A chunked reply has no length, so Progress is never called, yet the hook still runs on each
// read. Exceptions thrown from the hook, or from Progress on the sized reply, are swallowed and do
// not fail the download.
TEST_F(HttpRequestTest, NoProgressWithoutLengthAndFailingHooksAreIgnored) {
    server.Serve("/chunked",
                 {.Body = std::string(50000, 'c'), .Chunked = true, .ChunkSize = 10000});
    int progressCalls = 0;
    int hookCalls = 0;
    const HttpGetResult r =
        HttpGetUrl(server.Url("/chunked"), {.Progress = [&](int) { ++progressCalls; },
                                            .ProcessMessages =
                                                [&] {
                                                    ++hookCalls;
                                                    throw std::runtime_error("window gone");
                                                }});
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.Body.size(), 50000u);
    EXPECT_EQ(progressCalls, 0);
    EXPECT_GE(hookCalls, 2);

    server.Serve("/sized", {.Body = std::string(50000, 's'), .ChunkSize = 10000});
    const HttpGetResult sized = HttpGetUrl(
        server.Url("/sized"), {.Progress = [](int) { throw std::runtime_error("bar gone"); }});
    EXPECT_TRUE(sized.Success);
    EXPECT_EQ(sized.Body.size(), 50000u);
}

TEST_F(HttpRequestTest, CancelAbandonsTheRequest) {
    server.Serve("/silent", {.Body = "late", .Delay = 30s});
    std::stop_source stop;
    // The jthread requests a stop after 200 ms while the server holds its reply for 30 s. The
    // jthread is joined when it leaves scope.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const HttpGetResult r = HttpGetUrl(server.Url("/silent"), {.Cancel = stop.get_token()});
    EXPECT_FALSE(r.Success);
    // Cancellation surfaces as the send step failing with the cancelled code.
    EXPECT_EQ(r.ErrorText, "Send Request Failed: " + ErrorCodeText(kInetOperationCancelled));
}

TEST_F(HttpRequestTest, HeadReportsStatusAndHeaderFacts) {
    const std::time_t when = 1600000000;
    server.Serve("/file",
                 {.Body = "12345", .Headers = {{"Last-Modified", TestServer::HttpDate(when)}}});
    const HttpHeadResult found = HttpHeadUrl(server.Url("/file"));
    EXPECT_TRUE(found.Success);
    EXPECT_EQ(found.StatusCode, 200u);
    // HEAD takes the length from the header; no body is read.
    EXPECT_EQ(found.ContentLength, 5u);
    EXPECT_DOUBLE_EQ(found.LastModified, DateTimeOfUnix(when));
    EXPECT_EQ(found.ErrorText, "");
    EXPECT_EQ(server.Requests().back().Method, "HEAD");

    const HttpHeadResult missing = HttpHeadUrl(server.Url("/nothing"));
    // A 404 fails the HEAD but, as with GET, leaves ErrorText empty.
    EXPECT_FALSE(missing.Success);
    EXPECT_EQ(missing.StatusCode, 404u);
    EXPECT_EQ(HttpLastStatus(), 404u);
    EXPECT_EQ(missing.ErrorText, "");
}

// On a transport failure HEAD puts no text in the result or in HttpLastError, unlike GET. The code
// survives only as the last OS error, whose text carries the hex suffix.
TEST_F(HttpRequestTest, HeadFailureLeavesTheCodeInTheLastOsError) {
    test::ClosedPort closed;
    SetLastOsError(0);
    const HttpHeadResult r =
        HttpHeadUrl("http://127.0.0.1:" + std::to_string(closed.Port()) + "/f");
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.StatusCode, 0u);
    // An HTTP server leaves no response text, so the result holds none; the code is kept.
    EXPECT_EQ(r.ErrorText, "");
    EXPECT_EQ(HttpLastError(), "");
    EXPECT_EQ(LastOsError(), kInetCannotConnect);
    EXPECT_TRUE(EndsInHexCode(LastErrorText()));
}

}  // namespace
}  // namespace ketl
