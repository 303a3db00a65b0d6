#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "database/baseline_schema.h"
#include "database/migration_runner.h"
#include "database/schema_utils.h"
#include "support/partial_database.h"
#include "support/test_database.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;
using talvor::testing::PartialDatabase;
using namespace talvor;

namespace {

// One change tried inside a transaction that is rolled back afterwards. An empty `expected`
// means the change must be accepted, which keeps every refusal honest against a trigger that
// would refuse everything.
struct Case {
    // Passed to SCOPED_TRACE, so any failure inside the case is labelled with this text.
    std::string description;
    // Appended directly after the base rows and run as one script before the statement. Cases use
    // it to drop a trigger or index so the constraint beneath it answers, or to close shift 2 so a
    // new shift can be opened.
    QString setup;
    // Run on its own with `execute`, after the setup, so only this statement's outcome is judged.
    QString statement;
    // Compared with the whole message, so CHECK refusals carry the `CHECK constraint failed: `
    // prefix followed by the constraint name.
    QString expected;
};

// Each case's outcome is decided by the second try block. If the statement is accepted, the case
// passes only when `expected` is empty. If it throws IntegrityError, the message must equal
// `expected`, so an unwanted refusal of a case meant to pass fails as a mismatch against the empty
// text. Any other exception type from the statement is not caught here and leaves the function.
void expect_outcomes(Cursor& cursor, const QString& base_rows, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        WriteTransaction transaction(cursor);  // never committed: cases never see each other's rows
        try {
            // `base_rows` must end in a finished statement for the concatenation to parse.
            // `kBaseRows` ends with `;` and a newline, so setup text such as `DROP TRIGGER ...;`
            // starts a statement of its own.
            cursor.executescript(base_rows + c.setup);
        } catch (const std::exception& error) {
            // If setup fails, the statement is skipped, because its outcome would mean nothing on
            // a half-built state. The transaction still ends when it leaves scope.
            ADD_FAILURE() << "setup failed: " << error_message(error).toStdString();
            continue;
        }
        try {
            cursor.execute(c.statement);
            // An accepted statement whose case expects acceptance falls through with no assertion
            // at all.
            if (!c.expected.isEmpty()) ADD_FAILURE() << "accepted, expected: " << c.expected.toStdString();
        } catch (const IntegrityError& error) {
            EXPECT_EQ(error.message().toStdString(), c.expected.toStdString());
        }
    }
}

// Two cashiers and a guest; shift 1 closed (admin), shift 2 open (kasir) with one cash sale.
const QString kBaseRows =
    uR"sql(
INSERT INTO users (id, username, password_hash, role)
VALUES (1, 'admin', 'x', 'admin'), (2, 'kasir', 'x', 'kasir'), (3, 'tamu', 'x', 'kasir');
INSERT INTO cashier_shifts (id, user_id, username_snapshot, role_snapshot, opening_cash, opened_at, status,
                            closed_at, expected_cash, actual_cash, cash_difference, closed_by, opened_by)
VALUES (1, 1, 'admin', 'admin', 100, '2025-01-01 01:00:00', 'CLOSED', '2025-01-01 09:00:00', 100, 90, -10, 1, 1);
INSERT INTO cashier_shifts (id, user_id, username_snapshot, role_snapshot, opening_cash, opened_at, opened_by)
VALUES (2, 2, 'kasir', 'kasir', 50000, '2025-01-02 01:00:00', 2);
INSERT INTO transactions (id, invoice, total, cash, change_amount, shift_id)
VALUES (1, 'INV-20250102-000001', 10000, 10000, 0, 2);
INSERT INTO cash_movements (id, shift_id, user_id, movement_type, direction, amount, reference_type,
                            reference_id, created_at)
VALUES (1, 2, 2, 'SALE_CASH', 'IN', 10000, 'transaction', 1, '2025-01-02 02:00:00');
INSERT INTO audit_logs (id, user_id, username_snapshot, role_snapshot, action, module, created_at)
VALUES (1, 3, 'tamu', 'kasir', 'LOGIN_SUCCESS', 'auth', '2025-01-02 00:00:00');
)sql"_s;

// Closes shift 2 with numbers that satisfy the closed-row check: expected 60000 is the 50000
// opening cash plus the 10000 sale, and the difference is actual minus expected, 60000 − 60000 =
// 0. Used as setup, it frees the single open-shift slot so new shifts can be opened.
const QString kCloseShift2 =
    u"UPDATE cashier_shifts SET status = 'CLOSED', closed_at = '2025-01-02 09:00:00', expected_cash = 60000, "
    "actual_cash = 60000, cash_difference = 0, closed_by = 2 WHERE id = 2;"_s;

