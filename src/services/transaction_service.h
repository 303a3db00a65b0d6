#pragma once

#include <memory>
#include <optional>

#include "access/user_session.h"
#include "models/transaction_model.h"
#include "services/manual_discount_service.h"
#include "services/supervisor_authorization_service.h"

namespace talvor {

// Checkout for the session that owns the service: the permission, the shift, the manual discount's
// approval, then the sales ledger's one write transaction.
class TransactionService {
  public:
    // Without a discount service, one of its own for the same session and connection.
    explicit TransactionService(UserRef current_user, std::optional<Database> db = std::nullopt,
                                std::shared_ptr<ManualDiscountService> manual_discount_service = nullptr);

    const UserRef& current_user() const { return current_user_; }
    // The page builds the approval context and asks for the approval through this service, so the
    // approval is issued and consumed by the same instance.
    ManualDiscountService& manual_discount_service() const { return *manual_discounts_; }

    // (sale id, absent, summary) or (absent, message, empty). A missing permission is thrown.
    SaleResult create(
        const SaleRequest& request,
        const std::optional<SupervisorAuthorization>& supervisor_authorization = std::nullopt) const;

  private:
    UserRef current_user_;
    TransactionModel model_;
    std::shared_ptr<ManualDiscountService> manual_discounts_;
};

}  // namespace talvor
