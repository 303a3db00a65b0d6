/*
 * Looks up open cashier shifts and gates shift-bound writes on them. The instance lookup runs on
 * the model's own cursor and the static one on a caller's cursor. require_owned_open_shift calls
 * the static one up to twice inside the caller's transaction, to tell the caller's own shift from
 * someone else's from none at all.
 */
#include "database/models/shift_model.h"

#include "access/permission_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

std::optional<Row> ShiftModel::get_active_shift(std::optional<std::int64_t> user_id) const {
    return get_active_shift(user_id, cursor());
}

std::optional<Row> ShiftModel::get_active_shift(std::optional<std::int64_t> user_id, Cursor& cursor) {
    // Without a user id the newest open shift of anyone is taken; ORDER BY id DESC LIMIT 1 keeps a
    // single row even when several match.
    std::optional<Row> shift =
        user_id
            ? cursor
                  .execute(
                      u"SELECT * FROM cashier_shifts WHERE status = 'OPEN' AND user_id = ? "
                      u"ORDER BY id DESC LIMIT 1"_s,
                      {QVariant::fromValue(*user_id)})
                  .fetchone()
            : cursor.execute(u"SELECT * FROM cashier_shifts WHERE status = 'OPEN' ORDER BY id DESC LIMIT 1"_s)
                  .fetchone();
    cursor.reset();
    return shift;
}

Row require_owned_open_shift(const UserRef& current_user, Cursor& cursor, QStringView permission) {
    if (!permission.isEmpty()) PermissionService::require(current_user, permission);
    const NormalizedUser user = PermissionService::normalize_user(current_user);
    // A session without an id, or with a role other than admin or kasir, is refused before any
    // shift is read.
    if (!user.id ||
        (user.role != PermissionService::kRoleAdmin && user.role != PermissionService::kRoleKasir)) {
        throw PermissionError(SessionRegistry::kInvalidUserMessage);
    }
    if (std::optional<Row> own = ShiftModel::get_active_shift(*user.id, cursor)) return *own;
    // Reached only when the user has no open shift, so any open shift found here belongs to
    // someone else, e.g. kasir 5 paying while kasir 7's shift is open.
    if (ShiftModel::get_active_shift(std::nullopt, cursor)) {
        throw PermissionError(
            u"Shift aktif dimiliki oleh pengguna lain. Gunakan akun pemilik shift atau selesaikan "
            u"shift tersebut melalui alur yang sah."_s);
    }
    throw ValueError(u"Belum ada shift aktif. Buka shift terlebih dahulu."_s);
}

}  // namespace talvor