// The caller supplies twelve SQL literals in this order: user_id, username_snapshot,
// role_snapshot, opening_cash, opened_at, opened_by, status, closed_at, expected_cash,
// actual_cash, cash_difference, closed_by. The values are pasted verbatim, so text values must
// carry their own quotes and NULL is written as SQL.
QString new_shift(const QString& values) {
    return u"INSERT INTO cashier_shifts (user_id, username_snapshot, role_snapshot, opening_cash, opened_at, "
           "opened_by, status, closed_at, expected_cash, actual_cash, cash_difference, closed_by) VALUES ("_s +
           values + u")"_s;
}

// Takes eight literals in this order: shift_id, user_id, movement_type, direction, amount,
// reference_type, reference_id, reason. It then appends a fixed created_at, so cases differ only
// in the columns the checks look at.
QString new_movement(const QString& values) {
    return u"INSERT INTO cash_movements (shift_id, user_id, movement_type, direction, amount, "
           "reference_type, reference_id, reason, created_at) VALUES ("_s +
           values + u", '2025-01-02 03:00:00')"_s;
}

// Always targets transaction 1 and its invoice from the base rows. `reason` and `method` are raw
// SQL expressions, so a case can pass NULL or a computed value such as `' ' || char(9, 10)`.
QString new_return(const QString& reason, const QString& method) {
    return u"INSERT INTO returns (transaction_id, invoice, reason, refund_method) "
           "VALUES (1, 'INV-20250102-000001', "_s +
           reason + u", "_s + method + u")"_s;
}

// Always pays against transaction 1 with the fixed request_key `key-1` and a fixed time. `amount`
// and `method` are raw SQL, which is how the text `'abc'`, NULL and a fraction reach the payment
// trigger.
QString new_debt_payment(const QString& amount, const QString& method) {
    return u"INSERT INTO debt_payments (transaction_id, invoice, amount, payment_method, request_key, "
           "created_at) VALUES (1, 'INV-20250102-000001', "_s +
           amount + u", "_s + method + u", 'key-1', '2025-01-02 04:00:00')"_s;
}

