// Bringing databases written by earlier releases to the baseline shape: missing columns, values
// those releases never wrote, and invoice numbers of old sales.
#include <QHash>
#include <QSet>
#include <QStringList>
#include <vector>

#include "database/baseline_schema.h"
#include "database/schema_utils.h"
#include "utils/time_utils.h"

namespace talvor::baseline {
namespace {

using namespace Qt::Literals::StringLiterals;

struct ColumnSpec {
    const char16_t* name;
    const char16_t* declaration;
};

// Adds the columns the table lacks; returns the names that were added.
QSet<QString> add_missing_columns(Cursor& cursor, const QString& table,
                                  std::initializer_list<ColumnSpec> columns) {
    const QStringList present = schema::table_columns(cursor, table);
    QSet<QString> added;
    for (const ColumnSpec& column : columns) {
        const QString name = QString::fromUtf16(column.name);
        if (present.contains(name)) continue;
        cursor.execute(
            u"ALTER TABLE %1 ADD COLUMN %2 %3"_s.arg(table, name, QString::fromUtf16(column.declaration)));
        added.insert(name);
    }
    return added;
}

struct Repair {
    QString column;
    QString needs_repair;  // SQL condition on the row
    QString replacement;   // SQL expression on the row
};

// One UPDATE, so every replacement reads the row as it was before the step. Only rows where some
// repair really changes the value are written: later migrations make the sales and returns
// ledgers refuse any change of their business columns, and this runs on every start below the
// current schema version.
void repair_rows(Cursor& cursor, const QString& table, const std::vector<Repair>& repairs) {
    QStringList assignments;
    QStringList changes;
    for (const Repair& repair : repairs) {
        assignments.append(u"%1 = CASE WHEN %2 THEN %3 ELSE %1 END"_s.arg(repair.column, repair.needs_repair,
                                                                          repair.replacement));
        changes.append(
            u"((%2) AND (%3) IS NOT %1)"_s.arg(repair.column, repair.needs_repair, repair.replacement));
    }
    cursor.execute(
        u"UPDATE %1 SET %2 WHERE %3"_s.arg(table, assignments.join(u", "_s), changes.join(u" OR "_s)));
}

QString missing(const QString& column) {
    return u"%1 IS NULL"_s.arg(column);
}
QString blank(const QString& column) {
    return u"(%1 IS NULL OR TRIM(%1) = '')"_s.arg(column);
}
QString not_positive(const QString& column) {
    return u"(%1 IS NULL OR %1 <= 0)"_s.arg(column);
}

// A money column that was only just added holds its default on every old row, so all of them
// still lack the value; in an existing column a 0 can be a legitimate amount and is kept.
QString unset(const QString& column, const QSet<QString>& added) {
    return added.contains(column) ? u"1"_s : missing(column);
}

void upgrade_members(Cursor& cursor) {
    const QString table = u"members"_s;
    add_missing_columns(cursor, table,
                        {{u"barcode", u"TEXT DEFAULT ''"},
                         {u"points_balance", u"REAL DEFAULT 0"},
                         {u"total_spent", u"REAL DEFAULT 0"},
                         {u"total_profit", u"REAL DEFAULT 0"},
                         {u"is_active", u"INTEGER DEFAULT 1"}});
    repair_rows(cursor, table,
                {{u"barcode"_s, blank(u"barcode"_s), u"'MBR-' || printf('%06d', id)"_s},
                 {u"points_balance"_s, missing(u"points_balance"_s), u"0"_s},
                 {u"total_spent"_s, missing(u"total_spent"_s), u"0"_s},
                 {u"total_profit"_s, missing(u"total_profit"_s), u"0"_s},
                 {u"is_active"_s, missing(u"is_active"_s), u"1"_s}});
}

void upgrade_products(Cursor& cursor) {
    const QString table = u"products"_s;
    if (!add_missing_columns(cursor, table, {{u"cost_price", u"REAL DEFAULT 0"}}).isEmpty()) {
        repair_rows(cursor, table,
                    {{u"cost_price"_s, u"(cost_price IS NULL OR cost_price = 0)"_s, u"price"_s}});
    }
    add_missing_columns(cursor, table,
                        {{u"base_unit", u"TEXT DEFAULT 'pcs'"},
                         {u"pack_unit", u"TEXT DEFAULT ''"},
                         {u"pack_qty", u"INTEGER DEFAULT 1"},
                         {u"purchase_price_pack", u"REAL DEFAULT 0"},
                         {u"purchase_price_base", u"REAL DEFAULT 0"},
                         {u"sell_price_pack", u"REAL DEFAULT 0"},
                         {u"minimum_stock", u"REAL DEFAULT 0"},
                         {u"updated_at", u"TEXT"}});
    const QString pack_qty = u"(CASE WHEN %1 THEN 1 ELSE pack_qty END)"_s.arg(not_positive(u"pack_qty"_s));
    repair_rows(
        cursor, table,
        {{u"base_unit"_s, blank(u"base_unit"_s), u"'pcs'"_s},
         {u"pack_qty"_s, not_positive(u"pack_qty"_s), u"1"_s},
         {u"purchase_price_base"_s, not_positive(u"purchase_price_base"_s), u"COALESCE(cost_price, 0)"_s},
         {u"purchase_price_pack"_s, not_positive(u"purchase_price_pack"_s),
          u"COALESCE(cost_price, 0) * "_s + pack_qty}});
    // The cost of a product is its purchase price per base unit.
    repair_rows(cursor, table,
                {{u"cost_price"_s, u"purchase_price_base IS NOT NULL"_s, u"purchase_price_base"_s}});
}

void upgrade_transactions(Cursor& cursor) {
    const QString table = u"transactions"_s;
    const QSet<QString> added = add_missing_columns(cursor, table,
                                                    {{u"payment_method", u"TEXT DEFAULT 'Cash'"},
                                                     {u"paid_amount", u"REAL DEFAULT 0"},
                                                     {u"customer_name", u"TEXT DEFAULT ''"},
                                                     {u"debt_amount", u"REAL DEFAULT 0"},
                                                     {u"payment_status", u"TEXT DEFAULT 'PAID'"},
                                                     {u"member_id", u"INTEGER"},
                                                     {u"member_name", u"TEXT DEFAULT ''"},
                                                     {u"member_points_before", u"REAL DEFAULT 0"},
                                                     {u"member_points_earned", u"REAL DEFAULT 0"},
                                                     {u"member_points_after", u"REAL DEFAULT 0"},
                                                     {u"gross_profit", u"REAL DEFAULT 0"}});
    // The paid part is what went toward the total, never the cash tendered (which includes
    // change), so that paid plus debt is the total again. A sale left wholly on debt keeps its 0.
    repair_rows(
        cursor, table,
        {{u"payment_method"_s, blank(u"payment_method"_s), u"'Cash'"_s},
         {u"paid_amount"_s, u"(%1 AND total IS NOT NULL)"_s.arg(unset(u"paid_amount"_s, added)),
          u"CASE WHEN debt_amount IS NULL THEN total ELSE MAX(0, MIN(total, total - debt_amount)) END"_s},
         {u"debt_amount"_s, missing(u"debt_amount"_s), u"0"_s},
         {u"payment_status"_s, blank(u"payment_status"_s), u"'PAID'"_s},
         {u"member_name"_s, missing(u"member_name"_s), u"''"_s},
         {u"member_points_before"_s, missing(u"member_points_before"_s), u"0"_s},
         {u"member_points_earned"_s, missing(u"member_points_earned"_s), u"0"_s},
         {u"member_points_after"_s, missing(u"member_points_after"_s), u"0"_s},
         {u"gross_profit"_s, missing(u"gross_profit"_s), u"0"_s}});
}

void upgrade_transaction_items(Cursor& cursor) {
    const QString table = u"transaction_items"_s;
    if (!add_missing_columns(cursor, table, {{u"cost_price", u"REAL DEFAULT 0"}}).isEmpty()) {
        repair_rows(cursor, table,
                    {{u"cost_price"_s, u"(cost_price IS NULL OR cost_price = 0)"_s, u"price"_s}});
    }
    add_missing_columns(cursor, table, {{u"profit", u"REAL DEFAULT 0"}});
    add_missing_columns(cursor, table,
                        {{u"sale_unit", u"TEXT DEFAULT ''"},
                         {u"qty_base", u"REAL DEFAULT 0"},
                         {u"unit_price", u"REAL DEFAULT 0"},
                         {u"purchase_price_base_snapshot", u"REAL DEFAULT 0"}});
    // Current sales store unit_price equal to price and the snapshot equal to cost_price, so the
    // IS NOT guard of repair_rows leaves their zeros alone.
    repair_rows(cursor, table,
                {{u"qty_base"_s, not_positive(u"qty_base"_s), u"qty"_s},
                 {u"unit_price"_s, not_positive(u"unit_price"_s), u"price"_s},
                 {u"purchase_price_base_snapshot"_s, not_positive(u"purchase_price_base_snapshot"_s),
                  u"COALESCE(cost_price, 0)"_s}});
}

void upgrade_returns(Cursor& cursor) {
    add_missing_columns(cursor, u"returns"_s,
                        {{u"invoice", u"TEXT DEFAULT ''"},
                         {u"product_id", u"INTEGER"},
                         {u"product_name", u"TEXT DEFAULT ''"},
                         {u"qty_display", u"REAL DEFAULT 0"},
                         {u"unit", u"TEXT DEFAULT ''"},
                         {u"qty_base", u"REAL DEFAULT 0"},
                         {u"refund_amount", u"REAL DEFAULT 0"},
                         {u"restock", u"INTEGER DEFAULT 1"}});

    const QString table = u"return_items"_s;
    const QSet<QString> added = add_missing_columns(cursor, table,
                                                    {{u"transaction_item_id", u"INTEGER"},
                                                     {u"product_name", u"TEXT DEFAULT ''"},
                                                     {u"qty_display", u"REAL DEFAULT 0"},
                                                     {u"unit", u"TEXT DEFAULT ''"},
                                                     {u"qty_base", u"REAL DEFAULT 0"},
                                                     {u"refund_amount", u"REAL DEFAULT 0"},
                                                     {u"reason", u"TEXT DEFAULT ''"},
                                                     {u"restock", u"INTEGER DEFAULT 1"},
                                                     {u"created_at", u"TEXT"}});
    // A fully discounted line is refunded 0 against a positive subtotal; that 0 is kept.
    repair_rows(cursor, table,
                {{u"qty_display"_s, not_positive(u"qty_display"_s), u"qty"_s},
                 {u"qty_base"_s, not_positive(u"qty_base"_s), u"qty"_s},
                 {u"refund_amount"_s, unset(u"refund_amount"_s, added), u"subtotal"_s}});
}

void upgrade_payments_and_users(Cursor& cursor) {
    add_missing_columns(cursor, u"debt_payments"_s,
                        {{u"transaction_id", u"INTEGER"},
                         {u"invoice", u"TEXT DEFAULT ''"},
                         {u"customer_name", u"TEXT DEFAULT ''"},
                         {u"amount", u"REAL DEFAULT 0"},
                         {u"note", u"TEXT DEFAULT ''"},
                         {u"created_at", u"TEXT"}});
    add_missing_columns(cursor, u"users"_s, {{u"must_change_password", u"INTEGER DEFAULT 0"}});
}

struct QueuedSale {
    qint64 id;
    QString date_key;
};

// Marks the sequence of an "INV-<date>-<n>" invoice as taken for that date.
void mark_used_sequence(const QString& invoice, const QString& date_key, QHash<QString, QSet<qint64>>& used) {
    const QStringList parts = invoice.split(u'-');
    if (parts.size() != 3 || parts[0] != u"INV"_s || parts[1] != date_key) return;
    bool ok = false;
    const qint64 sequence = parts[2].toLongLong(&ok);
    if (ok) used[date_key].insert(sequence);
}

}  // namespace

void update_schema(Cursor& cursor) {
    WriteTransaction transaction(cursor);
    // Without its UNIQUE constraint: ALTER TABLE cannot add one, and old databases may hold duplicates.
    add_missing_columns(cursor, u"transactions"_s, {{u"invoice", u"TEXT"}});
    upgrade_members(cursor);
    upgrade_products(cursor);
    upgrade_transactions(cursor);
    upgrade_transaction_items(cursor);
    upgrade_returns(cursor);
    upgrade_payments_and_users(cursor);
    transaction.commit();
}

void backfill_missing_invoices(Cursor& cursor) {
    WriteTransaction transaction(cursor);
    QSet<QString> existing;
    QHash<QString, QSet<qint64>> used;
    std::vector<QueuedSale> queue;
    const auto sales =
        cursor.execute(u"SELECT id, invoice, created_at FROM transactions ORDER BY created_at ASC, id ASC"_s)
            .fetchall();
    for (const Row& sale : sales) {
        const QString invoice = sale.text(u"invoice"_s);
        // Every stored number is taken, even on a sale whose time cannot be read: the column is unique.
        if (!invoice.isEmpty()) existing.insert(invoice);
        const auto created = parse_db_datetime(sale[u"created_at"_s]);
        if (!created) continue;
        const QString date_key = local_date_key(*created);
        if (invoice.isEmpty()) {
            queue.push_back({sale.integer(u"id"_s), date_key});
        } else {
            mark_used_sequence(invoice, date_key, used);
        }
    }

    // Numbers are only ever taken, so the smallest free one of a date never goes down.
    QHash<QString, qint64> lowest_free;
    for (const QueuedSale& sale : queue) {
        QSet<qint64>& taken = used[sale.date_key];
        qint64& sequence = lowest_free[sale.date_key];
        QString invoice;
        do {
            do {
                ++sequence;
            } while (taken.contains(sequence));
            taken.insert(sequence);
            invoice = u"INV-%1-%2"_s.arg(sale.date_key).arg(sequence, 6, 10, QLatin1Char('0'));
        } while (existing.contains(invoice));
        existing.insert(invoice);
        cursor.execute(u"UPDATE transactions SET invoice = ? WHERE id = ?"_s, {invoice, sale.id});
    }
    transaction.commit();
}

}  // namespace talvor::baseline
