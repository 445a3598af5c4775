/*
 * Implements the loopback test server on top of cpp-httplib. Start builds a plain or TLS server,
 * sends every GET to Impl::Answer on a pool thread, and runs the accept loop on a thread of its
 * own. Answer records the request and looks up the handler for the exact path under the shared
 * mutex. SendBody then turns the reply's fields into a fixed body, a content provider that may
 * stop short, or a chunked stream. The stopping flag and condition variable let Stop end every
 * Delay and ChunkPause early before it joins the listener.
 */
#include "testing/test_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <strings.h>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace ketl::test {

namespace {

// Compares header names without regard to case. The size check comes first, so strncasecmp never
// reads past either view: "Host" matches "host" but not "Hostname".
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A self-signed certificate for 127.0.0.1, made fresh for each TLS server.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        if (key == nullptr || cert == nullptr) {
            return;
        }
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from one hour (3600 s) before creation to one day (86400 s) after it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
    }
    // The OpenSSL free functions accept null, so an object whose construction stopped early is
    // released too.
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    SelfSigned(const SelfSigned&) = delete;
    SelfSigned& operator=(const SelfSigned&) = delete;
};

}  // namespace

// Scans in the order the headers arrived, so the first match wins.
std::string TestRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers) {
        if (SameName(key, name)) {
            return value;
        }
    }
    return {};
}

bool TestRequest::HasHeader(std::string_view name) const {
    return std::any_of(Headers.begin(), Headers.end(),
                       [&](const auto& h) { return SameName(h.first, name); });
}

struct TestServer::Impl {
    bool tls = false;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;

    // Guards stopping, routes and requests, which the test thread and the handler threads share.
    mutable std::mutex mutex;
    mutable std::condition_variable stopSignal;
    bool stopping = false;
    std::map<std::string, TestHandler, std::less<>> routes;
    std::vector<TestRequest> requests;

    // wait_for with a predicate returns true when stopping became true, so the negation is true
    // only when the whole time passed. Stop during a 5 s Delay wakes the wait at once and gives
    // false.
    bool Pause(std::chrono::milliseconds time) const {
        std::unique_lock lock(mutex);
        return !stopSignal.wait_for(lock, time, [this] { return stopping; });
    }

    bool Stopping() const {
        std::lock_guard lock(mutex);
        return stopping;
    }

    void Answer(const httplib::Request& req, httplib::Response& res);
    void SendBody(const TestReply& reply, httplib::Response& res);
};

// Records the request before running its handler, so Requests shows it even while its reply is
// still delayed. The handler is copied out under the lock and called without it, so a handler may
// call Handle or Requests, and slow handlers do not block each other.
void TestServer::Impl::Answer(const httplib::Request& req, httplib::Response& res) {
    TestRequest seen;
    seen.Method = req.method;
    seen.Path = req.path;
    seen.Target = req.target;
    for (const auto& [key, value] : req.headers) {
        seen.Headers.emplace_back(key, value);
    }

    TestHandler handler;
    {
        std::lock_guard lock(mutex);
        requests.push_back(seen);
        if (auto it = routes.find(req.path); it != routes.end()) {
            handler = it->second;
        }
    }
    TestReply reply;
    if (handler) {
        reply = handler(seen);
    } else {
        reply.Status = 404;
        reply.Body = "Not Found";
    }
    // The result is ignored: a Delay cut short by Stop still sends the reply.
    if (reply.Delay.count() > 0) {
        Pause(reply.Delay);
    }

    res.status = reply.Status;
    for (const auto& [key, value] : reply.Headers) {
        res.set_header(key, value);
    }
    SendBody(reply, res);
}

