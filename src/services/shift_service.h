#pragma once

#include <cstdint>
#include <optional>

#include "access/user_session.h"
#include "models/shift_model.h"

namespace talvor {

// Opening and closing the drawer's shift for the session that owns the service.
class ShiftService {
  public:
    explicit ShiftService(UserRef current_user, std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }

    // The open shift of any user.
    std::optional<Shift> get_active_shift() const;
    std::optional<Shift> get_active_shift_for_current_user() const;
    Shift open_shift(Rupiah opening_cash) const;
    // The open shift's summary; another user's shift only for those who may close it.
    ShiftSummary get_active_summary() const;
    // The given shift, or the open one when none is given.
    ClosedShift close_shift(Rupiah actual_cash, const QString& closing_note = {},
                            std::optional<std::int64_t> shift_id = std::nullopt) const;

  private:
    void require(QStringView permission) const;

    UserRef current_user_;
    ShiftModel model_;
};

}  // namespace talvor
