#include <gtest/gtest.h>

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "database/connection.h"
#include "support/protected_tables_seed.h"
#include "support/test_database.h"
#include "utils/errors.h"

namespace talvor {
namespace {

using namespace Qt::Literals::StringLiterals;

// gtest builds a new fixture for every TEST_F, so each test gets its own `db_` and a freshly
// seeded database.
class SeededDatabase : public ::testing::Test {
  protected:
    // Every case below refers to seeded rows by id, such as product 1, 2 or 3, sale 1, member 1,
    // and stock counts 1 and 2, so it depends on this seed.
    void SetUp() override { cursor().executescript(testing::protected_tables_seed()); }
    // Every query in the tests goes through this one cursor of `db_`.
    Cursor& cursor() { return db_.cursor(); }

    // Runs the statements inside a transaction that is always rolled back, so cases never see each
    // other's changes. Returns the error the last statement raised, if any.
    std::optional<QString> refusal(const QString& statement, const QString& setup = {}) {
        // Stays empty when no statement raises, which callers read as "accepted".
        std::optional<QString> message;
        WriteTransaction transaction(cursor());  // rolled back when it goes out of scope
        try {
            // The setup is run as a script, so it may hold several statements separated by
            // semicolons. An empty setup is skipped.
            if (!setup.isEmpty()) cursor().executescript(setup);
            // If the setup itself raises an IntegrityError, the statement is never run and the
            // setup's message is returned instead.
            cursor().execute(statement);
        } catch (const IntegrityError& error) {
            // Only IntegrityError is caught. Any other exception passes out of `refusal` and fails
            // the test.
            message = error.message();
        }
        return message;
    }

