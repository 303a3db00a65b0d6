#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/supplier_ledger.h"

namespace talvor {

// Supplier invoices over goods receipts and their payments. Invoices, their receipt links and their
// payments are append-only; an invoice's balance moves only through its payments and credit allocations.
// A cash payment leaves the paying user's own open shift as a cash movement in the same transaction.
class SupplierPayableModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAdminOnlyMessage =
        QStringLiteral("Hanya admin yang dapat mengelola hutang supplier.");

    SupplierInvoice create_invoice(const SupplierInvoiceRequest& request, const UserRef& current_user) const;
    SupplierPayment pay_invoice(const SupplierPaymentRequest& request, const UserRef& current_user) const;

    // Receipts without an invoice, newest first.
    std::vector<BillableReceipt> list_unbilled_receipts(std::optional<std::int64_t> supplier_id = {}) const;
    // Newest invoice date first; the status one of the three or absent.
    std::vector<SupplierInvoice> list_invoices(std::optional<std::int64_t> supplier_id = {},
                                               const std::optional<QString>& status = {}) const;
    std::optional<SupplierInvoice> get_invoice(std::int64_t invoice_id) const;
    SupplierPayablesSummary summary(std::optional<std::int64_t> supplier_id = {}) const;

    // "TERLAMBAT" before `today`, "JATUH_TEMPO" up to a week ahead, else empty; none for a paid invoice.
    static QString due_badge(const QString& status, const QString& due_date, const QString& today);
    static std::optional<SupplierInvoice> read_invoice(Cursor& cursor, std::int64_t invoice_id);
    // The balance of an invoice from its ledgers, written where paid and credited amounts are still
    // those read; returns the new status.
    static QString rebalance_with_cursor(Cursor& cursor, const SupplierInvoice& invoice, const QString& now,
                                         const QString& changed_message);
};

}  // namespace talvor
