/*
 * Tests the ledger guard triggers listed by ledger_guards::guards(): each names a table, a trigger
 * and keys, and collision_condition turns a key into a search for an existing row that a new row
 * would collide with. The case tested is INSERT OR REPLACE from a connection with SQLite defaults,
 * where recursive triggers are off, so rows removed by REPLACE fire no delete trigger and the
 * guard triggers are what refuse them. Table-driven cases copy seeded rows back in through such a
 * connection. Other tests cover the program's own inserts, index use of every check, coverage of
 * every protected table and unique index, and installing missing guards when a current database is
 * reopened.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <map>
#include <optional>
#include <vector>

#include "database/connection.h"
#include "database/database.h"
#include "database/ledger_guards.h"
#include "support/protected_tables_seed.h"
#include "support/test_database.h"
#include "utils/app_metadata.h"
#include "utils/errors.h"

namespace talvor {
namespace {

using namespace Qt::Literals::StringLiterals;

// The shared seed, and one row in every protected table it leaves out (purchasing, supplier returns,
// expenses, payments, adjustments, audit). PO 1 and supplier return 2 are drafts, so that the copies
// below pass the tables' own insert checks and meet only the guard.
QString seed() {
    // The seed's numbers add up: PO 3 has 4 of 10 received and is PARTIALLY_RECEIVED, PO 4 has all
    // 10 and is RECEIVED; invoice 1 of 12000 is paid 5000 and credited 1000, leaving 6000
    // outstanding; credit 1 of 3000 has 1000 applied, leaving 2000; returns 1 and 3 are completed
    // while return 2 stays a draft; cash movement 1 references expense 2.
    return testing::protected_tables_seed() +
           uR"sql(
INSERT INTO suppliers (id, supplier_code, name, created_at, updated_at)
VALUES (1, 'SUP-000001', 'CV Sumber', 't', 't'), (2, 'SUP-000002', 'UD Lain', 't', 't');
INSERT INTO purchase_orders (id, po_number, supplier_id, order_date, subtotal_snapshot, created_by, created_at)
VALUES (1, 'PO-20250102-0001', 1, '2025-01-02', 30000, 1, 't'), (2, 'PO-20250102-0002', 1, '2025-01-02', 30000, 1, 't'),
       (3, 'PO-20250102-0003', 1, '2025-01-02', 30000, 1, 't'), (4, 'PO-20250102-0004', 1, '2025-01-02', 30000, 1, 't');
INSERT INTO purchase_order_items (id, purchase_order_id, product_id, product_name_snapshot, purchase_unit,
    conversion_qty, ordered_qty, ordered_qty_base, unit_cost_snapshot, subtotal_snapshot)
VALUES (1, 1, 1, 'Kopi', 'pcs', 1, 10, 10, 3000, 30000), (2, 2, 1, 'Kopi', 'pcs', 1, 10, 10, 3000, 30000),
       (3, 3, 1, 'Kopi', 'pcs', 1, 10, 10, 3000, 30000), (4, 4, 1, 'Kopi', 'pcs', 1, 10, 10, 3000, 30000);
UPDATE purchase_orders SET status = 'ORDERED', ordered_by = 1, ordered_at = 't' WHERE id IN (2, 3, 4);
INSERT INTO purchase_receipts (id, receipt_number, request_key, purchase_order_id, supplier_id, received_at,
    received_by, total_received_value, created_at)
VALUES (1, 'GR-20250102-0001', 'gr-1', 3, 1, 't', 1, 12000, 't'), (2, 'GR-20250102-0002', 'gr-2', 4, 1, 't', 1, 30000, 't');
INSERT INTO purchase_receipt_items (id, purchase_receipt_id, purchase_order_item_id, product_id, product_name_snapshot,
    purchase_unit, conversion_qty, ordered_qty_snapshot, previously_received_qty, received_qty, received_qty_base,
    actual_unit_cost, unit_cost_base_snapshot, subtotal_received)
VALUES (1, 1, 3, 1, 'Kopi', 'pcs', 1, 10, 0, 4, 4, 3000, 3000, 12000),
       (2, 2, 4, 1, 'Kopi', 'pcs', 1, 10, 0, 10, 10, 3000, 3000, 30000);
UPDATE purchase_order_items SET received_qty = 4, received_qty_base = 4 WHERE id = 3;
UPDATE purchase_order_items SET received_qty = 10, received_qty_base = 10 WHERE id = 4;
UPDATE purchase_orders SET status = 'PARTIALLY_RECEIVED' WHERE id = 3;
UPDATE purchase_orders SET status = 'RECEIVED', received_at = 't' WHERE id = 4;
INSERT INTO inventory_movements (id, product_id, movement_type, qty_display, unit, qty_base, reference_type,
    reference_id, direction, supplier_id, purchase_receipt_item_id)
VALUES (2, 1, 'PURCHASE_RECEIPT', 4, 'pcs', 4, 'purchase_receipt', 1, 'IN', 1, 1);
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
VALUES (1, 1, 1, 1, 1, 'Kopi', 'pcs', 1, 4, 0, 1, 1, 3000, 3000, 3000),
       (2, 2, 1, 1, 1, 'Kopi', 'pcs', 1, 4, 1, 1, 1, 3000, 3000, 3000),
       (3, 3, 2, 2, 1, 'Kopi', 'pcs', 1, 10, 0, 1, 1, 3000, 3000, 3000);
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
INSERT INTO operating_expenses (id, expense_number, category_id, expense_date, description, amount, payment_method,
    reference_number, created_by, created_at, request_key)
VALUES (1, 'EXP-20250102-0001', 1, '2025-01-02', 'Listrik Januari', 250000, 'Transfer', 'TRF-1', 1, 't', 'exp-1'),
       (2, 'EXP-20250102-0002', 2, '2025-01-02', 'Air galon', 20000, 'Cash', NULL, 1, 't', 'exp-2');
UPDATE operating_expenses SET status = 'POSTED', posted_by = 1, posted_at = 't' WHERE id = 1;
INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, created_at)
    VALUES (1, 1, 'Cash', 10000, '2025-01-01 03:00:00');
INSERT INTO stock_adjustments (id, product_id, stock_count_item_id, qty_before, qty_delta, qty_after,
        unit_cost_snapshot, value_delta, adjustment_type, reason, user_id, username_snapshot, reference_type,
        reference_id, created_at)
    VALUES (1, 1, 2, 5, -1, 4, 100, -100, 'HASIL_STOK_OPNAME', 'Hilang', 1, 'admin', 'stock_count', 2, 't');
INSERT INTO inventory_movements (id, product_id, movement_type, qty_base, direction, supplier_return_item_id)
    VALUES (3, 1, 'SUPPLIER_RETURN', 1, 'OUT', 1);
INSERT INTO inventory_movements (id, product_id, movement_type, qty_base, reference_type, reference_id)
    VALUES (4, 1, 'ADJUSTMENT', -1, 'stock_adjustment', 1);
INSERT INTO cash_movements (id, shift_id, user_id, movement_type, direction, amount, reference_type, reference_id,
        created_at)
    VALUES (1, 1, 1, 'OPERATING_EXPENSE_CASH', 'OUT', 20000, 'operating_expense', 2, 't');
INSERT INTO audit_logs (id, action, module, created_at) VALUES (1, 'LOGIN_SUCCESS', 'auth', 't');
)sql"_s;
}

// A statement from outside the program: default settings, so no recursive triggers and no foreign keys.
std::shared_ptr<Connection> open_outsider(const QString& path) {
    OpenOptions options;
    options.apply_settings = false;
    return Connection::open(path, options);
}

// One row of the replace table: which seeded row to copy, how to change the copy, and what the
// guard must answer.
struct ReplaceCase {
    // Passed to SCOPED_TRACE, so a failure names its case.
    const char* description;
    QString table;
    QString row;  // selects the seeded row that the replacement collides with
    // SET clause turning a copy of that row into one that collides on a single key only; empty for an
    // exact copy, which collides on the primary key.
    QString changes;
    QString message;         // empty: a legitimate row, which must be accepted
    QString statement = {};  // instead of the copy
};

// With no override, the copy in temp.probe goes back with INSERT OR REPLACE; SELECT * lines up
// because the probe was made by SELECT * from the same table and keeps its column order.
QString copy_statement(const ReplaceCase& c) {
    return c.statement.isEmpty() ? u"INSERT OR REPLACE INTO %1 SELECT * FROM temp.probe"_s.arg(c.table)
                                 : c.statement;
}

// Cases with an empty message are rows that must be accepted: a row whose key parts are NULL or
// blank does not collide (a return without number, a point entry without source, movements without
// request key, two invoices with a blank supplier number), and the label of a resumed held cart
// may be used again.
std::vector<ReplaceCase> replace_cases() {
    // Messages shared by several tables or keys; a case passes only when the refusal carries
    // exactly this text.
    const QString sale_snapshot = u"Snapshot diskon bersifat immutable"_s;
    const QString member_price = u"Snapshot harga member immutable"_s;
    const QString promotion = u"Snapshot promo immutable"_s;
    const QString points = u"Ledger poin bersifat immutable"_s;
    const QString movements = u"Pergerakan stok tidak dapat dihapus"_s;
    const QString receipts = u"Penerimaan barang tidak dapat dihapus"_s;
    const QString supplier_ledger = u"Ledger supplier tidak dapat dihapus"_s;
    const QString cash = u"Cash movement tidak dapat diubah"_s;
    // Setting id = NULL moves the copy off the old primary key so that it collides only on the
    // remaining unique key. Cases that change other columns instead, such as the order line or
    // supplier return line by id, move the copy onto a draft document so it passes the table's own
    // insert checks and collides only on id. The upper-case held cart label must still be refused,
    // so that key ignores letter case; the product barcode case expects a different message from
    // the product id case.
    return {
        {"sale by id", u"transactions"_s, u"id = 1"_s, {}, u"Transaksi final tidak dapat dihapus"_s},
        {"sale by invoice", u"transactions"_s, u"id = 1"_s, u"id = NULL"_s,
         u"Transaksi final tidak dapat dihapus"_s},
        {"sale line by id",
         u"transaction_items"_s,
         u"id = 1"_s,
         {},
         u"Item transaksi final tidak dapat dihapus"_s},
        {"payment row by id",
         u"transaction_payments"_s,
         u"id = 1"_s,
         {},
         u"Pembayaran transaksi tidak dapat dihapus"_s},
        {"payment row by sale and method", u"transaction_payments"_s, u"id = 1"_s, u"id = NULL"_s,
         u"Pembayaran transaksi tidak dapat dihapus"_s},
        {"return by id", u"returns"_s, u"id = 1"_s, {}, u"Retur final tidak dapat dihapus"_s},
        {"return by return number", u"returns"_s, u"id = 1"_s, u"id = NULL"_s,
         u"Retur final tidak dapat dihapus"_s},
        {"return without number beside a numbered one",
         u"returns"_s,
         u"id = 1"_s,
         u"id = NULL, return_number = NULL"_s,
         {}},
        {"return line by id", u"return_items"_s, u"id = 1"_s, {}, u"Item retur final tidak dapat dihapus"_s},
        {"debt payment by id",
         u"debt_payments"_s,
         u"id = 1"_s,
         {},
         u"Pembayaran hutang tidak dapat dihapus"_s},
        {"debt payment by request key", u"debt_payments"_s, u"id = 1"_s, u"id = NULL"_s,
         u"Pembayaran hutang tidak dapat dihapus"_s},
        {"sale discount summary",
         u"transaction_discount_summaries"_s,
         u"transaction_id = 1"_s,
         {},
         sale_snapshot},
        {"sale line discount share",
         u"transaction_item_discount_allocations"_s,
         u"transaction_item_id = 1"_s,
         {},
         sale_snapshot},
        {"held cart discount summary",
         u"held_cart_discount_summaries"_s,
         u"held_cart_id = 1"_s,
         {},
         sale_snapshot},
        {"return line discount share",
         u"return_item_discount_allocations"_s,
         u"return_item_id = 1"_s,
         {},
         sale_snapshot},
        {"sale line member price",
         u"transaction_item_member_price_snapshots"_s,
         u"transaction_item_id = 1"_s,
         {},
         member_price},
        {"held line member price",
         u"held_cart_item_member_price_snapshots"_s,
         u"held_cart_item_id = 1"_s,
         {},
         member_price},
        {"sale line promotion",
         u"transaction_item_promotion_snapshots"_s,
         u"transaction_item_id = 1"_s,
         {},
         promotion},
        {"held line promotion",
         u"held_cart_item_promotion_snapshots"_s,
         u"held_cart_item_id = 1"_s,
         {},
         promotion},
        {"return line promotion share",
         u"return_item_promotion_allocations"_s,
         u"return_item_id = 1"_s,
         {},
         promotion},
        {"held cart by id", u"held_carts"_s, u"id = 1"_s, {}, u"Hold tidak dapat dihapus"_s},
        {"held cart by its label in another letter case", u"held_carts"_s, u"id = 1"_s,
         u"id = NULL, label = 'ANTREAN #001'"_s, u"Hold tidak dapat dihapus"_s},
        {"held cart label of a resumed cart",
         u"held_carts"_s,
         u"id = 1"_s,
         u"id = NULL"_s,
         {},
         u"UPDATE held_carts SET status = 'RESUMED', resumed_at = 't' WHERE id = 1; "
         u"INSERT INTO held_carts (shift_id, user_id, label, total_item_snapshot, total_snapshot, "
         u"created_at) "
         u"VALUES (1, 1, 'Antrean #001', 1, 0, 't')"_s},
        {"held line by id", u"held_cart_items"_s, u"id = 1"_s, {}, u"Item hold tidak dapat dihapus"_s},
        {"point entry by id", u"member_point_ledger"_s, u"id = 1"_s, {}, points},
        {"point entry by request key", u"member_point_ledger"_s, u"id = 1"_s, u"id = NULL, source_id = 2"_s,
         points},
        {"point entry by event source", u"member_point_ledger"_s, u"id = 1"_s,
         u"id = NULL, request_key = 'baru'"_s, points},
        {"point entry without source beside one",
         u"member_point_ledger"_s,
         u"id = 1"_s,
         u"id = NULL, request_key = 'baru', source_id = NULL"_s,
         {}},
        {"sale point summary by sale", u"transaction_point_summaries"_s, u"transaction_id = 1"_s, {}, points},
        {"sale point summary by request key", u"transaction_point_summaries"_s, u"transaction_id = 1"_s,
         u"transaction_id = 2"_s, points},
        {"return point summary", u"return_point_summaries"_s, u"return_id = 1"_s, {}, points},
        {"stock movement by id", u"inventory_movements"_s, u"id = 1"_s, {}, movements},
        {"stock movement by request key", u"inventory_movements"_s, u"id = 1"_s, u"id = NULL"_s, movements},
        {"stock movement by receipt line", u"inventory_movements"_s, u"id = 2"_s, u"id = NULL"_s, movements},
        {"stock movement by supplier return line", u"inventory_movements"_s, u"id = 3"_s, u"id = NULL"_s,
         movements},
        {"stock movement by adjustment", u"inventory_movements"_s, u"id = 4"_s, u"id = NULL"_s, movements},
        {"stock movements without request key",
         u"inventory_movements"_s,
         u"id = 2"_s,
         u"id = NULL, purchase_receipt_item_id = NULL"_s,
         {}},
        {"stock count by id", u"stock_counts"_s, u"id = 1"_s, {}, u"Sesi opname tidak dapat dihapus"_s},
        {"stock count line by id",
         u"stock_count_items"_s,
         u"id = 1"_s,
         {},
         u"Item opname tidak dapat dihapus"_s},
        {"stock adjustment by id",
         u"stock_adjustments"_s,
         u"id = 1"_s,
         {},
         u"Penyesuaian stok tidak dapat dihapus"_s},
        {"stock adjustment by count line", u"stock_adjustments"_s, u"id = 1"_s, u"id = NULL"_s,
         u"Penyesuaian stok tidak dapat dihapus"_s},
        {"supplier by id", u"suppliers"_s, u"id = 1"_s, {}, u"Supplier tidak dapat dihapus"_s},
        {"supplier by code", u"suppliers"_s, u"id = 1"_s, u"id = NULL"_s, u"Supplier tidak dapat dihapus"_s},
        {"purchase order by id",
         u"purchase_orders"_s,
         u"id = 4"_s,
         {},
         u"Purchase Order tidak dapat dihapus"_s},
        {"purchase order by number", u"purchase_orders"_s, u"id = 4"_s, u"id = NULL"_s,
         u"Purchase Order tidak dapat dihapus"_s},
        // A line of a received order, replaced by a line of the draft order 1.
        {"order line by id", u"purchase_order_items"_s, u"id = 4"_s,
         u"purchase_order_id = 1, product_id = 2"_s, u"Item PO tidak dapat dihapus"_s},
        {"goods receipt by id", u"purchase_receipts"_s, u"id = 1"_s, {}, receipts},
        {"goods receipt by number", u"purchase_receipts"_s, u"id = 1"_s, u"id = NULL, request_key = 'baru'"_s,
         receipts},
        {"goods receipt by request key", u"purchase_receipts"_s, u"id = 1"_s,
         u"id = NULL, receipt_number = 'GR-X'"_s, receipts},
        {"receipt line by id", u"purchase_receipt_items"_s, u"id = 1"_s, {}, receipts},
        {"receipt line by receipt and order line", u"purchase_receipt_items"_s, u"id = 1"_s, u"id = NULL"_s,
         receipts},
        {"supplier invoice by id",
         u"supplier_invoices"_s,
         u"id = 1"_s,
         {},
         u"Tagihan supplier tidak dapat dihapus"_s},
        {"supplier invoice by internal number", u"supplier_invoices"_s, u"id = 1"_s,
         u"id = NULL, supplier_invoice_number = 'F-78'"_s, u"Tagihan supplier tidak dapat dihapus"_s},
        {"supplier invoice by the supplier's number", u"supplier_invoices"_s, u"id = 1"_s,
         u"id = NULL, internal_invoice_number = 'SI-X'"_s, u"Tagihan supplier tidak dapat dihapus"_s},
        {"supplier invoices with blank numbers",
         u"supplier_invoices"_s,
         u"id = 1"_s,
         u"id = NULL, internal_invoice_number = 'SI-X', supplier_invoice_number = ' '"_s,
         {},
         u"UPDATE temp.probe SET internal_invoice_number = 'SI-Y'; "
         u"INSERT INTO supplier_invoices SELECT * FROM temp.probe; "
         u"UPDATE temp.probe SET id = NULL, internal_invoice_number = 'SI-Z'; "
         u"INSERT INTO supplier_invoices SELECT * FROM temp.probe"_s},
        {"invoiced receipt by invoice and receipt",
         u"supplier_invoice_receipts"_s,
         u"supplier_invoice_id = 1"_s,
         {},
         supplier_ledger},
        {"invoiced receipt by receipt", u"supplier_invoice_receipts"_s, u"supplier_invoice_id = 1"_s,
         u"supplier_invoice_id = 2"_s, supplier_ledger},
        {"supplier payment by id", u"supplier_payments"_s, u"id = 1"_s, {}, supplier_ledger},
        {"supplier payment by number", u"supplier_payments"_s, u"id = 1"_s,
         u"id = NULL, request_key = 'baru'"_s, supplier_ledger},
        {"supplier payment by request key", u"supplier_payments"_s, u"id = 1"_s,
         u"id = NULL, payment_number = 'SP-X'"_s, supplier_ledger},
        {"supplier return by id",
         u"supplier_returns"_s,
         u"id = 1"_s,
         {},
         u"Retur supplier tidak dapat dihapus"_s},
        {"supplier return by number", u"supplier_returns"_s, u"id = 1"_s,
         u"id = NULL, request_key = 'baru', completion_request_key = NULL"_s,
         u"Retur supplier tidak dapat dihapus"_s},
        {"supplier return by request key", u"supplier_returns"_s, u"id = 1"_s,
         u"id = NULL, return_number = 'RS-X', completion_request_key = NULL"_s,
         u"Retur supplier tidak dapat dihapus"_s},
        {"supplier return by completion key", u"supplier_returns"_s, u"id = 1"_s,
         u"id = NULL, return_number = 'RS-X', request_key = 'baru'"_s,
         u"Retur supplier tidak dapat dihapus"_s},
        // A line of the completed return 1, replaced by a line of the draft return 2.
        {"supplier return line by id", u"supplier_return_items"_s, u"id = 1"_s,
         u"supplier_return_id = 2, purchase_receipt_item_id = 2"_s,
         u"Item retur supplier tidak dapat dihapus"_s},
        {"supplier credit by id",
         u"supplier_credits"_s,
         u"id = 1"_s,
         {},
         u"Nota kredit supplier tidak dapat dihapus"_s},
        {"supplier credit by number", u"supplier_credits"_s, u"id = 1"_s,
         u"id = NULL, supplier_return_id = 2"_s, u"Nota kredit supplier tidak dapat dihapus"_s},
        {"supplier credit by return", u"supplier_credits"_s, u"id = 1"_s,
         u"id = NULL, credit_number = 'NC-X'"_s, u"Nota kredit supplier tidak dapat dihapus"_s},
        {"credit allocation by id", u"supplier_credit_allocations"_s, u"id = 1"_s, {}, supplier_ledger},
        {"credit allocation by request key", u"supplier_credit_allocations"_s, u"id = 1"_s, u"id = NULL"_s,
         supplier_ledger},
        {"return offset by id",
         u"supplier_return_offsets"_s,
         u"id = 1"_s,
         {},
         u"Offset retur tidak dapat dihapus"_s},
        {"return offset by return", u"supplier_return_offsets"_s, u"id = 1"_s,
         u"id = NULL, supplier_credit_id = 1"_s, u"Offset retur tidak dapat dihapus"_s},
        {"return offset by credit", u"supplier_return_offsets"_s, u"id = 1"_s,
         u"id = NULL, supplier_return_id = 1"_s, u"Offset retur tidak dapat dihapus"_s},
        {"expense category by id",
         u"expense_categories"_s,
         u"id = 1"_s,
         {},
         u"Kategori pengeluaran tidak dapat dihapus"_s},
        {"expense category by code", u"expense_categories"_s, u"id = 1"_s, u"id = NULL"_s,
         u"Kategori pengeluaran tidak dapat dihapus"_s},
        {"expense by id",
         u"operating_expenses"_s,
         u"id = 1"_s,
         {},
         u"Pengeluaran operasional tidak dapat dihapus"_s},
        {"expense by number", u"operating_expenses"_s, u"id = 1"_s, u"id = NULL, request_key = 'baru'"_s,
         u"Pengeluaran operasional tidak dapat dihapus"_s},
        {"expense by request key", u"operating_expenses"_s, u"id = 1"_s,
         u"id = NULL, expense_number = 'EXP-X'"_s, u"Pengeluaran operasional tidak dapat dihapus"_s},
        {"cash movement by id", u"cash_movements"_s, u"id = 1"_s, {}, cash},
        {"cash movement by the expense it pays", u"cash_movements"_s, u"id = 1"_s,
         u"id = NULL, movement_type = 'CASH_OUT_MANUAL'"_s, cash},
        {"audit entry by id", u"audit_logs"_s, u"id = 1"_s, {}, u"Audit log bersifat append-only"_s},
        {"cashier shift by id", u"cashier_shifts"_s, u"id = 1"_s, {}, u"Shift kasir tidak dapat dihapus"_s},
        {"product by id", u"products"_s, u"id = 1"_s, {}, u"Produk tidak dapat ditimpa"_s},
        {"product by barcode", u"products"_s, u"id = 1"_s, u"id = NULL"_s, u"Barcode sudah digunakan."_s},
        {"member by id", u"members"_s, u"id = 1"_s, {}, u"Member tidak dapat ditimpa"_s},
    };
}

// Seeds through the program's connection, then opens a second connection on the same file with
// default settings for each test.
class LedgerGuardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // executescript, because the seed holds many statements and execute accepts only one.
        db_.cursor().executescript(seed());
        outsider_ = open_outsider(db_.path());
    }
    // The outsider is closed explicitly in TearDown, before the fixture's members are destroyed.
    void TearDown() override { outsider_->close(); }

    // The seeded row and the table's size, as the outsider sees them.
    std::pair<QVariantMap, std::int64_t> state_of(Cursor& cursor, const ReplaceCase& c) {
        // EXPECT_TRUE records a missing row but lets the helper go on with an empty map, so the
        // rest of the case still runs.
        const std::optional<Row> row =
            cursor.execute(u"SELECT * FROM %1 WHERE %2"_s.arg(c.table, c.row)).fetchone();
        EXPECT_TRUE(row.has_value()) << c.description;
        // The count catches a statement that adds a row beside the old one; the map catches any
        // change to the old row.
        return {row ? row->to_map() : QVariantMap{},
                cursor.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(c.table)).toLongLong()};
    }

    talvor::testing::TestDatabase db_;
    std::shared_ptr<Connection> outsider_;
};

TEST_F(LedgerGuardsTest, ReplacementFromAnotherConnectionIsRefusedAndTheOldRowSurvives) {
    // Every case runs on the outsider connection, not the program's own.
    Cursor cursor(outsider_);
    // With recursive triggers off, the deletes that REPLACE makes fire no delete trigger, so only
    // the guards stand between these copies and the seeded rows.
    ASSERT_EQ(cursor.scalar(u"PRAGMA recursive_triggers"_s).toInt(), 0);
    for (const ReplaceCase& c : replace_cases()) {
        SCOPED_TRACE(c.description);
        // Each case gets its own transaction that is never committed, so whatever it writes is
        // undone before the next case reads the seed; the optional lets reset() end it before the
        // loop body ends.
        std::optional<WriteTransaction> transaction(std::in_place, cursor);  // never committed
        const auto before = state_of(cursor, c);
        // The probe is a temp table holding one copy of the seeded row, with the table's columns.
        cursor.executescript(u"CREATE TEMP TABLE probe AS SELECT * FROM %1 WHERE %2;"_s.arg(c.table, c.row));
        // Changes apply only to the copy; the seeded row stays as it was.
        if (!c.changes.isEmpty()) cursor.execute(u"UPDATE temp.probe SET %1"_s.arg(c.changes));
        std::optional<QString> refused;
        try {
            // executescript, because an override may hold several statements separated by
            // semicolons.
            cursor.executescript(copy_statement(c));
        } catch (const IntegrityError& error) {
            // Only IntegrityError counts as a refusal; any other error propagates and fails the
            // test.
            refused = error.message();
        }
        if (c.message.isEmpty()) {
            // An accepted case only needs no refusal; the rows it inserted are rolled back with
            // the transaction.
            EXPECT_FALSE(refused.has_value()) << refused.value_or(QString()).toStdString();
        } else {
            // value_or turns an accepted copy into the text "(accepted)", so the failure output
            // shows it beside the expected message.
            EXPECT_EQ(refused.value_or(u"(accepted)"_s).toStdString(), c.message.toStdString());
            // After a refusal the old row must be unchanged and the table the same size, so the
            // aborted statement removed nothing.
            EXPECT_EQ(state_of(cursor, c), before);
        }
        // Ends the transaction without commit, rolling back the case's writes before the next case
        // opens its own.
        transaction.reset();
        // IF EXISTS, since the rollback may already have removed the temp table created inside the
        // transaction.
        cursor.execute(u"DROP TABLE IF EXISTS temp.probe"_s);
    }
}

TEST_F(LedgerGuardsTest, TheProgramsOwnInsertsStillPass) {
    // The guards run on the program's connection too; ordinary ledger writes must not notice them.
    Cursor& cursor = db_.cursor();
    // These writes go through the program's own connection, which carries the same guards.
    WriteTransaction transaction(cursor);
    cursor.execute(
        u"INSERT INTO inventory_movements (product_id, movement_type, qty_base, request_key) "
        u"VALUES (2, 'OPENING_STOCK', 4, 'baru-1')"_s);
    // Two identical movements without a request key both pass, so rows lacking that key never
    // collide with each other.
    cursor.execute(
        u"INSERT INTO inventory_movements (product_id, movement_type, qty_base) VALUES (2, 'IN', 1)"_s);
    cursor.execute(
        u"INSERT INTO inventory_movements (product_id, movement_type, qty_base) VALUES (2, 'IN', 1)"_s);
    // A second payment for sale 1 with another method passes; with the seeded payment, the table
    // then holds 2 rows.
    cursor.execute(
        u"INSERT INTO transaction_payments (transaction_id, payment_method, amount, created_at) "
        u"VALUES (1, 'QRIS', 500, 't')"_s);
    // A product with a new barcode passes the product guard.
    cursor.execute(u"INSERT INTO products (name, barcode, price) VALUES ('Susu', '8991002', 7000)"_s);
    cursor.execute(u"INSERT INTO audit_logs (action, module, created_at) VALUES ('X', 'auth', 't')"_s);
    transaction.commit();
    // All three movements for product 2 were kept, and none replaced another.
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM inventory_movements WHERE product_id = 2"_s).toInt(), 3);
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM transaction_payments"_s).toInt(), 2);
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM products"_s).toInt(), 4);
}

TEST_F(LedgerGuardsTest, EveryCheckIsOneIndexedSearch) {
    Cursor& cursor = db_.cursor();
    for (const ledger_guards::LedgerGuard& guard : ledger_guards::guards()) {
        for (const ledger_guards::GuardKey& key : guard.keys) {
            SCOPED_TRACE(guard.table.toStdString() + " " + key.terms.join(u',').toStdString());
            // The candidate row is read from the table itself under the alias "candidate".
            const QString sql = u"EXPLAIN QUERY PLAN SELECT 1 FROM %1 AS candidate WHERE %2"_s.arg(
                guard.table, ledger_guards::collision_condition(guard, key, u"candidate."_s));
            // Aliasing the table as candidate lets it play the incoming row, so
            // collision_condition compares the table's rows with candidate's columns, and EXPLAIN
            // QUERY PLAN shows how SQLite would look for a collision.
            bool searched = false;
            for (const Row& row : cursor.execute(sql).fetchall()) {
                const QString detail = row.at(u"detail"_s).toString();
                // A plan line starting with SEARCH on the guarded table means the check reaches it
                // through an index.
                if (detail.startsWith(u"SEARCH %1 "_s.arg(guard.table))) searched = true;
                // The only full scan allowed is of candidate, the alias for the incoming row; a
                // scan of anything else would cost each insert a pass over a table.
                EXPECT_FALSE(detail.startsWith(u"SCAN "_s) && !detail.startsWith(u"SCAN candidate"_s))
                    << detail.toStdString();
            }
            // Every key must give at least one index search on its own table.
            EXPECT_TRUE(searched);
        }
    }
}

// Every table that triggers protect against change or removal is guarded, and every unique key of it is
// checked, so that a later migration cannot add one unnoticed.
TEST_F(LedgerGuardsTest, EveryProtectedTableAndUniqueKeyIsCovered) {
    Cursor& cursor = db_.cursor();
    // Guarded by their own migrations: the audit log, cashier shifts and the cash book.
    std::map<QString, QSet<QStringList>> covered{
        {u"audit_logs"_s, {}},
        {u"cashier_shifts"_s, {{u"status"_s}, {u"user_id"_s}}},
        {u"cash_movements"_s, {{u"movement_type"_s, u"reference_type"_s, u"reference_id"_s}}},
    };
    // Unique keys that name their draft document: a collision cannot reach a finished one.
    covered[u"purchase_order_items"_s] = {{u"purchase_order_id"_s, u"product_id"_s, u"purchase_unit"_s}};
    // These keys include the draft document's id, so a colliding row can only replace a line of a
    // draft; they count as covered without a guard.
    covered[u"stock_count_items"_s] = {{u"stock_count_id"_s, u"product_id"_s}};
    covered[u"supplier_return_items"_s] = {{u"supplier_return_id"_s, u"purchase_receipt_item_id"_s}};
    for (const ledger_guards::LedgerGuard& guard : ledger_guards::guards()) {
        for (const ledger_guards::GuardKey& key : guard.keys) {
            QStringList columns;
            for (const QString& term : key.terms)
                columns.append(term.contains(u'(') ? u"<expression>"_s : term);
            covered[guard.table].insert(columns);
        }
    }
    // The insert check of users equals its update check, and users have no delete trigger.
    const QSet<QString> exempt{u"users"_s};

    // A table counts as protected when one of its triggers is BEFORE UPDATE or BEFORE DELETE and
    // contains RAISE; matching is by LIKE on the stored trigger SQL.
    const std::vector<Row> protected_tables =
        cursor
            .execute(
                u"SELECT DISTINCT tbl_name FROM sqlite_master WHERE type = 'trigger' "
                u"AND (sql LIKE '%BEFORE UPDATE%' OR sql LIKE '%BEFORE DELETE%') AND sql LIKE '%RAISE%'"_s)
            .fetchall();
    // A lower bound, so a LIKE pattern that matched nothing could not let the loop pass with
    // nothing checked.
    ASSERT_GT(protected_tables.size(), 30u);
    for (const Row& table_row : protected_tables) {
        const QString table = table_row.at(0).toString();
        if (exempt.contains(table)) continue;
        SCOPED_TRACE(table.toStdString());
        // A protected table with no entry in covered has no guard at all.
        ASSERT_TRUE(covered.count(table)) << "no guard";
        for (const Row& index :
             cursor.execute(u"SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1"_s, {table})
                 .fetchall()) {
            QStringList columns;
            // key = 1 keeps only the index's key columns, in seqno order, so a guard's terms must
            // list them in the same order to match.
            for (const Row& column :
                 cursor
                     .execute(u"SELECT name FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"_s,
                              {index.at(0)})
                     .fetchall()) {
                // An expression column has a NULL name and is recorded as <expression>, like a
                // guard term containing a parenthesis.
                columns.append(column.at(0).isNull() ? u"<expression>"_s : column.at(0).toString());
            }
            // Each unique index's column list must equal one of the keys listed for its table.
            EXPECT_TRUE(covered[table].contains(columns)) << columns.join(u',').toStdString();
        }
    }
}

TEST(LedgerGuardsBootstrap, ADatabaseAlreadyAtTheCurrentVersionGetsTheGuards) {
    talvor::testing::TestDatabase db;
    Cursor& cursor = db.cursor();
    // Seeds through the program's own connection, where the guards are installed.
    cursor.executescript(seed());
    // As a database migrated to version 25 before the guards existed.
    {
        // Dropping every guard trigger leaves the database at the current schema version but
        // without guards.
        WriteTransaction transaction(cursor);
        for (const ledger_guards::LedgerGuard& guard : ledger_guards::guards())
            cursor.execute(u"DROP TRIGGER %1"_s.arg(guard.trigger));
        transaction.commit();
    }
    // Replaces movement 1 with product 2 and a quantity of 99.
    const QString replace_movement =
        u"INSERT OR REPLACE INTO inventory_movements (id, product_id, movement_type, qty_base) "
        u"VALUES (1, 2, 'IN', 99)"_s;
    {
        // Without them, an outsider rewrites a ledger row unnoticed.
        auto outsider = open_outsider(db.path());
        Cursor raw(outsider);
        {
            WriteTransaction transaction(raw);  // rolled back: only shows that the rewrite went through
            raw.execute(replace_movement);
            // Inside the transaction the rewrite is visible, so nothing stopped it.
            EXPECT_EQ(raw.scalar(u"SELECT qty_base FROM inventory_movements WHERE id = 1"_s).toInt(), 99);
        }
        outsider->close();
    }
    // Counts triggers in sqlite_master named as the guards' triggers, each name quoted into an IN
    // list.
    const QString guard_count =
        u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (%1)"_s.arg([] {
            QStringList names;
            for (const ledger_guards::LedgerGuard& guard : ledger_guards::guards())
                names.append(u"'"_s + guard.trigger + u"'"_s);
            return names.join(u", "_s);
        }());
    // All guards are gone before the reopen.
    ASSERT_EQ(cursor.scalar(guard_count).toInt(), 0);
    // Backup files are listed before and after the reopen to see whether a copy was made.
    const auto backups = [&db] { return QDir(db.backups_dir()).entryList(QDir::Files); };
    const QStringList backups_before = backups();

    // Reopening must install the missing guards even though the schema version calls for no
    // migration.
    Database reopened = Database::reopen_connection();
    EXPECT_EQ(reopened.cursor().scalar(guard_count).toInt(),
              static_cast<int>(ledger_guards::guards().size()));
    // The version and the migration table still show MAX_SCHEMA_VERSION, so the guards were added
    // without recording a migration.
    EXPECT_EQ(reopened.schema_version(), MAX_SCHEMA_VERSION);
    EXPECT_EQ(reopened.cursor().scalar(u"SELECT COUNT(*) FROM schema_migrations"_s).toInt(),
              MAX_SCHEMA_VERSION);
    EXPECT_EQ(backups(), backups_before) << "no migration ran, so no copy was made";

    // The same outsider replacement is now refused with the movements guard's message.
    auto outsider = open_outsider(db.path());
    Cursor raw(outsider);
    try {
        raw.execute(replace_movement);
        ADD_FAILURE() << "replacement accepted";
    } catch (const IntegrityError& error) {
        EXPECT_EQ(error.message(), u"Pergerakan stok tidak dapat dihapus"_s);
    }
    // Movement 1 keeps its seeded quantity of 1.
    EXPECT_EQ(raw.scalar(u"SELECT qty_base FROM inventory_movements WHERE id = 1"_s).toInt(), 1);
    outsider->close();

    // A second open finds them all in place and leaves the schema as it is.
    const int schema_cookie = reopened.cursor().scalar(u"PRAGMA schema_version"_s).toInt();
    Database again = Database::reopen_connection();
    EXPECT_EQ(again.cursor().scalar(u"PRAGMA schema_version"_s).toInt(), schema_cookie);
}

}  // namespace
}  // namespace talvor
