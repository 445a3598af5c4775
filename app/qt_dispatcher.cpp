#include "app/qt_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <mutex>

namespace ketl {

struct TQtDispatcher::Shared : std::enable_shared_from_this<Shared> {
    std::mutex mutex;
    QObject* receiver = nullptr;  // lives on the main thread; null once shut down
    // The wake runs on the worker right after its job is queued, inside RunAndWait (so this
    // object is alive): it posts one RunPending() to the main thread, and the posted call keeps
    // this object alive until it has run or been dropped.
    QueuedDispatcher queue{[this] { Wake(); }};

    void Wake() {
        std::lock_guard lock(mutex);
        if (!receiver) return;
        QMetaObject::invokeMethod(
            receiver, [self = shared_from_this()] { self->queue.RunPending(); }, Qt::QueuedConnection);
    }
};

TQtDispatcher::TQtDispatcher() : shared_(std::make_shared<Shared>()) { shared_->receiver = new QObject; }

TQtDispatcher::~TQtDispatcher() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        std::swap(receiver, shared_->receiver);
    }
    shared_->queue.Stop();
    if (!receiver) return;
    if (receiver->thread() == QThread::currentThread()) {
        delete receiver;
    } else {
        receiver->deleteLater();
    }
}

bool TQtDispatcher::RunAndWait(std::function<void()> job, std::stop_token cancel) {
    return shared_->queue.RunAndWait(std::move(job), std::move(cancel));
}

void TQtDispatcher::Shutdown() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        std::swap(receiver, shared_->receiver);
    }
    // Deleting the receiver drops the calls still posted to it.
    delete receiver;
    shared_->queue.Stop();
}

}  // namespace ketl
