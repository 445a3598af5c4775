#include "net/http_request.h"

#include <curl/curl.h>

#include <strings.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>

#include "net/error_text.h"
#include "net/http_session.h"
#include "net/http_transfer_errors.h"
#include "net/http_url.h"
#include "net/inet_errors.h"
#include "platform/last_error.h"

namespace ketl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kReadBufferSize = 16384;
constexpr long kMaxRedirects = 10;
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30
constexpr double kSecondsPerDay = 86400.0;

enum class Abort { None, ReceiveTimeout, Cancelled, TooLarge };

// What the callbacks of one transfer learn; lives on the requesting thread's stack.
struct Transfer {
    Transfer(const HttpRequestOptions& o, uint32_t receiveTimeoutMs)
        : options(o), receiveTimeout(receiveTimeoutMs) {}

    const HttpRequestOptions& options;
    std::chrono::milliseconds receiveTimeout;

    bool connected = false;  // a connection stands and the request is about to go out
    bool headerIn = false;   // a complete reply header (not an interim 1xx) has arrived
    std::string header;      // the lines of the latest reply header
    bool reading = false;
    uint32_t contentLength = 0;
    std::string body;

    Abort abort = Abort::None;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
};

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

// Runs a caller's hook; a failing hook must not break the download.
template <typename F>
void Guarded(F&& hook) {
    try {
        hook();
    } catch (...) {
    }
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The value of the first header line of that name, trimmed; nothing when there is none.
std::optional<std::string> HeaderValue(std::string_view header, std::string_view name) {
    size_t start = header.find('\n');  // skip the status line
    while (start != std::string_view::npos && start + 1 < header.size()) {
        const size_t lineStart = start + 1;
        const size_t lineEnd = header.find('\n', lineStart);
        const std::string_view line =
            header.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                       : lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameName(line.substr(0, colon), name)) {
            return Trim(line.substr(colon + 1));
        }
        start = lineEnd;
    }
    return std::nullopt;
}

// The status code of a status line ("HTTP/1.1 200 OK"); 0 when there is none.
uint32_t StatusOfLine(std::string_view line) {
    const size_t blank = line.find(' ');
    uint32_t status = 0;
    if (blank != std::string_view::npos) {
        std::from_chars(line.data() + blank + 1, line.data() + line.size(), status);
    }
    return status;
}

// Content-Length as a 32-bit number; 0 when absent or not such a number.
uint32_t ContentLengthOf(std::string_view header) {
    const auto text = HeaderValue(header, "Content-Length");
    uint32_t value = 0;
    if (!text || text->empty()) {
        return 0;
    }
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : 0;
}

// Last-Modified as a date-time; 0 when absent or unreadable.
double LastModifiedOf(std::string_view header) {
    const auto text = HeaderValue(header, "Last-Modified");
    if (!text) {
        return 0;
    }
    const time_t seconds = curl_getdate(text->c_str(), nullptr);
    return seconds == -1 ? 0 : static_cast<double>(seconds) / kSecondsPerDay + kUnixEpochDays;
}

// What the server said about the last failure beyond its status line. Only file-transfer
// protocols leave such a text; an HTTP exchange leaves none.
std::string ResponseInfo() {
    return {};
}

// The reply header is in and the body is about to be read (or there is none).
void StartReading(Transfer& t) {
    if (t.reading) {
        return;
    }
    t.reading = true;
    t.headerIn = true;
    t.contentLength = ContentLengthOf(t.header);
    if (t.options.ShowProgress) {
        Guarded(t.options.ShowProgress);
    }
    if (t.options.ProcessMessages) {
        Guarded(t.options.ProcessMessages);
    }
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t length = size * count;
    try {
        const std::string_view line(data, length);
        t.lastActivity = Clock::now();
        if (line.starts_with("HTTP/")) {
            t.header.assign(line);
            t.headerIn = false;
        } else {
            t.header.append(line);
            // A blank line ends a header; 1xx ones only announce the real one.
            if (Trim(line).empty() && StatusOfLine(t.header) >= 200) {
                t.headerIn = true;
            }
        }
    } catch (...) {
        return 0;  // out of memory: ends the transfer
    }
    return length;
}

size_t OnBodyPiece(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t length = size * count;
    try {
        StartReading(t);
        t.lastActivity = Clock::now();
        const uint64_t most = t.options.MaxBodyBytes;
        if (most > 0 && (t.contentLength > most || t.body.size() + length > most)) {
            t.abort = Abort::TooLarge;
            return 0;  // ends the transfer
        }
        t.body.append(data, length);
        if (t.contentLength > 0 && t.options.Progress) {
            const auto position =
                static_cast<int>(static_cast<uint64_t>(t.body.size()) * 1000 / t.contentLength);
            Guarded([&] { t.options.Progress(position); });
        }
        if (t.options.ProcessMessages) {
            Guarded(t.options.ProcessMessages);  // before the next piece is taken
        }
    } catch (...) {
        return 0;
    }
    return length;
}

