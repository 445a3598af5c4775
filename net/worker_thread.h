#pragma once
// Self-freeing worker threads. A worker owns itself from the moment it starts and frees itself
// when its body has ended, after handing its completion to the main thread and waiting until
// it has run there. At shutdown the program asks the workers that still run to terminate
// (their completions are then skipped) and waits for them to free themselves.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "net/main_thread_dispatcher.h"

namespace ketl {

// A worker's scheduling share relative to the rest of the program.
enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

class TWorkerThread {
public:
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Asks the worker to end early: a request it runs is abandoned and its completion is not
    // delivered. Safe from any thread, also from inside the worker's own completion.
    void Terminate() { stop_.request_stop(); }
    bool Terminated() const { return stop_.stop_requested(); }

protected:
    // A null dispatcher means that no completion is ever delivered.
    TWorkerThread(std::shared_ptr<MainThreadDispatcher> dispatcher, TThreadPriority priority);
    virtual ~TWorkerThread();

    // Starts the thread once the object is fully built; from then on the worker belongs to
    // itself. Throws std::system_error when no thread can be made.
    void Launch();

    // The worker's body, on its own thread. Whatever it throws ends it quietly.
    virtual void Execute() = 0;

    // Runs job on the main thread and waits until it has run there. Skipped (false) when the
    // worker has been asked to terminate, before or while waiting, or when no main loop takes
    // it any more. The job itself sees Terminated() false.
    bool Synchronize(const std::function<void()>& job);

    std::stop_token StopToken() const { return stop_.get_token(); }

private:
    void Run();

    std::shared_ptr<MainThreadDispatcher> dispatcher_;
    TThreadPriority priority_;
    std::stop_source stop_;
    std::thread thread_;
};

// Asks every running worker to terminate.
void TerminateWorkers();
// Waits until every worker has ended and freed itself; false when some still run when the time
// is up. Call it on the main thread but not from inside a completion, after TerminateWorkers()
// or with the main loop still serving completions.
bool WaitForWorkers(std::chrono::milliseconds timeout);
// How many workers have not yet ended.
size_t RunningWorkers();

}  // namespace ketl
