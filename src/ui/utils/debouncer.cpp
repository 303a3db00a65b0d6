/*
 * Delays a callback with a single-shot timer owned by this object. Each trigger restarts the
 * timer, cancel stops it, and is_pending reports whether it is running.
 */
#include "ui/utils/debouncer.h"

#include <QTimer>

namespace talvor::ui {

Debouncer::Debouncer(QObject* parent, std::function<void()> callback, int interval)
    : QObject(parent), callback_(std::move(callback)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(interval);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (callback_) callback_();
    });
}

void Debouncer::trigger() {
    timer_->start();
}

void Debouncer::cancel() {
    timer_->stop();
}

bool Debouncer::is_pending() const {
    return timer_->isActive();
}

int Debouncer::interval() const {
    return timer_->interval();
}

}  // namespace talvor::ui