// Called for every connection made or reused, right before the request goes out on it.
int OnConnected(void* self, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(self);
    t.connected = true;
    t.headerIn = false;
    t.lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Called often during the transfer, and about once a second while it waits.
int OnTick(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& t = *static_cast<Transfer*>(self);
    if (t.options.Cancel.stop_requested()) {
        t.abort = Abort::Cancelled;
        return 1;
    }
    if (!t.connected || t.receiveTimeout.count() == 0) {
        return 0;  // the library times the connection itself
    }
    const auto now = Clock::now();
    if (downloaded != t.downloaded || uploaded != t.uploaded) {
        t.downloaded = downloaded;
        t.uploaded = uploaded;
        t.lastActivity = now;
    } else if (now - t.lastActivity > t.receiveTimeout) {
        t.abort = Abort::ReceiveTimeout;
        return 1;
    }
    return 0;
}

template <typename T>
bool Set(CURL* easy, CURLoption option, T value) {
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

// A transfer handle with everything set; null when the library refused (last error set).
Easy OpenRequest(const HttpSession& session, const HttpUrlParts& parts, bool head, Transfer& t) {
    Easy easy(curl_easy_init());
    if (!easy) {
        SetLastOsError(kInetOutOfHandles);
        return nullptr;
    }
    CURL* e = easy.get();
    const std::string url = TransferUrl(parts);
    const auto& o = t.options;
    bool ok = Set(e, CURLOPT_SHARE, static_cast<CURLSH*>(session.ShareHandle())) &&
              Set(e, CURLOPT_URL, url.c_str()) && Set(e, CURLOPT_PROTOCOLS_STR, "http,https") &&
              Set(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
              Set(e, CURLOPT_FOLLOWLOCATION, 1L) && Set(e, CURLOPT_MAXREDIRS, kMaxRedirects) &&
              Set(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
              Set(e, CURLOPT_NOSIGNAL, 1L) && Set(e, CURLOPT_SSL_VERIFYPEER, 1L) &&
              Set(e, CURLOPT_SSL_VERIFYHOST, 2L) &&
              Set(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(session.ConnectTimeout())) &&
              Set(e, CURLOPT_BUFFERSIZE, kReadBufferSize) &&
              Set(e, CURLOPT_NOBODY, head ? 1L : 0L) &&
              Set(e, CURLOPT_HEADERFUNCTION, &OnHeaderLine) && Set(e, CURLOPT_HEADERDATA, &t) &&
              Set(e, CURLOPT_WRITEFUNCTION, &OnBodyPiece) && Set(e, CURLOPT_WRITEDATA, &t) &&
              Set(e, CURLOPT_PREREQFUNCTION, &OnConnected) && Set(e, CURLOPT_PREREQDATA, &t) &&
              Set(e, CURLOPT_XFERINFOFUNCTION, &OnTick) && Set(e, CURLOPT_XFERINFODATA, &t) &&
              Set(e, CURLOPT_NOPROGRESS, 0L);
    if (ok && !session.UserAgent().empty()) {
        ok = Set(e, CURLOPT_USERAGENT, session.UserAgent().c_str());
    }
    // Credentials go out when the server asks for them, in the scheme it offers.
    const bool hasUser = o.UserName != NullStr;
    const bool hasPassword = o.Password != NullStr;
    if (ok && hasUser) {
        ok = Set(e, CURLOPT_USERNAME, o.UserName.c_str());
    }
    if (ok && hasPassword) {
        ok = Set(e, CURLOPT_PASSWORD, o.Password.c_str());
    }
    if (ok && (hasUser || hasPassword)) {
        ok = Set(e, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
    if (!ok) {
        SetLastOsError(kInetInternalError);
        return nullptr;
    }
    return easy;
}

void ApplyTimeouts(HttpSession& session, const HttpRequestOptions& options) {
    if (options.ConnectTimeout > 0) {
        session.SetConnectTimeout(options.ConnectTimeout);
    }
    if (options.ReceiveTimeout > 0) {
        session.SetReceiveTimeout(options.ReceiveTimeout);
    }
}

struct Performed {
    CURLcode code = CURLE_OK;
    HttpFailureStep step = HttpFailureStep::Read;
};

// Runs the transfer; on failure stores its transport code as the thread's last OS error.
Performed Perform(CURL* easy, Transfer& t) {
    Performed result;
    result.code = curl_easy_perform(easy);
    if (result.code == CURLE_OK) {
        return result;
    }
    long osErrno = 0;
    long verifyResult = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);

    int32_t code = InetCodeForTransferFailure(result.code, osErrno, verifyResult);
    if (result.code == CURLE_ABORTED_BY_CALLBACK && t.abort == Abort::ReceiveTimeout) {
        code = kInetTimeout;
    }
    if (t.abort == Abort::TooLarge) code = kInetInvalidServerResponse;
    SetLastOsError(code);
    result.step = FailureStep(result.code, t.connected, t.headerIn);
    return result;
}

// Text of a body that broke off: the server's words, then the transport's.
std::string ReadFailureText() {
    const int32_t code = LastOsError();
    return Trim(ResponseInfo() + " " + (code > 0 ? ErrorCodeText(code) : std::string()));
}

uint32_t StatusOf(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status > 0 ? static_cast<uint32_t>(status) : 0;
}

bool Is2xx(uint32_t status) {
    return status >= 200 && status <= 299;
}

// The steps every request begins with; null when there is no session to make it on.
std::shared_ptr<HttpSession> BeginRequest(const HttpRequestOptions& options) {
    SetHttpLastError({});
    SetHttpLastStatus(0);
    std::shared_ptr<HttpSession> session = CurrentHttpSession();
    if (!session) {
        SetHttpLastError("InternetOpen Failed");
        return nullptr;
    }
    ApplyTimeouts(*session, options);
    return session;
}

HttpGetResult GetUrl(std::string_view url, const HttpRequestOptions& options) {
    HttpGetResult result;
    const std::shared_ptr<HttpSession> session = BeginRequest(options);
    if (!session) {
        return result;
    }
    Transfer t(options, session->ReceiveTimeout());
    const Easy easy = OpenRequest(*session, SplitHttpUrl(url), false, t);
    if (!easy) {
        result.ErrorText = "Open Request Failed: " + LastErrorText();
        return result;
    }
    const Performed done = Perform(easy.get(), t);
    bool bodyBroken = false;
    if (done.code != CURLE_OK) {
        if (done.step == HttpFailureStep::Connect) {
            result.ErrorText = "Connect Failed: " + LastErrorText();
            return result;
        }
        if (done.step == HttpFailureStep::Send) {
            result.ErrorText = "Send Request Failed: " + LastErrorText();
            return result;
        }
        // A body shorter than its Content-Length fails on the length alone, as one cut off by
        // the server is no transport error; any other break is one.
        StartReading(t);
        if (t.abort == Abort::TooLarge) {
            bodyBroken = true;
            t.body.clear();
            result.ErrorText = "The reply is longer than " + std::to_string(options.MaxBodyBytes) +
                               " bytes: " + ReadFailureText();
            SetHttpLastError(result.ErrorText);
        } else if (!(done.code == CURLE_PARTIAL_FILE && t.contentLength > 0)) {
            bodyBroken = true;
            result.ErrorText = ReadFailureText();
            SetHttpLastError(result.ErrorText);
        }
    }
    StartReading(t);

    result.StatusCode = StatusOf(easy.get());
    result.ContentLength = t.contentLength;
    result.LastModified = LastModifiedOf(t.header);
    if (options.WantHeaders && t.header.size() <= kMaxRawHeaders) {
        result.Headers = t.header;
    }
    result.Body = std::move(t.body);
    SetHttpLastStatus(result.StatusCode);
    result.Success =
        !bodyBroken && Is2xx(result.StatusCode) && result.ContentLength <= result.Body.size();
    return result;
}

// A HEAD reads no body, so the reading hooks never run.
HttpHeadResult HeadUrl(std::string_view url, const HttpRequestOptions& options) {
    HttpHeadResult result;
    const std::shared_ptr<HttpSession> session = BeginRequest(options);
    if (!session) {
        return result;
    }
    Transfer t(options, session->ReceiveTimeout());
    const Easy easy = OpenRequest(*session, SplitHttpUrl(url), true, t);
    const Performed done = easy ? Perform(easy.get(), t) : Performed{CURLE_FAILED_INIT};
    if (!easy || (done.code != CURLE_OK && done.step != HttpFailureStep::Read)) {
        // Only the server's own words; the code stays in the thread's last OS error.
        result.ErrorText = ResponseInfo();
        SetHttpLastError(result.ErrorText);
        return result;
    }
    result.StatusCode = StatusOf(easy.get());
    SetHttpLastStatus(result.StatusCode);
    result.ContentLength = ContentLengthOf(t.header);
    result.LastModified = LastModifiedOf(t.header);
    result.Success = Is2xx(result.StatusCode);
    return result;
}

}  // namespace

// Only running out of memory throws inside; the caller then gets a plain failure.
HttpGetResult HttpGetUrl(std::string_view url, const HttpRequestOptions& options) {
    try {
        return GetUrl(url, options);
    } catch (...) {
        SetLastOsError(kInetInternalError);
        return HttpGetResult{};
    }
}

HttpHeadResult HttpHeadUrl(std::string_view url, const HttpRequestOptions& options) {
    try {
        return HeadUrl(url, options);
    } catch (...) {
        SetLastOsError(kInetInternalError);
        return HttpHeadResult{};
    }
}

}  // namespace ketl
