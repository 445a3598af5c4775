#include "net/worker_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace ketl {

namespace {

// Every worker that has not ended, and the threads of those that have, not yet joined. Never
// destroyed, so that workers still running while the program exits find it intact.
struct Registry {
    std::mutex mutex;
    std::condition_variable allEnded;
    std::unordered_set<TWorkerThread*> running;
    std::vector<std::thread> ended;
};

Registry& Workers() {
    static Registry* registry = new Registry;
    return *registry;
}

void JoinAll(std::vector<std::thread>& threads) {
    for (auto& thread : threads) {
        thread.join();
    }
}

// Moves the calling thread's scheduling share away from the process's. Linux gives each
// thread its own nice value; a refused raise leaves the thread where it was.
void ApplyPriority(TThreadPriority priority) {
    static constexpr int kNiceSteps[] = {19, 10, 5, 0, -5, -10, -20};  // Idle .. TimeCritical
    static_assert(std::size(kNiceSteps) == static_cast<size_t>(TThreadPriority::TimeCritical) + 1);
    const int step = kNiceSteps[static_cast<int>(priority)];
    if (step == 0) {
        return;
    }
    const auto tid = static_cast<id_t>(::gettid());
    errno = 0;
    const int base = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0) {
        return;
    }
    ::setpriority(PRIO_PROCESS, tid, std::clamp(base + step, -20, 19));
}

}  // namespace

TWorkerThread::TWorkerThread(std::shared_ptr<MainThreadDispatcher> dispatcher,
                             TThreadPriority priority)
    : dispatcher_(std::move(dispatcher)), priority_(priority) {}

TWorkerThread::~TWorkerThread() = default;

void TWorkerThread::Launch() {
    Registry& registry = Workers();
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(registry.mutex);
        finished.swap(registry.ended);
        registry.running.insert(this);
        try {
            // Under the lock, so the thread cannot reach its end before thread_ is set.
            thread_ = std::thread(&TWorkerThread::Run, this);
        } catch (...) {
            registry.running.erase(this);
            registry.ended.swap(finished);
            throw;
        }
    }
    JoinAll(finished);
}

void TWorkerThread::Run() {
    ApplyPriority(priority_);
    try {
        Execute();
    } catch (...) {
        // A body that throws ends like one that returns, without a completion.
    }
    Registry& registry = Workers();
    {
        std::lock_guard lock(registry.mutex);
        registry.running.erase(this);
        registry.ended.push_back(std::move(thread_));
    }
    registry.allEnded.notify_all();
    delete this;
}

bool TWorkerThread::Synchronize(const std::function<void()>& job) {
    if (!dispatcher_ || Terminated()) {
        return false;
    }
    bool ran = false;
    const bool handed = dispatcher_->RunAndWait(
        [&] {
            // Terminate() may have come while the job waited in the queue.
            if (!Terminated()) {
                ran = true;
                job();
            }
        },
        stop_.get_token());
    return handed && ran;
}

void TerminateWorkers() {
    Registry& registry = Workers();
    std::lock_guard lock(registry.mutex);
    for (TWorkerThread* worker : registry.running) {
        worker->Terminate();
    }
}

bool WaitForWorkers(std::chrono::milliseconds timeout) {
    Registry& registry = Workers();
    std::vector<std::thread> finished;
    bool allEnded;
    {
        std::unique_lock lock(registry.mutex);
        allEnded =
            registry.allEnded.wait_for(lock, timeout, [&] { return registry.running.empty(); });
        finished.swap(registry.ended);
    }
    JoinAll(finished);
    return allEnded;
}

size_t RunningWorkers() {
    Registry& registry = Workers();
    std::lock_guard lock(registry.mutex);
    return registry.running.size();
}

}  // namespace ketl
