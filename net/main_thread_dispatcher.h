#pragma once
// How worker threads hand work to the main thread and wait until it has run there. The
// window's event loop provides one; tests and the command-line tool drive a QueuedDispatcher
// from a loop of their own.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace ketl {

class MainThreadDispatcher {
public:
    virtual ~MainThreadDispatcher() = default;

    // Called on a worker thread: runs job on the main thread and returns true once it has run
    // there. Returns false without running it when the dispatcher has stopped, or when cancel
    // is requested before the main thread has taken the job up; a job already running is
    // waited for. Nothing a job throws reaches the main loop.
    virtual bool RunAndWait(std::function<void()> job, std::stop_token cancel) = 0;
};

// Jobs wait in a queue until the main thread runs them with RunPending(). wake (if given) is
// called on the worker after each job is queued, so that an event loop can schedule a
// RunPending() on the main thread.
class QueuedDispatcher final : public MainThreadDispatcher {
public:
    explicit QueuedDispatcher(std::function<void()> wake = {});
    ~QueuedDispatcher() override;
    QueuedDispatcher(const QueuedDispatcher&) = delete;
    QueuedDispatcher& operator=(const QueuedDispatcher&) = delete;

    bool RunAndWait(std::function<void()> job, std::stop_token cancel) override;

    // Main thread: runs the jobs queued before the call, oldest first; returns how many ran.
    size_t RunPending();
    // Main thread: waits until a job is queued, the dispatcher stops or the time has passed;
    // true when a job is waiting.
    bool WaitForJob(std::chrono::milliseconds timeout);
    // Refuses new jobs and releases every worker still waiting, without running their jobs.
    // A loop calls it when it ends, so that no worker waits for it forever.
    void Stop();

private:
    enum class State { Queued, Running, Done, Dropped };
    struct Entry {
        std::function<void()> job;
        State state = State::Queued;
    };

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::shared_ptr<Entry>> queue_;
    bool stopped_ = false;
    std::function<void()> wake_;
};

}  // namespace ketl
