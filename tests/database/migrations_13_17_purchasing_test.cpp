/*
 * Checks that the purchasing, payables, supplier return and operating expense tables refuse
 * forbidden changes on a migrated TestDatabase. Seed scripts build one small state per area.
 * Purchasing has POs in each status with their receipts; payables adds invoices, payments,
 * returns, credits and an offset on top of those rows; expenses have their own rows. Each area has
 * a trigger case list, compared exactly with trigger messages, and a constraint list compared with
 * Match::Contains; expect_outcomes from the shared cases header runs both. Cases are written as
 * name, setup script, statement and expected text, with kAccepted where the statement must
 * succeed.
 */
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "support/migrations_10_17_cases.h"
#include "support/test_database.h"

using namespace Qt::Literals::StringLiterals;
using namespace migration_cases;

namespace {

// PO 1 draft, 2 ordered, 3 partly received (receipt 1), 4 fully received (receipt 2).
const QString kPurchasingRows =
    uR"sql(
INSERT INTO suppliers (id, supplier_code, name, created_at, updated_at)
VALUES (1, 'SUP-000001', 'CV Sumber', 't', 't'), (2, 'SUP-000002', 'UD Lain', 't', 't');
INSERT INTO purchase_orders (id, po_number, supplier_id, order_date, subtotal_snapshot, created_by, created_at)
VALUES (1, 'PO-20250102-0001', 1, '2025-01-02', 30000, 1, 't'), (2, 'PO-20250102-0002', 1, '2025-01-02', 30000, 1, 't'),
       (3, 'PO-20250102-0003', 1, '2025-01-02', 30000, 1, 't'), (4, 'PO-20250102-0004', 1, '2025-01-02', 30000, 1, 't');
INSERT INTO purchase_order_items (id, purchase_order_id, product_id, product_name_snapshot, purchase_unit,
    conversion_qty, ordered_qty, ordered_qty_base, unit_cost_snapshot, subtotal_snapshot)
VALUES (1, 1, 1, 'Teh Botol', 'pcs', 1, 10, 10, 3000, 30000), (2, 2, 1, 'Teh Botol', 'pcs', 1, 10, 10, 3000, 30000),
       (3, 3, 1, 'Teh Botol', 'pcs', 1, 10, 10, 3000, 30000), (4, 4, 1, 'Teh Botol', 'pcs', 1, 10, 10, 3000, 30000);
UPDATE purchase_orders SET status = 'ORDERED', ordered_by = 1, ordered_at = 't' WHERE id IN (2, 3, 4);
INSERT INTO purchase_receipts (id, receipt_number, request_key, purchase_order_id, supplier_id, received_at,
    received_by, total_received_value, created_at)
VALUES (1, 'GR-20250102-0001', 'gr-1', 3, 1, 't', 1, 12000, 't'), (2, 'GR-20250102-0002', 'gr-2', 4, 1, 't', 1, 30000, 't');
INSERT INTO purchase_receipt_items (id, purchase_receipt_id, purchase_order_item_id, product_id, product_name_snapshot,
    purchase_unit, conversion_qty, ordered_qty_snapshot, previously_received_qty, received_qty, received_qty_base,
    actual_unit_cost, unit_cost_base_snapshot, subtotal_received)
VALUES (1, 1, 3, 1, 'Teh Botol', 'pcs', 1, 10, 0, 4, 4, 3000, 3000, 12000),
       (2, 2, 4, 1, 'Teh Botol', 'pcs', 1, 10, 0, 10, 10, 3000, 3000, 30000);
UPDATE purchase_order_items SET received_qty = 4, received_qty_base = 4 WHERE id = 3;
UPDATE purchase_order_items SET received_qty = 10, received_qty_base = 10 WHERE id = 4;
UPDATE purchase_orders SET status = 'PARTIALLY_RECEIVED' WHERE id = 3;
UPDATE purchase_orders SET status = 'RECEIVED', received_at = 't' WHERE id = 4;
INSERT INTO inventory_movements (id, product_id, movement_type, qty_display, unit, qty_base, reference_type,
    reference_id, direction, supplier_id, purchase_receipt_item_id)
VALUES (2, 1, 'PURCHASE_RECEIPT', 4, 'pcs', 4, 'purchase_receipt', 1, 'IN', 1, 1);
)sql"_s;

const QString kNewReceiptItem =
    u"INSERT INTO purchase_receipt_items (purchase_receipt_id, purchase_order_item_id, product_id, "
    "product_name_snapshot, purchase_unit, conversion_qty, ordered_qty_snapshot, "
    "previously_received_qty, received_qty, received_qty_base, damaged_qty, shortage_qty, "
    "actual_unit_cost, unit_cost_base_snapshot, subtotal_received) VALUES "_s;

