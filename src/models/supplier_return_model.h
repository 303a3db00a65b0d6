#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/purchasing.h"
#include "models/supplier_ledger.h"

namespace talvor {

// Goods sent back to a supplier against one receipt, and the credit notes they create. A draft reserves
// nothing; completing it takes the goods out through the stock ledger and creates the credit: an offset
// on the receipt's future invoice when the receipt is unbilled, else a credit to allocate to the
// supplier's open invoices.
class SupplierReturnModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAdminOnlyMessage =
        QStringLiteral("Hanya admin yang dapat mengelola retur supplier.");

    SupplierReturn create_draft(const SupplierReturnDraft& draft, const UserRef& current_user) const;
    SupplierReturn complete_return(std::int64_t return_id, const std::optional<QString>& request_key,
                                   const UserRef& current_user) const;
    SupplierReturn cancel_return(std::int64_t return_id, const QString& reason, const UserRef& current_user) const;
    SupplierCredit apply_credit(std::int64_t credit_id, std::int64_t invoice_id, Rupiah amount,
                                const std::optional<QString>& request_key, const UserRef& current_user) const;

    // Completed receipts with whether they are billed, newest first.
    std::vector<BillableReceipt> list_receipts(std::optional<std::int64_t> supplier_id = {}) const;
    std::vector<ReturnableItem> list_returnable_items(std::int64_t receipt_id) const;
    std::optional<SupplierReturn> get_return(std::int64_t return_id) const;
    std::vector<SupplierReturn> list_returns() const;
    std::optional<SupplierCredit> get_credit(std::int64_t credit_id) const;
    std::vector<SupplierCredit> list_credits(bool allocatable_only = false) const;
    // The supplier's invoices with something outstanding, by due date (undated last), then id.
    std::vector<SupplierInvoice> list_open_invoices(std::int64_t supplier_id) const;
};

}  // namespace talvor
