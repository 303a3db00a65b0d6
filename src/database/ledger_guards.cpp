/*
 * Declares the insert guards that keep INSERT OR REPLACE from overwriting protected ledger rows,
 * and turns them into SQL. build_guards names, for each protected table, the keys a new row may
 * not share with an existing one: the id or another key column, unique columns, and partial keys
 * with their index condition. collision_condition renders one key as an SQL condition, and
 * trigger_sql stacks one RAISE(ABORT) per key into a BEFORE INSERT trigger. ensure_guards reads
 * sqlite_master once and creates, in one WriteTransaction, only the triggers that are missing on
 * tables that exist.
 */
#include "database/ledger_guards.h"

#include <QSet>

#include "database/connection.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ledger_guards {
namespace {

// Tables whose rows are keyed by another column pass it, for example transaction_id for the
// discount summaries.
GuardKey id_key(const QString& column = u"id"_s) {
    return GuardKey{{column}};
}

// A column unique only where it is set.
GuardKey set_key(const QString& column) {
    // set_key("request_key") gives terms {"request_key"} and the condition "@request_key IS NOT
    // NULL", so rows without a request key never collide on it.
    return GuardKey{{column}, u"@%1 IS NOT NULL"_s.arg(column)};
}

// The trigger name comes from the table: "transactions" gives "prevent_transactions_replace".
// ensure_guards looks triggers up by this name, so renaming a guard would create a second trigger
// on databases that already have the old one.
LedgerGuard guard(const QString& table, const QString& message, std::vector<GuardKey> keys) {
    return LedgerGuard{table, u"prevent_%1_replace"_s.arg(table), message, std::move(keys)};
}

std::vector<LedgerGuard> build_guards() {
    // Messages shared by several tables of one kind, so each kind refuses with one text.
    const QString sale_snapshot_message = u"Snapshot diskon bersifat immutable"_s;
    const QString member_price_message = u"Snapshot harga member immutable"_s;
    const QString promotion_message = u"Snapshot promo immutable"_s;
    const QString point_message = u"Ledger poin bersifat immutable"_s;
    const QString supplier_ledger_message = u"Ledger supplier tidak dapat dihapus"_s;
    const QString receipt_message = u"Penerimaan barang tidak dapat dihapus"_s;
    // A key written {{terms}} compares only those terms. The longer form {{terms}, condition,
    // message} adds the partial index's condition and, for products, a message of its own. Within
    // a guard the keys are checked in list order, so the first key that collides gives the refusal
    // text.
    return {
        // Sales, returns and their snapshots.
        guard(u"transactions"_s, u"Transaksi final tidak dapat dihapus"_s, {id_key(), {{u"invoice"_s}}}),
        guard(u"transaction_items"_s, u"Item transaksi final tidak dapat dihapus"_s, {id_key()}),
        guard(u"transaction_payments"_s, u"Pembayaran transaksi tidak dapat dihapus"_s,
              {id_key(), {{u"transaction_id"_s, u"payment_method"_s}}}),
        guard(u"returns"_s, u"Retur final tidak dapat dihapus"_s, {id_key(), set_key(u"return_number"_s)}),
        guard(u"return_items"_s, u"Item retur final tidak dapat dihapus"_s, {id_key()}),
        guard(u"debt_payments"_s, u"Pembayaran hutang tidak dapat dihapus"_s,
              {id_key(), set_key(u"request_key"_s)}),
        guard(u"transaction_discount_summaries"_s, sale_snapshot_message, {id_key(u"transaction_id"_s)}),
        guard(u"transaction_item_discount_allocations"_s, sale_snapshot_message,
              {id_key(u"transaction_item_id"_s)}),
        guard(u"held_cart_discount_summaries"_s, sale_snapshot_message, {id_key(u"held_cart_id"_s)}),
        guard(u"return_item_discount_allocations"_s, sale_snapshot_message, {id_key(u"return_item_id"_s)}),
        guard(u"transaction_item_member_price_snapshots"_s, member_price_message,
              {id_key(u"transaction_item_id"_s)}),
        guard(u"held_cart_item_member_price_snapshots"_s, member_price_message,
              {id_key(u"held_cart_item_id"_s)}),
        guard(u"transaction_item_promotion_snapshots"_s, promotion_message,
              {id_key(u"transaction_item_id"_s)}),
        guard(u"held_cart_item_promotion_snapshots"_s, promotion_message, {id_key(u"held_cart_item_id"_s)}),
        guard(u"return_item_promotion_allocations"_s, promotion_message, {id_key(u"return_item_id"_s)}),
        // Held carts.
        guard(u"held_carts"_s, u"Hold tidak dapat dihapus"_s,
              {id_key(), {{u"shift_id"_s, u"LOWER(@label)"_s}, u"@status = 'HELD'"_s}}),
        guard(u"held_cart_items"_s, u"Item hold tidak dapat dihapus"_s, {id_key()}),
        // Member points.
        guard(u"member_point_ledger"_s, point_message,
              {id_key(),
               {{u"request_key"_s}},
               {{u"event_type"_s, u"source_type"_s, u"source_id"_s}, u"@source_id IS NOT NULL"_s}}),
        guard(u"transaction_point_summaries"_s, point_message,
              {id_key(u"transaction_id"_s), {{u"request_key"_s}}}),
        guard(u"return_point_summaries"_s, point_message, {id_key(u"return_id"_s)}),
        // Stock.
        guard(u"inventory_movements"_s, u"Pergerakan stok tidak dapat dihapus"_s,
              {id_key(),
               set_key(u"request_key"_s),
               set_key(u"purchase_receipt_item_id"_s),
               set_key(u"supplier_return_item_id"_s),
               {{u"reference_type"_s, u"reference_id"_s}, u"@reference_type = 'stock_adjustment'"_s}}),
        guard(u"stock_counts"_s, u"Sesi opname tidak dapat dihapus"_s, {id_key()}),
        guard(u"stock_adjustments"_s, u"Penyesuaian stok tidak dapat dihapus"_s,
              {id_key(), {{u"stock_count_item_id"_s}}}),
        // Purchasing.
        guard(u"suppliers"_s, u"Supplier tidak dapat dihapus"_s, {id_key(), {{u"supplier_code"_s}}}),
        guard(u"purchase_orders"_s, u"Purchase Order tidak dapat dihapus"_s, {id_key(), {{u"po_number"_s}}}),
        guard(u"purchase_receipts"_s, receipt_message,
              {id_key(), {{u"receipt_number"_s}}, {{u"request_key"_s}}}),
        guard(u"purchase_receipt_items"_s, receipt_message,
              {id_key(), {{u"purchase_receipt_id"_s, u"purchase_order_item_id"_s}}}),
        guard(u"supplier_invoices"_s, u"Tagihan supplier tidak dapat dihapus"_s,
              {id_key(),
               {{u"internal_invoice_number"_s}},
               {{u"supplier_id"_s, u"supplier_invoice_number"_s},
                u"@supplier_invoice_number IS NOT NULL AND length(trim(@supplier_invoice_number)) > 0"_s}}),
        guard(u"supplier_invoice_receipts"_s, supplier_ledger_message,
              {{{u"supplier_invoice_id"_s, u"purchase_receipt_id"_s}}, {{u"purchase_receipt_id"_s}}}),
        guard(u"supplier_payments"_s, supplier_ledger_message,
              {id_key(), {{u"payment_number"_s}}, {{u"request_key"_s}}}),
        guard(u"supplier_returns"_s, u"Retur supplier tidak dapat dihapus"_s,
              {id_key(), {{u"return_number"_s}}, {{u"request_key"_s}}, {{u"completion_request_key"_s}}}),
        guard(u"supplier_credits"_s, u"Nota kredit supplier tidak dapat dihapus"_s,
              {id_key(), {{u"credit_number"_s}}, {{u"supplier_return_id"_s}}}),
        guard(u"supplier_credit_allocations"_s, supplier_ledger_message, {id_key(), {{u"request_key"_s}}}),
        guard(u"supplier_return_offsets"_s, u"Offset retur tidak dapat dihapus"_s,
              {id_key(), {{u"supplier_return_id"_s}}, {{u"supplier_credit_id"_s}}}),
        // Expenses.
        guard(u"expense_categories"_s, u"Kategori pengeluaran tidak dapat dihapus"_s,
              {id_key(), {{u"code"_s}}}),
        guard(u"operating_expenses"_s, u"Pengeluaran operasional tidak dapat dihapus"_s,
              {id_key(), {{u"expense_number"_s}}, {{u"request_key"_s}}}),
        // The cash book's own guard predates the operating-expense key.
        LedgerGuard{u"cash_movements"_s,
                    u"prevent_cash_movements_expense_replace"_s,
                    u"Cash movement tidak dapat diubah"_s,
                    {{{u"reference_type"_s, u"reference_id"_s}, u"@reference_type = 'operating_expense'"_s}}},
        // Lines of drafts: their triggers check only the new row's draft, so a colliding id could take
        // away a line of a finished document. Their unique keys name the document, so they cannot.
        guard(u"purchase_order_items"_s, u"Item PO tidak dapat dihapus"_s, {id_key()}),
        guard(u"stock_count_items"_s, u"Item opname tidak dapat dihapus"_s, {id_key()}),
        guard(u"supplier_return_items"_s, u"Item retur supplier tidak dapat dihapus"_s, {id_key()}),
        // Catalogue rows with protected fields: a referenced product or a frozen point balance.
        // A colliding barcode says what the product form says.
        guard(u"products"_s, u"Produk tidak dapat ditimpa"_s,
              {id_key(), {{u"barcode"_s}, {}, u"Barcode sudah digunakan."_s}}),
        guard(u"members"_s, u"Member tidak dapat ditimpa"_s, {id_key()}),
    };
}

// "LOWER(@label)" becomes "LOWER(label)": the existing row's columns, unqualified inside the
// subquery on the guarded table.
QString existing_term(const QString& term) {
    return QString(term).remove(u'@');
}

// A marked term has each "@" replaced by the prefix, so "LOWER(@label)" with "NEW." gives
// "LOWER(NEW.label)". A plain column is prefixed, so "invoice" gives "NEW.invoice".
QString new_term(const QString& term, const QString& new_row) {
    return term.contains(u'@') ? QString(term).replace(u"@"_s, new_row) : new_row + term;
}

// Doubles single quotes so the message is one SQL string literal: it's becomes 'it''s'.
QString quoted(const QString& text) {
    return u"'"_s + QString(text).replace(u"'"_s, u"''"_s) + u"'"_s;
}

}  // namespace

