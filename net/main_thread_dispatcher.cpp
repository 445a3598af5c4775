#include "net/main_thread_dispatcher.h"

#include <algorithm>

namespace ketl {

QueuedDispatcher::QueuedDispatcher(std::function<void()> wake) : wake_(std::move(wake)) {}

QueuedDispatcher::~QueuedDispatcher() {
    Stop();
}

bool QueuedDispatcher::RunAndWait(std::function<void()> job, std::stop_token cancel) {
    auto entry = std::make_shared<Entry>();
    entry->job = std::move(job);
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || cancel.stop_requested()) {
            return false;
        }
        queue_.push_back(entry);
    }
    changed_.notify_all();
    if (wake_) {
        wake_();
    }

    std::unique_lock lock(mutex_);
    const auto finished = [&] {
        return entry->state == State::Done || entry->state == State::Dropped;
    };
    changed_.wait(lock, cancel, finished);
    if (entry->state == State::Queued) {
        // Cancelled before the main thread got to it: it will never run.
        entry->state = State::Dropped;
        std::erase(queue_, entry);
        return false;
    }
    // Already running on the main thread: it must finish before the worker goes on.
    changed_.wait(lock, finished);
    return entry->state == State::Done;
}

size_t QueuedDispatcher::RunPending() {
    size_t ran = 0;
    size_t budget;
    {
        std::lock_guard lock(mutex_);
        budget = queue_.size();
    }
    for (; budget > 0; --budget) {
        std::shared_ptr<Entry> entry;
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                break;
            }
            entry = queue_.front();
            queue_.pop_front();
            entry->state = State::Running;
            job = std::move(entry->job);
        }
        try {
            job();
        } catch (...) {
            // A job's failure is its own business; the loop goes on.
        }
        job = nullptr;  // captures are released on the main thread, before the worker goes on
        {
            std::lock_guard lock(mutex_);
            entry->state = State::Done;
        }
        changed_.notify_all();
        ++ran;
    }
    return ran;
}

bool QueuedDispatcher::WaitForJob(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stopped_ || !queue_.empty(); }) &&
           !queue_.empty();
}

void QueuedDispatcher::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (const auto& entry : queue_) {
            entry->state = State::Dropped;
        }
        queue_.clear();
    }
    changed_.notify_all();
}

}  // namespace ketl
