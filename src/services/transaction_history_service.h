/*
 * Declares the read-only sales history service, which pairs the caller's session with a history
 * model built from an optional connection.
 */
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "access/user_session.h"
#include "models/transaction_history_model.h"

namespace talvor {

// The sales history for the session that owns the service; every read needs `transaction.view`.
class TransactionHistoryService {
  public:
    // The session is fixed for the instance's life; another user needs another service.
    explicit TransactionHistoryService(UserRef current_user, std::optional<Database> db = std::nullopt);

    std::vector<SaleHistoryRow> list_filtered(const SaleHistoryFilter& filter) const;
    std::vector<SaleHistoryRow> get_all() const;
    std::vector<SaleHistoryRow> search(const QString& keyword) const;
    std::optional<SaleHeader> get_header(std::int64_t transaction_id) const;
    std::vector<SaleDetailLine> get_detail(std::int64_t transaction_id) const;
    std::vector<SalePayment> get_payments(std::int64_t transaction_id) const;

  private:
    // Checked against `transaction.view` on every call.
    UserRef current_user_;
    // The model all reads are handed to once the check passes.
    TransactionHistoryModel model_;
};

}  // namespace talvor
