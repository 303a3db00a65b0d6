#include "ui/workers.h"

#include <QThreadPool>

#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

namespace {

WorkerError describe(const std::exception_ptr& error) {
    const std::optional<AttachedError> attached = AttachedError::from(error);
    return WorkerError{error, attached ? attached->type : u"UnknownException"_s,
                       attached ? attached->message : QString()};
}

}  // namespace

void FunctionWorker::start() {
    qRegisterMetaType<WorkerError>();
    QThreadPool::globalInstance()->start(this);
}

void FunctionWorker::run() {
    // Signals emitted here reach receivers on the interface thread as queued calls, because the
    // worker object itself still lives there.
    try {
        QVariant result = task_();
        emit succeeded(result);
    } catch (...) {
        emit failed(describe(std::current_exception()));
    }
    emit finished();
    // Posted to the worker's own thread after the queued notifications, so they are delivered first.
    deleteLater();
}

}  // namespace talvor::ui
