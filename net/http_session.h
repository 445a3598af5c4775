#pragma once
// The one HTTP session of the process. The program opens it in main() before any
// thread starts (OpenHttpSession) and every request of every thread is made on it;
// the timeouts a request sets stay set on the session for the requests after it.
// A request made while no session is open fails.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ketl {

class HttpSession {
public:
    // Timeouts the session starts with, in milliseconds.
    static constexpr uint32_t kDefaultConnectTimeout = 60'000;
    static constexpr uint32_t kDefaultReceiveTimeout = 60'000;

    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // The transfer library's share object (DNS cache, TLS sessions), for the request code.
    void* ShareHandle() const { return share_; }
    const std::string& UserAgent() const { return userAgent_; }

    uint32_t ConnectTimeout() const { return connectTimeout_.load(); }
    void SetConnectTimeout(uint32_t milliseconds) { connectTimeout_.store(milliseconds); }
    // Longest silence allowed while waiting for the reply and its body.
    uint32_t ReceiveTimeout() const { return receiveTimeout_.load(); }
    void SetReceiveTimeout(uint32_t milliseconds) { receiveTimeout_.store(milliseconds); }

private:
    friend bool OpenHttpSession();
    struct Locks;
    HttpSession(void* share, std::unique_ptr<Locks> locks, std::string userAgent);

    void* share_;
    std::unique_ptr<Locks> locks_;
    std::string userAgent_;
    std::atomic<uint32_t> connectTimeout_{kDefaultConnectTimeout};
    std::atomic<uint32_t> receiveTimeout_{kDefaultReceiveTimeout};
};

// Opens the session unless it is open; true when it is open afterwards. The first call
// initialises the transfer library, so it belongs at the start of main(), while the
// process has one thread. A reopened session starts with the default timeouts.
bool OpenHttpSession();
// Closes the session: requests that start afterwards fail. Requests in flight finish on it.
void CloseHttpSession();
// The open session, or null.
std::shared_ptr<HttpSession> CurrentHttpSession();

// The program's default title for a program file: the file name without folder and
// extension, its first character kept and every other turned to lower case.
std::string ProgramTitle(std::string_view programPath);

// Text of the module's last failure and status of the last completed request, written by
// whichever request ran last on any thread; informative only.
std::string HttpLastError();
uint32_t HttpLastStatus();
void SetHttpLastError(std::string text);
void SetHttpLastStatus(uint32_t status);

}  // namespace ketl
