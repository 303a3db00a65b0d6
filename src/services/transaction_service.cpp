/*
 * Checks out one sale for the cashier who owns the current shift. The order of the steps matters:
 * the permission (thrown), the seller's identity, the active shift and its owner, a replay lookup
 * for retried discounted sales, then the manual discount's approval, and only then the model's
 * write. Every refusal up to the write returns a SaleResult carrying a message instead of
 * throwing.
 */
#include "services/transaction_service.h"

#include "access/permission_service.h"
#include "models/refusals.h"
#include "models/shift_model.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

// Members initialize in declaration order, so current_user_ and model_ are ready when a default
// discount service is built from them, and that service shares the model's connection.
TransactionService::TransactionService(UserRef current_user, std::optional<Database> db,
                                       std::shared_ptr<ManualDiscountService> manual_discount_service)
    : current_user_(std::move(current_user)),
      model_(db),
      manual_discounts_(manual_discount_service
                            ? std::move(manual_discount_service)
                            : std::make_shared<ManualDiscountService>(current_user_, nullptr, model_.db())) {}

SaleResult TransactionService::create(
    const SaleRequest& request,
    const std::optional<SupervisorAuthorization>& supervisor_authorization) const {
    PermissionService::require(current_user_, u"sale.create");
    const NormalizedUser seller = PermissionService::normalize_user(current_user_);
    // A seller without a positive id or with a blank username is refused before any shift lookup.
    if (!seller.id || *seller.id <= 0 || seller.username.trimmed().isEmpty())
        return SaleResult::refused(refusals::kCashierSession);
    const std::optional<Row> shift = ShiftModel(model_.db()).get_active_shift();
    if (!shift) return SaleResult::refused(TransactionModel::kNoShiftMessage);
    // The active shift must belong to this seller; for example seller 7 and a shift with user_id 9
    // are refused.
    if (shift->integer(u"user_id"_s) != *seller.id)
        return SaleResult::refused(
            u"Shift aktif dimiliki kasir lain. Akun ini tidak berhak menggunakannya."_s);

    // A retried press finds its sale before the approval it already used is asked for again.
    if (request.manual_discount) {
        // Only discounted sales are looked up, since only those consume an approval that must not
        // be requested twice.
        if (std::optional<SaleResult> replay = model_.find_replay(request)) return std::move(*replay);
    }
    // A cashier's approval is consumed here, before the sale; a refusal afterwards does not give it back.
    std::optional<DiscountApprover> approver;
    // Value and permission errors from the discount step become refusals; the sale permission
    // checked above still throws.
    try {
        const std::optional<PreparedCheckoutDiscount> prepared = manual_discounts_->prepare_checkout(
            request.items, request.manual_discount, request.member, request.customer_name,
            shift->integer(u"id"_s), supervisor_authorization);
        if (prepared && prepared->authorized_by_user_id) {
            // A missing username snapshot is stored as an empty string rather than left absent.
            approver = DiscountApprover{*prepared->authorized_by_user_id,
                                        prepared->authorized_by_username_snapshot.value_or(QString())};
        }
    } catch (const ValueError& error) {
        return SaleResult::refused(error.message());
    } catch (const PermissionError& error) {
        return SaleResult::refused(error.message());
    }
    // Reached only when every check passed; the approver is absent for a sale without an
    // authorized discount.
    return model_.create(request, current_user_, approver);
}

}  // namespace talvor
