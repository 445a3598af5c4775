#pragma once
// A worker that runs the caller's pieces of work in the background and reports the outcome on
// the main thread.

#include <any>
#include <exception>
#include <functional>
#include <memory>

#include "net/main_thread_dispatcher.h"
#include "net/worker_thread.h"

namespace ketl {

class TGenericProcThread final : public TWorkerThread {
public:
    using TProc = std::function<void(std::any& data)>;
    using TFunc = std::function<bool(std::any& data)>;
    // Runs on the main thread with the outcome, the data and the exception that ended the
    // work (null when none did); the exception stays valid until the completion returns.
    using TDone =
        std::function<void(bool success, std::any& data, const std::exception_ptr& failException)>;

    // Starts at once with the given priority and frees itself; the caller keeps no reference.
    // On the worker: proc, method, then func and funcMethod (each optional, all given data);
    // Success is true when the pieces ran through and neither function answered false, and
    // funcMethod is skipped once func answered false. An exception ends the pieces where it
    // happens, is kept as FailException and leaves Success false. Then, unless the thread was
    // asked to terminate, doneProc and doneMethod run on the main thread inside one guard
    // that swallows what they throw. The data is freed with the thread.
    static void Start(std::shared_ptr<MainThreadDispatcher> dispatcher, std::any data, TProc proc,
                      TProc method, TFunc func, TFunc funcMethod, TDone doneProc, TDone doneMethod,
                      TThreadPriority priority = TThreadPriority::Normal);

    TProc Proc;
    TProc Method;
    TFunc Func;
    TFunc FuncMethod;
    TDone DoneProc;
    TDone DoneMethod;
    std::any Data;
    std::exception_ptr FailException;
    bool Success = false;

private:
    TGenericProcThread(std::shared_ptr<MainThreadDispatcher> dispatcher, std::any data, TProc proc,
                       TProc method, TFunc func, TFunc funcMethod, TDone doneProc, TDone doneMethod,
                       TThreadPriority priority);
    ~TGenericProcThread() override = default;

    void Execute() override;
    void RunPieces();
};

}  // namespace ketl