// Each message is named once so every case expecting it compares against identical text.
std::vector<Case> audit_and_shift_cases() {
    const QString append_only = u"Audit log bersifat append-only"_s;
    const QString shift_undeletable = u"Shift kasir tidak dapat dihapus"_s;
    const QString already_open = u"Masih ada shift aktif pada laci kas ini."_s;
    const QString closed_frozen = u"Shift tertutup tidak dapat diubah"_s;
    const QString opening_frozen = u"Data pembukaan shift tidak dapat diubah"_s;
    // CHECK refusals report as this prefix followed by the constraint name, which each case
    // appends.
    const QString check = u"CHECK constraint failed: "_s;
    // Dropping the replace guard lets a plain INSERT reach the partial unique indexes, so each
    // index's own `UNIQUE constraint failed` message can be checked beneath the trigger.
    const QString drop_guard = u"DROP TRIGGER prevent_cashier_shifts_replace;"_s;
    // Opens a shift for user 1 while base shift 2 (user 2) is still open. With all guards present
    // this is refused as a second open shift. Once only the per-user index is left, it must be
    // accepted.
    const QString admin_opens =
        new_shift(u"1, 'admin', 'admin', 0, 'now', 1, 'OPEN', NULL, NULL, NULL, NULL, NULL"_s);
    // Opens a second shift for user 2, who already owns open shift 2, so the per-user index is the
    // last line of refusal once the guard and global index are gone.
    const QString kasir_opens_again =
        new_shift(u"2, 'kasir', 'kasir', 0, 'now', 2, 'OPEN', NULL, NULL, NULL, NULL, NULL"_s);
    // Cases are grouped by audit log, open-shift uniqueness, frozen shifts and CHECK rules.
    // Several CHECK cases run `kCloseShift2` first, so that the open-shift guard does not answer
    // before the check under test. In the wrong-difference case, 90 − 100 = −10, so the given 10
    // is refused.
    return {
        {"audit row update", {}, u"UPDATE audit_logs SET reason = 'x' WHERE id = 1"_s, append_only},
        {"audit row delete", {}, u"DELETE FROM audit_logs WHERE id = 1"_s, append_only},
        {"audit row overwritten by INSERT OR REPLACE",
         {},
         u"INSERT OR REPLACE INTO audit_logs (id, action, module, created_at) VALUES (1, 'X', 'auth', 'now')"_s,
         append_only},
        // ON DELETE SET NULL would rewrite the user's audit rows.
        {"deleting a user who has audit rows", {}, u"DELETE FROM users WHERE id = 3"_s, append_only},
        {"new audit row",
         {},
         u"INSERT INTO audit_logs (action, module, created_at) VALUES ('X', 'auth', 'now')"_s,
         {}},

        {"delete a closed shift", {}, u"DELETE FROM cashier_shifts WHERE id = 1"_s, shift_undeletable},
        {"closed shift replaced by INSERT OR REPLACE",
         {},
         u"INSERT OR REPLACE INTO cashier_shifts (id, user_id, username_snapshot, role_snapshot, "
         "opening_cash, opened_at, opened_by) VALUES (1, 1, 'admin', 'admin', 0, 'now', 1)"_s,
         shift_undeletable},
        {"second open shift of another user", {}, admin_opens, already_open},
        {"second open shift of the same user", {}, kasir_opens_again, already_open},
        {"open shift displaced by INSERT OR REPLACE",
         {},
         u"INSERT OR REPLACE INTO cashier_shifts (user_id, username_snapshot, role_snapshot, opening_cash, "
         "opened_at, opened_by) VALUES (1, 'admin', 'admin', 0, 'now', 1)"_s,
         already_open},
        {"global open index without the guard", drop_guard, admin_opens,
         u"UNIQUE constraint failed: cashier_shifts.status"_s},
        {"per-user open index without the guard and the global index",
         drop_guard + u"DROP INDEX uq_cashier_shift_global_open;"_s, kasir_opens_again,
         u"UNIQUE constraint failed: cashier_shifts.user_id"_s},
        {"per-user index lets another user open",
         drop_guard + u"DROP INDEX uq_cashier_shift_global_open;"_s,
         admin_opens,
         {}},
        {"opening after the open shift was closed", kCloseShift2, admin_opens, {}},

        {"closed shift note edited",
         {},
         u"UPDATE cashier_shifts SET closing_note = 'ubah' WHERE id = 1"_s,
         closed_frozen},
        {"closed shift reopened",
         {},
         u"UPDATE cashier_shifts SET status = 'OPEN', closed_at = NULL, expected_cash = NULL, "
         "actual_cash = NULL, cash_difference = NULL, closed_by = NULL WHERE id = 1"_s,
         closed_frozen},
        {"open shift opening cash rewritten",
         {},
         u"UPDATE cashier_shifts SET opening_cash = 0 WHERE id = 2"_s,
         opening_frozen},
        {"open shift handed to another user",
         {},
         u"UPDATE cashier_shifts SET user_id = 3, opened_by = 3, username_snapshot = 'tamu' WHERE id = 2"_s,
         opening_frozen},
        {"closing the open shift", {}, kCloseShift2, {}},

        {"negative opening cash", kCloseShift2,
         new_shift(u"1, 'admin', 'admin', -1, 'now', 1, 'OPEN', NULL, NULL, NULL, NULL, NULL"_s),
         check + u"ck_cashier_shifts_opening_cash"_s},
        {"fractional opening cash", kCloseShift2,
         new_shift(u"1, 'admin', 'admin', 10.5, 'now', 1, 'OPEN', NULL, NULL, NULL, NULL, NULL"_s),
         check + u"ck_cashier_shifts_opening_cash"_s},
        {"unknown status", kCloseShift2,
         new_shift(u"1, 'admin', 'admin', 0, 'now', 1, 'PAUSED', NULL, NULL, NULL, NULL, NULL"_s),
         check + u"ck_cashier_shifts_status"_s},
        {"opened by someone else", kCloseShift2,
         new_shift(u"1, 'admin', 'admin', 0, 'now', 2, 'OPEN', NULL, NULL, NULL, NULL, NULL"_s),
         check + u"ck_cashier_shifts_opened_by_owner"_s},
        {"open shift carrying a closing time", kCloseShift2,
         new_shift(u"1, 'admin', 'admin', 0, 'now', 1, 'OPEN', 'now', NULL, NULL, NULL, NULL"_s),
         check + u"ck_cashier_shifts_open_row"_s},
        {"closed shift with a wrong difference",
         {},
         new_shift(u"1, 'admin', 'admin', 0, 'now', 1, 'CLOSED', 'now', 100, 90, 10, 1"_s),
         check + u"ck_cashier_shifts_closed_row"_s},
        {"closed shift without closer",
         {},
         new_shift(u"1, 'admin', 'admin', 0, 'now', 1, 'CLOSED', 'now', 100, 90, -10, NULL"_s),
         check + u"ck_cashier_shifts_closed_row"_s},
        {"closing with negative counted cash",
         {},
         u"UPDATE cashier_shifts SET status = 'CLOSED', closed_at = 'now', expected_cash = 5, "
         "actual_cash = -5, cash_difference = -10, closed_by = 2 WHERE id = 2"_s,
         check + u"ck_cashier_shifts_actual_cash"_s},
    };
}

