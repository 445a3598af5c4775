/*
 * Runs one GET on a worker thread and reports the result on the main thread. Start allocates a
 * thread object that frees itself. Execute copies the credentials and timeouts into request
 * options and copies HttpGetUrl's result into the public fields. It then wipes the password and,
 * unless the thread was terminated, runs both completions in one Synchronize call.
 */
#include "net/http_thread.h"

#include "net/http_request.h"
#include "storage/crypto_service.h"

namespace ketl {

namespace {

constexpr int kWipePasses = 3;

// The completion receives the thread's own fields, so it sees the values Execute stored.
void GuardedCall(const THTTPThread::TDone& done, THTTPThread& thread) {
    if (!done) {
        return;
    }
    try {
        done(thread, thread.URL, thread.Body, thread.Success, thread.StatusCode, thread.Tag);
    } catch (...) {
        // A completion's failure stays with it.
    }
}

}  // namespace

void THTTPThread::Start(std::shared_ptr<MainThreadDispatcher> dispatcher, std::string url,
                        TDone doneProc, TDone onDone, std::any tag, uint32_t connectTimeout,
                        uint32_t receiveTimeout, std::string userName, std::string password) {
    // Allocated with new because the object owns its own lifetime once launched.
    auto* thread = new THTTPThread(std::move(dispatcher), std::move(url), std::move(doneProc),
                                   std::move(onDone), std::move(tag), connectTimeout,
                                   receiveTimeout, std::move(userName), std::move(password));
    try {
        thread->Launch();  // from here on it frees itself
    } catch (...) {
        // If Launch throws, nothing owns the object yet, so it is deleted here before the
        // exception goes on.
        delete thread;
        throw;
    }
}

THTTPThread::THTTPThread(std::shared_ptr<MainThreadDispatcher> dispatcher, std::string url,
                         TDone doneProc, TDone onDone, std::any tag, uint32_t connectTimeout,
                         uint32_t receiveTimeout, std::string userName, std::string password)
    : TWorkerThread(std::move(dispatcher), TThreadPriority::Normal),
      UserName(std::move(userName)),
      Password(std::move(password)),
      ConnectTimeout(connectTimeout),
      ReceiveTimeout(receiveTimeout),
      DoneProc(std::move(doneProc)),
      OnDone(std::move(onDone)),
      URL(std::move(url)),
      Tag(std::move(tag)) {}

THTTPThread::~THTTPThread() {
    if (!Password.empty()) {
        WipeString(Password, kWipePasses);  // a thread that never ran its body
    }
}

void THTTPThread::Execute() {
    ErrorText.clear();
    HttpRequestOptions options;
    options.UserName = UserName;
    options.Password = Password;
    options.ConnectTimeout = ConnectTimeout;
    options.ReceiveTimeout = ReceiveTimeout;
    options.UseCache = false;
    options.WantHeaders = true;
    // Termination of the thread cancels the request through its stop token.
    options.Cancel = StopToken();
    HttpGetResult result = HttpGetUrl(URL, options);
    // options.Password holds a separate copy of the password, so both copies are wiped.
    WipeString(options.Password, kWipePasses);
    WipeString(Password, kWipePasses);

    StatusCode = result.StatusCode;
    Success = result.Success;
    Body = std::move(result.Body);
    Headers = std::move(result.Headers);
    ErrorText = std::move(result.ErrorText);
    ContentLength = result.ContentLength;
    LastModified = result.LastModified;

    // Both completions run in one Synchronize call, DoneProc before OnDone; a terminated thread
    // runs neither.
    if ((DoneProc || OnDone) && !Terminated()) {
        Synchronize([this] {
            GuardedCall(DoneProc, *this);
            GuardedCall(OnDone, *this);
        });
    }
}

}  // namespace ketl