void TestServer::Impl::SendBody(const TestReply& reply, httplib::Response& res) {
    // The body is shared so the provider lambdas, which httplib calls after SendBody returns, keep
    // it alive.
    auto body = std::make_shared<const std::string>(reply.Body);
    // Without ChunkSize the whole body is one piece; the max with 1 keeps an empty body from
    // giving a piece of 0. A 10-byte body with ChunkSize 4 goes out as 4, 4 and 2 bytes.
    const size_t piece = reply.ChunkSize > 0 ? reply.ChunkSize : std::max<size_t>(body->size(), 1);
    const auto pause = reply.ChunkPause;

    if (reply.Chunked) {
        const bool cutOff = reply.CutOff;
        res.set_chunked_content_provider(
            reply.ContentType,
            [this, body, piece, pause, cutOff](size_t offset, httplib::DataSink& sink) {
                if (offset >= body->size()) {
                    // Returning false instead of calling done() leaves out the terminating chunk.
                    if (cutOff) {
                        return false;  // drops the connection mid-stream
                    }
                    sink.done();
                    return true;
                }
                // There is no pause before the first piece, and a pause cut short by Stop ends the
                // stream.
                if (offset > 0 && pause.count() > 0 && !Pause(pause)) {
                    return false;
                }
                const size_t n = std::min(piece, body->size() - offset);
                return sink.write(body->data() + offset, n);
            });
        return;
    }

    // The plain case: set_content sends the body with its true Content-Length.
    if (!reply.AnnouncedLength && reply.ChunkSize == 0) {
        res.set_content(*body, reply.ContentType);
        return;
    }

    // With AnnouncedLength 1000 and body "x", the first call writes 1 byte. The next call has
    // offset 1 >= size and returns false, which closes the connection 999 bytes short.
    const size_t announced = reply.AnnouncedLength.value_or(body->size());
    res.set_content_provider(
        announced, reply.ContentType,
        [this, body, piece, pause](size_t offset, size_t length, httplib::DataSink& sink) {
            // Past the real body: close the connection short of the announced length.
            if (offset >= body->size() || Stopping()) {
                return false;
            }
            if (offset > 0 && pause.count() > 0 && !Pause(pause)) {
                return false;
            }
            // Limited by the piece size, what is left of the body, and the length httplib asks
            // for.
            const size_t n = std::min({piece, body->size() - offset, length});
            return sink.write(body->data() + offset, n);
        });
}

TestServer::TestServer(bool tls) : impl_(std::make_unique<Impl>()) {
    impl_->tls = tls;
}

TestServer::~TestServer() {
    Stop();
}

bool TestServer::Start() {
    // A second Start does not rebuild the server; it reports whether the first one got a port.
    if (impl_->server) {
        return port_ > 0;
    }
    if (impl_->tls) {
        SelfSigned credentials;
        if (credentials.cert == nullptr || credentials.key == nullptr) {
            return false;
        }
        impl_->server = std::make_unique<httplib::SSLServer>(credentials.cert, credentials.key);
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    auto& server = *impl_->server;
    if (!server.is_valid()) {
        return false;
    }
    // Enough handler threads for tests that keep several slow requests open.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // The pattern ".*" sends every path to Answer, which does the exact-path lookup itself.
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        impl_->Answer(req, res);
    });

    // A failed bind leaves port_ at 0, so Port and Url never carry a negative value.
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        port_ = 0;
        return false;
    }
    // The thread refers to the server by reference; Stop joins the thread before it resets
    // impl_->server.
    impl_->listener = std::thread([&server] { server.listen_after_bind(); });
    // stop() is only heard once the accept loop runs.
    for (int i = 0; i < 5000 && !server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return server.is_running();
}

// The order matters. Setting stopping and notifying first releases handlers waiting in Pause. Then
// stop() ends the accept loop, the join waits for it, and the reset lets the destructor's own Stop
// return at once.
void TestServer::Stop() {
    if (!impl_->server) {
        return;
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopSignal.notify_all();
    impl_->server->stop();
    if (impl_->listener.joinable()) {
        impl_->listener.join();
    }
    impl_->server.reset();
}

std::string TestServer::Url(std::string_view path) const {
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

void TestServer::Serve(const std::string& path, TestReply reply) {
    // The reply is moved into the lambda, so every request to the path gets a copy of the same
    // reply.
    Handle(path, [reply = std::move(reply)](const TestRequest&) { return reply; });
}

void TestServer::Handle(const std::string& path, TestHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[path] = std::move(handler);
}

std::vector<TestRequest> TestServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

size_t TestServer::RequestCount(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    // Counts by Path, so "/a" and "/a?x=1" both count for "/a".
    return static_cast<size_t>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                             [&](const TestRequest& r) { return r.Path == path; }));
}

bool TestServer::Pause(std::chrono::milliseconds time) const {
    return impl_->Pause(time);
}

// Builds the date from fixed English name tables rather than strftime, so the process locale
// cannot change the day or month names. gmtime_r gives UTC; tm_year counts from 1900.
std::string TestServer::HttpDate(std::time_t unixSeconds) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    gmtime_r(&unixSeconds, &t);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday],
                  t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// Sets both spellings, and "*" matches every host.
void BypassProxies() {
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
}

}  // namespace ketl::test