// Trigger refusals by PO status. A draft PO may change notes and order date but not its number,
// and may not jump to RECEIVED. An ordered PO may not be edited but may move to
// PARTIALLY_RECEIVED, here after the setup records 2 of its 10 as received. A partly received PO
// may be cancelled with a reason but not returned to ORDERED, and a received PO may not be
// cancelled. Supplier 2 has no orders, yet deleting it is refused, and even draft PO 1 cannot be
// deleted.
std::vector<Case> purchasing_trigger_cases() {
    // Covers the PO status changes that are refused, whether the update edits a fixed field or
    // skips or reverses a status step.
    const QString locked = u"Purchase Order terkunci"_s;
    const QString frozen_item = u"Item PO tidak dapat diubah"_s;
    // Receipts and receipt lines refuse every update and delete, even a shortage_qty of 1 on an
    // existing line.
    return {
        {"deleting a supplier", kNoSetup, u"DELETE FROM suppliers WHERE id = 2"_s,
         u"Supplier tidak dapat dihapus"_s},
        {"deleting a draft PO", kNoSetup, u"DELETE FROM purchase_orders WHERE id = 1"_s,
         u"Purchase Order tidak dapat dihapus"_s},
        {"editing a draft PO", kNoSetup,
         u"UPDATE purchase_orders SET notes = 'x', order_date = '2025-01-05' WHERE id = 1"_s, kAccepted},
        {"renumbering a draft PO", kNoSetup, u"UPDATE purchase_orders SET po_number = 'PO-X' WHERE id = 1"_s,
         locked},
        {"a draft jumping to received", kNoSetup,
         u"UPDATE purchase_orders SET status = 'RECEIVED', ordered_at = 't', received_at = 't' WHERE id = 1"_s,
         locked},
        {"editing an ordered PO", kNoSetup, u"UPDATE purchase_orders SET notes = 'x' WHERE id = 2"_s, locked},
        {"an ordered PO partly received",
         u"UPDATE purchase_order_items SET received_qty = 2, received_qty_base = 2 WHERE id = 2;"_s,
         u"UPDATE purchase_orders SET status = 'PARTIALLY_RECEIVED' WHERE id = 2"_s, kAccepted},
        {"a partly received PO back to ordered", kNoSetup,
         u"UPDATE purchase_orders SET status = 'ORDERED' WHERE id = 3"_s, locked},
        {"a partly received PO cancelled", kNoSetup,
         u"UPDATE purchase_orders SET status = 'CANCELLED', cancelled_at = 't', cancellation_reason = 'x' WHERE id = 3"_s,
         kAccepted},
        {"cancelling a received PO", kNoSetup,
         u"UPDATE purchase_orders SET status = 'CANCELLED', cancelled_at = 't' WHERE id = 4"_s, locked},
        {"adding a line to an ordered PO", kNoSetup,
         kNewPoItem + u"(2, 2, 'Gula', 'pcs', 1, 1, 1, 100, 100)"_s,
         u"Item hanya dapat ditambah ke PO Draft"_s},
        {"changing an ordered quantity", kNoSetup,
         u"UPDATE purchase_order_items SET ordered_qty = 11, ordered_qty_base = 11, subtotal_snapshot = "
         "33000 WHERE id = 2"_s,
         frozen_item},
        {"receiving less than before", kNoSetup,
         u"UPDATE purchase_order_items SET received_qty = 3, received_qty_base = 3 WHERE id = 3"_s,
         frozen_item},
        {"receiving more on an ordered line", kNoSetup,
         u"UPDATE purchase_order_items SET received_qty = 6, received_qty_base = 6 WHERE id = 3"_s,
         kAccepted},
        {"touching a line of a received PO", kNoSetup,
         u"UPDATE purchase_order_items SET product_name_snapshot = 'Teh' WHERE id = 4"_s, frozen_item},
        {"moving a draft line into an ordered PO", kNoSetup,
         u"UPDATE purchase_order_items SET purchase_order_id = 2, purchase_unit = 'btl' WHERE id = 1"_s,
         frozen_item},
        {"deleting a line of an ordered PO", kNoSetup, u"DELETE FROM purchase_order_items WHERE id = 2"_s,
         u"Item PO tidak dapat dihapus"_s},
        {"deleting a line of a draft PO", kNoSetup, u"DELETE FROM purchase_order_items WHERE id = 1"_s,
         kAccepted},
        {"changing a receipt", kNoSetup, u"UPDATE purchase_receipts SET notes = 'x' WHERE id = 1"_s,
         u"Penerimaan barang tidak dapat diubah"_s},
        {"changing a receipt line", kNoSetup,
         u"UPDATE purchase_receipt_items SET shortage_qty = 1 WHERE id = 1"_s,
         u"Penerimaan barang tidak dapat diubah"_s},
        {"deleting a receipt", kNoSetup, u"DELETE FROM purchase_receipts WHERE id = 1"_s,
         u"Penerimaan barang tidak dapat dihapus"_s},
        {"deleting a receipt line", kNoSetup, u"DELETE FROM purchase_receipt_items WHERE id = 1"_s,
         u"Penerimaan barang tidak dapat dihapus"_s},
    };
}

