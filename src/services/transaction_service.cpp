#include "services/transaction_service.h"

#include "access/permission_service.h"
#include "database/models/shift_model.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

TransactionService::TransactionService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(db) {}

SaleResult TransactionService::create(
    const SaleRequest& request,
    const std::optional<SupervisorAuthorization>& supervisor_authorization) const {
    PermissionService::require(current_user_, u"sale.create");
    const NormalizedUser seller = PermissionService::normalize_user(current_user_);
    if (!seller.id || *seller.id <= 0 || seller.username.trimmed().isEmpty())
        return SaleResult::refused(u"Session kasir tidak valid."_s);
    const std::optional<Row> shift = ShiftModel(model_.db()).get_active_shift();
    if (!shift) return SaleResult::refused(TransactionModel::kNoShiftMessage);
    if (shift->integer(u"user_id"_s) != *seller.id)
        return SaleResult::refused(
            u"Shift aktif dimiliki kasir lain. Akun ini tidak berhak menggunakannya."_s);
    // PENDING-WIRING: the approval of a cashier's manual discount.
    Q_UNUSED(supervisor_authorization);
    return model_.create(request, current_user_, std::nullopt);
}

}  // namespace talvor
