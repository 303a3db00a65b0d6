#pragma once

#include <QObject>
#include <functional>

class QTimer;

namespace talvor::ui {

// Runs a callback once the triggers have stopped for `interval` milliseconds: each trigger restarts
// the wait. Used by search fields (the cashier's product search 150 ms, its member suggestions
// 180 ms, other searches 250 ms). The callback never runs after the parent is gone.
class Debouncer : public QObject {
    Q_OBJECT

  public:
    static constexpr int kDefaultInterval = 250;

    Debouncer(QObject* parent, std::function<void()> callback, int interval = kDefaultInterval);

    void trigger();
    // Drops a pending run.
    void cancel();
    bool is_pending() const;
    int interval() const;

  private:
    std::function<void()> callback_;
    QTimer* timer_;
};

}  // namespace talvor::ui