// Constraint cases, each with otherwise consistent values so that one rule breaks. The fractional
// line keeps 2.5 × 100 = 250. A received quantity of 11 exceeds the 10 ordered. RECEIVED lacks
// received_at. PO 1 already orders product 1 in pcs, so a second pcs line clashes; the expected
// text is only the start of the column list. The same product by 'dus' of 24 (1 × 24 = 24) is a
// different line and passes.
std::vector<Case> purchasing_constraint_cases() {
    return {
        {"a supplier code used twice", without_replace_guard(u"suppliers"_s),
         u"INSERT INTO suppliers (supplier_code, name, created_at, updated_at) VALUES ('SUP-000001', 'X', 't', 't')"_s,
         u"UNIQUE constraint failed: suppliers.supplier_code"_s},
        {"a fractional order quantity", kNoSetup,
         kNewPoItem + u"(1, 2, 'Gula', 'pcs', 1, 2.5, 2.5, 100, 250)"_s, u"CHECK constraint failed"_s},
        {"one product and unit twice in a PO", kNoSetup,
         kNewPoItem + u"(1, 1, 'Teh Botol', 'pcs', 1, 1, 1, 3000, 3000)"_s,
         u"UNIQUE constraint failed: purchase_order_items.purchase_order_id"_s},
        {"one product by base unit and by pack", kNoSetup,
         kNewPoItem + u"(1, 1, 'Teh Botol', 'dus', 24, 1, 24, 60000, 60000)"_s, kAccepted},
        {"more received than ordered", kNoSetup,
         u"UPDATE purchase_order_items SET received_qty = 11, received_qty_base = 11 WHERE id = 3"_s,
         u"CHECK constraint failed"_s},
        {"received without its time", kNoSetup,
         u"UPDATE purchase_orders SET status = 'RECEIVED' WHERE id = 3"_s, u"CHECK constraint failed"_s},
        {"a receipt key used twice", without_replace_guard(u"purchase_receipts"_s),
         u"INSERT INTO purchase_receipts (receipt_number, request_key, purchase_order_id, supplier_id, "
         "received_at, received_by, total_received_value, created_at) VALUES ('GR-X', 'gr-1', 3, 1, 't', "
         "1, 0, 't')"_s,
         u"UNIQUE constraint failed: purchase_receipts.request_key"_s},
        {"more damaged than arrived", kNoSetup,
         kNewReceiptItem + u"(1, 2, 1, 'Teh Botol', 'pcs', 1, 10, 0, 1, -1, 2, 0, 3000, 3000, -3000)"_s,
         u"CHECK constraint failed"_s},
        {"accepting beyond the order", kNoSetup,
         kNewReceiptItem + u"(1, 2, 1, 'Teh Botol', 'pcs', 1, 10, 6, 5, 5, 0, 0, 3000, 3000, 15000)"_s,
         u"CHECK constraint failed"_s},
        {"a shortage beyond what is outstanding", kNoSetup,
         kNewReceiptItem + u"(1, 2, 1, 'Teh Botol', 'pcs', 1, 10, 4, 5, 5, 0, 2, 3000, 3000, 15000)"_s,
         u"CHECK constraint failed"_s},
        {"a damaged delivery accepted with its shortage", kNoSetup,
         kNewReceiptItem + u"(1, 2, 1, 'Teh Botol', 'pcs', 1, 10, 4, 5, 3, 2, 1, 3000, 3000, 9000)"_s,
         kAccepted},
        {"two movements for one receipt line", without_replace_guard(u"inventory_movements"_s),
         u"INSERT INTO inventory_movements (product_id, movement_type, purchase_receipt_item_id) VALUES "
         "(1, 'PURCHASE_RECEIPT', 1)"_s,
         u"UNIQUE constraint failed: inventory_movements.purchase_receipt_item_id"_s},
        {"a movement in an unknown direction", kNoSetup,
         u"INSERT INTO inventory_movements (product_id, movement_type, direction) VALUES (1, 'X', 'UP')"_s,
         u"CHECK constraint failed"_s},
    };
}

// Invoice 1 bills receipt 1 and is partly paid and credited. Return 1 (completed, billed) made
// credit 1, partly allocated; return 2 is a draft; return 3 on unbilled receipt 2 left an offset.
const QString kPayablesRows =
    uR"sql(
