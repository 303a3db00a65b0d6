/*
 * Plain records shared by supplier billing and supplier returns. Request structs carry user input
 * into the models. Result structs carry rows back, and some of their child vectors are filled only
 * by single-item reads. The invoice status values also appear as SQL literals in the payable model
 * ('BELUM_DIBAYAR' on insert, 'LUNAS' in the summary), so changing a constant means changing those
 * queries as well.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "utils/money.h"

// What the shop owes its suppliers and what it sent back: invoices over goods receipts, their payments,
// supplier returns and the credit notes they create.
namespace talvor {

namespace invoice_status {
// Written when an invoice is created. rebalance_with_cursor only ever produces kPartial or kPaid,
// so this value comes only from creation.
inline const QString kUnpaid = QStringLiteral("BELUM_DIBAYAR");
inline const QString kPartial = QStringLiteral("SEBAGIAN");
// The summary query filters on this value as the literal 'LUNAS'.
inline const QString kPaid = QStringLiteral("LUNAS");
}  // namespace invoice_status

// "Belum Dibayar", "Sebagian", "Lunas".
QString supplier_invoice_status_label(const QString& status);

// create_invoice requires at least one receipt id, no duplicates, and every receipt from this
// supplier, completed, not yet billed and with a positive net value.
struct SupplierInvoiceRequest {
    std::int64_t supplier_id = 0;
    std::vector<std::int64_t> receipt_ids;
    // The date without dashes also forms the internal number prefix, SI- followed by YYYYMMDD and
    // a dash.
    QString invoice_date;  // YYYY-MM-DD
    // When given, it must not be earlier than invoice_date; the comparison is on the ISO text.
    QString due_date;      // empty: none
    // When present, it must be unique among this supplier's invoices.
    QString supplier_invoice_number;
    QString notes;
};

struct SupplierPaymentRequest {
    std::int64_t invoice_id = 0;
    // Trimmed and then matched with exact case, so "cash" is refused. Cash needs the user's open
    // shift and also creates a cash movement.
    QString payment_method;  // "Cash", "QRIS" or "Transfer"
    // Must not exceed the invoice's outstanding amount.
    Rupiah amount = 0;
    QString reference_number;
    QString notes;
    // Required by pay_invoice; a key already stored on a payment is refused as a replay.
    std::optional<QString> request_key;
};

// A receipt as billing sees it: its value less the returns made before billing.
struct BillableReceipt {
    std::int64_t receipt_id = 0;
    QString receipt_number;
    QString received_at;
    std::int64_t supplier_id = 0;
    QString supplier_name;
    QString po_number;
    Rupiah total_received_value = 0;
    // The sum of return offsets not yet bound to any invoice.
    Rupiah return_offset = 0;
    // Example: received 500000 with an offset of 50000 gives 450000. A value of zero or less
    // cannot be billed.
    Rupiah net_billable_value = 0;
    // Set once the receipt is linked to an invoice; unbilled receipts leave it empty.
    std::optional<std::int64_t> invoice_id;
};

struct SupplierInvoiceReceipt {
    std::int64_t receipt_id = 0;
    QString receipt_number;
    QString received_at;
    QString po_number;
    // The receipt's net billable value at the moment the invoice was created.
    Rupiah allocated_amount = 0;
};

struct SupplierPayment {
    std::int64_t id = 0;
    QString payment_number;
    std::int64_t supplier_invoice_id = 0;
    QString payment_method;
    Rupiah amount = 0;
    QString reference_number;
    std::optional<std::int64_t> shift_id;
    std::int64_t paid_by = 0;
    QString paid_by_name;
    QString paid_at;
    QString notes;
    QString request_key;
    // Filled in by pay_invoice's return value rather than read from the payment row.
    std::optional<std::int64_t> cash_movement_id;
    // The invoice after the payment.
    QString internal_invoice_number;
    Rupiah outstanding_amount = 0;
    QString invoice_status;
};

struct SupplierCreditAllocation {
    std::int64_t id = 0;
    std::int64_t supplier_credit_id = 0;
    std::int64_t supplier_invoice_id = 0;
    QString credit_number;
    QString return_number;
    QString internal_invoice_number;
    Rupiah amount = 0;
    std::int64_t allocated_by = 0;
    QString allocated_by_name;
    QString allocated_at;
};

struct SupplierInvoice {
    std::int64_t id = 0;
    QString internal_invoice_number;
    QString supplier_invoice_number;
    std::int64_t supplier_id = 0;
    QString supplier_name;
    QString supplier_code;
    QString invoice_date;
    QString due_date;
    // The billed total of the receipts' net values; it does not change afterwards.
    Rupiah original_amount = 0;
    Rupiah paid_amount = 0;
    Rupiah credited_amount = 0;
    // Kept equal to original_amount minus paid_amount minus credited_amount by
    // rebalance_with_cursor, which refuses to let it go below zero.
    Rupiah outstanding_amount = 0;
    QString status;
    QString notes;
    std::int64_t created_by = 0;
    QString created_at;
    QString updated_at;
    QString due_badge;  // "TERLAMBAT", "JATUH_TEMPO" or empty
    // get_invoice only, oldest first.
    std::vector<SupplierInvoiceReceipt> receipts;
    std::vector<SupplierPayment> payments;
    std::vector<SupplierCreditAllocation> credits;
};

struct SupplierPayablesSummary {
    Rupiah total_outstanding = 0;
    // Count of invoices not yet paid whose due date falls between today and seven days later, both
    // days included.
    std::int64_t due_soon = 0;
    // Count of invoices not yet paid whose due date is before today.
    std::int64_t overdue = 0;
    // Sum of original_amount over paid invoices whose row was updated since local midnight on the
    // first of the month.
    Rupiah paid_this_period = 0;
    std::int64_t active_invoice_count = 0;
    // Sum over every purchase receipt row, billed or not, with no status filter.
    Rupiah total_received_purchases = 0;
};

namespace return_status {
inline const QString kDraft = QStringLiteral("DRAFT");
inline const QString kCompleted = QStringLiteral("COMPLETED");
inline const QString kCancelled = QStringLiteral("CANCELLED");
}  // namespace return_status

namespace credit_status {
inline const QString kAvailable = QStringLiteral("AVAILABLE");
inline const QString kPartiallyApplied = QStringLiteral("PARTIALLY_APPLIED");
inline const QString kApplied = QStringLiteral("APPLIED");
// create_invoice marks credits in this state as fully applied (applied_amount equal to amount,
// remaining 0) without changing their status.
inline const QString kUnbilledOffset = QStringLiteral("UNBILLED_OFFSET");
}  // namespace credit_status

struct SupplierReturnLineRequest {
    std::int64_t purchase_receipt_item_id = 0;
    // In purchase units, not base units.
    std::int64_t return_qty = 0;  // purchase units
};

struct SupplierReturnDraft {
    std::int64_t supplier_id = 0;
    std::int64_t receipt_id = 0;
    std::vector<SupplierReturnLineRequest> lines;
    QString return_date;  // YYYY-MM-DD
    QString reason;
    QString notes;
    std::optional<QString> request_key;
};

// A receipt line with what can still go back to the supplier.
struct ReturnableItem {
    std::int64_t purchase_receipt_item_id = 0;
    std::int64_t product_id = 0;
    QString product_name;
    QString purchase_unit;
    // Defaults to 1, so one purchase unit counts as one base unit unless set.
    std::int64_t conversion_qty = 1;
    std::int64_t stock = 0;
    std::int64_t accepted_qty = 0;
    std::int64_t returned_qty = 0;
    // What can still be returned of accepted_qty after returned_qty.
    std::int64_t remaining_return_qty = 0;
    Rupiah actual_unit_cost = 0;
};

struct SupplierReturnLine {
    std::int64_t id = 0;
    std::int64_t purchase_receipt_item_id = 0;
    std::int64_t purchase_receipt_id = 0;
    std::int64_t product_id = 0;
    QString product_name_snapshot;
    QString purchase_unit_snapshot;
    std::int64_t conversion_qty_snapshot = 1;
    std::int64_t received_accepted_qty_snapshot = 0;
    std::int64_t previously_returned_qty = 0;
    std::int64_t return_qty = 0;
    std::int64_t return_qty_base = 0;
    Rupiah unit_cost_snapshot = 0;
    Rupiah actual_unit_cost_snapshot = 0;
    Rupiah subtotal_return = 0;
};

struct SupplierCredit {
    std::int64_t id = 0;
    QString credit_number;
    std::int64_t supplier_return_id = 0;
    QString return_number;
    std::int64_t supplier_id = 0;
    QString supplier_name;
    Rupiah amount = 0;
    Rupiah applied_amount = 0;
    Rupiah remaining_amount = 0;
    QString status;
    QString created_at;
    std::vector<SupplierCreditAllocation> allocations;  // get_credit only, oldest first
};

struct SupplierReturn {
    std::int64_t id = 0;
    QString return_number;
    std::int64_t supplier_id = 0;
    QString supplier_name;
    QString status;
    QString financial_status;
    QString return_date;
    QString reason;
    QString notes;
    Rupiah total_return_value = 0;
    std::int64_t created_by = 0;
    std::optional<std::int64_t> completed_by;
    QString created_at;
    QString completed_at;
    QString cancelled_at;
    QString cancellation_reason;
    std::int64_t item_count = 0;
    std::optional<std::int64_t> receipt_id;
    std::vector<SupplierReturnLine> lines;  // get_return only, in id order
    std::optional<SupplierCredit> credit;
};

}  // namespace talvor