    // Owns the database that `cursor()` and the seed use for the life of one test.
    testing::TestDatabase db_;
};

// One trigger case. `description` labels a failure, `statement` is the change to try, and
// `message` is the exact text the trigger must raise.
struct ProtectionCase {
    const char* description;
    QString statement;
    QString message;
    // Empty by default, so `refusal` skips it. When set, it runs first in the same transaction to
    // build the state the statement needs.
    QString setup = {};
};

// Ledgers and snapshots that refuse every update and every delete, whatever the row holds.
struct FrozenTable {
    const char* table;
    // Several tables share one message, so on a mismatch only the description, which is the table
    // name, tells them apart.
    QString update_message;
    QString delete_message;
};

// Builds an update case and a delete case for each of the 14 tables, which makes 28 cases.
std::vector<ProtectionCase> frozen_table_cases() {
    // Four tables share the points text, four share the discount text, and so on, so each text is
    // built once.
    const QString points = u"Ledger poin bersifat immutable"_s;
    const QString discount = u"Snapshot diskon bersifat immutable"_s;
    const QString member_price = u"Snapshot harga member immutable"_s;
    const QString promo = u"Snapshot promo immutable"_s;
    // The table names are interpolated into SQL, so they must match the schema exactly.
    const FrozenTable tables[] = {
        {"returns", u"Retur final tidak dapat diubah"_s, u"Retur final tidak dapat dihapus"_s},
        {"debt_payments", u"Pembayaran hutang tidak dapat diubah"_s,
         u"Pembayaran hutang tidak dapat dihapus"_s},
        {"member_point_ledger", points, points},
        {"transaction_point_summaries", points, points},
        {"return_point_summaries", points, points},
        {"transaction_discount_summaries", discount, discount},
        {"transaction_item_discount_allocations", discount, discount},
        {"held_cart_discount_summaries", discount, discount},
        {"return_item_discount_allocations", discount, discount},
        {"transaction_item_member_price_snapshots", member_price, member_price},
        {"held_cart_item_member_price_snapshots", member_price, member_price},
        {"transaction_item_promotion_snapshots", promo, promo},
        {"held_cart_item_promotion_snapshots", promo, promo},
        {"return_item_promotion_allocations", promo, promo},
    };
    std::vector<ProtectionCase> cases;
    for (const FrozenTable& frozen : tables) {
        // The table name arrives as a `const char*` and is converted once for both `arg` calls.
        const QString table = QString::fromLatin1(frozen.table);
        // Even an update that rewrites a value with itself is refused.
        cases.push_back(
            {frozen.table, u"UPDATE %1 SET created_at = created_at"_s.arg(table), frozen.update_message});
        // Neither statement has a WHERE clause. SQLite triggers fire per row, so these cases are
        // refused only if the seed holds at least one row in every listed table. An empty table
        // would report "(accepted)".
        cases.push_back({frozen.table, u"DELETE FROM %1"_s.arg(table), frozen.delete_message});
    }
    return cases;
}

// Guards whose refusal depends on what changes.
std::vector<ProtectionCase> conditional_cases() {
    // Each text must equal the trigger's message exactly, whitespace included.
    const QString deactivation = u"Data penonaktifan produk tidak lengkap"_s;
    const QString reactivation = u"Data aktivasi produk tidak lengkap"_s;
    const QString referenced = u"Produk bereferensi tidak boleh dihapus"_s;
    const QString sale = u"Data historis transaksi tidak dapat diubah"_s;
    const QString sale_line = u"Item transaksi final tidak dapat diubah"_s;
    const QString return_line = u"Item retur final tidak dapat diubah"_s;
    const QString debt_key = u"Identitas pembayaran hutang wajib diisi"_s;
    const QString breakdown = u"Breakdown retur dan poin tidak valid"_s;
    const QString count_line = u"Item opname tidak dapat diubah"_s;
    // The prefix ends in ", ", so each case appends its remaining columns and its WHERE clause.
    const QString deactivate =
        u"UPDATE products SET is_active = 0, deactivated_at = '2025-02-01 00:00:00', "_s;
    // A full deactivation and reactivation of product 2, and the reverse for product 3, leave the
    // stamps of that cycle on the row.
    const QString cycle_product_2 =
        u"UPDATE products SET is_active = 0, deactivated_at = '2025-02-01 00:00:00', deactivated_by = 1, "
        u"deactivation_reason = 'Musiman' WHERE id = 2; UPDATE products SET is_active = 1, "
        u"reactivated_at = '2025-02-02 00:00:00', reactivated_by = 1 WHERE id = 2;"_s;
    // Product 3 is made active first and then inactive again. Its last stamps belong to a
    // deactivation, so a bare reactivation would find stamps already filled.
    const QString cycle_product_3 =
        u"UPDATE products SET is_active = 1, reactivated_at = '2025-02-01 00:00:00', reactivated_by = 1 "
        u"WHERE id = 3; UPDATE products SET is_active = 0, deactivated_at = '2025-02-02 00:00:00', "
        u"deactivated_by = 1, deactivation_reason = 'Habis musim' WHERE id = 3;"_s;
    // Puts product 2 into held cart 1. The case below expects the delete to be refused even though
    // this table has no foreign key to products.
    const QString held_line_of_product_2 =
        u"INSERT INTO held_cart_items (held_cart_id, product_id, product_name_snapshot, sale_unit, "
        u"conversion_qty, "
        u"qty, qty_base, unit_price_snapshot, subtotal_snapshot) VALUES (1, 2, 'Teh', 'pcs', 1, 1, 1, 5000, 5000);"_s;
    // The prefix ends at VALUES, so each return case only appends its tuple of 11 values in the
    // listed column order.
    const QString new_return =
        u"INSERT INTO returns (id, transaction_id, reason, refund_method, total_return_amount, "
        u"debt_reduction_amount, "
        u"actual_refund_amount, actual_refund_method, debt_before, debt_after, points_restored_amount) VALUES "_s;
    // The `// 18`, `// 20`, `// 21` and `// 25` group headers match the trigger groups checked.
    // For the return breakdown, the "parts miss its value" tuple differs from the accepted one in
    // PermittedChangesPassTheGuards only by points_restored_amount, 500 instead of 1000. The "debt
    // after" tuple keeps debt_after at 8000, equal to debt_before, despite a 5000 reduction.
    return {
        // 18: product lifecycle
        {"deactivation with a blank reason",
         deactivate + u"deactivated_by = 1, deactivation_reason = '  \t' WHERE id = 2"_s, deactivation},
        {"deactivation without the acting user",
         deactivate + u"deactivation_reason = 'Musiman' WHERE id = 2"_s, deactivation},
        {"deactivation without its time",
         u"UPDATE products SET is_active = 0, deactivated_by = 1, deactivation_reason = 'x' WHERE id = 2"_s,
         deactivation},
        {"deactivation riding on the stamps of an earlier cycle",
         u"UPDATE products SET is_active = 0 WHERE id = 2"_s, deactivation, cycle_product_2},
        {"reactivation without its time",
         u"UPDATE products SET is_active = 1, reactivated_by = 1 WHERE id = 3"_s, reactivation},
        {"reactivation without the acting user",
         u"UPDATE products SET is_active = 1, reactivated_at = '2025-02-01 00:00:00' WHERE id = 3"_s,
         reactivation},
        {"reactivation riding on the stamps of an earlier cycle",
         u"UPDATE products SET is_active = 1 WHERE id = 3"_s, reactivation, cycle_product_3},
        {"deleting a product sold and in the ledger", u"DELETE FROM products WHERE id = 1"_s, referenced},
        {"deleting a product held in a cart line, which has no foreign key",
         u"DELETE FROM products WHERE id = 2"_s, referenced, held_line_of_product_2},
        // 20: sales ledgers
        {"deleting a sale", u"DELETE FROM transactions WHERE id = 1"_s,
         u"Transaksi final tidak dapat dihapus"_s},
        {"changing a sale's total", u"UPDATE transactions SET total = 1 WHERE id = 1"_s, sale},
        {"removing a sale's member", u"UPDATE transactions SET member_id = NULL WHERE id = 1"_s, sale},
        {"taking a sale out of its shift", u"UPDATE transactions SET shift_id = NULL WHERE id = 1"_s, sale},
        {"changing a sale line's price", u"UPDATE transaction_items SET price = 1 WHERE id = 1"_s, sale_line},
        {"deleting a sale line", u"DELETE FROM transaction_items WHERE id = 1"_s,
         u"Item transaksi final tidak dapat dihapus"_s},
        {"changing a return line's quantity", u"UPDATE return_items SET qty_display = 9 WHERE id = 1"_s,
         return_line},
        {"renumbering a return line", u"UPDATE return_items SET id = 99 WHERE id = 1"_s, return_line},
        {"deleting a return line", u"DELETE FROM return_items WHERE id = 1"_s,
         u"Item retur final tidak dapat dihapus"_s},
        {"a debt payment without request key",
         u"INSERT INTO debt_payments (transaction_id, amount, payment_method) VALUES (1, 500, 'Cash')"_s,
         debt_key},
        {"a debt payment with a blank request key",
         u"INSERT INTO debt_payments (transaction_id, amount, payment_method, request_key) "
         u"VALUES (1, 500, 'Cash', ' \n')"_s,
         debt_key},
        // 21: legacy balance and return breakdown
        {"a new member with a legacy balance",
         u"INSERT INTO members (name, points_balance) VALUES ('Ani', 5)"_s, u"Saldo awal member harus nol"_s},
        {"a new member with no balance at all",
         u"INSERT INTO members (name, points_balance) VALUES ('Ani', NULL)"_s,
         u"Saldo awal member harus nol"_s},
        {"changing the frozen legacy balance", u"UPDATE members SET points_balance = 10 WHERE id = 1"_s,
         u"Saldo poin legacy tidak dapat diubah"_s},
        {"a return whose parts miss its value",
         new_return + u"(2, 1, 'Rusak', 'Cash', 5000, 0, 4000, 'Cash', 0, 0, 500)"_s, breakdown},
        {"a return refunding money without a method",
         new_return + u"(2, 1, 'Rusak', 'Cash', 5000, 0, 4000, NULL, 0, 0, 1000)"_s, breakdown},
        {"a return whose debt after does not follow",
         new_return + u"(2, 1, 'Rusak', 'Debt Reduction', 5000, 5000, 0, NULL, 8000, 8000, 0)"_s, breakdown},
        {"a return giving points back without its value",
         new_return + u"(2, 1, 'Rusak', 'Cash', NULL, NULL, NULL, NULL, NULL, NULL, 1000)"_s, breakdown},
        // 25: stock count lines
        {"adding a line to a completed count",
         u"INSERT INTO stock_count_items (stock_count_id, product_id, product_name_snapshot, "
         u"system_qty_base, "
         u"physical_qty_base, variance_qty_base, unit_cost_snapshot, value_delta, created_at, updated_at) "
         u"VALUES (2, 2, 'Teh', 0, 0, 0, 0, 0, 'x', 'x')"_s,
         u"Sesi opname tidak aktif"_s},
        {"correcting a line of a completed count",
         u"UPDATE stock_count_items SET reason = 'x' WHERE id = 2"_s, count_line},
        {"moving a draft line to another product",
         u"UPDATE stock_count_items SET product_id = 2 WHERE id = 1"_s, count_line},
        {"moving a draft line into the completed count",
         u"UPDATE stock_count_items SET stock_count_id = 2 WHERE id = 1"_s, count_line},
        {"renumbering a draft line", u"UPDATE stock_count_items SET id = 99 WHERE id = 1"_s, count_line},
        {"deleting a line of a completed count", u"DELETE FROM stock_count_items WHERE id = 2"_s,
         u"Item opname tidak dapat dihapus"_s},
    };
}

// Runs the frozen and the conditional cases in one loop, so a single run reports every case that
// fails instead of stopping at the first.
TEST_F(SeededDatabase, EveryProtectionTriggerRefusesItsForbiddenChange) {
    std::vector<ProtectionCase> cases = frozen_table_cases();
    // The list returned is a temporary, so its cases are moved instead of copied.
    for (ProtectionCase& test : conditional_cases())
        cases.push_back(std::move(test));
    for (const ProtectionCase& test : cases) {
        // An empty setup means the statement runs against the plain seed.
        const std::optional<QString> message = refusal(test.statement, test.setup);
        // An accepted statement becomes the text "(accepted)", so it shows up as a mismatch
        // instead of a crash. Converting to std::string lets gtest print both sides.
        EXPECT_EQ(message.value_or(u"(accepted)"_s).toStdString(), test.message.toStdString())
            << test.description << ": " << test.statement.toStdString();
    }
}

// The guards stop only what they name: the writers' legitimate changes still go through.
TEST_F(SeededDatabase, PermittedChangesPassTheGuards) {
    // These cases carry no expected message. Success is simply that nothing raises.
    const std::pair<const char*, QString> cases[] = {
        {"a complete deactivation",
         u"UPDATE products SET is_active = 0, deactivated_at = '2025-02-01 00:00:00', deactivated_by = 1, "
         u"deactivation_reason = 'Musiman' WHERE id = 2"_s},
        {"a complete reactivation",
         u"UPDATE products SET is_active = 1, reactivated_at = '2025-02-01 00:00:00', reactivated_by = 1 "
         u"WHERE id = 3"_s},
        {"a debt payment lowering what is owed",
         u"UPDATE transactions SET paid_amount = 9000, debt_amount = 1000, payment_status = 'PARTIAL' "
         u"WHERE id = 1"_s},
        {"a return whose points close the breakdown",
         u"INSERT INTO returns (id, transaction_id, reason, refund_method, total_return_amount, "
         u"debt_reduction_amount, actual_refund_amount, actual_refund_method, debt_before, debt_after, "
         u"points_restored_amount) VALUES (2, 1, 'Rusak', 'Cash', 5000, 0, 4000, 'Cash', 0, 0, 1000)"_s},
        {"a member edit that leaves the legacy balance",
         u"UPDATE members SET name = 'Budi S' WHERE id = 1"_s},
        {"deleting an unreferenced product", u"DELETE FROM products WHERE id = 2"_s},
    };
    // Structured binding over the pairs, so `description` stays a `const char*` for the failure
    // output.
    for (const auto& [description, statement] : cases) {
        // Passes no setup, and each change is rolled back afterwards. So deleting product 2 here
        // succeeds, while the same delete in the conditional cases fails because its setup first
        // puts product 2 into a held cart.
        const std::optional<QString> message = refusal(statement);
        // On failure the trigger's message is printed. `value_or` is only there to satisfy the
        // stream when the message is absent.
        EXPECT_FALSE(message.has_value()) << description << ": " << message.value_or(QString()).toStdString();
    }
}

// Runs outside `refusal`, so these changes stay in place for the rest of this test only.
TEST_F(SeededDatabase, DraftStockCountLinesCanBeCorrectedAndRemoved) {
    cursor().execute(
        u"UPDATE stock_count_items SET physical_qty_base = 3, variance_qty_base = -2, value_delta = -200, "
        u"updated_at = '2025-01-03 02:00:00' WHERE id = 1"_s);
    // A row count of 1 shows the update reached the line. A refusing trigger would have thrown
    // instead.
    EXPECT_EQ(cursor().rowcount(), 1);
    cursor().execute(u"DELETE FROM stock_count_items WHERE id = 1"_s);
    EXPECT_EQ(cursor().rowcount(), 1);
    // Inserting into count 1 must pass the insert guard that refused count 2.
    cursor().execute(
        u"INSERT INTO stock_count_items (stock_count_id, product_id, product_name_snapshot, system_qty_base, "
        u"physical_qty_base, variance_qty_base, unit_cost_snapshot, value_delta, created_at, updated_at) "
        u"VALUES (1, 1, 'Kopi', 5, 5, 0, 100, 0, 'x', 'x')"_s);
    EXPECT_EQ(cursor().scalar(u"SELECT COUNT(*) FROM stock_count_items WHERE stock_count_id = 1"_s).toInt(),
              1);

    // Checks the stored trigger text instead of the behaviour. The substring has no spaces around
    // '=', so the trigger must be written exactly that way.
    for (const QString& guard : {u"validate_stock_count_item_insert"_s, u"validate_stock_count_item_update"_s,
                                 u"prevent_stock_count_item_delete"_s}) {
        // The `sql` column of sqlite_master holds the CREATE TRIGGER text as written.
        const QString definition =
            cursor()
                .scalar(u"SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"_s, {guard})
                .toString();
        // `guard` is printed so a failure names the trigger whose text lacks the draft condition.
        EXPECT_TRUE(definition.contains(u"status='DRAFT'"_s)) << guard.toStdString();
    }
}

// One constraint case. The failure is matched by prefix, and `setup` usually drops a replace guard
// first.
struct ConstraintCase {
    const char* description;
    QString statement;
    const char* failure;  // start of SQLite's own message
    // Empty means the statement meets the seeded schema unchanged.
    QString setup = {};
};

// Drops the table's guard against INSERT OR REPLACE, so that a colliding row reaches the table's own
// checks and unique keys.
QString without_replace_guard(const char* table) {
    // DROP TRIGGER without IF EXISTS fails when the trigger is missing, so every table passed here
    // must have a `prevent_<table>_replace` trigger. The drop runs inside `refusal`'s transaction,
    // so it is rolled back with the case.
    return u"DROP TRIGGER prevent_%1_replace;"_s.arg(QLatin1String(table));
}

// Unlike the trigger tests, these expect SQLite's built-in constraint errors, whose messages start
// with "UNIQUE" or "CHECK".
TEST_F(SeededDatabase, ChecksAndUniqueKeysRefuseCorruptRows) {
    // The prefix names eight columns, so each ledger tuple supplies eight values in that order.
    const QString ledger =
        u"INSERT INTO member_point_ledger (member_id, event_type, points_delta, source_type, source_id, "
        u"policy_version, request_key, created_at) VALUES "_s;
    // The prefix names 13 columns, so each rule tuple gives 13 values.
    const QString rule =
        u"INSERT INTO product_promotion_rules (promo_code, name, product_id, sale_unit, customer_scope, "
        u"discount_mode, "
        u"requested_value, minimum_qty, starts_at, ends_at, priority, created_by, created_at) VALUES "_s;
    // No column list is given, so each tuple must follow the table's column order and count
    // exactly.
    const QString held_discount = u"INSERT INTO held_cart_discount_summaries VALUES "_s;
    // The "second earning of the same sale" tuple uses source_id 1 where the others use 2. That
    // repeats an event_type, source_type and source_id already seeded, which the partial unique
    // index uq_point_event_source covers. The held-discount tuples for "net total does not follow"
    // and "blank reason" differ in the fifth value after the discount kind, 950 against 900, and
    // in the reason.
    const std::vector<ConstraintCase> cases{
        {"a second stock movement with the same request key",
         u"INSERT INTO inventory_movements (product_id, movement_type, request_key) "
         u"VALUES (1, 'SALE_OUT', 'SALE-1:SALE:1')"_s,
         "UNIQUE", without_replace_guard("inventory_movements")},
        {"a second debt payment with the same request key",
         u"INSERT INTO debt_payments (transaction_id, amount, payment_method, request_key) "
         u"VALUES (1, 500, 'Cash', 'DEBT-1')"_s,
         "UNIQUE", without_replace_guard("debt_payments")},
        {"an earning with a negative delta",
         ledger + u"(1, 'SALE_EARN', -5, 'transaction', 2, 'POINTS_POLICY_V1', 'k2', 'x')"_s, "CHECK"},
        {"a redemption with a positive delta",
         ledger + u"(1, 'SALE_REDEEM', 5, 'transaction', 2, 'POINTS_POLICY_V1', 'k2', 'x')"_s, "CHECK"},
        {"a fractional point delta",
         ledger + u"(1, 'OPENING_BALANCE', 1.5, 'migration_v21', 2, 'MIGRATION_V21', 'k2', 'x')"_s, "CHECK"},
        {"an unknown point event",
         ledger + u"(1, 'BONUS', 5, 'transaction', 2, 'POINTS_POLICY_V1', 'k2', 'x')"_s, "CHECK"},
        {"a reused point request key",
         ledger + u"(1, 'SALE_EARN', 5, 'transaction', 2, 'POINTS_POLICY_V1', 'SALE-1:EARN', 'x')"_s,
         "UNIQUE", without_replace_guard("member_point_ledger")},
        {"a second earning of the same sale",
         ledger + u"(1, 'SALE_EARN', 5, 'transaction', 1, 'POINTS_POLICY_V1', 'k2', 'x')"_s, "UNIQUE",
         without_replace_guard("member_point_ledger")},
        {"a sale point summary that does not balance",
         u"INSERT INTO transaction_point_summaries VALUES (2, 1, 0, 0, 1000, 0, 1000, 100, 99, "
         u"'POINTS_POLICY_V1', "
         u"'SALE-2', 'COMPLETE', 'x')"_s,
         "CHECK"},
        {"a percentage discount above 100 %",
         held_discount + u"(1, 'PERCENT', 10001, 1000, 1000, 0, 'x', 'MANUAL_DISCOUNT_POLICY_V1', 'x')"_s,
         "CHECK", without_replace_guard("held_cart_discount_summaries")},
        {"a discount whose net total does not follow",
         held_discount + u"(1, 'NOMINAL', 100, 100, 1000, 950, 'x', 'MANUAL_DISCOUNT_POLICY_V1', 'x')"_s,
         "CHECK", without_replace_guard("held_cart_discount_summaries")},
        {"a discount with a blank reason",
         held_discount + u"(1, 'NOMINAL', 100, 100, 1000, 900, ' \t', 'MANUAL_DISCOUNT_POLICY_V1', 'x')"_s,
         "CHECK", without_replace_guard("held_cart_discount_summaries")},
        {"a member price above the regular price",
         u"INSERT INTO product_member_prices (product_id, sale_unit, regular_price_snapshot, member_price, "
         u"created_by, "
         u"created_at) VALUES (2, 'BASE', 5000, 5001, 1, 'x')"_s,
         "CHECK"},
        {"a second member price rule for one product and unit",
         u"INSERT INTO product_member_prices (product_id, sale_unit, regular_price_snapshot, member_price, "
         u"created_by, "
         u"created_at) VALUES (1, 'BASE', 12000, 11000, 1, 'x')"_s,
         "UNIQUE"},
        {"a member price snapshot of another policy",
         u"INSERT INTO held_cart_item_member_price_snapshots VALUES (2, 1, 1, 1, 'BASE', 12000, 10000, 2000, "
         u"1, 2000, "
         u"'MEMBER_PRICE_POLICY_V2', 'x')"_s,
         "CHECK"},
        {"a promotion ending before it starts",
         rule + u"('P2', 'x', 1, 'BASE', 'ALL', 'NOMINAL', 1, 1, '2025-02-01 00:00:00', '2025-01-01 "
                u"00:00:00', 0, 1, "
                u"'x')"_s,
         "CHECK"},
        {"a promotion code already taken",
         rule +
             u"('KOPI1000', 'x', 1, 'BASE', 'ALL', 'NOMINAL', 1, 1, '2025-01-01', '2025-02-01', 0, 1, 'x')"_s,
         "UNIQUE"},
        {"a promotion code not stored upper-cased",
         rule +
             u"('kopi1000', 'x', 1, 'BASE', 'ALL', 'NOMINAL', 1, 1, '2025-01-01', '2025-02-01', 0, 1, 'x')"_s,
         "CHECK"},
        {"a promotion snapshot whose price after promotion does not follow",
         u"INSERT INTO held_cart_item_promotion_snapshots VALUES (2, 1, 1, 'KOPI1000', 'x', 10000, 1000, 1, "
         u"1000, "
         u"9500, 'ELIGIBLE_AT_HOLD', 'AUTOMATIC_PROMOTION_POLICY_V1', 'x')"_s,
         "CHECK"},
        {"a product flag other than 0 or 1", u"UPDATE products SET is_active = 2 WHERE id = 2"_s, "CHECK"},
        {"a negative held cart total",
         u"INSERT INTO held_carts (shift_id, user_id, label, total_item_snapshot, total_snapshot, "
         u"created_at) "
         u"VALUES (1, 1, 'B', 1, -1, 'x')"_s,
         "CHECK"},
    };
    // Each case runs in its own rolled-back transaction, so a dropped guard never carries over to
    // the next case.
    for (const ConstraintCase& test : cases) {
        const std::optional<QString> message = refusal(test.statement, test.setup);
        // ASSERT stops the test at the first accepted case, because the next line dereferences the
        // message.
        ASSERT_TRUE(message.has_value()) << test.description;
        // Only the start is compared, since SQLite adds the failing constraint or columns after
        // it.
        EXPECT_TRUE(message->startsWith(QLatin1String(test.failure)))
            << test.description << ": " << message->toStdString();
    }
    // Movements of older releases keep no key; any number of them may coexist.
    EXPECT_FALSE(refusal(u"INSERT INTO inventory_movements (product_id, movement_type) VALUES (1, 'IN')"_s,
                         u"INSERT INTO inventory_movements (product_id, movement_type) VALUES (1, 'IN');"_s));
}

// One expected index. `columns` lists the key columns comma-separated, with no spaces, in key
// order.
struct IndexCase {
    const char* name;
    const char* table;
    const char* columns;
    bool unique;
    // True when the index was created with a WHERE clause, as SQLite's `partial` column reports.
    bool partial;
};

TEST_F(SeededDatabase, IndexesCoverTheirColumns) {
    // Three unique partial indexes are listed, on the request keys and the point event source.
    // These back the UNIQUE refusals and the keyless movement inserts checked earlier.
    const std::vector<IndexCase> cases{
        {"idx_products_active_name", "products", "is_active,name", false, false},
        {"uq_inventory_movement_request", "inventory_movements", "request_key", true, true},
        {"uq_debt_payments_request_key", "debt_payments", "request_key", true, true},
        {"idx_debt_payments_reconcile", "debt_payments", "transaction_id,payment_method,created_at", false,
         false},
        {"idx_return_items_reconcile", "return_items", "transaction_item_id,return_id", false, false},
        {"uq_point_event_source", "member_point_ledger", "event_type,source_type,source_id", true, true},
        {"idx_point_ledger_member_time", "member_point_ledger", "member_id,created_at,id", false, false},
        {"idx_return_point_transaction", "return_point_summaries", "transaction_id,return_id", false, false},
        {"idx_discount_allocations_transaction", "transaction_item_discount_allocations", "transaction_id",
         false, false},
        {"idx_return_discount_transaction_item", "return_item_discount_allocations",
         "transaction_item_id,return_id", false, false},
        {"idx_member_price_active", "product_member_prices", "product_id,sale_unit,is_active", false, false},
        {"idx_tx_member_price_tx", "transaction_item_member_price_snapshots", "transaction_id", false, false},
        {"idx_hold_member_price_hold", "held_cart_item_member_price_snapshots", "held_cart_id", false, false},
        {"idx_promotion_eligible", "product_promotion_rules",
         "product_id,sale_unit,is_active,starts_at,ends_at,priority", false, false},
        {"idx_tx_promotion_tx", "transaction_item_promotion_snapshots", "transaction_id", false, false},
        {"idx_return_promotion_tx_item", "return_item_promotion_allocations", "transaction_item_id", false,
         false},
    };
    // Each index is looked up on its own table, so a correct name on the wrong table still fails.
    for (const IndexCase& index : cases) {
        const QString name = QString::fromLatin1(index.name);
        // `unique` is a SQL keyword, so it is quoted and given an alias for the row accessor.
        // Binding the table and the name selects at most one row.
        const std::optional<Row> listed =
            cursor()
                .execute(
                    u"SELECT \"unique\" AS is_unique, partial FROM pragma_index_list(?) WHERE name = ?"_s,
                    {QString::fromLatin1(index.table), name})
                .fetchone();
        // Only one row is fetched, so the cursor is reset before it runs the column query.
        cursor().reset();
        // A missing index ends the test here, because the checks below dereference `listed`.
        ASSERT_TRUE(listed.has_value()) << index.name;
        // SQLite reports both flags as 0 or 1. Comparing with 1 turns them into bools.
        EXPECT_EQ(listed->integer(u"is_unique"_s) == 1, index.unique) << index.name;
        EXPECT_EQ(listed->integer(u"partial"_s) == 1, index.partial) << index.name;
        QStringList columns;
        // Ordering by seqno gives the columns in key order, which is what the expected string
        // lists.
        for (const Row& row :
             cursor().execute(u"SELECT name FROM pragma_index_info(?) ORDER BY seqno"_s, {name}).fetchall()) {
            columns.append(row.text(u"name"_s));
        }
        // Joining with ',' reproduces the format of `IndexCase::columns`, so order and count must
        // both match.
        EXPECT_EQ(columns.join(u','), QString::fromLatin1(index.columns)) << index.name;
    }
}

}  // namespace
}  // namespace talvor
