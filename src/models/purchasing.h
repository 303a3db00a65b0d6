#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "utils/money.h"

// The purchasing records the screens and services pass around: suppliers, purchase orders and their
// lines, goods receipts, and the cost figures read back from the receipts.
namespace talvor {

struct Supplier {
    std::int64_t id = 0;
    QString supplier_code;
    QString name;
    QString phone;  // empty when none is stored
    QString address;
    QString notes;
    bool is_active = true;
    QString created_at;
    QString updated_at;
};

// What a supplier form sends. Texts are trimmed; an empty optional text is stored as absent.
struct SupplierFields {
    QString name;
    QString phone;
    QString address;
    QString notes;
};

// Stored purchase order states.
namespace po_status {
inline const QString kDraft = QStringLiteral("DRAFT");
inline const QString kOrdered = QStringLiteral("ORDERED");
inline const QString kPartiallyReceived = QStringLiteral("PARTIALLY_RECEIVED");
inline const QString kReceived = QStringLiteral("RECEIVED");
inline const QString kCancelled = QStringLiteral("CANCELLED");
}  // namespace po_status

// "Draft", "Dipesan", "Diterima Sebagian", "Diterima", "Dibatalkan"; unknown codes as they are.
QString purchase_order_status_label(const QString& status);

// One line of a draft as the PO form sends it. `purchase_unit` is "base", "pack" or the product's base
// or pack unit name; a given conversion must equal the product's current one.
struct PurchaseOrderLineRequest {
    std::int64_t product_id = 0;
    std::int64_t ordered_qty = 0;
    Rupiah unit_cost_snapshot = 0;  // per purchase unit
    QString purchase_unit = QStringLiteral("base");
    std::optional<std::int64_t> conversion_qty;
};

struct PurchaseOrderLine {
    std::int64_t id = 0;
    std::int64_t purchase_order_id = 0;
    std::int64_t product_id = 0;
    QString product_name_snapshot;
    QString purchase_unit;
    std::int64_t conversion_qty = 1;
    std::int64_t ordered_qty = 0;
    std::int64_t ordered_qty_base = 0;
    std::int64_t received_qty = 0;  // accepted purchase units so far
    std::int64_t received_qty_base = 0;
    Rupiah unit_cost_snapshot = 0;
    Rupiah subtotal_snapshot = 0;

    std::int64_t remaining_qty() const { return ordered_qty - received_qty; }
};

struct PurchaseOrder {
    std::int64_t id = 0;
    QString po_number;
    std::int64_t supplier_id = 0;
    QString supplier_code;
    QString supplier_name;
    QString status;
    QString order_date;
    QString expected_date;  // empty when none
    QString notes;
    Rupiah subtotal_snapshot = 0;
    std::int64_t created_by = 0;
    std::optional<std::int64_t> ordered_by;
    QString created_at;
    QString ordered_at;
    QString cancelled_at;
    QString cancellation_reason;
    QString received_at;
    // Over the lines: their number and the sums of ordered and accepted purchase units.
    std::int64_t item_count = 0;
    std::int64_t ordered_qty_total = 0;
    std::int64_t received_qty_total = 0;
    // Filled by the reads of one PO, in line id order; empty in lists.
    std::vector<PurchaseOrderLine> lines;

    std::int64_t remaining_qty_total() const { return ordered_qty_total - received_qty_total; }
    bool receivable() const { return status == po_status::kOrdered || status == po_status::kPartiallyReceived; }
};

// save_draft's input: without `po_id` a new draft, with it that draft rewritten.
struct PurchaseOrderDraft {
    std::int64_t supplier_id = 0;
    std::vector<PurchaseOrderLineRequest> lines;
    QString order_date;     // YYYY-MM-DD
    QString expected_date;  // empty: none
    QString notes;
    std::optional<std::int64_t> po_id;
};

struct PurchaseOrderFilter {
    std::optional<QString> status;
    std::optional<std::int64_t> supplier_id;
    std::optional<QString> date_from;   // YYYY-MM-DD, inclusive
    std::optional<QString> date_until;  // YYYY-MM-DD, inclusive
};

// One PO line as a receipt form sends it. All lines may be sent, zeros included: a line with nothing
// arrived and no shortage is skipped.
struct ReceiptLineRequest {
    std::int64_t purchase_order_item_id = 0;
    std::int64_t qty_arrived = 0;  // damaged units included
    std::int64_t damaged_qty = 0;
    std::int64_t shortage_qty = 0;
    Rupiah actual_unit_cost = 0;  // per purchase unit
};

struct PurchaseReceiptRequest {
    std::int64_t po_id = 0;
    std::vector<ReceiptLineRequest> lines;
    QString notes;
    std::optional<QString> request_key;  // default: a new UUID
    // "yyyy-MM-dd HH:mm:ss" (UTC) or a bare date; default: now.
    std::optional<QString> received_at;
};

struct PurchaseReceiptLine {
    std::int64_t id = 0;
    std::int64_t purchase_receipt_id = 0;
    std::int64_t purchase_order_item_id = 0;
    std::int64_t product_id = 0;
    QString product_name_snapshot;
    QString purchase_unit;
    std::int64_t conversion_qty = 1;
    std::int64_t ordered_qty_snapshot = 0;
    std::int64_t previously_received_qty = 0;
    std::int64_t received_qty = 0;       // arrived, damaged included
    std::int64_t received_qty_base = 0;  // accepted base units
    std::int64_t damaged_qty = 0;
    std::int64_t shortage_qty = 0;
    Rupiah actual_unit_cost = 0;
    Rupiah unit_cost_base_snapshot = 0;
    Rupiah subtotal_received = 0;

