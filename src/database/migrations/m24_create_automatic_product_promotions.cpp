/*
 * Relaxes the held cart header so that a zero total can be held. It then creates automatic
 * promotion rules, the promotion snapshots for transaction and held cart items, the promotion
 * share of returned items, their indexes, and triggers that freeze those rows. The repair rebuilds
 * held_carts from its stored CREATE text. It captures the table's own indexes and triggers, the
 * outside views and triggers that name it, and its autoincrement counter. It copies the rows into
 * a new table that takes the old name, then replays everything it captured. The step is marked as
 * rebuilding tables, so foreign-key enforcement is off while it runs, and it ends with its own
 * foreign-key check.
 */
#include <QRegularExpression>
#include <QStringList>
#include <vector>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"
#include "utils/errors.h"

namespace talvor::migrations {

using namespace Qt::Literals::StringLiterals;

namespace {

// One sqlite_master entry, kept with its CREATE text so that it can be replayed unchanged after
// the table it depends on has been rebuilt.
struct SchemaObject {
    QString type;
    QString name;
    QString sql;
};

// `where` is pasted into the SQL as is, so callers pass fixed fragments and put any values in
// `params`. Entries with NULL sql, such as the indexes SQLite makes for UNIQUE and PRIMARY KEY
// constraints, are left out, because the table rebuilds those from its own definition.
std::vector<SchemaObject> schema_objects(Cursor& cursor, const QString& where,
                                         const QVariantList& params = {}) {
    std::vector<SchemaObject> objects;
    const QString query = u"SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND "_s + where +
                          u" ORDER BY rowid"_s;
    for (const Row& row : cursor.execute(query, params).fetchall()) {
        objects.push_back({row.text(u"type"_s), row.text(u"name"_s), row.text(u"sql"_s)});
    }
    return objects;
}

// Triggers and views of other tables that name held_carts. SQLite re-parses the whole schema when a
// table is renamed and refuses while any of them points at a table that is gone, so they are taken
// out before the old table is dropped and put back once the new one carries the name. Triggers on
// such a view go with it when the view is dropped, so they are kept as well.
std::vector<SchemaObject> detach_dependants(Cursor& cursor) {
    // Whole-word and case-insensitive. "held_carts" and "HELD_CARTS.id" match.
    // "held_carts_archive" and "held_carts__new" do not, because an underscore continues the word.
    static const QRegularExpression mentions(u"\\bheld_carts\\b"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    std::vector<SchemaObject> dependants;
    QStringList views;
    for (const SchemaObject& object :
         schema_objects(cursor, u"type IN ('view', 'trigger') AND tbl_name <> 'held_carts'"_s)) {
        if (!object.sql.contains(mentions)) continue;
        dependants.push_back(object);
        if (object.type == u"view"_s) views.append(object.name);
    }
    for (const QString& view : views) {
        for (const SchemaObject& trigger :
             schema_objects(cursor, u"type = 'trigger' AND tbl_name = ?"_s, {view})) {
            // A trigger on the view that also names held_carts was already taken by the first
            // loop, since its tbl_name is the view. This test keeps it from being listed twice.
            if (!trigger.sql.contains(mentions)) dependants.push_back(trigger);
        }
    }
    // Triggers first: a trigger may read a view that is dropped after it.
    for (const SchemaObject& object : dependants) {
        if (object.type == u"trigger"_s) {
            cursor.execute(u"DROP TRIGGER IF EXISTS "_s + schema::quote_identifier(object.name));
        }
    }
    for (const SchemaObject& object : dependants) {
        if (object.type == u"view"_s)
            cursor.execute(u"DROP VIEW IF EXISTS "_s + schema::quote_identifier(object.name));
    }
    // The list keeps sqlite_master order, with views and triggers mixed; restore sorts them by
    // kind again.
    return dependants;
}

void restore(Cursor& cursor, const std::vector<SchemaObject>& objects) {
    // Views before the triggers that may read them.
    for (const SchemaObject& object : objects) {
        // Anything that is not a trigger goes first: a view here, or an index when restoring the
        // table's own objects. The stored text names held_carts, which by now is the rebuilt
        // table, so each object attaches to it.
        if (object.type != u"trigger"_s) cursor.execute(object.sql);
    }
    for (const SchemaObject& object : objects) {
        if (object.type == u"trigger"_s) cursor.execute(object.sql);
    }
}

// Older held cart headers demanded a positive total, so a cart whose manual discount takes the whole
// subtotal could not be held. The table is rebuilt from its own stored definition with only that
// check relaxed; rows, ids, the autoincrement counter, indexes and triggers stay as they were.
// Foreign-key enforcement is already off (the runner switches it for this migration).
void repair_held_cart_header(Cursor& cursor) {
    // Matches the strict check with any spacing, such as "total_snapshot>0", but not
    // "grand_total_snapshot > 0". It also misses "total_snapshot >= 0", because ">" must be
    // followed by blanks and then 0. An already relaxed table is therefore left alone, and a rerun
    // changes nothing.
    static const QRegularExpression positive_total(u"\\btotal_snapshot\\s*>\\s*0"_s);
    // Anchored at the start, and it needs a blank or "(" after the name. So only the table's own
    // name is swapped, bare or in any of the three quote styles, and "held_carts_x" is never taken
    // for it.
    static const QRegularExpression table_head(
        u"^CREATE\\s+TABLE\\s+(?:\"held_carts\"|`held_carts`|\\[held_carts\\]|held_carts)(?=[\\s(])"_s,
        QRegularExpression::CaseInsensitiveOption);

    const QString definition =
        cursor.scalar(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'held_carts'"_s)
            .toString();
    if (!definition.contains(positive_total)) return;
    // If the head cannot be found, the rewritten CREATE would still name held_carts, which already
    // exists. So the step throws before anything is dropped and leaves the rollback to the runner.
    if (!definition.contains(table_head)) {
        throw DatabaseError(u"Definisi tabel held_carts tidak dikenali."_s);
    }
    QString replacement = definition;
    replacement.replace(positive_total, u"total_snapshot >= 0"_s);
    replacement.replace(table_head, u"CREATE TABLE held_carts__new"_s);

    // Taken before the drop, because DROP TABLE removes the table's indexes and triggers with it.
    const std::vector<SchemaObject> own_objects =
        schema_objects(cursor, u"type IN ('index', 'trigger') AND tbl_name = 'held_carts'"_s);
    const std::vector<SchemaObject> dependants = detach_dependants(cursor);
    // Read while the old table still exists, because dropping the table also deletes its counter.
    const auto sequence = schema::autoincrement_sequence(cursor, u"held_carts"_s);

    QStringList columns;
    // The old table's columns are named on both sides of the copy, id included, so every row keeps
    // its id.
    for (const QString& column : schema::table_columns(cursor, u"held_carts"_s)) {
        columns.append(schema::quote_identifier(column));
    }
    const QString column_list = columns.join(u", "_s);

    cursor.execute(replacement);
    // Rows are copied in id order. Afterwards the new counter only reaches the highest copied id.
    // For example, if ids up to 40 were issued and carts 39 and 40 are gone, the counter stands at
    // 38; the saved sequence puts it back to 40.
    cursor.execute(u"INSERT INTO held_carts__new ("_s + column_list + u") SELECT "_s + column_list +
                   u" FROM held_carts ORDER BY id"_s);
    cursor.execute(u"DROP TABLE held_carts"_s);
    cursor.execute(u"ALTER TABLE held_carts__new RENAME TO held_carts"_s);
    // Ids of held carts are named in the audit log; none may ever be handed out twice.
    schema::restore_autoincrement_sequence(cursor, u"held_carts"_s, sequence);
    // The table's own indexes and triggers come back before the outside objects that point at it.
    restore(cursor, own_objects);
    restore(cursor, dependants);
}

// The snapshot tables accept only whole rupiah and quantities: their row equations alone would let
// fractions through. A promotion code is stored trimmed and upper-cased so that the unique index
// refuses a code that differs only in case or blanks, as the rule editor promises.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS product_promotion_rules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    promo_code TEXT NOT NULL UNIQUE
        CHECK(promo_code = UPPER(TRIM(promo_code, ' ' || char(9, 10, 11, 12, 13))) AND promo_code <> ''),
    name TEXT NOT NULL,
    description TEXT NULL,
    product_id INTEGER NOT NULL REFERENCES products(id),
    sale_unit TEXT NOT NULL CHECK(sale_unit IN ('BASE', 'PACK')),
    customer_scope TEXT NOT NULL CHECK(customer_scope IN ('ALL', 'MEMBER', 'NON_MEMBER')),
    discount_mode TEXT NOT NULL CHECK(discount_mode IN ('NOMINAL', 'PERCENT')),
    requested_value INTEGER NOT NULL CHECK(typeof(requested_value) = 'integer' AND requested_value > 0),
    minimum_qty INTEGER NOT NULL CHECK(typeof(minimum_qty) = 'integer' AND minimum_qty >= 1),
    starts_at TEXT NOT NULL,
    ends_at TEXT NOT NULL,
    priority INTEGER NOT NULL CHECK(typeof(priority) = 'integer'),
    is_active INTEGER NOT NULL DEFAULT 1 CHECK(is_active IN (0, 1)),
    created_by INTEGER NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL,
    updated_by INTEGER NULL REFERENCES users(id),
    updated_at TEXT NULL,
    deactivated_by INTEGER NULL REFERENCES users(id),
    deactivated_at TEXT NULL,
    deactivation_reason TEXT NULL,
    CHECK(starts_at < ends_at),
    CHECK(discount_mode <> 'PERCENT' OR requested_value <= 10000)
);

CREATE TABLE IF NOT EXISTS transaction_item_promotion_snapshots (
    transaction_item_id INTEGER PRIMARY KEY REFERENCES transaction_items(id),
    transaction_id INTEGER NOT NULL REFERENCES transactions(id),
    promotion_rule_id INTEGER NOT NULL REFERENCES product_promotion_rules(id),
    promo_code_snapshot TEXT NOT NULL,
    promo_name_snapshot TEXT NOT NULL,
    customer_scope TEXT NOT NULL CHECK(customer_scope IN ('ALL', 'MEMBER', 'NON_MEMBER')),
    sale_unit TEXT NOT NULL CHECK(sale_unit IN ('BASE', 'PACK')),
    priority_snapshot INTEGER NOT NULL,
    discount_mode TEXT NOT NULL CHECK(discount_mode IN ('NOMINAL', 'PERCENT')),
    requested_value INTEGER NOT NULL,
    minimum_qty_snapshot INTEGER NOT NULL,
    effective_unit_price_before_promo INTEGER NOT NULL
        CHECK(typeof(effective_unit_price_before_promo) = 'integer'),
    unit_promo_discount INTEGER NOT NULL CHECK(typeof(unit_promo_discount) = 'integer' AND unit_promo_discount > 0),
    qty INTEGER NOT NULL CHECK(typeof(qty) = 'integer' AND qty > 0),
    total_promo_discount INTEGER NOT NULL
        CHECK(typeof(total_promo_discount) = 'integer' AND total_promo_discount > 0),
    unit_price_after_promo INTEGER NOT NULL
        CHECK(typeof(unit_price_after_promo) = 'integer' AND unit_price_after_promo >= 0),
    policy_version TEXT NOT NULL CHECK(policy_version = 'AUTOMATIC_PROMOTION_POLICY_V1'),
    created_at TEXT NOT NULL,
    CHECK(effective_unit_price_before_promo - unit_promo_discount = unit_price_after_promo),
    CHECK(unit_promo_discount * qty = total_promo_discount)
);

CREATE TABLE IF NOT EXISTS held_cart_item_promotion_snapshots (
    held_cart_item_id INTEGER PRIMARY KEY REFERENCES held_cart_items(id),
    held_cart_id INTEGER NOT NULL REFERENCES held_carts(id),
    promotion_rule_id INTEGER NULL REFERENCES product_promotion_rules(id),
    promo_code_snapshot TEXT NULL,
    promo_name_snapshot TEXT NULL,
    effective_unit_price_before_promo INTEGER NOT NULL
        CHECK(typeof(effective_unit_price_before_promo) = 'integer'),
    unit_promo_discount INTEGER NOT NULL CHECK(typeof(unit_promo_discount) = 'integer' AND unit_promo_discount >= 0),
    qty INTEGER NOT NULL CHECK(typeof(qty) = 'integer' AND qty > 0),
    total_promo_discount INTEGER NOT NULL
        CHECK(typeof(total_promo_discount) = 'integer' AND total_promo_discount >= 0),
    unit_price_after_promo INTEGER NOT NULL
        CHECK(typeof(unit_price_after_promo) = 'integer' AND unit_price_after_promo >= 0),
    eligibility_snapshot TEXT NOT NULL,
    policy_version TEXT NOT NULL CHECK(policy_version = 'AUTOMATIC_PROMOTION_POLICY_V1'),
    created_at TEXT NOT NULL,
    CHECK(effective_unit_price_before_promo - unit_promo_discount = unit_price_after_promo),
    CHECK(unit_promo_discount * qty = total_promo_discount)
);

CREATE TABLE IF NOT EXISTS return_item_promotion_allocations (
    return_item_id INTEGER PRIMARY KEY REFERENCES return_items(id),
    return_id INTEGER NOT NULL REFERENCES returns(id),
    transaction_item_id INTEGER NOT NULL REFERENCES transaction_items(id),
    original_promo_discount INTEGER NOT NULL CHECK(typeof(original_promo_discount) = 'integer'),
    cumulative_returned_qty INTEGER NOT NULL CHECK(typeof(cumulative_returned_qty) = 'integer'),
    promo_returned_amount INTEGER NOT NULL
        CHECK(typeof(promo_returned_amount) = 'integer' AND promo_returned_amount >= 0),
    after_promo_return_value INTEGER NOT NULL
        CHECK(typeof(after_promo_return_value) = 'integer' AND after_promo_return_value >= 0),
    created_at TEXT NOT NULL
);
)sql"_s;

// idx_promotion_eligible leads with the equality columns product_id, sale_unit and is_active. A
// lookup that fixes those three can then range over starts_at within the index.
const QString kIndexes =
    uR"sql(
CREATE INDEX IF NOT EXISTS idx_promotion_eligible
    ON product_promotion_rules(product_id, sale_unit, is_active, starts_at, ends_at, priority);
CREATE INDEX IF NOT EXISTS idx_tx_promotion_tx ON transaction_item_promotion_snapshots(transaction_id);
CREATE INDEX IF NOT EXISTS idx_return_promotion_tx_item ON return_item_promotion_allocations(transaction_item_id);
)sql"_s;

// Each of the three tables gets two triggers, BEFORE UPDATE and BEFORE DELETE, and each aborts the
// statement. Inserts are still allowed, but every table is keyed by one item id, so a row can be
// neither edited nor replaced.
const QString kTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_tx_promotion_update
BEFORE UPDATE ON transaction_item_promotion_snapshots
BEGIN
    SELECT RAISE(ABORT, 'Snapshot promo immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_tx_promotion_delete
BEFORE DELETE ON transaction_item_promotion_snapshots
BEGIN
    SELECT RAISE(ABORT, 'Snapshot promo immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_hold_promotion_update
BEFORE UPDATE ON held_cart_item_promotion_snapshots
BEGIN
    SELECT RAISE(ABORT, 'Snapshot promo immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_hold_promotion_delete
BEFORE DELETE ON held_cart_item_promotion_snapshots
BEGIN
    SELECT RAISE(ABORT, 'Snapshot promo immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_return_promotion_update
BEFORE UPDATE ON return_item_promotion_allocations
BEGIN
    SELECT RAISE(ABORT, 'Snapshot promo immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_return_promotion_delete
BEFORE DELETE ON return_item_promotion_allocations
BEGIN
    SELECT RAISE(ABORT, 'Snapshot promo immutable');
END;
)sql"_s;

}  // namespace

void m24_create_automatic_product_promotions(Cursor& cursor) {
    // The rebuild comes first. With enforcement off, the copied rows and the new tables are
    // checked against their references only by the call at the end.
    repair_held_cart_header(cursor);
    // Snapshot rows must satisfy their equations. For example, a price of 10000 before promo with
    // a unit discount of 1500 must store 8500 after promo, and qty 2 must store a total of 3000. A
    // transaction snapshot needs a positive discount, while a held cart snapshot may store 0 with
    // no rule.
    cursor.executescript(kTables);
    cursor.executescript(kIndexes);
    cursor.executescript(kTriggers);
    schema::require_no_foreign_key_violations(cursor, u"Foreign key promo tidak valid."_s);
}

}  // namespace talvor::migrations
