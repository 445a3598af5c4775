#pragma once
// The main-thread dispatcher of the window program: a worker's job is posted to Qt's event loop
// and runs there between other events, while the worker waits.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "net/main_thread_dispatcher.h"

namespace ketl {

class TQtDispatcher final : public MainThreadDispatcher {
public:
    // Create on the main thread once the application object exists.
    TQtDispatcher();
    // Workers may hold the last reference, so this may run on any thread; call Shutdown() on
    // the main thread before the event loop's objects go away.
    ~TQtDispatcher() override;
    TQtDispatcher(const TQtDispatcher&) = delete;
    TQtDispatcher& operator=(const TQtDispatcher&) = delete;

    bool RunAndWait(std::function<void()> job, std::stop_token cancel) override;

    // Main thread, once the event loop no longer runs (or before the objects the jobs use are
    // destroyed): takes no more jobs and releases every worker still waiting, without running
    // its job, so that no worker waits forever for a loop that has ended.
    void Shutdown();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace ketl
