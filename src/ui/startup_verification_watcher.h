#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "services/startup_verification.h"

namespace talvor::ui {

// Runs a StartupVerification on its own thread and hands its result to the interface thread: the
// result is kept and `finished` is emitted there. Deleting the watcher stops and joins the work.
class StartupVerificationWatcher : public QObject {
    Q_OBJECT

  public:
    explicit StartupVerificationWatcher(std::unique_ptr<StartupVerification> work, QObject* parent = nullptr);
    ~StartupVerificationWatcher() override;

    void start();
    // Stops the work and waits for its thread; a result not yet delivered is dropped.
    void stop();
    // Set once `finished` is emitted.
    const std::optional<StartupVerificationResult>& result() const { return result_; }

  signals:
    void finished();

  private:
    std::unique_ptr<StartupVerification> work_;
    std::optional<StartupVerificationResult> result_;
};

}  // namespace talvor::ui
