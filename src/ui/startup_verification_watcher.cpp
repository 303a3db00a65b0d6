#include "ui/startup_verification_watcher.h"

#include <QPointer>

namespace talvor::ui {

StartupVerificationWatcher::StartupVerificationWatcher(std::unique_ptr<StartupVerification> work,
                                                       QObject* parent)
    : QObject(parent), work_(std::move(work)) {}

StartupVerificationWatcher::~StartupVerificationWatcher() {
    stop();
}

void StartupVerificationWatcher::start() {
    work_->start([this](const StartupVerificationResult& result) {
        // Queued to this object: dropped by Qt if the watcher is gone before it is delivered.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                result_ = result;
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

void StartupVerificationWatcher::stop() {
    if (work_) work_->stop();
}

}  // namespace talvor::ui