INSERT INTO supplier_invoices (id, internal_invoice_number, supplier_invoice_number, supplier_id, invoice_date,
    original_amount, outstanding_amount, created_by, created_at, updated_at)
VALUES (1, 'SI-20250103-0001', 'F-77', 1, '2025-01-03', 12000, 12000, 1, 't', 't');
INSERT INTO supplier_invoice_receipts (supplier_invoice_id, purchase_receipt_id, allocated_amount) VALUES (1, 1, 12000);
INSERT INTO supplier_payments (id, payment_number, supplier_invoice_id, payment_method, amount, paid_by, paid_at,
    request_key)
VALUES (1, 'SP-20250103-0001', 1, 'Transfer', 5000, 1, 't', 'sp-1');
UPDATE supplier_invoices SET paid_amount = 5000, outstanding_amount = 7000, status = 'SEBAGIAN' WHERE id = 1;
INSERT INTO supplier_returns (id, return_number, supplier_id, return_date, reason, total_return_value, created_by,
    created_at, request_key)
VALUES (1, 'RS-20250104-0001', 1, '2025-01-04', 'rusak', 3000, 1, 't', 'rs-1'),
       (2, 'RS-20250104-0002', 1, '2025-01-04', 'kemasan', 3000, 1, 't', 'rs-2'),
       (3, 'RS-20250104-0003', 1, '2025-01-04', 'salah kirim', 3000, 1, 't', 'rs-3');
INSERT INTO supplier_return_items (id, supplier_return_id, purchase_receipt_item_id, purchase_receipt_id, product_id,
    product_name_snapshot, purchase_unit_snapshot, conversion_qty_snapshot, received_accepted_qty_snapshot,
    previously_returned_qty, return_qty, return_qty_base, unit_cost_snapshot, actual_unit_cost_snapshot,
    subtotal_return)
VALUES (1, 1, 1, 1, 1, 'Teh Botol', 'pcs', 1, 4, 0, 1, 1, 3000, 3000, 3000),
       (2, 2, 1, 1, 1, 'Teh Botol', 'pcs', 1, 4, 1, 1, 1, 3000, 3000, 3000),
       (3, 3, 2, 2, 1, 'Teh Botol', 'pcs', 1, 10, 0, 1, 1, 3000, 3000, 3000);
UPDATE supplier_returns SET status = 'COMPLETED', financial_status = 'SUPPLIER_CREDIT', completed_by = 1,
    completed_at = 't', completion_request_key = 'rs-1-done' WHERE id = 1;
UPDATE supplier_returns SET status = 'COMPLETED', financial_status = 'UNBILLED_OFFSET', completed_by = 1,
    completed_at = 't', completion_request_key = 'rs-3-done' WHERE id = 3;
INSERT INTO supplier_credits (id, credit_number, supplier_return_id, supplier_id, amount, remaining_amount, status,
    created_at)
VALUES (1, 'NC-20250104-0001', 1, 1, 3000, 3000, 'AVAILABLE', 't'),
       (2, 'NC-20250104-0002', 3, 1, 3000, 3000, 'UNBILLED_OFFSET', 't');
INSERT INTO supplier_credit_allocations (id, supplier_credit_id, supplier_invoice_id, amount, allocated_by,
    allocated_at, request_key)
VALUES (1, 1, 1, 1000, 1, 't', 'nc-1');
UPDATE supplier_credits SET applied_amount = 1000, remaining_amount = 2000, status = 'PARTIALLY_APPLIED' WHERE id = 1;
UPDATE supplier_invoices SET credited_amount = 1000, outstanding_amount = 6000 WHERE id = 1;
INSERT INTO supplier_return_offsets (id, supplier_return_id, supplier_credit_id, purchase_receipt_id, amount,
    created_at)
VALUES (1, 3, 2, 2, 3000, 't');
)sql"_s;

// Invoice 2 bills receipt 2, the receipt that return 3 left an offset on.
const QString kSecondInvoice =
    uR"sql(
INSERT INTO supplier_invoices (id, internal_invoice_number, supplier_id, invoice_date, original_amount,
    outstanding_amount, created_by, created_at, updated_at)
VALUES (2, 'SI-20250105-0001', 1, '2025-01-05', 27000, 27000, 1, 't', 't');
INSERT INTO supplier_invoice_receipts (supplier_invoice_id, purchase_receipt_id, allocated_amount) VALUES (2, 2, 27000);
)sql"_s;
// Binds offset 1 (3000 from return 3 on receipt 2) to invoice 2 with its time. kSecondInvoice
// bills receipt 2 for 30000 − 3000 = 27000, the receipt the offset came from.
const QString kBindOffset =
    u"UPDATE supplier_return_offsets SET supplier_invoice_id = 2, applied_at = 't' WHERE id = 1"_s;