// Covers cash movements, sales, returns, debt payments and the PIN-attempt counter. Several
// message texts are named once here because more than one case expects them.
std::vector<Case> cash_and_ledger_cases() {
    const QString unchangeable = u"Cash movement tidak dapat diubah"_s;
    const QString needs_open_shift = u"Cash movement memerlukan shift aktif"_s;
    const QString return_invalid = u"Alasan dan metode refund wajib valid"_s;
    const QString payment_invalid = u"Pembayaran hutang tidak valid"_s;
    const QString pin_invalid = u"Jumlah percobaan PIN tidak valid"_s;
    const QString check = u"CHECK constraint failed: "_s;
    // Repeats the automatic reference of base movement 1 (SALE_CASH, `transaction`, 1) on open
    // shift 2. Turned into INSERT OR REPLACE, it is answered by the guard with the update message.
    // Sent as a plain INSERT after the guard is dropped, it reaches
    // `uq_cash_movements_auto_reference`.
    const QString duplicate_sale_cash =
        new_movement(u"2, 2, 'SALE_CASH', 'IN', 500, 'transaction', 1, NULL"_s);
    // Accepted cases mark the edges of each rule. A manual OUT movement on the open shift passes.
    // A sale with no shift_id passes while one on closed shift 1 is refused. A return refunded as
    // `'Debt Reduction'` passes while `'Hutang'` is refused. A payment amount of 5000.0 passes
    // while 1.5 is refused. Raising the PIN counter to 5 passes while −1, text and 1.5 are
    // refused.
    return {
        {"cash movement update", {}, u"UPDATE cash_movements SET amount = 1 WHERE id = 1"_s, unchangeable},
        {"cash movement delete",
         {},
         u"DELETE FROM cash_movements WHERE id = 1"_s,
         u"Cash movement tidak dapat dihapus"_s},
        {"cash movement overwritten by id",
         {},
         u"INSERT OR REPLACE INTO cash_movements (id, shift_id, user_id, movement_type, direction, amount, "
         "reason, created_at) VALUES (1, 2, 2, 'CASH_IN_MANUAL', 'IN', 1, 'x', 'now')"_s,
         unchangeable},
        {"second sale cash of one sale",
         {},
         QString(duplicate_sale_cash).replace(u"INSERT INTO"_s, u"INSERT OR REPLACE INTO"_s),
         unchangeable},
        {"automatic reference index without the guard", u"DROP TRIGGER prevent_cash_movements_replace;"_s,
         duplicate_sale_cash,
         u"UNIQUE constraint failed: cash_movements.movement_type, cash_movements.reference_type, "
         "cash_movements.reference_id"_s},
        {"movement on a closed shift",
         {},
         new_movement(u"1, 1, 'CASH_IN_MANUAL', 'IN', 500, NULL, NULL, 'x'"_s),
         needs_open_shift},
        {"movement on a missing shift",
         {},
         new_movement(u"99, 2, 'CASH_IN_MANUAL', 'IN', 500, NULL, NULL, 'x'"_s),
         needs_open_shift},
        {"manual movement on the open shift",
         {},
         new_movement(u"2, 2, 'CASH_OUT_MANUAL', 'OUT', 500, NULL, NULL, 'x'"_s),
         {}},
        {"zero amount",
         {},
         new_movement(u"2, 2, 'CASH_IN_MANUAL', 'IN', 0, NULL, NULL, 'x'"_s),
         check + u"ck_cash_movements_amount"_s},
        {"fractional amount",
         {},
         new_movement(u"2, 2, 'CASH_IN_MANUAL', 'IN', 2.5, NULL, NULL, 'x'"_s),
         check + u"ck_cash_movements_amount"_s},
        {"blank type",
         {},
         new_movement(u"2, 2, '   ', 'IN', 5, NULL, NULL, 'x'"_s),
         check + u"ck_cash_movements_type"_s},
        {"unknown direction",
         {},
         new_movement(u"2, 2, 'X_CUSTOM', 'SIDEWAYS', 5, NULL, NULL, 'x'"_s),
         check + u"ck_cash_movements_direction"_s},
        {"reference type without id",
         {},
         new_movement(u"2, 2, 'RETURN_CASH', 'OUT', 5, 'return', NULL, NULL"_s),
         check + u"ck_cash_movements_reference"_s},
        {"reference id zero",
         {},
         new_movement(u"2, 2, 'RETURN_CASH', 'OUT', 5, 'return', 0, NULL"_s),
         check + u"ck_cash_movements_reference"_s},
        {"sale cash leaving the drawer",
         {},
         new_movement(u"2, 2, 'SALE_CASH', 'OUT', 5, 'transaction', 7, NULL"_s),
         check + u"ck_cash_movements_type_direction"_s},
        {"refund entering the drawer",
         {},
         new_movement(u"2, 2, 'RETURN_CASH', 'IN', 5, 'return', 7, NULL"_s),
         check + u"ck_cash_movements_type_direction"_s},

        {"sale on a closed shift",
         {},
         u"INSERT INTO transactions (total, cash, change_amount, shift_id) VALUES (1, 1, 0, 1)"_s,
         u"Transaksi memerlukan shift aktif"_s},
        {"sale without shift",
         {},
         u"INSERT INTO transactions (total, cash, change_amount) VALUES (1, 1, 0)"_s,
         {}},

        {"return with blank reason", {}, new_return(u"' ' || char(9, 10)"_s, u"'Cash'"_s), return_invalid},
        {"return without reason", {}, new_return(u"NULL"_s, u"'Cash'"_s), return_invalid},
        {"return without refund method", {}, new_return(u"'rusak'"_s, u"NULL"_s), return_invalid},
        {"return refunded as debt", {}, new_return(u"'rusak'"_s, u"'Hutang'"_s), return_invalid},
        {"return reducing debt", {}, new_return(u"'rusak'"_s, u"'Debt Reduction'"_s), {}},
        // The unique index itself, beneath the guard against INSERT OR REPLACE.
        {"return number reused",
         u"DROP TRIGGER prevent_returns_replace;"
         "INSERT INTO returns (transaction_id, reason, refund_method, return_number) "
         "VALUES (1, 'rusak', 'Cash', 'RET-00000001');"_s,
         u"INSERT INTO returns (transaction_id, reason, refund_method, return_number) "
         "VALUES (1, 'rusak', 'Cash', 'RET-00000001')"_s,
         u"UNIQUE constraint failed: returns.return_number"_s},

        {"debt payment of zero", {}, new_debt_payment(u"0"_s, u"'Cash'"_s), payment_invalid},
        {"negative debt payment", {}, new_debt_payment(u"-5"_s, u"'Cash'"_s), payment_invalid},
        {"fractional debt payment", {}, new_debt_payment(u"1.5"_s, u"'Cash'"_s), payment_invalid},
        {"debt payment amount as text", {}, new_debt_payment(u"'abc'"_s, u"'Cash'"_s), payment_invalid},
        {"debt payment without amount", {}, new_debt_payment(u"NULL"_s, u"'Cash'"_s), payment_invalid},
        {"debt payment without method", {}, new_debt_payment(u"5000"_s, u"NULL"_s), payment_invalid},
        {"debt paid with debt", {}, new_debt_payment(u"5000"_s, u"'Hutang'"_s), payment_invalid},
        {"debt payment by QRIS", {}, new_debt_payment(u"5000.0"_s, u"'QRIS'"_s), {}},

        {"user inserted with negative PIN attempts",
         {},
         u"INSERT INTO users (username, role, failed_pin_attempts) VALUES ('baru', 'kasir', -1)"_s,
         pin_invalid},
        {"PIN attempts set negative",
         {},
         u"UPDATE users SET failed_pin_attempts = -1 WHERE id = 1"_s,
         pin_invalid},
        {"PIN attempts set to text",
         {},
         u"UPDATE users SET failed_pin_attempts = 'abc' WHERE id = 1"_s,
         pin_invalid},
        {"PIN attempts set to a fraction",
         {},
         u"UPDATE users SET failed_pin_attempts = 1.5 WHERE id = 1"_s,
         pin_invalid},
        {"PIN attempts counted up", {}, u"UPDATE users SET failed_pin_attempts = 5 WHERE id = 1"_s, {}},
    };
}