const std::vector<LedgerGuard>& guards() {
    // Built on first call and kept for the program's lifetime; ensure_guards keeps pointers into
    // it.
    static const std::vector<LedgerGuard> all = build_guards();
    return all;
}

QString collision_condition(const LedgerGuard& guard, const GuardKey& key, const QString& new_row) {
    QStringList match;
    // Each term is compared with "=", so a NULL in any term on either side never matches.
    for (const QString& term : key.terms)
        match.append(existing_term(term) + u" = "_s + new_term(term, new_row));
    QString lookup = u"EXISTS (SELECT 1 FROM %1 WHERE %2"_s.arg(guard.table, match.join(u" AND "_s));
    // A full key, for example transactions on invoice, gives "EXISTS (SELECT 1 FROM transactions
    // WHERE invoice = NEW.invoice)".
    if (key.condition.isEmpty()) return lookup + u")"_s;
    // The partial index's own condition in the lookup lets SQLite search that index.
    lookup += u" AND "_s + existing_term(key.condition) + u")"_s;
    // For the held_carts key this gives "(NEW.status = 'HELD') AND EXISTS (SELECT 1 FROM
    // held_carts WHERE shift_id = NEW.shift_id AND LOWER(label) = LOWER(NEW.label) AND status =
    // 'HELD')": a new row outside the condition cannot collide.
    return u"(%1) AND %2"_s.arg(new_term(key.condition, new_row), lookup);
}

