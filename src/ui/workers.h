#pragma once

#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace talvor::ui {

// Why a worker's function failed: the exception itself (for rethrowing or safe_user_error) and,
// for convenience, its type and message.
struct WorkerError {
    std::exception_ptr error;
    QString type;
    QString message;
};

// Slow work that does not touch the database (network and file work of the update check) on the
// application's global thread pool. The function runs on a pool thread; succeeded/failed and then
// finished are delivered on the thread that created the worker (the interface thread). Connect
// them with a receiver context: a receiver deleted meanwhile (a page at logout) then receives
// nothing. After start() the worker owns itself and is deleted once finished has been delivered;
// a worker that is never started belongs to its creator.
class FunctionWorker : public QObject, public QRunnable {
    Q_OBJECT

  public:
    // The function's result travels as a QVariant (an invalid one for void functions).
    template <class Function, class... Args>
    requires std::is_invocable_v < std::decay_t<Function>
    &, std::decay_t<Args>&... > explicit FunctionWorker(Function&& function, Args&&... args)
        : task_(bind(std::forward<Function>(function), std::forward<Args>(args)...)) {
        setAutoDelete(false);
    }

    void start();
    void run() override;

  signals:
    void succeeded(const QVariant& result);
    void failed(const talvor::ui::WorkerError& error);
    void finished();

  private:
    template <class Function, class... Args>
    static std::function<QVariant()> bind(Function&& function, Args&&... args) {
        return [function = std::forward<Function>(function),
                arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable -> QVariant {
            using Result = decltype(std::apply(function, arguments));
            if constexpr (std::is_void_v<Result>) {
                std::apply(function, arguments);
                return {};
            } else if constexpr (std::is_same_v<std::decay_t<Result>, QVariant>) {
                return std::apply(function, arguments);
            } else {
                return QVariant::fromValue(std::apply(function, arguments));
            }
        };
    }

    std::function<QVariant()> task_;
};

}  // namespace talvor::ui

Q_DECLARE_METATYPE(talvor::ui::WorkerError)
