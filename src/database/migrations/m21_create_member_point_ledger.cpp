/*
 * Moves member points from members.points_balance into an append-only ledger with per-sale and
 * per-return summaries. The function refuses to run if any legacy balance is not a whole number.
 * It then adds points_restored_amount to returns, creates the three tables, and writes one
 * OPENING_BALANCE entry per member with a non-zero balance. Only after that does it install the
 * triggers that freeze the ledger tables and the old column, and a foreign key check closes the
 * migration. The summary tables hold their balance equations in CHECK constraints, so a row whose
 * figures do not add up cannot be stored.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"
#include "utils/clock.h"
#include "utils/errors.h"

namespace talvor::migrations {

using namespace Qt::Literals::StringLiterals;

namespace {

// Figures of the two summaries are whole points or rupiah; a fractional value would satisfy the
// balance equations yet could never be a real event, so the stored type is checked as well.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS member_point_ledger (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    member_id INTEGER NOT NULL REFERENCES members(id) ON DELETE RESTRICT,
    event_type TEXT NOT NULL CHECK(event_type IN ('OPENING_BALANCE', 'SALE_REDEEM', 'SALE_EARN',
                                                  'RETURN_EARN_REVERSAL', 'RETURN_REDEEM_RESTORE')),
    points_delta INTEGER NOT NULL CHECK(typeof(points_delta) = 'integer' AND points_delta <> 0),
    transaction_id INTEGER NULL REFERENCES transactions(id) ON DELETE RESTRICT,
    return_id INTEGER NULL REFERENCES returns(id) ON DELETE RESTRICT,
    source_type TEXT NOT NULL CHECK(TRIM(source_type, ' ' || char(9, 10, 11, 12, 13)) <> ''),
    source_id INTEGER NULL,
    policy_version TEXT NOT NULL CHECK(TRIM(policy_version, ' ' || char(9, 10, 11, 12, 13)) <> ''),
    request_key TEXT NOT NULL UNIQUE CHECK(TRIM(request_key, ' ' || char(9, 10, 11, 12, 13)) <> ''),
    description TEXT NULL,
    created_by INTEGER NULL REFERENCES users(id) ON DELETE RESTRICT,
    created_at TEXT NOT NULL,
    CHECK(event_type = 'OPENING_BALANCE'
          OR (event_type IN ('SALE_EARN', 'RETURN_REDEEM_RESTORE') AND points_delta > 0)
          OR (event_type IN ('SALE_REDEEM', 'RETURN_EARN_REVERSAL') AND points_delta < 0))
);

CREATE TABLE IF NOT EXISTS transaction_point_summaries (
    transaction_id INTEGER PRIMARY KEY REFERENCES transactions(id) ON DELETE RESTRICT,
    member_id INTEGER NOT NULL REFERENCES members(id) ON DELETE RESTRICT,
    balance_before INTEGER NOT NULL CHECK(typeof(balance_before) = 'integer'),
    redeemed_points INTEGER NOT NULL CHECK(typeof(redeemed_points) = 'integer' AND redeemed_points >= 0),
    gross_profit_before_points INTEGER NOT NULL CHECK(typeof(gross_profit_before_points) = 'integer'),
    redeem_limit_snapshot INTEGER NOT NULL
        CHECK(typeof(redeem_limit_snapshot) = 'integer' AND redeem_limit_snapshot >= 0),
    eligible_profit_snapshot INTEGER NOT NULL
        CHECK(typeof(eligible_profit_snapshot) = 'integer' AND eligible_profit_snapshot >= 0),
    earned_points INTEGER NOT NULL CHECK(typeof(earned_points) = 'integer' AND earned_points >= 0),
    balance_after INTEGER NOT NULL CHECK(typeof(balance_after) = 'integer'),
    policy_version TEXT NOT NULL,
    request_key TEXT NOT NULL UNIQUE CHECK(TRIM(request_key, ' ' || char(9, 10, 11, 12, 13)) <> ''),
    evidence_status TEXT NOT NULL DEFAULT 'COMPLETE' CHECK(evidence_status IN ('COMPLETE', 'LEGACY_COMPLETE')),
    created_at TEXT NOT NULL,
    CHECK(balance_after = balance_before - redeemed_points + earned_points)
);

CREATE TABLE IF NOT EXISTS return_point_summaries (
    return_id INTEGER PRIMARY KEY REFERENCES returns(id) ON DELETE RESTRICT,
    transaction_id INTEGER NOT NULL REFERENCES transactions(id) ON DELETE RESTRICT,
    member_id INTEGER NOT NULL REFERENCES members(id) ON DELETE RESTRICT,
    reversed_earned_points INTEGER NOT NULL
        CHECK(typeof(reversed_earned_points) = 'integer' AND reversed_earned_points >= 0),
    restored_redeemed_points INTEGER NOT NULL
        CHECK(typeof(restored_redeemed_points) = 'integer' AND restored_redeemed_points >= 0),
    return_value_before_points INTEGER NOT NULL
        CHECK(typeof(return_value_before_points) = 'integer' AND return_value_before_points > 0),
    monetary_return_after_points INTEGER NOT NULL
        CHECK(typeof(monetary_return_after_points) = 'integer' AND monetary_return_after_points >= 0),
    cumulative_return_value INTEGER NOT NULL
        CHECK(typeof(cumulative_return_value) = 'integer' AND cumulative_return_value > 0),
    cumulative_return_gross_profit INTEGER NOT NULL CHECK(typeof(cumulative_return_gross_profit) = 'integer'),
    balance_before INTEGER NOT NULL CHECK(typeof(balance_before) = 'integer'),
    balance_after INTEGER NOT NULL CHECK(typeof(balance_after) = 'integer'),
    policy_version TEXT NOT NULL,
    evidence_status TEXT NOT NULL DEFAULT 'COMPLETE'
        CHECK(evidence_status IN ('COMPLETE', 'LEGACY_COMPLETE', 'LEGACY_POINT_EVIDENCE_INCOMPLETE')),
    created_at TEXT NOT NULL,
    CHECK(monetary_return_after_points = return_value_before_points - restored_redeemed_points),
    CHECK(balance_after = balance_before - reversed_earned_points + restored_redeemed_points)
);

CREATE UNIQUE INDEX IF NOT EXISTS uq_point_event_source
    ON member_point_ledger(event_type, source_type, source_id) WHERE source_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_point_ledger_member_time ON member_point_ledger(member_id, created_at, id);
CREATE INDEX IF NOT EXISTS idx_return_point_transaction ON return_point_summaries(transaction_id, return_id);
)sql"_s;

// Every point table rejects all updates and deletes, so its rows can only be added. A new member
// must start at points_balance 0, and the column can never change afterwards, including to or from
// NULL. The return breakdown trigger is dropped and recreated rather than created IF NOT EXISTS,
// so this definition replaces any earlier trigger of that name. Example: a return totalling 100000
// can split as debt reduction 30000, refund 50000 and points 20000, with debt_before 30000 and
// debt_after 0. The 50000 refund must name Cash, QRIS or Transfer, while a zero refund must name
// no method.
const QString kProtection =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_point_ledger_update
BEFORE UPDATE ON member_point_ledger
BEGIN
    SELECT RAISE(ABORT, 'Ledger poin bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_point_ledger_delete
BEFORE DELETE ON member_point_ledger
BEGIN
    SELECT RAISE(ABORT, 'Ledger poin bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_transaction_point_summary_update
BEFORE UPDATE ON transaction_point_summaries
BEGIN
    SELECT RAISE(ABORT, 'Ledger poin bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_transaction_point_summary_delete
BEFORE DELETE ON transaction_point_summaries
BEGIN
    SELECT RAISE(ABORT, 'Ledger poin bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_return_point_summary_update
BEFORE UPDATE ON return_point_summaries
BEGIN
    SELECT RAISE(ABORT, 'Ledger poin bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_return_point_summary_delete
BEFORE DELETE ON return_point_summaries
BEGIN
    SELECT RAISE(ABORT, 'Ledger poin bersifat immutable');
END;

-- A null balance is refused like a non-zero one: the ledger alone holds balances from now on.
CREATE TRIGGER IF NOT EXISTS prevent_legacy_points_insert
BEFORE INSERT ON members
WHEN NEW.points_balance IS NULL OR NEW.points_balance <> 0
BEGIN
    SELECT RAISE(ABORT, 'Saldo awal member harus nol');
END;

CREATE TRIGGER IF NOT EXISTS prevent_legacy_points_update
BEFORE UPDATE OF points_balance ON members
WHEN NEW.points_balance IS NOT OLD.points_balance
BEGIN
    SELECT RAISE(ABORT, 'Saldo poin legacy tidak dapat diubah');
END;

-- Like its predecessor, a return that fills only part of the breakdown without its total is refused:
-- it would otherwise escape every rule below.
DROP TRIGGER IF EXISTS validate_return_breakdown_insert;
CREATE TRIGGER validate_return_breakdown_insert
BEFORE INSERT ON returns
WHEN (NEW.total_return_amount IS NULL
      AND (NEW.debt_reduction_amount IS NOT NULL OR NEW.actual_refund_amount IS NOT NULL
           OR NEW.actual_refund_method IS NOT NULL OR NEW.debt_before IS NOT NULL
           OR NEW.debt_after IS NOT NULL OR NEW.points_restored_amount IS NOT 0))
  OR (NEW.total_return_amount IS NOT NULL AND NOT (
          typeof(NEW.total_return_amount) = 'integer' AND NEW.total_return_amount > 0
      AND typeof(NEW.debt_reduction_amount) = 'integer' AND NEW.debt_reduction_amount >= 0
      AND typeof(NEW.actual_refund_amount) = 'integer' AND NEW.actual_refund_amount >= 0
      AND typeof(NEW.points_restored_amount) = 'integer' AND NEW.points_restored_amount >= 0
      AND NEW.total_return_amount
          = NEW.debt_reduction_amount + NEW.actual_refund_amount + NEW.points_restored_amount
      AND typeof(NEW.debt_before) = 'integer' AND NEW.debt_before >= 0
      AND typeof(NEW.debt_after) = 'integer' AND NEW.debt_after >= 0
      AND NEW.debt_after = NEW.debt_before - NEW.debt_reduction_amount
      AND ((NEW.actual_refund_amount = 0 AND NEW.actual_refund_method IS NULL)
           OR (NEW.actual_refund_amount > 0
               AND NEW.actual_refund_method IS NOT NULL
               AND NEW.actual_refund_method IN ('Cash', 'QRIS', 'Transfer')))))
BEGIN
    SELECT RAISE(ABORT, 'Breakdown retur dan poin tidak valid');
END;
)sql"_s;

}  // namespace

// Points move from the members' own balance column into an append-only ledger. The old column is
// kept but frozen; each member's balance in it becomes one opening entry.
void m21_create_member_point_ledger(Cursor& cursor) {
    // Counts members whose legacy balance could not become a whole ledger delta: null, stored as
    // text or blob, or fractional. For example, 12.5 is counted because it differs from CAST(12.5
    // AS INTEGER), which is 12. A real 12.0 passes and is later written as 12.
    const QVariant unreadable = cursor.scalar(
        u"SELECT COUNT(*) FROM members "
        u"WHERE points_balance IS NULL OR typeof(points_balance) NOT IN ('integer', 'real') "
        u"OR points_balance <> CAST(points_balance AS INTEGER)"_s);
    if (unreadable.toLongLong() > 0) {
        // Thrown before the migration adds any column, table or row.
        throw IntegrityError(u"Saldo poin legacy harus berupa integer sebelum migration."_s);
    }

    // DEFAULT 0 fills every existing return, which matches the breakdown trigger: a return without
    // total_return_amount must carry exactly 0 here. NULL is refused too, because NULL IS NOT 0 is
    // true.
    schema::add_column_if_missing(cursor, u"returns"_s, u"points_restored_amount"_s,
                                  u"INTEGER NOT NULL DEFAULT 0"_s);
    // The tables must exist before the opening insert writes into member_point_ledger.
    cursor.executescript(kTables);

    // This one row keeps the ISO form with T and Z, unlike every other timestamp.
    const QString opened_at = Clock::utc_now().toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
    // Writes one OPENING_BALANCE row per member with a non-zero balance, in member id order, all
    // stamped with the same opened_at. Zero balances are skipped because points_delta must not be
    // 0. Negative balances are kept, since OPENING_BALANCE has no sign rule. The request key comes
    // from the member id and is checked with NOT EXISTS, so a rerun skips members already opened.
    // Example: member 7 holding 150.0 gets points_delta 150, key MIGRATION_V21_MEMBER_7 and
    // source_id 7.
    cursor.execute(
        u"INSERT INTO member_point_ledger (member_id, event_type, points_delta, transaction_id, return_id, "
        u"source_type, source_id, policy_version, request_key, description, created_by, created_at) "
        u"SELECT m.id, 'OPENING_BALANCE', CAST(m.points_balance AS INTEGER), NULL, NULL, "
        u"'migration_v21', m.id, 'MIGRATION_V21', 'MIGRATION_V21_MEMBER_' || m.id, "
        u"'Snapshot saldo legacy saat migration v21', NULL, ? "
        u"FROM members m WHERE m.points_balance <> 0 AND NOT EXISTS ("
        u"SELECT 1 FROM member_point_ledger l WHERE l.request_key = 'MIGRATION_V21_MEMBER_' || m.id) "
        u"ORDER BY m.id"_s,
        {opened_at});

    // Installed after the opening rows are written. From this point members.points_balance can no
    // longer change, so the column keeps the values the opening entries were copied from.
    cursor.executescript(kProtection);
    // Runs last, once the new tables and their opening rows exist.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key ledger poin tidak valid."_s);
}

}  // namespace talvor::migrations