// Prefix for return lines: return, receipt line, receipt, product, name, unit, conversion,
// accepted snapshot, previously returned, return qty, return base qty, two unit costs and
// subtotal.
const QString kNewReturnItem =
    u"INSERT INTO supplier_return_items (supplier_return_id, purchase_receipt_item_id, "
    "purchase_receipt_id, product_id, product_name_snapshot, purchase_unit_snapshot, "
    "conversion_qty_snapshot, received_accepted_qty_snapshot, previously_returned_qty, return_qty, "
    "return_qty_base, unit_cost_snapshot, actual_unit_cost_snapshot, subtotal_return) VALUES "_s;
// Prefix for supplier payments, with shift_id between amount and payer so a case can pair Cash
// with a shift and Transfer with none.
const QString kNewSupplierPayment =
    u"INSERT INTO supplier_payments (payment_number, supplier_invoice_id, payment_method, amount, "
    "shift_id, paid_by, paid_at, request_key) VALUES "_s;

// Trigger cases for payables. Invoice 1 stands at 12000 billed, 5000 paid, 1000 credited and 6000
// outstanding. Some updates keep 12000 − paid − credited = outstanding and are still refused: paid
// lowered to 0 with 11000 outstanding, or credited lowered to 0 with 7000. Changing the billed
// amount is refused too. Raising paid to 11000 with 0 outstanding and status LUNAS passes.
std::vector<Case> payables_trigger_cases() {
    const QString invoice_locked = u"Tagihan supplier hanya berubah melalui ledger"_s;
    // Billing links, payments and credit allocations share these two messages for any update or
    // delete.
    const QString changed = u"Ledger supplier tidak dapat diubah"_s;
    const QString deleted = u"Ledger supplier tidak dapat dihapus"_s;
    // Draft return 2 may not even change its reason but may be completed; completed return 1
    // refuses any change.
    const QString return_locked = u"Retur supplier tidak dapat diubah"_s;
    const QString item_locked = u"Item retur supplier tidak dapat diubah"_s;
    // Credit 1 holds 3000, with 1000 applied and 2000 remaining. Changing its amount to 4000,
    // undoing the 1000, or releasing offset credit 2 as AVAILABLE is refused. Applying the rest
    // (3000 applied, 0 remaining, APPLIED) passes, and credit 2 may be used up without a status
    // change.
    const QString credit_locked = u"Nota kredit hanya berubah melalui alokasi"_s;
    // Offset 1 binds once. Binding it to invoice 2 with a time passes, but after the setup binds
    // it, rebinding to invoice 1 is refused, and changing its amount is refused.
    const QString offset_once = u"Offset retur hanya dapat digunakan sekali"_s;
    return {
        {"deleting an invoice", kNoSetup, u"DELETE FROM supplier_invoices WHERE id = 1"_s,
         u"Tagihan supplier tidak dapat dihapus"_s},
        {"changing the billed amount", kNoSetup,
         u"UPDATE supplier_invoices SET original_amount = 13000 WHERE id = 1"_s, invoice_locked},
        {"taking a payment back", kNoSetup,
         u"UPDATE supplier_invoices SET paid_amount = 0, outstanding_amount = 11000 WHERE id = 1"_s,
         invoice_locked},
        {"taking a credit back", kNoSetup,
         u"UPDATE supplier_invoices SET credited_amount = 0, outstanding_amount = 7000 WHERE id = 1"_s,
         invoice_locked},
        {"settling an invoice by payment", kNoSetup,
         u"UPDATE supplier_invoices SET paid_amount = 11000, outstanding_amount = 0, status = 'LUNAS' WHERE id = 1"_s,
         kAccepted},
        {"changing a billing link", kNoSetup, u"UPDATE supplier_invoice_receipts SET allocated_amount = 1"_s,
         changed},
        {"deleting a billing link", kNoSetup, u"DELETE FROM supplier_invoice_receipts"_s, deleted},
        {"changing a payment", kNoSetup, u"UPDATE supplier_payments SET amount = 1 WHERE id = 1"_s, changed},
        {"deleting a payment", kNoSetup, u"DELETE FROM supplier_payments WHERE id = 1"_s, deleted},
        {"changing a credit allocation", kNoSetup,
         u"UPDATE supplier_credit_allocations SET amount = 1 WHERE id = 1"_s, changed},
        {"deleting a credit allocation", kNoSetup, u"DELETE FROM supplier_credit_allocations WHERE id = 1"_s,
         deleted},
        {"deleting a return", kNoSetup, u"DELETE FROM supplier_returns WHERE id = 2"_s,
         u"Retur supplier tidak dapat dihapus"_s},
        {"changing a completed return", kNoSetup, u"UPDATE supplier_returns SET notes = 'x' WHERE id = 1"_s,
         return_locked},
        {"rewording a draft return", kNoSetup, u"UPDATE supplier_returns SET reason = 'x' WHERE id = 2"_s,
         return_locked},
        {"completing a draft return", kNoSetup,
         u"UPDATE supplier_returns SET status = 'COMPLETED', financial_status = 'SUPPLIER_CREDIT', "
         "completed_by = 1, completed_at = 't', completion_request_key = 'rs-2-done' WHERE id = 2"_s,
         kAccepted},
        {"changing a line of a completed return", kNoSetup,
         u"UPDATE supplier_return_items SET product_name_snapshot = 'x' WHERE id = 1"_s, item_locked},
        {"changing a line of a draft return", kNoSetup,
         u"UPDATE supplier_return_items SET product_name_snapshot = 'Teh' WHERE id = 2"_s, kAccepted},
        {"moving a draft line into a completed return", kNoSetup,
         u"UPDATE supplier_return_items SET supplier_return_id = 3 WHERE id = 2"_s, item_locked},
        {"adding a line to a completed return", kNoSetup,
         kNewReturnItem + u"(3, 1, 1, 1, 'Teh Botol', 'pcs', 1, 4, 1, 1, 1, 3000, 3000, 3000)"_s,
         item_locked},
        {"deleting a line of a completed return", kNoSetup,
         u"DELETE FROM supplier_return_items WHERE id = 1"_s, u"Item retur supplier tidak dapat dihapus"_s},
        {"deleting a line of a draft return", kNoSetup, u"DELETE FROM supplier_return_items WHERE id = 2"_s,
         kAccepted},
        {"deleting a credit", kNoSetup, u"DELETE FROM supplier_credits WHERE id = 1"_s,
         u"Nota kredit supplier tidak dapat dihapus"_s},
        {"changing a credit's amount", kNoSetup,
         u"UPDATE supplier_credits SET amount = 4000, remaining_amount = 3000 WHERE id = 1"_s, credit_locked},
        {"undoing an allocation on the credit", kNoSetup,
         u"UPDATE supplier_credits SET applied_amount = 0, remaining_amount = 3000, status = 'AVAILABLE' WHERE id = 1"_s,
         credit_locked},
        {"releasing an offset credit for allocation", kNoSetup,
         u"UPDATE supplier_credits SET status = 'AVAILABLE' WHERE id = 2"_s, credit_locked},
        {"allocating more of a credit", kNoSetup,
         u"UPDATE supplier_credits SET applied_amount = 3000, remaining_amount = 0, status = 'APPLIED' WHERE id = 1"_s,
         kAccepted},
        {"using up an offset credit by billing", kNoSetup,
         u"UPDATE supplier_credits SET applied_amount = 3000, remaining_amount = 0 WHERE id = 2"_s,
         kAccepted},
        {"deleting an offset", kNoSetup, u"DELETE FROM supplier_return_offsets WHERE id = 1"_s,
         u"Offset retur tidak dapat dihapus"_s},
        {"changing an offset's amount", kNoSetup,
         u"UPDATE supplier_return_offsets SET amount = 1 WHERE id = 1"_s, offset_once},
        {"binding an offset to its invoice", kSecondInvoice, kBindOffset, kAccepted},
        {"binding an offset a second time", kSecondInvoice + kBindOffset + u";"_s,
         u"UPDATE supplier_return_offsets SET supplier_invoice_id = 1, applied_at = 'u' WHERE id = 1"_s,
         offset_once},
    };
}

