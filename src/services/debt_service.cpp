/*
 * Gates each customer-debt read and the payment write behind the `debt.manage` right, then passes
 * them to DebtModel, which does the querying and storing. The reads return the model's answer
 * unchanged. record_payment turns the model's refusals into an outcome that carries their
 * sentence, and it logs any other library error before answering with the model's general failure
 * sentence.
 */
#include "services/debt_service.h"

#include "access/permission_service.h"
#include "utils/errors.h"
#include "utils/logging.h"

namespace talvor {
namespace {

constexpr QStringView kManage = u"debt.manage";

DebtPaymentOutcome refused(const QString& message) { return DebtPaymentOutcome{false, message, std::nullopt}; }

}  // namespace

DebtService::DebtService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

std::vector<DebtRow> DebtService::get_debts(const QString& keyword, const QString& status_filter) const {
    PermissionService::require(current_user_, kManage);
    return model_.get_debts(keyword, status_filter);
}

std::optional<DebtRow> DebtService::get_debt(std::int64_t transaction_id) const {
    PermissionService::require(current_user_, kManage);
    return model_.get_debt(transaction_id);
}

std::vector<DebtPayment> DebtService::get_payment_history(std::optional<std::int64_t> transaction_id,
                                                          int limit) const {
    PermissionService::require(current_user_, kManage);
    return model_.get_payment_history(transaction_id, limit);
}

DebtPaymentOutcome DebtService::record_payment(const DebtPaymentRequest& request) const {
    PermissionService::require(current_user_, kManage);
    // The permission check stays outside the try, so a missing right propagates, while a
    // PermissionError raised by the model becomes a refusal. Exceptions outside TalvorError are
    // not caught here.
    try {
        DebtPaymentResult result = model_.record_payment(request, current_user_);
        return DebtPaymentOutcome{true, std::nullopt, std::move(result)};
    } catch (const ValueError& error) {
        return refused(error.message());
    } catch (const PermissionError& error) {
        return refused(error.message());
    } catch (const TalvorError& error) {
        log_exception(QStringLiteral("Pembayaran hutang"), error);
        return refused(DebtModel::kFailedMessage);
    }
}

}  // namespace talvor
