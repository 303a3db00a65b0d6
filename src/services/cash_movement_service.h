#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "access/user_session.h"
#include "models/cash_movement_model.h"

namespace talvor {

// Manual cash in and out on the caller's own open shift.
class CashMovementService {
  public:
    explicit CashMovementService(UserRef current_user, std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }

    // Cash in and out for cashiers; administrators also withdraw and correct.
    QStringList allowed_manual_types() const;
    std::int64_t create_manual(const QString& movement_type, Rupiah amount, const QString& reason) const;
    // The caller's own open shift's summary.
    ShiftSummary active_summary() const;

  private:
    UserRef current_user_;
    CashMovementModel model_;
};

}  // namespace talvor
