#pragma once
// A worker that runs one GET in the background and hands the outcome to the main thread.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/main_thread_dispatcher.h"
#include "net/worker_thread.h"
#include "support/text_utils.h"

namespace ketl {

class THTTPThread final : public TWorkerThread {
public:
    // Runs on the main thread; thread is valid for the duration of the call only.
    using TDone =
        std::function<void(THTTPThread& thread, const std::string& url, const std::string& body,
                           bool success, uint32_t statusCode, std::any& tag)>;

    // Starts a GET of url at once, at normal priority, with the raw headers wanted. The thread
    // frees itself: the caller keeps no reference. When the GET is done, doneProc and then onDone
    // (either may be empty) run on the main thread through dispatcher, each inside a guard that
    // swallows what it throws, unless the thread was asked to terminate. The tag is the caller's
    // and is freed with the thread, whether or not a completion ran.
    static void Start(std::shared_ptr<MainThreadDispatcher> dispatcher, std::string url,
                      TDone doneProc, TDone onDone, std::any tag = {}, uint32_t connectTimeout = 0,
                      uint32_t receiveTimeout = 0, std::string userName = NullStr,
                      std::string password = NullStr);

    // The request and its outcome, for the completion to read.
    uint32_t StatusCode = 0;
    bool Success = false;
    std::string Body;
    std::string UserName;
    std::string Password;  // wiped once the request has used it
    uint32_t ConnectTimeout = 0;
    uint32_t ReceiveTimeout = 0;
    TDone DoneProc;
    TDone OnDone;
    std::string URL;
    std::string Headers;
    std::string ErrorText;
    uint32_t ContentLength = 0;
    double LastModified = 0;
    std::any Tag;

private:
    THTTPThread(std::shared_ptr<MainThreadDispatcher> dispatcher, std::string url, TDone doneProc,
                TDone onDone, std::any tag, uint32_t connectTimeout, uint32_t receiveTimeout,
                std::string userName, std::string password);
    ~THTTPThread() override;

    void Execute() override;
};

}  // namespace ketl
