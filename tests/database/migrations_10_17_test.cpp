/*
 * Checks that migrations 10 through 17 leave a database that refuses forbidden changes and keeps
 * its existing rows. Some TESTs seed rows with SQL scripts and hand case lists to expect_outcomes;
 * each case holds seed rows, one statement and the expected refusal text. Other TESTs advance a
 * PartialDatabase with migrate and compare dumps of the same queries before and after each step.
 * dump, dangling_references and refusal are the shared probes. dump turns a query into comparable
 * strings, dangling_references lists schema objects pointing at missing tables, and refusal runs
 * one statement in a rolled-back transaction and returns its integrity error text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "database/baseline_schema.h"
#include "database/migration_runner.h"
#include "database/schema_utils.h"
#include "support/migrations_10_17_cases.h"
#include "support/partial_database.h"
#include "support/test_database.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;
using talvor::testing::PartialDatabase;
using namespace talvor;
using namespace migration_cases;

namespace {

// Hold 1 parked, hold 2 resumed; a sale with its cash payment row.
const QString kSalesRows =
    uR"sql(
INSERT INTO held_carts (id, shift_id, user_id, label, total_item_snapshot, total_snapshot, created_at)
VALUES (1, 2, 1, 'Meja 1', 2, 10000, '2025-01-02 02:00:00'), (2, 2, 1, 'Meja 2', 1, 5000, '2025-01-02 02:05:00');
INSERT INTO held_cart_items (id, held_cart_id, product_id, product_name_snapshot, sale_unit, conversion_qty, qty,
                             qty_base, unit_price_snapshot, subtotal_snapshot)
VALUES (1, 1, 1, 'Teh Botol', 'pcs', 1, 2, 2, 5000, 10000), (2, 2, 1, 'Teh Botol', 'pcs', 1, 1, 1, 5000, 5000);
UPDATE held_carts SET status = 'RESUMED', resumed_at = '2025-01-02 03:00:00' WHERE id = 2;
INSERT INTO transactions (id, invoice, total, cash, change_amount, payment_method, paid_amount, shift_id, created_at)
VALUES (1, 'INV-20250102-000001', 10000, 10000, 0, 'Cash', 10000, 2, '2025-01-02 02:00:00');
INSERT INTO transaction_payments (id, transaction_id, payment_method, amount, created_at)
VALUES (1, 1, 'Cash', 10000, '2025-01-02 02:00:00');
)sql"_s;

// Column prefix for new holds. Each case appends one VALUES tuple in this order: shift_id,
// user_id, label, status, resumed_at, item count, total, created_at.
const QString kNewHold =
    u"INSERT INTO held_carts (shift_id, user_id, label, status, resumed_at, total_item_snapshot, "
    "total_snapshot, created_at) VALUES "_s;
// Prefix for held lines. Tuples give held_cart_id first, then product, name, unit, conversion_qty,
// qty, qty_base, unit price and subtotal. The constraint cases show that qty_base has to equal qty
// times conversion_qty.
const QString kNewHeldItem =
    u"INSERT INTO held_cart_items (held_cart_id, product_id, product_name_snapshot, sale_unit, "
    "conversion_qty, qty, qty_base, unit_price_snapshot, subtotal_snapshot) VALUES "_s;
// Prefix for payment rows of a sale: transaction_id, method, amount, created_at. Sale 1 already
// holds a Cash row of 10000 from kSalesRows, so a second Cash row for it collides.
const QString kNewPayment =
    u"INSERT INTO transaction_payments (transaction_id, payment_method, amount, created_at) VALUES "_s;

// Trigger-level refusals for holds, held lines and sale payment rows, each compared exactly with
// the trigger message. The base rows must give user 1 an open shift 2: only (shift 2, user 1,
// HELD) is accepted. Shift 1, user 2, or a hold inserted already RESUMED all get the no-shift
// message.
std::vector<Case> sales_trigger_cases() {
    // Every refused update of held_carts shares this message, whether it renames, retotals,
    // rewrites the same status, or moves a resumed hold back. Only a HELD hold moving to RESUMED,
    // or to CANCELLED with a reason, passes.
    const QString refused_hold = u"Perubahan hold tidak diizinkan"_s;
    // Used for all three refused inserts, so the text alone does not tell a wrong owner from a
    // closed shift or a hold that does not start as HELD.
    const QString no_shift = u"Hold memerlukan shift aktif milik user"_s;
    // Cases do not see each other's changes: hold 1 is resumed in one accepted case and cancelled
    // in a later case that is also accepted. Hold 3 is never inserted here, yet updating it is
    // refused. An UPDATE matching no row fires no trigger, so hold 3 must come from kBaseRows. A
    // line may be added only to parked hold 1; the same insert on resumed hold 2 gets the
    // line-change message.
    return {
        {"a hold in a closed shift", kNoSetup, kNewHold + u"(1, 2, 'Baru', 'HELD', NULL, 1, 5000, 't')"_s,
         no_shift},
        {"a hold in another user's shift", kNoSetup,
         kNewHold + u"(2, 2, 'Baru', 'HELD', NULL, 1, 5000, 't')"_s, no_shift},
        {"a hold that does not start parked", kNoSetup,
         kNewHold + u"(2, 1, 'Baru', 'RESUMED', 't', 1, 5000, 't')"_s, no_shift},
        {"a hold in the user's open shift", kNoSetup,
         kNewHold + u"(2, 1, 'Baru', 'HELD', NULL, 1, 5000, 't')"_s, kAccepted},
        {"renaming a parked hold", kNoSetup, u"UPDATE held_carts SET label = 'Meja 9' WHERE id = 1"_s,
         refused_hold},
        {"changing a parked hold's total", kNoSetup,
         u"UPDATE held_carts SET total_snapshot = 1 WHERE id = 1"_s, refused_hold},
        {"touching a parked hold without resolving it", kNoSetup,
         u"UPDATE held_carts SET status = 'HELD' WHERE id = 1"_s, refused_hold},
        {"cancelling a resumed hold", kNoSetup,
         u"UPDATE held_carts SET status = 'CANCELLED', resumed_at = NULL, cancelled_at = 't', "
         "cancellation_reason = 'batal' WHERE id = 2"_s,
         refused_hold},
        {"resuming a hold whose shift closed", kNoSetup,
         u"UPDATE held_carts SET status = 'RESUMED', resumed_at = 't' WHERE id = 3"_s, refused_hold},
        {"resuming a parked hold", kNoSetup,
         u"UPDATE held_carts SET status = 'RESUMED', resumed_at = 't' WHERE id = 1"_s, kAccepted},
        {"cancelling a parked hold with a reason", kNoSetup,
         u"UPDATE held_carts SET status = 'CANCELLED', cancelled_at = 't', cancellation_reason = 'pergi' "
         "WHERE id = 1"_s,
         kAccepted},
        {"deleting a hold", kNoSetup, u"DELETE FROM held_carts WHERE id = 2"_s,
         u"Hold tidak dapat dihapus"_s},
        {"changing a held line", kNoSetup,
         u"UPDATE held_cart_items SET product_name_snapshot = 'Teh' WHERE id = 1"_s,
         u"Item hold tidak dapat diubah"_s},
        {"deleting a held line", kNoSetup, u"DELETE FROM held_cart_items WHERE id = 1"_s,
         u"Item hold tidak dapat dihapus"_s},
        {"adding a line to a resumed hold", kNoSetup,
         kNewHeldItem + u"(2, 2, 'Gula', 'pcs', 1, 1, 1, 15000, 15000)"_s, u"Item hold tidak dapat diubah"_s},
        {"adding a line to a parked hold", kNoSetup,
         kNewHeldItem + u"(1, 2, 'Gula', 'pcs', 1, 1, 1, 15000, 15000)"_s, kAccepted},
        {"changing a payment row", kNoSetup, u"UPDATE transaction_payments SET amount = 9000 WHERE id = 1"_s,
         u"Pembayaran transaksi tidak dapat diubah"_s},
        {"deleting a payment row", kNoSetup, u"DELETE FROM transaction_payments WHERE id = 1"_s,
         u"Pembayaran transaksi tidak dapat dihapus"_s},
    };
}

// Checks and unique indexes on the same tables, matched by substring because SQLite appends the
// constraint name to "CHECK constraint failed". The label case expects the index name
// uq_held_carts_active_label rather than column names. 'MEJA 1' collides with hold 1's 'Meja 1'
// while hold 1 is parked, so the comparison ignores case. Once the setup resumes hold 1, the same
// insert passes, so only parked holds compete for a label.
std::vector<Case> sales_constraint_cases() {
    // Worked values: a total of 0 passes and -1 fails, so a total may reach zero but not go below
    // it. A reason of two spaces counts as none. 2 'dus' of 12 with qty_base 12 breaks 2 × 12 =
    // 24. Payment rows refuse 'Split', zero and 2.5. A distinct second method ('Hutang', 500) on
    // sale 1 passes, while a second 'Cash' row hits the unique pair of sale and method.
    return {
        {"two parked holds of a shift share a label but for case", without_replace_guard(u"held_carts"_s),
         kNewHold + u"(2, 1, 'MEJA 1', 'HELD', NULL, 1, 5000, 't')"_s, u"uq_held_carts_active_label"_s},
        {"a resumed hold frees its label",
         u"UPDATE held_carts SET status = 'RESUMED', resumed_at = 't' WHERE id = 1;"_s,
         kNewHold + u"(2, 1, 'MEJA 1', 'HELD', NULL, 1, 5000, 't')"_s, kAccepted},
        {"a hold whose discount takes the whole subtotal", kNoSetup,
         kNewHold + u"(2, 1, 'Gratis', 'HELD', NULL, 1, 0, 't')"_s, kAccepted},
        {"a negative hold total", kNoSetup, kNewHold + u"(2, 1, 'Minus', 'HELD', NULL, 1, -1, 't')"_s,
         u"CHECK constraint failed"_s},
        {"a cancellation without a reason", kNoSetup,
         u"UPDATE held_carts SET status = 'CANCELLED', cancelled_at = 't', cancellation_reason = '  ' WHERE id = 1"_s,
         u"CHECK constraint failed"_s},
        {"a held line whose base quantity does not follow", kNoSetup,
         kNewHeldItem + u"(1, 2, 'Gula', 'dus', 12, 2, 12, 15000, 30000)"_s, u"CHECK constraint failed"_s},
        {"one method twice in a sale", without_replace_guard(u"transaction_payments"_s),
         kNewPayment + u"(1, 'Cash', 500, 't')"_s,
         u"UNIQUE constraint failed: transaction_payments.transaction_id, transaction_payments.payment_method"_s},
        {"the summary method as a payment row", kNoSetup, kNewPayment + u"(1, 'Split', 500, 't')"_s,
         u"CHECK constraint failed"_s},
        {"a zero payment row", kNoSetup, kNewPayment + u"(1, 'QRIS', 0, 't')"_s,
         u"CHECK constraint failed"_s},
        {"a fractional payment row", kNoSetup, kNewPayment + u"(1, 'QRIS', 2.5, 't')"_s,
         u"CHECK constraint failed"_s},
        {"a second method of a sale", kNoSetup, kNewPayment + u"(1, 'Hutang', 500, 't')"_s, kAccepted},
    };
}

// Session 1 is a draft with a counted difference, session 2 was posted without one.
const QString kStockRows =
    uR"sql(
INSERT INTO stock_counts (id, user_id, username_snapshot, created_at)
VALUES (1, 1, 'admin', '2025-01-02 04:00:00'), (2, 1, 'admin', '2025-01-02 04:00:00');
INSERT INTO stock_count_items (id, stock_count_id, product_id, product_name_snapshot, system_qty_base,
    physical_qty_base, variance_qty_base, unit_cost_snapshot, value_delta, reason, created_at, updated_at)
VALUES (1, 1, 1, 'Teh Botol', 10, 8, -2, 3000, -6000, 'pecah', 't', 't'),
       (2, 2, 1, 'Teh Botol', 10, 10, 0, 3000, 0, NULL, 't', 't');
UPDATE stock_counts SET status = 'COMPLETED', completed_at = '2025-01-02 05:00:00' WHERE id = 2;
INSERT INTO stock_adjustments (id, product_id, qty_before, qty_delta, qty_after, unit_cost_snapshot, value_delta,
    adjustment_type, reason, user_id, username_snapshot, reference_type, reference_id, created_at)
VALUES (1, 1, 10, -2, 8, 3000, -6000, 'BARANG_RUSAK', 'pecah', 1, 'admin', 'manual_adjustment', 1, 't');
INSERT INTO inventory_movements (id, product_id, movement_type, qty_display, unit, qty_base, reference_type,
                                 reference_id)
VALUES (1, 1, 'ADJUSTMENT', -2, 'pcs', -2, 'stock_adjustment', 1);
)sql"_s;

// Prefix for count lines: session, product, name, system qty, physical qty, variance, unit cost,
// value delta, reason and two timestamps. The seeded lines keep variance = physical − system and
// value_delta = variance × unit cost. On session 1 that is 8 − 10 = −2 and −2 × 3000 = −6000.
const QString kNewCountItem =
    u"INSERT INTO stock_count_items (stock_count_id, product_id, product_name_snapshot, system_qty_base, "
    "physical_qty_base, variance_qty_base, unit_cost_snapshot, value_delta, reason, created_at, updated_at) VALUES "_s;
// Prefix for adjustments, with stock_count_item_id second so a case can tie an adjustment to a
// count line or leave it NULL. The seeded adjustment keeps qty_after = qty_before + qty_delta: 10
// + (−2) = 8.
const QString kNewAdjustment =
    u"INSERT INTO stock_adjustments (product_id, stock_count_item_id, qty_before, qty_delta, qty_after, "
    "unit_cost_snapshot, value_delta, adjustment_type, reason, user_id, username_snapshot, reference_type, "
    "reference_id, created_at) VALUES "_s;

// Trigger refusals for stock counts, their lines, adjustments and movements. Session 1 is the only
// draft, so lines may be added to it or corrected in it, where the correction keeps the
// arithmetic: 9 − 10 = −1 and −1 × 3000 = −3000. A line may not switch product even in a draft.
// Nothing of posted session 2 may change or be deleted, and adjustments and movements refuse any
// update or delete.
std::vector<Case> stock_trigger_cases() {
    // Shared by every refused session update: cancelling posted session 2, handing draft session 1
    // to user 2, or editing its created_at. Setting status COMPLETED with completed_at is the one
    // session change shown to pass.
    const QString refused_count = u"Perubahan sesi opname tidak diizinkan"_s;
    return {
        {"counting into a posted session", kNoSetup,
         kNewCountItem + u"(2, 2, 'Gula', 5, 5, 0, 1000, 0, NULL, 't', 't')"_s, u"Sesi opname tidak aktif"_s},
        {"counting into a draft session", kNoSetup,
         kNewCountItem + u"(1, 2, 'Gula', 5, 5, 0, 1000, 0, NULL, 't', 't')"_s, kAccepted},
        {"changing an item of a posted session", kNoSetup,
         u"UPDATE stock_count_items SET reason = 'x' WHERE id = 2"_s, u"Item opname tidak dapat diubah"_s},
        {"moving a draft item to another product", kNoSetup,
         u"UPDATE stock_count_items SET product_id = 2 WHERE id = 1"_s, u"Item opname tidak dapat diubah"_s},
        {"correcting a draft item", kNoSetup,
         u"UPDATE stock_count_items SET physical_qty_base = 9, variance_qty_base = -1, value_delta = -3000 "
         "WHERE id = 1"_s,
         kAccepted},
        {"deleting an item of a posted session", kNoSetup, u"DELETE FROM stock_count_items WHERE id = 2"_s,
         u"Item opname tidak dapat dihapus"_s},
        {"reopening a posted session", kNoSetup,
         u"UPDATE stock_counts SET status = 'CANCELLED', completed_at = NULL, cancelled_at = 't', "
         "cancellation_reason = 'ulang' WHERE id = 2"_s,
         refused_count},
        {"handing a draft session to another user", kNoSetup,
         u"UPDATE stock_counts SET user_id = 2 WHERE id = 1"_s, refused_count},
        {"editing a draft session without posting it", kNoSetup,
         u"UPDATE stock_counts SET created_at = 'x' WHERE id = 1"_s, refused_count},
        {"posting a draft session", kNoSetup,
         u"UPDATE stock_counts SET status = 'COMPLETED', completed_at = 't' WHERE id = 1"_s, kAccepted},
        {"deleting a session", kNoSetup, u"DELETE FROM stock_counts WHERE id = 1"_s,
         u"Sesi opname tidak dapat dihapus"_s},
        {"changing an adjustment", kNoSetup, u"UPDATE stock_adjustments SET reason = 'x' WHERE id = 1"_s,
         u"Penyesuaian stok tidak dapat diubah"_s},
        {"deleting an adjustment", kNoSetup, u"DELETE FROM stock_adjustments WHERE id = 1"_s,
         u"Penyesuaian stok tidak dapat dihapus"_s},
        {"changing a stock movement", kNoSetup, u"UPDATE inventory_movements SET note = 'x' WHERE id = 1"_s,
         u"Pergerakan stok tidak dapat diubah"_s},
        {"deleting a stock movement", kNoSetup, u"DELETE FROM inventory_movements WHERE id = 1"_s,
         u"Pergerakan stok tidak dapat dihapus"_s},
    };
}

// Constraint cases for the stock tables, each built so that only one rule breaks. The variance
// case has 4 − 5 = −1 but records 1. The reason case keeps −1 and −1000 right but gives a blank
// reason. One adjustment has 8 − 2 = 6 yet records 5, while the unknown-type case keeps 6 so only
// 'HILANG' fails. The doubled adjustment pairs 8→6 with 6→5, both consistent, so only the unique
// count-item link refuses the second.
std::vector<Case> stock_constraint_cases() {
    // The movement case collides with seeded movement 1 on the pair ('stock_adjustment', 1), not
    // on any check.
    return {
        {"a product counted twice in a session", kNoSetup,
         kNewCountItem + u"(1, 1, 'Teh Botol', 10, 10, 0, 3000, 0, NULL, 't', 't')"_s,
         u"UNIQUE constraint failed: stock_count_items.stock_count_id, stock_count_items.product_id"_s},
        {"a variance that is not physical minus system", kNoSetup,
         kNewCountItem + u"(1, 2, 'Gula', 5, 4, 1, 1000, 1000, 'x', 't', 't')"_s,
         u"CHECK constraint failed"_s},
        {"a difference without a reason", kNoSetup,
         kNewCountItem + u"(1, 2, 'Gula', 5, 4, -1, 1000, -1000, ' ', 't', 't')"_s,
         u"CHECK constraint failed"_s},
        {"an adjustment whose result does not add up", kNoSetup,
         kNewAdjustment + u"(1, NULL, 8, -2, 5, 3000, -6000, 'BARANG_HILANG', 'x', 1, 'admin', "
                          "'manual_adjustment', 1, 't')"_s,
         u"CHECK constraint failed"_s},
        {"an adjustment of an unknown type", kNoSetup,
         kNewAdjustment +
             u"(1, NULL, 8, -2, 6, 3000, -6000, 'HILANG', 'x', 1, 'admin', 'manual_adjustment', 1, 't')"_s,
         u"CHECK constraint failed"_s},
        {"one count item adjusted twice",
         without_replace_guard(u"stock_adjustments"_s) + kNewAdjustment +
             u"(1, 1, 8, -2, 6, 3000, -6000, 'HASIL_STOK_OPNAME', 'x', 1, "
             "'admin', 'stock_count', 1, 't');"_s,
         kNewAdjustment +
             u"(1, 1, 6, -1, 5, 3000, -3000, 'HASIL_STOK_OPNAME', 'x', 1, 'admin', 'stock_count', 1, 't')"_s,
         u"UNIQUE constraint failed: stock_adjustments.stock_count_item_id"_s},
        {"two movements for one adjustment", without_replace_guard(u"inventory_movements"_s),
         u"INSERT INTO inventory_movements (product_id, movement_type, reference_type, reference_id) "
         "VALUES (1, 'ADJUSTMENT', 'stock_adjustment', 1)"_s,
         u"UNIQUE constraint failed: inventory_movements.reference_type, inventory_movements.reference_id"_s},
    };
}

}  // namespace

// Runs all four groups against one database, passing kBaseRows again each time. The same base ids
// are seeded four times, which only works if expect_outcomes leaves no seeded or case rows behind
// between calls. Trigger groups compare messages exactly; constraint groups compare with
// Match::Contains.
TEST(Migrations10To17, SalesAndStockProtectionsRefuseForbiddenChanges) {
    talvor::testing::TestDatabase db;
    expect_outcomes(db.cursor(), kBaseRows + kSalesRows, sales_trigger_cases());
    expect_outcomes(db.cursor(), kBaseRows + kSalesRows, sales_constraint_cases(), Match::Contains);
    expect_outcomes(db.cursor(), kBaseRows + kStockRows, stock_trigger_cases());
    expect_outcomes(db.cursor(), kBaseRows + kStockRows, stock_constraint_cases(), Match::Contains);
}

namespace {

// Every row as its values joined by "|", NULL spelled out.
QStringList dump(Cursor& cursor, const QString& sql) {
    // One string per row, so whole results compare with QStringList equality.
    QStringList rows;
    for (const Row& row : cursor.execute(sql).fetchall()) {
        QStringList values;
        for (int i = 0; i < row.size(); ++i)
            values.append(row[i].isNull() ? u"NULL"_s : row[i].toString());
        rows.append(values.join(u'|'));
    }
    return rows;
}

// Schema objects pointing at a table that is gone: foreign keys of every table, leftovers of a
// rebuild, and triggers or views, which SQLite resolves again whenever any table is renamed.
QStringList dangling_references(Cursor& cursor) {
    QStringList problems;
    // Scans every schema object for leftover markers, including triggers, views and indexes; only
    // tables go on to the foreign key check.
    for (const Row& object : cursor.execute(u"SELECT type, name, sql FROM sqlite_master"_s).fetchall()) {
        const QString name = object.text(u"name"_s);
        const QString sql = object.text(u"sql"_s);
        // A match on any of the three markers is reported with the object's name. For example, a
        // trigger whose body still names purchase_orders__new yields "leftover in" followed by
        // that trigger's name.
        if (sql.contains(u"__new"_s) || sql.contains(u"_v13"_s) || sql.contains(u"_v15"_s)) {
            problems.append(u"leftover in "_s + name);
        }
        if (object.text(u"type"_s) != u"table"_s) continue;
        const auto parents =
            cursor.execute(u"SELECT DISTINCT \"table\" AS parent FROM pragma_foreign_key_list(?)"_s, {name})
                .fetchall();
        for (const Row& parent : parents) {
            if (!schema::table_exists(cursor, parent.text(u"parent"_s))) {
                problems.append(name + u" -> "_s + parent.text(u"parent"_s));
            }
        }
    }
    {
        WriteTransaction probe(cursor);  // rolled back: the probe table never stays
        // Renaming any table makes SQLite re-check every trigger and view in the schema. One that
        // names a missing table or column makes the ALTER fail, and that message is recorded
        // instead of escaping.
        try {
            cursor.executescript(
                u"CREATE TABLE rename_probe (id INTEGER); ALTER TABLE rename_probe RENAME TO rename_probe_2;"_s);
        } catch (const DatabaseError& error) {
            problems.append(error.message());
        }
    }
    // An empty list means nothing was found; the tests compare against an empty QStringList, so
    // every entry shows up in a failure.
    return problems;
}

// Returns the text of the IntegrityError a statement raises, or an empty string when the statement
// succeeds. Other exception types are not caught here and reach the test. Because of the rollback,
// an accepted statement leaves no change, so several calls can probe the same rows in turn.
QString refusal(Cursor& cursor, const QString& statement) {
    WriteTransaction transaction(cursor);  // rolled back when it goes out of scope
    QString message;
    try {
        cursor.execute(statement);
    } catch (const IntegrityError& error) {
        message = error.message();
    }
    return message;
}

// A draft PO whose last line was deleted again, an ordered PO and a cancelled one.
const QString kVersion13Rows =
    uR"sql(
INSERT INTO users (id, username, password_hash, role) VALUES (1, 'admin', 'x', 'admin');
INSERT INTO products (id, name, price, stock) VALUES (1, 'Teh Botol', 5000, 10), (2, 'Gula', 15000, 5);
INSERT INTO suppliers (id, supplier_code, name, phone, created_at, updated_at)
VALUES (1, 'SUP-000001', 'CV Sumber', '0812', 't', 't');
INSERT INTO purchase_orders (id, po_number, supplier_id, order_date, expected_date, notes, subtotal_snapshot,
    created_by, created_at)
VALUES (1, 'PO-20250102-0001', 1, '2025-01-02', '2025-01-09', 'draft', 45000, 1, 't'),
       (2, 'PO-20250102-0002', 1, '2025-01-02', NULL, NULL, 30000, 1, 't'),
       (3, 'PO-20250102-0003', 1, '2025-01-02', NULL, NULL, 3000, 1, 't');
INSERT INTO purchase_order_items (id, purchase_order_id, product_id, product_name_snapshot, purchase_unit,
    conversion_qty, ordered_qty, ordered_qty_base, unit_cost_snapshot, subtotal_snapshot)
VALUES (1, 1, 1, 'Teh Botol', 'pcs', 1, 10, 10, 3000, 30000), (2, 1, 2, 'Gula', 'pcs', 1, 1, 1, 15000, 15000),
       (3, 2, 1, 'Teh Botol', 'pcs', 1, 10, 10, 3000, 30000), (4, 3, 1, 'Teh Botol', 'pcs', 1, 1, 1, 3000, 3000),
       (5, 1, 1, 'Teh Botol', 'dus', 24, 1, 24, 60000, 60000);
DELETE FROM purchase_order_items WHERE id = 5;
UPDATE purchase_orders SET status = 'ORDERED', ordered_by = 1, ordered_at = 't' WHERE id IN (2, 3);
UPDATE purchase_orders SET status = 'CANCELLED', cancelled_at = 't', cancellation_reason = 'batal' WHERE id = 3;
)sql"_s;

// Four of the ten ordered on PO 2 arrive.
const QString kVersion14Rows =
    uR"sql(
INSERT INTO purchase_receipts (id, receipt_number, request_key, purchase_order_id, supplier_id, received_at,
    received_by, total_received_value, created_at)
VALUES (1, 'GR-20250103-0001', 'gr-1', 2, 1, 't', 1, 12000, 't');
INSERT INTO purchase_receipt_items (id, purchase_receipt_id, purchase_order_item_id, product_id, product_name_snapshot,
    purchase_unit, conversion_qty, ordered_qty_snapshot, previously_received_qty, received_qty, received_qty_base,
    actual_unit_cost, unit_cost_base_snapshot, subtotal_received)
VALUES (1, 1, 3, 1, 'Teh Botol', 'pcs', 1, 10, 0, 4, 4, 3000, 3000, 12000);
UPDATE purchase_order_items SET received_qty = 4, received_qty_base = 4 WHERE id = 3;
UPDATE purchase_orders SET status = 'PARTIALLY_RECEIVED' WHERE id = 2;
INSERT INTO inventory_movements (product_id, movement_type, qty_display, unit, qty_base, reference_type, reference_id,
    direction, supplier_id, purchase_receipt_item_id)
VALUES (1, 'PURCHASE_RECEIPT', 4, 'pcs', 4, 'purchase_receipt', 1, 'IN', 1, 1);
)sql"_s;

// The receipt billed and partly paid.
const QString kVersion15Rows =
    uR"sql(
INSERT INTO supplier_invoices (id, internal_invoice_number, supplier_invoice_number, supplier_id, invoice_date,
    due_date, original_amount, outstanding_amount, notes, created_by, created_at, updated_at)
VALUES (1, 'SI-20250104-0001', 'F-77', 1, '2025-01-04', '2025-02-04', 12000, 12000, 'tempo', 1, 't', 't');
INSERT INTO supplier_invoice_receipts (supplier_invoice_id, purchase_receipt_id, allocated_amount) VALUES (1, 1, 12000);
INSERT INTO supplier_payments (id, payment_number, supplier_invoice_id, payment_method, amount, reference_number,
    paid_by, paid_at, request_key)
VALUES (1, 'SP-20250104-0001', 1, 'Transfer', 5000, 'TRF-9', 1, 't', 'sp-1');
UPDATE supplier_invoices SET paid_amount = 5000, outstanding_amount = 7000, status = 'SEBAGIAN' WHERE id = 1;
)sql"_s;

// Columns present both before and after migration 14. Naming them instead of using * lets the
// before and after dumps match, while the rebuild adds columns such as received_at.
const QString kOrderColumns =
    u"id, po_number, supplier_id, status, order_date, expected_date, notes, subtotal_snapshot, created_by, "
    "ordered_by, created_at, ordered_at, cancelled_at, cancellation_reason"_s;
// Likewise limited to the columns that exist at version 13, so the received_qty columns added by
// step 14 do not break the comparison.
const QString kOrderItemColumns =
    u"id, purchase_order_id, product_id, product_name_snapshot, purchase_unit, conversion_qty, ordered_qty, "
    "ordered_qty_base, unit_cost_snapshot, subtotal_snapshot"_s;
// Leaves out credited_amount, which exists only after step 16 and is checked on its own.
const QString kInvoiceColumns =
    u"id, internal_invoice_number, supplier_invoice_number, supplier_id, invoice_date, due_date, "
    "original_amount, paid_amount, outstanding_amount, status, notes, created_by, created_at, updated_at"_s;

}  // namespace

TEST(Migrations10To17, RebuildsKeepPurchasingRowsAndLeaveNoDanglingReferences) {
    PartialDatabase db(13);
    Cursor& cursor = db.cursor();
    // Loaded while the database stands at 13, so these rows pass through the step 14 rebuild.
    cursor.executescript(kVersion13Rows);
    const QStringList orders =
        dump(cursor, u"SELECT "_s + kOrderColumns + u" FROM purchase_orders ORDER BY id"_s);
    const QStringList order_items =
        dump(cursor, u"SELECT "_s + kOrderItemColumns + u" FROM purchase_order_items ORDER BY id"_s);

    // migrate returns the versions it ran; {14} shows the database stood at 13 and exactly one
    // step ran.
    ASSERT_EQ(db.migrate(14), std::vector<int>{14});
    EXPECT_EQ(dump(cursor, u"SELECT "_s + kOrderColumns + u" FROM purchase_orders ORDER BY id"_s), orders);
    EXPECT_EQ(dump(cursor, u"SELECT "_s + kOrderItemColumns + u" FROM purchase_order_items ORDER BY id"_s),
              order_items);
    // All three orders predate the column, so none gains a received time.
    EXPECT_EQ(dump(cursor, u"SELECT COUNT(*) FROM purchase_orders WHERE received_at IS NULL"_s),
              QStringList{u"3"_s});
    // A SUM over NULLs would print NULL, so "0|0" shows every existing line starts with received
    // quantities of zero.
    EXPECT_EQ(dump(cursor, u"SELECT SUM(received_qty), SUM(received_qty_base) FROM purchase_order_items"_s),
              QStringList{u"0|0"_s});
    EXPECT_EQ(schema::foreign_key_violation_count(cursor), 0);
    EXPECT_EQ(dangling_references(cursor), QStringList{});
    // The deleted draft line keeps its id used; the rebuilt tables keep their guards.
    cursor.execute(kNewPoItem + u"(1, 1, 'Teh Botol', 'dus', 24, 1, 24, 60000, 60000)"_s);
    // The highest remaining id is 4, yet the new line gets 6, so the id sequence crossed the
    // rebuild intact.
    EXPECT_EQ(cursor.lastrowid(), 6);
    // PO 2 is ordered, so the trigger on the rebuilt item table must still refuse a new line.
    EXPECT_EQ(refusal(cursor, kNewPoItem + u"(2, 2, 'Gula', 'pcs', 1, 1, 1, 100, 100)"_s),
              u"Item hanya dapat ditambah ke PO Draft"_s);
    EXPECT_EQ(refusal(cursor, u"DELETE FROM purchase_orders WHERE id = 3"_s),
              u"Purchase Order tidak dapat dihapus"_s);

    cursor.executescript(kVersion14Rows);
    ASSERT_EQ(db.migrate(15), std::vector<int>{15});
    cursor.executescript(kVersion15Rows);
    // Undoes the 5000 payment on invoice 1, putting 12000 back as outstanding, with no WHERE. It
    // is probed before and after step 16, and the refusing message changes from "melalui
    // pembayaran" to "melalui ledger".
    const QString take_back_payment =
        u"UPDATE supplier_invoices SET paid_amount = 0, outstanding_amount = 12000, status = 'BELUM_DIBAYAR'"_s;
    EXPECT_EQ(refusal(cursor, take_back_payment), u"Tagihan supplier hanya berubah melalui pembayaran"_s);
    // Snapshots taken at version 15, compared after step 16 rebuilds these tables.
    const QStringList invoices =
        dump(cursor, u"SELECT "_s + kInvoiceColumns + u" FROM supplier_invoices ORDER BY id"_s);
    const QStringList links = dump(cursor, u"SELECT * FROM supplier_invoice_receipts"_s);
    const QStringList payments = dump(cursor, u"SELECT * FROM supplier_payments ORDER BY id"_s);

    ASSERT_EQ(db.migrate(16), std::vector<int>{16});
    EXPECT_EQ(dump(cursor, u"SELECT "_s + kInvoiceColumns + u" FROM supplier_invoices ORDER BY id"_s),
              invoices);
    // The new column starts at 0 for the existing invoice, leaving 12000 − 5000 − 0 = 7000
    // outstanding as before.
    EXPECT_EQ(dump(cursor, u"SELECT credited_amount FROM supplier_invoices"_s), QStringList{u"0"_s});
    EXPECT_EQ(dump(cursor, u"SELECT * FROM supplier_invoice_receipts"_s), links);
    EXPECT_EQ(dump(cursor, u"SELECT * FROM supplier_payments ORDER BY id"_s), payments);
    EXPECT_EQ(schema::foreign_key_violation_count(cursor), 0);
    EXPECT_EQ(dangling_references(cursor), QStringList{});
    EXPECT_EQ(refusal(cursor, take_back_payment), u"Tagihan supplier hanya berubah melalui ledger"_s);
    // After step 16, payments, billing links and invoices all refuse deletion, the first two with
    // the shared ledger message.
    EXPECT_EQ(refusal(cursor, u"DELETE FROM supplier_payments"_s), u"Ledger supplier tidak dapat dihapus"_s);
    EXPECT_EQ(refusal(cursor, u"DELETE FROM supplier_invoice_receipts"_s),
              u"Ledger supplier tidak dapat dihapus"_s);
    EXPECT_EQ(refusal(cursor, u"DELETE FROM supplier_invoices"_s), u"Tagihan supplier tidak dapat dihapus"_s);

    // The later steps, the held-cart rebuild among them, find nothing broken either.
    EXPECT_EQ(db.migrate(25).size(), 9u);
    // migrate(25) ran nine steps, 17 through 25, and afterwards the checks made after step 16
    // still hold.
    EXPECT_EQ(schema::foreign_key_violation_count(cursor), 0);
    EXPECT_EQ(dangling_references(cursor), QStringList{});
    // The movement table must end up with every column that the purchasing, return and adjustment
    // rows write, including supplier_return_item_id.
    const QStringList movement_columns = schema::table_columns(cursor, u"inventory_movements"_s);
    for (const QString& column :
         {u"user_id"_s, u"username_snapshot"_s, u"reference_type"_s, u"reference_id"_s, u"adjustment_type"_s,
          u"qty_before"_s, u"qty_after"_s, u"value_delta"_s, u"direction"_s, u"supplier_id"_s,
          u"purchase_receipt_item_id"_s, u"supplier_return_item_id"_s}) {
        // Streams the column name so a failure shows which one is missing.
        EXPECT_TRUE(movement_columns.contains(column)) << column.toStdString();
    }
}

// After migration 11, sales from before payment rows existed get an allocation derived from the
// sale itself, with is_legacy = 1. Sales with their own payment rows take their allocations from
// those rows, with is_legacy = 0. Sale 1 gives Cash 10000, its 20000 cash less 10000 change. Sale
// 3 gives Hutang 50000, the whole debt (30000 open + 15000 paid + 5000 returned), not the 30000
// still open. Sale 5 (total 0) and sale 6 (an old Split) get no row.
TEST(Migrations10To17, PaymentAllocationsDeriveRowsForSalesOlderThanPaymentRows) {
    // Debt payments and the return are seeded so the expected rows show that later collections
    // change neither method nor amount. Sale 4 stays Hutang 8000 though it was repaid by Transfer.
    PartialDatabase db(10);
    Cursor& cursor = db.cursor();
    // Sale 3 began with 50,000 on debt: 30,000 still open, 15,000 paid since, 5,000 returned.
    // Sale 4's debt was paid off entirely; sale 5 owed nothing; sale 6 was a split of the old kind.
    cursor.executescript(
        uR"sql(
INSERT INTO transactions (id, invoice, total, cash, change_amount, payment_method, paid_amount, debt_amount,
                          payment_status, created_at)
VALUES (1, 'INV-20240101-000001', 10000, 20000, 10000, 'Cash', 10000, 0, 'PAID', '2024-01-01 02:00:00'),
       (2, 'INV-20240101-000002', 20000, 0, 0, 'QRIS', 20000, 0, 'PAID', '2024-01-01 02:00:00'),
       (3, 'INV-20240101-000003', 50000, 0, 0, 'Hutang', 0, 30000, 'UNPAID', '2024-01-01 02:00:00'),
       (4, 'INV-20240101-000004', 8000, 0, 0, 'Hutang', 8000, 0, 'PAID', '2024-01-01 02:00:00'),
       (5, 'INV-20240101-000005', 0, 0, 0, 'Hutang', 0, 0, 'PAID', '2024-01-01 02:00:00'),
       (6, 'INV-20240101-000006', 7000, 7000, 0, 'Split', 7000, 0, 'PAID', '2024-01-01 02:00:00'),
       (7, 'INV-20240101-000007', 12000, 9000, 0, 'Split', 9000, 3000, 'PARTIAL', '2024-01-01 02:00:00');
INSERT INTO debt_payments (transaction_id, invoice, amount, payment_method, created_at)
VALUES (3, 'INV-20240101-000003', 15000, 'Cash', '2024-01-05 02:00:00'),
       (4, 'INV-20240101-000004', 8000, 'Transfer', '2024-01-05 02:00:00');
INSERT INTO returns (transaction_id, invoice, reason, refund_method, total_return_amount, debt_reduction_amount,
                     actual_refund_amount, debt_before, debt_after, created_at)
VALUES (3, 'INV-20240101-000003', 'rusak', 'Debt Reduction', 5000, 5000, 0, 35000, 30000, '2024-01-06 02:00:00');
)sql"_s);

    // {11} shows only migration 11 ran on the version 10 rows.
    ASSERT_EQ(db.migrate(11), std::vector<int>{11});
    // Sale 2 gains a payment row of its own and is then no longer derived.
    cursor.executescript(
        uR"sql(
INSERT INTO transaction_payments (transaction_id, payment_method, amount, reference_number, created_at)
VALUES (7, 'Cash', 9000, NULL, 't'), (7, 'Hutang', 3000, NULL, 't'), (2, 'QRIS', 20000, 'QR-1', 't');
)sql"_s);
    // Ordering by method puts Cash before Hutang for sale 7, whose rows 9000 + 3000 = 12000 cover
    // its total. Sale 2 shows the QR-1 reference of its new row. The CAST keeps amounts in integer
    // text form.
    EXPECT_EQ(
        dump(cursor,
             u"SELECT transaction_id, payment_method, CAST(amount AS INTEGER), reference_number, "
             "is_legacy FROM transaction_payment_allocations ORDER BY transaction_id, payment_method"_s),
        (QStringList{u"1|Cash|10000|NULL|1"_s, u"2|QRIS|20000|QR-1|0"_s, u"3|Hutang|50000|NULL|1"_s,
                     u"4|Hutang|8000|NULL|1"_s, u"7|Cash|9000|NULL|0"_s, u"7|Hutang|3000|NULL|0"_s}));
}

// Migration 17 seeds eleven standard expense categories. A fresh database gets exactly these, in
// this order, with no description, active, and one fixed timestamp. An older table that already
// has one of the codes keeps that row and gains only the missing ones.
TEST(Migrations10To17, StandardExpenseCategoriesAreSeededOnceLeavingExistingCodesAlone) {
    const QStringList standard{u"LISTRIK|Listrik"_s,     u"AIR|Air"_s,
                               u"INTERNET|Internet"_s,   u"TRANSPORTASI|Transportasi"_s,
                               u"PERAWATAN|Perawatan"_s, u"KEBERSIHAN|Kebersihan"_s,
                               u"KONSUMSI|Konsumsi"_s,   u"ATK|ATK"_s,
                               u"SEWA|Sewa"_s,           u"PAJAK_DAN_RETRIBUSI|Pajak dan Retribusi"_s,
                               u"LAINNYA|Lainnya"_s};
    // Code and name are joined in SQL so each row can match a "CODE|Name" entry of standard; dump
    // then appends the other columns with "|".
    const QString seeded_rows =
        u"SELECT code || '|' || name, description, is_active, created_at, updated_at FROM expense_categories "
        "ORDER BY id"_s;
    {
        // A TestDatabase already holds the seeded categories without any migrate call here.
        talvor::testing::TestDatabase fresh;
        QStringList expected;
        for (const QString& category : standard) {
            expected.append(category + u"|NULL|1|2026-07-16 00:00:00|2026-07-16 00:00:00"_s);
        }
        EXPECT_EQ(dump(fresh.cursor(), seeded_rows), expected);
    }

    // A category table from before the migration, already holding one standard code.
    PartialDatabase db(16);
    // The table is created by hand with the columns the seed query reads. Its LISTRIK row differs
    // from the standard one in name, description, active flag and timestamps, so any overwrite
    // would show.
    db.cursor().executescript(
        uR"sql(
CREATE TABLE expense_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
    description TEXT NULL, is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
INSERT INTO expense_categories (code, name, description, is_active, created_at, updated_at)
VALUES ('LISTRIK', 'Listrik PLN', 'token', 0, '2025-01-01 00:00:00', '2025-01-02 00:00:00');
)sql"_s);
    ASSERT_EQ(db.migrate(17), std::vector<int>{17});
    const QStringList rows = dump(db.cursor(), seeded_rows);
    // 11 rows, not 12: the existing LISTRIK code was not inserted a second time.
    ASSERT_EQ(rows.size(), standard.size());
    // First by id is the pre-existing row, with every column exactly as written.
    EXPECT_EQ(rows.front(), u"LISTRIK|Listrik PLN|token|0|2025-01-01 00:00:00|2025-01-02 00:00:00"_s);
    // Last is LAINNYA with the seed's values, so the ten missing codes were added after the
    // existing row.
    EXPECT_EQ(rows.back(), u"LAINNYA|Lainnya|NULL|1|2026-07-16 00:00:00|2026-07-16 00:00:00"_s);
}
