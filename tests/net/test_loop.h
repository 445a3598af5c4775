#pragma once
// The tests' stand-in for the window's event loop: the test's own thread is the main thread
// and serves worker completions while it waits for something to happen.

#include <chrono>
#include <functional>
#include <memory>

#include "net/main_thread_dispatcher.h"

namespace ketl::test {

struct TestLoop {
    std::shared_ptr<QueuedDispatcher> dispatcher = std::make_shared<QueuedDispatcher>();

    // Runs completions until done() holds or the time is up; returns done().
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            dispatcher->WaitForJob(std::chrono::milliseconds(10));
            dispatcher->RunPending();
        }
        return done();
    }
};

}  // namespace ketl::test
