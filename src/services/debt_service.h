#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/debt_model.h"

namespace talvor {

// Customer debts for the session that owns the service; every operation needs `debt.manage`.
class DebtService {
  public:
    explicit DebtService(UserRef current_user, std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }

    std::vector<DebtRow> get_debts(const QString& keyword = {},
                                   const QString& status_filter = QStringLiteral("all")) const;
    std::optional<DebtRow> get_debt(std::int64_t transaction_id) const;
    std::vector<DebtPayment> get_payment_history(std::optional<std::int64_t> transaction_id = std::nullopt,
                                                 int limit = 100) const;
    // A missing permission raises; every refusal after that is an answer with its sentence, and any other
    // failure the general "Pembayaran hutang gagal disimpan.". Nothing is written on a refusal.
    DebtPaymentOutcome record_payment(const DebtPaymentRequest& request) const;

  private:
    UserRef current_user_;
    DebtModel model_;
};

}  // namespace talvor
