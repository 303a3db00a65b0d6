#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

#include "access/user_session.h"
#include "database/base_model.h"
#include "database/row.h"

namespace talvor {

// Cashier shifts: at most one is open in the whole database (one drawer), and the database enforces it.
class ShiftModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    // The open shift (of that user when `user_id` is given; the highest id wins), or absent.
    std::optional<Row> get_active_shift(std::optional<std::int64_t> user_id = std::nullopt) const;
    // The same on a caller's cursor: the look-up other writers use inside their own transactions.
    static std::optional<Row> get_active_shift(std::optional<std::int64_t> user_id, Cursor& cursor);
};

// The caller's own open shift, looked up through the caller's cursor so the check runs inside the
// caller's transaction. An empty permission skips the permission check. Throws PermissionError when
// the session is invalid or another user holds the open shift, and ValueError when no shift is open.
Row require_owned_open_shift(const UserRef& current_user, Cursor& cursor, QStringView permission = {});

}  // namespace talvor
