/*
 * Guards each shift operation with a permission plus a check that the session is valid for shift
 * work, then lets the shift model read or change the database. Opening and closing reject negative
 * cash before reaching the model. Closing falls back to the currently open shift when no id is
 * given. It lets a user close another user's shift only with shift.close_any and a note that is
 * not blank.
 */
#include "services/shift_service.h"

#include "access/permission_service.h"
#include "utils/errors.h"
#include "models/shift_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr QStringView kOpenOwn = u"shift.open_own";
constexpr QStringView kViewOwn = u"shift.view_own";
constexpr QStringView kCloseOwn = u"shift.close_own";
constexpr QStringView kCloseAny = u"shift.close_any";

}  // namespace

ShiftService::ShiftService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

// Every public method goes through here, so holding the permission alone is not enough without a
// valid shift session.
void ShiftService::require(QStringView permission) const {
    PermissionService::require(current_user_, permission);
    require_valid_shift_session(current_user_);
}

std::optional<Shift> ShiftService::get_active_shift() const {
    // Uses the opening permission, so anyone who may open a shift may see whichever user's shift
    // is open.
    require(kOpenOwn);
    const std::optional<Row> row = model_.get_active_shift();
    if (!row) return std::nullopt;
    return Shift::from_row(*row);
}

std::optional<Shift> ShiftService::get_active_shift_for_current_user() const {
    require(kOpenOwn);
    const std::optional<Row> row = model_.get_active_shift(current_user_->id);
    if (!row) return std::nullopt;
    return Shift::from_row(*row);
}

Shift ShiftService::open_shift(Rupiah opening_cash) const {
    require(kOpenOwn);
    // Zero is accepted; only a negative amount is refused.
    if (opening_cash < 0) throw ValueError(ShiftModel::kOpeningCashMessage);
    return model_.open_shift(current_user_, opening_cash);
}

ShiftSummary ShiftService::get_active_summary() const {
    require(kViewOwn);
    const std::optional<Row> row = model_.get_active_shift();
    if (!row) throw ValueError(u"Tidak ada shift aktif."_s);
    const Shift shift = Shift::from_row(*row);
    // Seeing another user's summary relies on shift.close_any rather than on a separate
    // permission.
    if (shift.user_id != current_user_->id && !PermissionService::has_permission(current_user_, kCloseAny)) {
        throw PermissionError(u"Anda tidak berhak melihat ringkasan shift ini."_s);
    }
    return model_.summarize_shift(shift.id);
}

ClosedShift ShiftService::close_shift(Rupiah actual_cash, const QString& closing_note,
                                      std::optional<std::int64_t> shift_id) const {
    require(kCloseOwn);
    // Checked before any lookup, so a negative amount fails even when there is no shift to close.
    if (actual_cash < 0) throw ValueError(ShiftModel::kActualCashMessage);

    std::optional<Shift> shift;
    if (shift_id) {
        // A given id may name a closed shift or another user's shift; the checks below deal with
        // both.
        shift = model_.get_by_id(*shift_id);
    } else if (const std::optional<Row> row = model_.get_active_shift()) {
        shift = Shift::from_row(*row);
    }
    if (!shift) throw ValueError(u"Tidak ada shift aktif yang dapat ditutup."_s);
    // Raises ShiftAlreadyClosedError, a different type from the ValueError for a missing shift.
    if (!shift->is_open()) throw ShiftAlreadyClosedError(ShiftModel::kAlreadyClosedMessage);
    if (shift->user_id != current_user_->id) {
        // Closing another user's shift needs shift.close_any on top of shift.close_own, plus a
        // note that is not only whitespace.
        PermissionService::require(current_user_, kCloseAny);
        if (closing_note.trimmed().isEmpty()) throw ValueError(ShiftModel::kOtherUserNoteMessage);
    }
    return model_.close_shift(current_user_, shift->id, actual_cash, closing_note);
}

}  // namespace talvor
