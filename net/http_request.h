#pragma once
// Blocking HTTP and HTTPS requests on the process's one session. They may run on any thread
// and never throw: the outcome, and every failure, is in the result.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "support/text_utils.h"

namespace ketl {

struct HttpRequestOptions {
    // NullStr means "none", which differs from an empty text.
    std::string UserName = NullStr;
    std::string Password = NullStr;
    // Milliseconds; 0 leaves the session's setting alone. A value above 0 is set on the
    // session and stays in force for later requests of every thread.
    uint32_t ConnectTimeout = 0;
    uint32_t ReceiveTimeout = 0;

    // GET only. Our transport keeps no cache, so either way the server is asked.
    bool UseCache = false;
    // GET only: fill HttpGetResult::Headers.
    bool WantHeaders = false;
    // GET only, called on the calling thread. Progress gets 0..1000 after each piece of the
    // body when the reply has a Content-Length; ShowProgress runs once, when the reply header
    // is in and progress will follow. ProcessMessages runs before each piece is taken, so a
    // window can stay alive during a download on its own thread. Anything they throw is
    // swallowed.
    std::function<void()> ShowProgress{};
    std::function<void(int position)> Progress{};
    std::function<void()> ProcessMessages{};

    // A stop request abandons the request (it fails with "operation cancelled").
    std::stop_token Cancel{};

    // GET only: the most body bytes taken; 0 = no bound. A reply that announces or sends more
    // fails as a broken body, so a hostile server cannot fill the memory.
    uint64_t MaxBodyBytes = 0;
};

struct HttpGetResult {
    // Status 200..299, no fewer body bytes than a given Content-Length, and the body read
    // to its end.
    bool Success = false;
    std::string Body;  // also for statuses outside 200..299
    uint32_t StatusCode = 0;
    uint32_t ContentLength = 0;  // 0 when absent
    double LastModified = 0;     // days since 1899-12-30 (UTC); 0 when absent
    // Empty on a clean run and for a mere status or length failure. Otherwise one of
    // "Connect Failed: " (the server was never reached), "Open Request Failed: " (the request
    // could not be set up here) or "Send Request Failed: " (connected, but no reply header came)
    // followed by the error text, or the error text alone when the body broke off. Every error
    // text ends in " (0x" + eight hex digits + ")".
    std::string ErrorText;
    // Raw reply header lines, CR LF separated, when wanted and no longer than 1,024 bytes.
    std::string Headers;
};

struct HttpHeadResult {
    bool Success = false;  // status 200..299
    uint32_t StatusCode = 0;
    uint64_t ContentLength = 0;
    double LastModified = 0;
    // Only what the server said about a failure; the transport's error code is in the thread's
    // last OS error (LastErrorText()).
    std::string ErrorText;
};

// Longest raw header text handed out.
inline constexpr size_t kMaxRawHeaders = 1024;

[[nodiscard]] HttpGetResult HttpGetUrl(std::string_view url,
                                       const HttpRequestOptions& options = {});
[[nodiscard]] HttpHeadResult HttpHeadUrl(std::string_view url,
                                         const HttpRequestOptions& options = {});

}  // namespace ketl
