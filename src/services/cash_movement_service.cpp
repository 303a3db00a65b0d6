/*
 * Records manual cash movements for the current user and summarizes their open shift, checking
 * permission, shift session and ownership of the open shift before anything is written or read.
 */
#include "services/cash_movement_service.h"

#include "access/permission_service.h"
#include "utils/errors.h"
#include "models/shift_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The permission every manual movement needs, before the role narrows which types are allowed.
constexpr QStringView kManual = u"cash_movement.manual.basic";

}  // namespace

CashMovementService::CashMovementService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

QStringList CashMovementService::allowed_manual_types() const {
    const QString role = PermissionService::normalize_user(current_user_).role;
    if (role == PermissionService::kRoleAdmin) {
        return {u"CASH_IN_MANUAL"_s, u"CASH_OUT_MANUAL"_s, u"OWNER_WITHDRAWAL"_s, u"CORRECTION_IN"_s,
                u"CORRECTION_OUT"_s};
    }
    if (role == PermissionService::kRoleKasir) return {u"CASH_IN_MANUAL"_s, u"CASH_OUT_MANUAL"_s};
    // Any other role gets an empty list, so create_manual refuses every type for it.
    return {};
}

std::int64_t CashMovementService::create_manual(const QString& movement_type, Rupiah amount,
                                                const QString& reason) const {
    PermissionService::require(current_user_, kManual);
    require_valid_shift_session(current_user_);
    // The checks run in order: permission, session, an open shift owned by the caller, and only
    // then the type allowed for the role.
    require_owned_open_shift(current_user_, model_.cursor());
    if (!allowed_manual_types().contains(movement_type)) {
        throw PermissionError(CashMovementModel::kOwnerOnlyTypeMessage);
    }
    return model_.record_manual(current_user_, movement_type, amount, reason);
}

ShiftSummary CashMovementService::active_summary() const {
    // Passes shift.view_own to the ownership check instead of the manual-movement permission, so
    // viewing needs less than recording.
    const Row shift = require_owned_open_shift(current_user_, model_.cursor(), u"shift.view_own");
    return ShiftModel::summarize_shift(shift.integer(u"id"_s), model_.cursor());
}

}  // namespace talvor