// Each key becomes "SELECT RAISE(ABORT, message) WHERE condition;", so the INSERT is aborted by
// the first key that matches, with that key's message or else the guard's.
QString trigger_sql(const LedgerGuard& guard) {
    QString sql =
        u"CREATE TRIGGER IF NOT EXISTS %1\nBEFORE INSERT ON %2\nBEGIN\n"_s.arg(guard.trigger, guard.table);
    for (const GuardKey& key : guard.keys) {
        sql += u"    SELECT RAISE(ABORT, %1)\n    WHERE %2;\n"_s.arg(
            quoted(key.message.isEmpty() ? guard.message : key.message),
            collision_condition(guard, key, u"NEW."_s));
    }
    return sql + u"END"_s;
}

void ensure_guards(Cursor& cursor) {
    QSet<QString> tables;
    QSet<QString> triggers;
    // One query fetches both tables and triggers; column 0 is the type and column 1 the name.
    for (const Row& row :
         cursor.execute(u"SELECT type, name FROM sqlite_master WHERE type IN ('table', 'trigger')"_s)
             .fetchall()) {
        (row.at(0).toString() == u"table" ? tables : triggers).insert(row.at(1).toString());
    }
    std::vector<const LedgerGuard*> missing;
    for (const LedgerGuard& guard : guards()) {
        // A table that does not exist yet is skipped; its guard is created by a later call once
        // the table is there. An existing trigger is matched by name only, and its body is not
        // compared.
        if (tables.contains(guard.table) && !triggers.contains(guard.trigger)) missing.push_back(&guard);
    }
    if (missing.empty()) return;
    // All missing triggers are created together and committed only after every CREATE has run.
    WriteTransaction transaction(cursor);
    for (const LedgerGuard* guard : missing)
        cursor.execute(trigger_sql(*guard));
    transaction.commit();
}

}  // namespace talvor::ledger_guards