// Constraint cases for payables. Receipt 1 is already billed to invoice 1. 'F-77' is unique per
// supplier, so supplier 2 may reuse it. Invoice 1 has 6000 outstanding, so LUNAS fails. Setting
// paid to 6000 alone breaks 12000 − 6000 − 1000 = 5000, not the 6000 recorded. Cash payments need
// a shift and transfers must have none.
std::vector<Case> payables_constraint_cases() {
    return {
        {"one receipt billed twice", without_replace_guard(u"supplier_invoice_receipts"_s),
         u"INSERT INTO supplier_invoice_receipts (supplier_invoice_id, purchase_receipt_id, "
         "allocated_amount) VALUES (1, 1, 12000)"_s,
         u"UNIQUE constraint failed"_s},
        {"a supplier's invoice number used twice", without_replace_guard(u"supplier_invoices"_s),
         u"INSERT INTO supplier_invoices (internal_invoice_number, supplier_invoice_number, supplier_id, "
         "invoice_date, original_amount, outstanding_amount, created_by, created_at, updated_at) VALUES "
         "('SI-X', 'F-77', 1, '2025-01-06', 100, 100, 1, 't', 't')"_s,
         u"UNIQUE constraint failed: supplier_invoices.supplier_id, supplier_invoices.supplier_invoice_number"_s},
        {"the same number from another supplier", kNoSetup,
         u"INSERT INTO supplier_invoices (internal_invoice_number, supplier_invoice_number, supplier_id, "
         "invoice_date, original_amount, outstanding_amount, created_by, created_at, updated_at) VALUES "
         "('SI-X', 'F-77', 2, '2025-01-06', 100, 100, 1, 't', 't')"_s,
         kAccepted},
        {"settled while something is outstanding", kNoSetup,
         u"UPDATE supplier_invoices SET status = 'LUNAS' WHERE id = 1"_s, u"CHECK constraint failed"_s},
        {"an outstanding amount that does not follow", kNoSetup,
         u"UPDATE supplier_invoices SET paid_amount = 6000 WHERE id = 1"_s, u"CHECK constraint failed"_s},
        {"a cash payment without a shift", kNoSetup,
         kNewSupplierPayment + u"('SP-X', 1, 'Cash', 100, NULL, 1, 't', 'sp-x')"_s,
         u"CHECK constraint failed"_s},
        {"a transfer booked in a shift", kNoSetup,
         kNewSupplierPayment + u"('SP-X', 1, 'Transfer', 100, 2, 1, 't', 'sp-x')"_s,
         u"CHECK constraint failed"_s},
        {"a payment key used twice", without_replace_guard(u"supplier_payments"_s),
         kNewSupplierPayment + u"('SP-X', 1, 'Transfer', 100, NULL, 1, 't', 'sp-1')"_s,
         u"UNIQUE constraint failed: supplier_payments.request_key"_s},
        {"a return beyond what was accepted", kNoSetup,
         kNewReturnItem + u"(2, 2, 2, 1, 'Teh Botol', 'pcs', 1, 10, 9, 2, 2, 3000, 3000, 6000)"_s,
         u"CHECK constraint failed"_s},
        {"an available credit with something applied", kNoSetup,
         u"INSERT INTO supplier_credits (credit_number, supplier_return_id, supplier_id, amount, "
         "applied_amount, remaining_amount, status, created_at) VALUES ('NC-X', 2, 1, 3000, 1000, 2000, "
         "'AVAILABLE', 't')"_s,
         u"CHECK constraint failed"_s},
        {"an offset bound without its time", kNoSetup,
         u"UPDATE supplier_return_offsets SET supplier_invoice_id = 1 WHERE id = 1"_s,
         u"CHECK constraint failed"_s},
        {"two movements for one returned line", without_replace_guard(u"inventory_movements"_s),
         u"INSERT INTO inventory_movements (product_id, movement_type, supplier_return_item_id) VALUES "
         "(1, 'SUPPLIER_RETURN', 1), (1, 'SUPPLIER_RETURN', 1)"_s,
         u"UNIQUE constraint failed: inventory_movements.supplier_return_item_id"_s},
    };
}

