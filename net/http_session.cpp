/*
 * Keeps the process's single HTTP session in a module state that is never freed and is guarded by
 * one mutex, along with the last error text and last status written by any request.
 * OpenHttpSession initialises the transfer library once, builds a share object that shares only
 * the DNS cache and TLS sessions under per-kind mutexes, and stores the new session.
 * CloseHttpSession drops the module's reference, while CurrentHttpSession hands out shared
 * references, so requests in flight keep a closed session alive. ProgramTitle turns the program's
 * own path into the user agent.
 */
#include "net/http_session.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cctype>
#include <mutex>

namespace ketl {

// One lock per kind of shared data, as the share object asks.
struct HttpSession::Locks {
    // The kind value indexes the array directly, and the access mode is ignored: shared and
    // exclusive requests take the same exclusive lock.
    std::mutex byKind[CURL_LOCK_DATA_LAST];

    // self is the Locks object registered as CURLSHOPT_USERDATA in OpenHttpSession.
    static void Lock(CURL*, curl_lock_data kind, curl_lock_access, void* self) {
        static_cast<Locks*>(self)->byKind[kind].lock();
    }
    static void Unlock(CURL*, curl_lock_data kind, void* self) {
        static_cast<Locks*>(self)->byKind[kind].unlock();
    }
};

namespace {

// Never destroyed: worker threads may still ask for the session while the program exits.
struct ModuleState {
    std::mutex mutex;
    std::shared_ptr<HttpSession> session;
    std::string lastError;
    uint32_t lastStatus = 0;
};

ModuleState& Module() {
    // The function-local static makes the first allocation thread-safe, and the pointer is never
    // deleted.
    static ModuleState* state = new ModuleState;
    return *state;
}

bool GlobalInit() {
    // Runs curl_global_init at most once; a failure is cached too, so later opens return false
    // without retrying.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

std::string OwnProgramPath() {
    char path[4096];
    // readlink adds no terminator and returns the byte count; on failure the empty path later
    // yields an empty title.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

HttpSession::HttpSession(void* share, std::unique_ptr<Locks> locks, std::string userAgent)
    : share_(share), locks_(std::move(locks)), userAgent_(std::move(userAgent)) {}

// locks_ is destroyed only after this body, so lock callbacks made during the cleanup still find
// their mutexes.
HttpSession::~HttpSession() {
    // The last request on the session has released its transfer handle by now.
    curl_share_cleanup(static_cast<CURLSH*>(share_));
}

bool OpenHttpSession() {
    ModuleState& module = Module();
    std::lock_guard lock(module.mutex);
    // An open session is kept as it is, timeouts included.
    if (module.session) {
        return true;
    }
    if (!GlobalInit()) {
        return false;
    }
    CURLSH* share = curl_share_init();
    if (share == nullptr) {
        return false;
    }
    // Allocated before the setopt calls so that the USERDATA pointer stays valid after locks moves
    // into the session.
    auto locks = std::make_unique<HttpSession::Locks>();
    // Connections are not shared: the library cannot share them between threads safely.
    const bool ok =
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &HttpSession::Locks::Lock) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &HttpSession::Locks::Unlock) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_USERDATA, locks.get()) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!ok) {
        curl_share_cleanup(share);
        return false;
    }
    // Plain new because the constructor is private, which std::make_shared cannot reach.
    module.session.reset(new HttpSession(share, std::move(locks), ProgramTitle(OwnProgramPath())));
    return true;
}

void CloseHttpSession() {
    // The reference is swapped out under the lock but released after it, so a final
    // curl_share_cleanup never runs while the module mutex is held.
    std::shared_ptr<HttpSession> closing;
    {
        ModuleState& module = Module();
        std::lock_guard lock(module.mutex);
        closing.swap(module.session);
    }
    // Requests in flight keep their own reference; the last one frees the session.
}

std::shared_ptr<HttpSession> CurrentHttpSession() {
    ModuleState& module = Module();
    std::lock_guard lock(module.mutex);
    return module.session;
}

std::string ProgramTitle(std::string_view programPath) {
    // With no slash, npos + 1 wraps to 0 and the whole text is kept. The test dot > 0 keeps a
    // leading-dot name such as ".hidden" whole. Example: "/opt/MyTool.bin" gives "MyTool.bin",
    // then "MyTool", then "Mytool".
    std::string_view name = programPath.substr(programPath.rfind('/') + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    std::string title(name);
    for (size_t i = 1; i < title.size(); ++i) {
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    }
    return title;
}

std::string HttpLastError() {
    ModuleState& module = Module();
    std::lock_guard lock(module.mutex);
    return module.lastError;
}

uint32_t HttpLastStatus() {
    ModuleState& module = Module();
    std::lock_guard lock(module.mutex);
    return module.lastStatus;
}

void SetHttpLastError(std::string text) {
    ModuleState& module = Module();
    std::lock_guard lock(module.mutex);
    module.lastError = std::move(text);
}

void SetHttpLastStatus(uint32_t status) {
    ModuleState& module = Module();
    std::lock_guard lock(module.mutex);
    module.lastStatus = status;
}

}  // namespace ketl