// Both lists run on the same database and re-insert the base rows with fixed ids for every case.
// Only the rollback of each case's transaction keeps those ids from colliding in the next case.
TEST(Migrations01To09, ProtectionsRefuseForbiddenChangesWithTheirMessages) {
    talvor::testing::TestDatabase db;
    expect_outcomes(db.cursor(), kBaseRows, audit_and_shift_cases());
    expect_outcomes(db.cursor(), kBaseRows, cash_and_ledger_cases());
}

// Migration 21 replaces this trigger later, so it is proven on a database that stops at 9.
TEST(Migrations01To09, ReturnBreakdownMustAddUpUntilReplaced) {
    // Stopping at migration 9 keeps this trigger in place for the test.
    PartialDatabase db(9);
    const QString refused = u"Breakdown retur hutang tidak valid"_s;
    // Fills, in order, total_return_amount, debt_reduction_amount, actual_refund_amount,
    // actual_refund_method, debt_before and debt_after, with refund_method fixed to `'Cash'`.
    const auto breakdown = [](const QString& values) {
        return u"INSERT INTO returns (transaction_id, reason, refund_method, total_return_amount, "
               "debt_reduction_amount, actual_refund_amount, actual_refund_method, debt_before, debt_after) "
               "VALUES (1, 'rusak', 'Cash', "_s +
               values + u")"_s;
    };
    // Worked sums in the accepted cases: 100 = 60 + 40 with debt 60 − 60 = 0, and 100 = 100 + 0
    // with debt 150 − 100 = 50 and no method because nothing is refunded. Among the refused cases,
    // 60 + 30 = 90 misses 100, and debt_after 10 differs from 60 − 60. An all-NULL breakdown is
    // accepted as an older return.
    const std::vector<Case> cases{
        {"debt reduced and the rest refunded", {}, breakdown(u"100, 60, 40, 'Cash', 60, 0"_s), {}},
        {"all reduced from debt", {}, breakdown(u"100, 100, 0, NULL, 150, 50"_s), {}},
        {"older return without breakdown", {}, breakdown(u"NULL, NULL, NULL, NULL, NULL, NULL"_s), {}},
        {"zero total", {}, breakdown(u"0, 0, 0, NULL, 0, 0"_s), refused},
        {"fractional total", {}, breakdown(u"100.5, 60, 40.5, 'Cash', 60, 0"_s), refused},
        {"parts not adding up", {}, breakdown(u"100, 60, 30, 'Cash', 60, 0"_s), refused},
        {"debt after not before minus reduction", {}, breakdown(u"100, 60, 40, 'Cash', 60, 10"_s), refused},
        {"negative debt before", {}, breakdown(u"100, 0, 100, 'Cash', -10, -10"_s), refused},
        {"refund without method", {}, breakdown(u"100, 60, 40, NULL, 60, 0"_s), refused},
        {"method without refund", {}, breakdown(u"100, 100, 0, 'Cash', 100, 0"_s), refused},
        {"refund method outside money methods",
         {},
         breakdown(u"100, 60, 40, 'Debt Reduction', 60, 0"_s),
         refused},
        {"breakdown without its total", {}, breakdown(u"NULL, 60, 40, 'Cash', 60, 0"_s), refused},
    };
    // The only base row is transaction 1 with no shift, which is enough for the returns to
    // reference it.
    expect_outcomes(db.cursor(),
                    u"INSERT INTO transactions (id, total, cash, change_amount) VALUES (1, 100, 0, 0);"_s,
                    cases);
}