// Expense 1 was posted by transfer; expense 2 is a cash draft.
const QString kExpenseRows =
    uR"sql(
INSERT INTO operating_expenses (id, expense_number, category_id, expense_date, description, amount, payment_method,
    reference_number, created_by, created_at, request_key)
VALUES (1, 'EXP-20250102-0001', 1, '2025-01-02', 'Listrik Januari', 250000, 'Transfer', 'TRF-1', 1, 't', 'exp-1'),
       (2, 'EXP-20250102-0002', 2, '2025-01-02', 'Air galon', 20000, 'Cash', NULL, 1, 't', 'exp-2');
UPDATE operating_expenses SET status = 'POSTED', posted_by = 1, posted_at = 't' WHERE id = 1;
)sql"_s;

// Prefix for cash movements: shift, user, type, direction, amount, reference pair and time.
const QString kNewCashMovement =
    u"INSERT INTO cash_movements (shift_id, user_id, movement_type, direction, amount, reference_type, "
    "reference_id, created_at) VALUES "_s;

// Expense trigger cases. Categories cannot be deleted; 'ATK' is one of the seeded standard codes,
// so it exists without being inserted here. Even draft expense 2 cannot be deleted, renumbered,
// rekeyed or given an unknown status such as VOID. Editing its amount and payee passes, as does
// posting it in shift 2 with poster and time.
std::vector<Case> expense_trigger_cases() {
    // One message covers posted expenses and the draft's fixed fields alike, so the expected text
    // alone does not tell which rule refused.
    const QString final_expense = u"Pengeluaran yang selesai tidak dapat diubah"_s;
    return {
        {"deleting a category", kNoSetup, u"DELETE FROM expense_categories WHERE code = 'ATK'"_s,
         u"Kategori pengeluaran tidak dapat dihapus"_s},
        {"deleting a draft expense", kNoSetup, u"DELETE FROM operating_expenses WHERE id = 2"_s,
         u"Pengeluaran operasional tidak dapat dihapus"_s},
        {"changing a posted expense", kNoSetup,
         u"UPDATE operating_expenses SET description = 'x' WHERE id = 1"_s, final_expense},
        {"renumbering a draft", kNoSetup,
         u"UPDATE operating_expenses SET expense_number = 'EXP-X' WHERE id = 2"_s, final_expense},
        {"rekeying a draft", kNoSetup, u"UPDATE operating_expenses SET request_key = 'exp-x' WHERE id = 2"_s,
         final_expense},
        {"a status outside the three", kNoSetup,
         u"UPDATE operating_expenses SET status = 'VOID' WHERE id = 2"_s, final_expense},
        {"editing a draft", kNoSetup,
         u"UPDATE operating_expenses SET amount = 25000, payee = 'Toko Air' WHERE id = 2"_s, kAccepted},
        {"posting a cash draft in a shift", kNoSetup,
         u"UPDATE operating_expenses SET status = 'POSTED', shift_id = 2, posted_by = 1, posted_at = 't' WHERE id = 2"_s,
         kAccepted},
    };
}

