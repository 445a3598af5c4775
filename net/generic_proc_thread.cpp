/*
 * Runs a caller's optional pieces of work on a background thread and hands the outcome to the main
 * thread. Start builds the thread on the heap and launches it, after which it frees itself.
 * Execute runs RunPieces, keeping Success and any std::exception that escaped in FailException.
 * Unless termination was asked for, it then runs the completions through Synchronize.
 */
#include "net/generic_proc_thread.h"

namespace ketl {

void TGenericProcThread::Start(std::shared_ptr<MainThreadDispatcher> dispatcher, std::any data,
                               TProc proc, TProc method, TFunc func, TFunc funcMethod,
                               TDone doneProc, TDone doneMethod, TThreadPriority priority) {
    auto* thread = new TGenericProcThread(std::move(dispatcher), std::move(data), std::move(proc),
                                          std::move(method), std::move(func), std::move(funcMethod),
                                          std::move(doneProc), std::move(doneMethod), priority);
    try {
        thread->Launch();  // from here on it frees itself
    } catch (...) {
        // If Launch throws, the thread never started and nothing else will free it, so it is
        // deleted here and the exception passed on.
        delete thread;
        throw;
    }
}

TGenericProcThread::TGenericProcThread(std::shared_ptr<MainThreadDispatcher> dispatcher,
                                       std::any data, TProc proc, TProc method, TFunc func,
                                       TFunc funcMethod, TDone doneProc, TDone doneMethod,
                                       TThreadPriority priority)
    : TWorkerThread(std::move(dispatcher), priority),
      Proc(std::move(proc)),
      Method(std::move(method)),
      Func(std::move(func)),
      FuncMethod(std::move(funcMethod)),
      DoneProc(std::move(doneProc)),
      DoneMethod(std::move(doneMethod)),
      Data(std::move(data)) {}

void TGenericProcThread::RunPieces() {
    if (Proc) {
        Proc(Data);
    }
    if (Method) {
        Method(Data);
    }
    // Success starts true, so work with no functions succeeds once both procedures return.
    Success = true;
    if (Func) {
        Success = Func(Data);
    }
    // Once Func answers false, FuncMethod never runs and Success stays false; with no Func,
    // FuncMethod alone decides.
    if (FuncMethod && Success) {
        Success = FuncMethod(Data);
    }
}

void TGenericProcThread::Execute() {
    Success = false;
    try {
        RunPieces();
    } catch (const std::exception&) {
        // Work that ends in an exception has not succeeded, whichever piece threw.
        Success = false;
        FailException = std::current_exception();
    }
    // Any other exception leaves Execute: the thread ends without a completion.

    if ((DoneProc || DoneMethod) && !Terminated()) {
        // Both completions run inside this one guard, so if DoneProc throws, DoneMethod is
        // skipped.
        Synchronize([this] {
            try {
                if (DoneProc) {
                    DoneProc(Success, Data, FailException);
                }
                if (DoneMethod) {
                    DoneMethod(Success, Data, FailException);
                }
            } catch (...) {
                // A completion's failure stays with it.
            }
        });
    }
}

}  // namespace ketl