TEST(Migrations01To09, IndexesExistAsDefined) {
    talvor::testing::TestDatabase db;
    Cursor& cursor = db.cursor();
    struct Expected {
        QString name;
        QString table;
        QString columns;
        bool unique;
        bool partial;
    };
    const std::vector<Expected> indexes{
        {u"idx_audit_logs_created_at"_s, u"audit_logs"_s, u"created_at"_s, false, false},
        {u"idx_audit_logs_user_id"_s, u"audit_logs"_s, u"user_id"_s, false, false},
        {u"idx_audit_logs_action"_s, u"audit_logs"_s, u"action"_s, false, false},
        {u"idx_audit_logs_module"_s, u"audit_logs"_s, u"module"_s, false, false},
        {u"idx_cashier_shifts_user_opened"_s, u"cashier_shifts"_s, u"user_id,opened_at DESC"_s, false, false},
        {u"idx_cashier_shifts_status_opened"_s, u"cashier_shifts"_s, u"status,opened_at DESC"_s, false,
         false},
        {u"uq_cashier_shift_user_open"_s, u"cashier_shifts"_s, u"user_id"_s, true, true},
        {u"uq_cashier_shift_global_open"_s, u"cashier_shifts"_s, u"status"_s, true, true},
        {u"idx_transactions_shift"_s, u"transactions"_s, u"shift_id"_s, false, false},
        {u"idx_cash_movements_shift_id"_s, u"cash_movements"_s, u"shift_id"_s, false, false},
        {u"idx_cash_movements_user_id"_s, u"cash_movements"_s, u"user_id"_s, false, false},
        {u"idx_cash_movements_movement_type"_s, u"cash_movements"_s, u"movement_type"_s, false, false},
        {u"idx_cash_movements_created_at"_s, u"cash_movements"_s, u"created_at"_s, false, false},
        {u"idx_cash_movements_reference"_s, u"cash_movements"_s, u"reference_type,reference_id"_s, false,
         false},
        {u"uq_cash_movements_auto_reference"_s, u"cash_movements"_s,
         u"movement_type,reference_type,reference_id"_s, true, true},
        {u"idx_returns_shift_id"_s, u"returns"_s, u"shift_id"_s, false, false},
        {u"idx_debt_payments_shift_id"_s, u"debt_payments"_s, u"shift_id"_s, false, false},
        {u"uq_returns_return_number"_s, u"returns"_s, u"return_number"_s, true, true},
        {u"idx_returns_user_id"_s, u"returns"_s, u"user_id"_s, false, false},
        {u"idx_debt_payments_user_id"_s, u"debt_payments"_s, u"user_id"_s, false, false},
        {u"idx_inventory_movements_return_cost"_s, u"inventory_movements"_s,
         u"movement_type,unit_cost_snapshot"_s, false, false},
        {u"idx_returns_debt_breakdown"_s, u"returns"_s,
         u"transaction_id,debt_reduction_amount,actual_refund_amount"_s, false, false},
    };
    for (const Expected& index : indexes) {
        SCOPED_TRACE(index.name.toStdString());
        // Looks the index up in its own table's index list, so an index with the right name on
        // another table is not found. `unique` is quoted because it is an SQL keyword.
        const auto listed =
            cursor
                .execute(u"SELECT \"unique\", partial FROM pragma_index_list(?) WHERE name = ?"_s,
                         {index.table, index.name})
                .fetchone();
        // ASSERT returns from the whole test, so the first missing index ends the loop and later
        // indexes go unchecked.
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(listed->integer(u"unique"_s) == 1, index.unique);
        EXPECT_EQ(listed->integer(u"partial"_s) == 1, index.partial);
        const QString columns =
            cursor
                .scalar(
                    u"SELECT group_concat(name || CASE WHEN \"desc\" THEN ' DESC' ELSE '' END, ',') "
                    "FROM (SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno)"_s,
                    {index.name})
                .toString();
        EXPECT_EQ(columns.toStdString(), index.columns.toStdString());
    }
}