// Cash draft 2 posted without a shift fails a check, unlike the trigger case that posts it in
// shift 2. Cancelling needs a reason, and 'Hutang' is not an expense method. The last case drops
// prevent_cash_movements_expense_replace by name and inserts a first cash movement for expense 2
// in its setup. The second movement then has a different type but the same ('operating_expense',
// 2) reference, and only the unique index refuses it.
std::vector<Case> expense_constraint_cases() {
    return {
        {"posting a cash draft without a shift", kNoSetup,
         u"UPDATE operating_expenses SET status = 'POSTED', posted_by = 1, posted_at = 't' WHERE id = 2"_s,
         u"CHECK constraint failed"_s},
        {"cancelling a draft without a reason", kNoSetup,
         u"UPDATE operating_expenses SET status = 'CANCELLED', cancelled_at = 't' WHERE id = 2"_s,
         u"CHECK constraint failed"_s},
        {"a debt payment method", kNoSetup,
         u"UPDATE operating_expenses SET payment_method = 'Hutang' WHERE id = 2"_s,
         u"CHECK constraint failed"_s},
        {"an expense key used twice", without_replace_guard(u"operating_expenses"_s),
         u"INSERT INTO operating_expenses (expense_number, category_id, expense_date, description, "
         "amount, payment_method, created_by, created_at, request_key) VALUES ('EXP-X', 1, '2025-01-02', "
         "'x', 1, 'Cash', 1, 't', 'exp-2')"_s,
         u"UNIQUE constraint failed: operating_expenses.request_key"_s},
        {"a category code used twice", without_replace_guard(u"expense_categories"_s),
         u"INSERT INTO expense_categories (code, name, created_at, updated_at) VALUES ('ATK', 'Alat', 't', 't')"_s,
         u"UNIQUE constraint failed: expense_categories.code"_s},
        {"two cash movements for one expense",
         u"DROP TRIGGER prevent_cash_movements_expense_replace;"_s + kNewCashMovement +
             u"(2, 1, 'OPERATING_EXPENSE_CASH', 'OUT', 20000, 'operating_expense', 2, 't');"_s,
         kNewCashMovement + u"(2, 1, 'MANUAL_OUT', 'OUT', 20000, 'operating_expense', 2, 't')"_s,
         u"UNIQUE constraint failed: cash_movements.reference_type, cash_movements.reference_id"_s},
    };
}

}  // namespace

// One database for both lists; kBaseRows + kPurchasingRows is seeded again for each list, which
// relies on expect_outcomes leaving nothing behind.
TEST(Migrations10To17, PurchasingProtectionsRefuseForbiddenChanges) {
    talvor::testing::TestDatabase db;
    expect_outcomes(db.cursor(), kBaseRows + kPurchasingRows, purchasing_trigger_cases());
    expect_outcomes(db.cursor(), kBaseRows + kPurchasingRows, purchasing_constraint_cases(), Match::Contains);
}

// Payables rows refer to the suppliers, receipts and receipt lines of the purchasing rows, so they
// are seeded on top of them. The expense lists use only the base rows.
TEST(Migrations10To17, PayablesReturnsAndExpensesProtectionsRefuseForbiddenChanges) {
    talvor::testing::TestDatabase db;
    const QString rows = kBaseRows + kPurchasingRows + kPayablesRows;
    expect_outcomes(db.cursor(), rows, payables_trigger_cases());
    expect_outcomes(db.cursor(), rows, payables_constraint_cases(), Match::Contains);
    expect_outcomes(db.cursor(), kBaseRows + kExpenseRows, expense_trigger_cases());
    expect_outcomes(db.cursor(), kBaseRows + kExpenseRows, expense_constraint_cases(), Match::Contains);
}
