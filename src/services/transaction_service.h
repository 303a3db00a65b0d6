#pragma once

#include <optional>

#include "access/user_session.h"
#include "database/models/transaction_model.h"
#include "services/supervisor_pin_service.h"

namespace talvor {

// Checkout for the session that owns the service: the permission, the shift, the manual discount's
// approval, then the sales ledger's one write transaction.
class TransactionService {
  public:
    explicit TransactionService(UserRef current_user, std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }

    // (sale id, absent, summary) or (absent, message, empty). A missing permission is thrown.
    SaleResult create(
        const SaleRequest& request,
        const std::optional<SupervisorAuthorization>& supervisor_authorization = std::nullopt) const;

  private:
    UserRef current_user_;
    TransactionModel model_;
};

}  // namespace talvor