// A database of an older release: the tables lack every column these migrations add.
const QString kOlderTables =
    uR"sql(
CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE, password_hash TEXT, role TEXT);
CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);
CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, invoice TEXT, total REAL NOT NULL,
                           cash REAL NOT NULL, change_amount REAL NOT NULL);
CREATE TABLE transaction_items (id INTEGER PRIMARY KEY AUTOINCREMENT,
                                transaction_id INTEGER NOT NULL REFERENCES transactions(id));
CREATE TABLE returns (id INTEGER PRIMARY KEY AUTOINCREMENT,
                      transaction_id INTEGER NOT NULL REFERENCES transactions(id), reason TEXT);
CREATE TABLE return_items (id INTEGER PRIMARY KEY AUTOINCREMENT, return_id INTEGER NOT NULL REFERENCES returns(id),
                           qty INTEGER NOT NULL, subtotal REAL NOT NULL);
CREATE TABLE inventory_movements (id INTEGER PRIMARY KEY AUTOINCREMENT,
                                  product_id INTEGER NOT NULL REFERENCES products(id),
                                  movement_type TEXT NOT NULL);
CREATE TABLE debt_payments (id INTEGER PRIMARY KEY AUTOINCREMENT,
                            transaction_id INTEGER NOT NULL REFERENCES transactions(id), amount REAL NOT NULL);
INSERT INTO users (id, username, role) VALUES (1, 'lama', 'admin');
INSERT INTO products (id, name) VALUES (1, 'Teh');
INSERT INTO transactions (id, invoice, total, cash, change_amount) VALUES (1, 'INV-20240101-000001', 5000, 5000, 0);
INSERT INTO returns (id, transaction_id, reason) VALUES (1, 1, '');
INSERT INTO return_items (id, return_id, qty, subtotal) VALUES (1, 1, 1, 5000);
INSERT INTO inventory_movements (id, product_id, movement_type) VALUES (1, 1, 'RETURN');
INSERT INTO debt_payments (id, transaction_id, amount) VALUES (1, 1, 2500);
)sql"_s;

