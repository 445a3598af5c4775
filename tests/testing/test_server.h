#pragma once
// A small HTTP server on 127.0.0.1 for tests: each test registers the paths it
// needs (fixed replies or a function of the request) and the server answers
// GET and HEAD on a free port until it is stopped.

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ketl::test {

// One reply. The body goes out with a correct Content-Length unless one of
// the fields below says otherwise.
struct TestReply {
    int Status = 200;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers{};
    std::string ContentType = "text/plain";
    // Announce this Content-Length instead of the body's size; when it is
    // larger, the server sends the body and then closes the connection.
    std::optional<size_t> AnnouncedLength{};
    // Send the body chunked, so the reply has no Content-Length at all.
    bool Chunked = false;
    // With Chunked: close the connection after the body instead of ending
    // the chunked stream properly (a reply cut off in the middle).
    bool CutOff = false;
    // Wait this long before answering at all (a slow or silent server).
    std::chrono::milliseconds Delay{0};
    // Send the body in pieces of this size with a pause between them.
    size_t ChunkSize = 0;
    std::chrono::milliseconds ChunkPause{0};
};

// What the server saw of one request.
struct TestRequest {
    std::string Method;
    std::string Path;    // without the query
    std::string Target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> Headers;
    // Value of the first header of that name (case-insensitive), empty if none.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

using TestHandler = std::function<TestReply(const TestRequest&)>;

class TestServer {
public:
    // With tls set the server speaks HTTPS with a freshly made self-signed
    // certificate for 127.0.0.1 that no client trusts.
    explicit TestServer(bool tls = false);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Starts listening on 127.0.0.1 at a free port; false when that failed.
    bool Start();
    // Stops accepting, ends pending delays early and waits for the handlers.
    void Stop();

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (or https for a TLS server).
    std::string Url(std::string_view path) const;

    // Paths are matched exactly, without the query; a later registration of
    // the same path replaces the earlier one. Unknown paths get a 404.
    void Serve(const std::string& path, TestReply reply);
    void Handle(const std::string& path, TestHandler handler);

    // Requests received so far, oldest first.
    std::vector<TestRequest> Requests() const;
    size_t RequestCount(std::string_view path) const;

    // Waits up to the given time unless the server is stopping; true when the
    // whole time passed. Handlers use it for slow replies.
    bool Pause(std::chrono::milliseconds time) const;

    // An HTTP date as servers send it: "Sun, 06 Nov 1994 08:49:37 GMT".
    static std::string HttpDate(std::time_t unixSeconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// Sends every request of this process direct, whatever proxy the environment names, so that
// tests reach the loopback servers and nothing else.
void BypassProxies();

}  // namespace ketl::test