    std::int64_t accepted_qty() const { return received_qty - damaged_qty; }
};

struct PurchaseReceipt {
    std::int64_t id = 0;
    QString receipt_number;
    QString request_key;
    std::int64_t purchase_order_id = 0;
    QString po_number;
    std::int64_t supplier_id = 0;
    QString supplier_name;
    QString received_at;
    std::int64_t received_by = 0;
    QString received_by_name;
    QString notes;
    Rupiah total_received_value = 0;
    QString status;
    QString created_at;
    std::int64_t item_count = 0;
    std::vector<PurchaseReceiptLine> lines;  // get_by_id only, in line id order
};

// One accepted receipt line: what a product cost on one delivery.
struct CostEvent {
    std::int64_t receipt_item_id = 0;
    std::int64_t product_id = 0;
    QString product_name_snapshot;
    QString purchase_unit;
    std::int64_t conversion_qty = 1;
    std::int64_t accepted_qty = 0;
    std::int64_t received_qty_base = 0;
    Rupiah actual_unit_cost = 0;
    Rupiah unit_cost_base_snapshot = 0;  // the event's unit cost
    Rupiah subtotal_received = 0;
    std::int64_t receipt_id = 0;
    QString receipt_number;
    QString received_at;
    std::int64_t po_id = 0;
    QString po_number;
    std::int64_t supplier_id = 0;
    QString supplier_name;
};

// A cost event with the change from the event before it (whatever the filters).
struct CostHistoryEntry {
    CostEvent event;
    std::optional<Rupiah> previous_unit_cost;
    std::optional<Rupiah> change_amount;
    std::optional<double> change_percent;
};

struct CostValuationFilter {
    std::optional<QString> date_from;  // YYYY-MM-DD of received_at (UTC), inclusive
    std::optional<QString> date_to;
    std::optional<std::int64_t> supplier_id;
    std::optional<QString> category;
    std::optional<QString> active_status;  // "active", "inactive" or absent
    bool missing_cost = false;
    QString search;
};

namespace cost_status {
inline const QString kReceipt = QStringLiteral("RECEIPT");
inline const QString kLegacy = QStringLiteral("LEGACY");
inline const QString kMissing = QStringLiteral("MISSING");
}  // namespace cost_status

struct CostValuationRow {
    std::int64_t product_id = 0;
    QString product_name;
    QString barcode;
    bool is_active = true;
    QString category;  // "-" when empty
    double stock = 0;  // whole when within one millionth of a whole number
    bool stock_anomaly = false;
    QString base_unit;
    std::optional<Rupiah> latest_cost;
    std::optional<Rupiah> previous_cost;
    std::optional<Rupiah> cost_basis;
    QString cost_status;
    std::optional<Rupiah> change_amount;
    std::optional<double> change_percent;
    QString trend;  // "UP", "DOWN", "STABLE" or "LEGACY"
    QString latest_date;
    QString latest_supplier;
    std::optional<Rupiah> period_min;
    std::optional<Rupiah> period_max;
    std::optional<Rupiah> weighted_average;
    std::int64_t receipt_count = 0;
    std::int64_t total_received_qty_base = 0;
    std::optional<Rupiah> estimated_stock_value;
};

struct CostValuationSummary {
    Rupiah total_estimated_value = 0;
    std::int64_t products_with_stock = 0;
    std::int64_t products_without_cost = 0;
    std::int64_t negative_stock_products = 0;
    std::vector<std::pair<QString, Rupiah>> by_category;  // sorted by category
    std::vector<CostValuationRow> highest_stock_value;    // at most 10
    std::vector<CostValuationRow> largest_price_changes;  // at most 10
};

}  // namespace talvor