// The database starts with only the hand-built older tables, so all nine migrations must run, in
// order. `migrate` reports the versions it applied.
TEST(Migrations01To09, OlderTablesGainTheirColumnsAndKeepTheirRows) {
    PartialDatabase db;
    Cursor& cursor = db.cursor();
    cursor.executescript(kOlderTables);
    EXPECT_EQ(db.migrate(9), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Only the presence of these columns is checked, not their types or defaults.
    const std::vector<std::pair<QString, QStringList>> added{
        {u"transactions"_s, {u"shift_id"_s}},
        {u"returns"_s,
         {u"shift_id"_s, u"refund_method"_s, u"return_number"_s, u"user_id"_s, u"username_snapshot"_s,
          u"total_return_amount"_s, u"debt_reduction_amount"_s, u"actual_refund_amount"_s,
          u"actual_refund_method"_s, u"debt_before"_s, u"debt_after"_s}},
        {u"debt_payments"_s, {u"shift_id"_s, u"payment_method"_s, u"user_id"_s, u"username_snapshot"_s}},
        {u"return_items"_s, {u"unit_cost_snapshot"_s}},
        {u"inventory_movements"_s, {u"unit_cost_snapshot"_s}},
        {u"users"_s,
         {u"supervisor_pin_hash"_s, u"supervisor_pin_updated_at"_s, u"failed_pin_attempts"_s,
          u"pin_locked_until"_s}},
    };
    // A missing column is reported as `table.column` through the streamed message.
    for (const auto& [table, columns] : added) {
        const QStringList present = schema::table_columns(cursor, table);
        for (const QString& column : columns) {
            EXPECT_TRUE(present.contains(column)) << table.toStdString() << "." << column.toStdString();
        }
    }

    // Old rows stay as they were: no shift, no snapshot, no breakdown, no PIN, a zero counter.
    EXPECT_TRUE(cursor.scalar(u"SELECT shift_id FROM transactions WHERE id = 1"_s).isNull());
    // The old return had an empty reason, yet it survives the migrations. Its new columns are
    // NULL.
    const auto old_return = cursor.execute(u"SELECT * FROM returns WHERE id = 1"_s).fetchone();
    ASSERT_TRUE(old_return.has_value());
    EXPECT_TRUE(old_return->is_null(u"refund_method"_s));
    EXPECT_TRUE(old_return->is_null(u"total_return_amount"_s));
    EXPECT_TRUE(old_return->is_null(u"return_number"_s));
    EXPECT_TRUE(cursor.scalar(u"SELECT unit_cost_snapshot FROM return_items WHERE id = 1"_s).isNull());
    EXPECT_TRUE(cursor.scalar(u"SELECT unit_cost_snapshot FROM inventory_movements WHERE id = 1"_s).isNull());
    // Debt payment 2500 keeps its amount across the migrations that add payment columns.
    EXPECT_EQ(cursor.scalar(u"SELECT amount FROM debt_payments WHERE id = 1"_s).toInt(), 2500);
    const auto user = cursor.execute(u"SELECT * FROM users WHERE id = 1"_s).fetchone();
    ASSERT_TRUE(user.has_value());
    EXPECT_TRUE(user->is_null(u"supervisor_pin_hash"_s));
    // −1 is passed as the fallback, so a NULL counter would not be mistaken for the expected 0.
    EXPECT_EQ(user->integer(u"failed_pin_attempts"_s, -1), 0);
    // Checks that no migration left a dangling reference among the carried-over rows.
    EXPECT_EQ(schema::foreign_key_violation_count(cursor), 0);
}

TEST(Migrations01To09, BrokenReferenceStopsTheShiftMigration) {
    PartialDatabase db;
    Cursor& cursor = db.cursor();
    cursor.executescript(kOlderTables);
    // Foreign keys are switched off only to store a payment pointing at missing transaction 42,
    // then switched on again so the migration's own check finds it.
    cursor.execute(u"PRAGMA foreign_keys = OFF"_s);
    cursor.execute(u"INSERT INTO debt_payments (transaction_id, amount) VALUES (42, 1000)"_s);
    cursor.execute(u"PRAGMA foreign_keys = ON"_s);

    try {
        // The call must throw IntegrityError. If it returns, the failure names migration 2. Any
        // other exception type propagates and fails the test.
        db.migrate(9);
        ADD_FAILURE() << "migration 2 accepted a broken reference";
    } catch (const IntegrityError& error) {
        EXPECT_EQ(error.message().toStdString(), "Foreign key database tidak valid setelah migration shift.");
    }
    // Version 1 shows that migration 1 stayed applied while migration 2 was undone as a whole: no
    // `cashier_shifts` table and no `shift_id` column remain.
    EXPECT_EQ(schema::schema_version(cursor), 1);
    EXPECT_FALSE(schema::table_exists(cursor, u"cashier_shifts"_s));
    EXPECT_FALSE(schema::table_columns(cursor, u"transactions"_s).contains(u"shift_id"_s));
}

}  // namespace
