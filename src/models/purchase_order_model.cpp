/*
 * Stores purchase orders and reads them back. save_draft checks its input and the supplier, turns
 * request lines into prepared lines priced and converted from the product as it is now, and writes
 * the header, the lines and an audit row in one transaction. mark_ordered and cancel move a PO out
 * of Draft. Each of those writes repeats its status test in the UPDATE's WHERE clause and checks
 * the row count, so a PO changed by someone else in the meantime makes it throw before commit.
 * Every writer returns the PO re-read with read_with_cursor.
 */
#include "models/purchase_order_model.h"

#include <QJsonObject>
#include <set>
#include <utility>

#include "access/audit_log_service.h"
#include "database/write_transaction.h"
#include "models/product_model.h"
#include "models/purchasing_rules.h"
#include "models/supplier_model.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// One PO with its supplier and the sums over its lines.
const QString kSelect =
    u"SELECT po.id, po.po_number, po.supplier_id, s.supplier_code, s.name AS supplier_name, po.status, "
    u"po.order_date, po.expected_date, po.notes, po.subtotal_snapshot, po.created_by, po.ordered_by, "
    u"po.created_at, po.ordered_at, po.cancelled_at, po.cancellation_reason, po.received_at, "
    u"(SELECT COUNT(*) FROM purchase_order_items i WHERE i.purchase_order_id = po.id) AS item_count, "
    u"(SELECT COALESCE(SUM(i.ordered_qty), 0) FROM purchase_order_items i WHERE i.purchase_order_id = po.id) "
    u"AS ordered_total, "
    u"(SELECT COALESCE(SUM(i.received_qty), 0) FROM purchase_order_items i WHERE i.purchase_order_id = po.id) "
    u"AS received_total "
    u"FROM purchase_orders po JOIN suppliers s ON s.id = po.supplier_id"_s;

// Lines are read in id order, which is insertion order, so a saved draft comes back with its lines
// in the order they were submitted.
const QString kLineSelect =
    u"SELECT id, purchase_order_id, product_id, product_name_snapshot, purchase_unit, conversion_qty, "
    u"ordered_qty, ordered_qty_base, received_qty, received_qty_base, unit_cost_snapshot, subtotal_snapshot "
    u"FROM purchase_order_items WHERE purchase_order_id = ? ORDER BY id"_s;

// Reads one PO row from kSelect's columns. Only ordered_by becomes optional when NULL; the other
// text columns go in as whatever Row::text yields for NULL.
PurchaseOrder order_from(const Row& row) {
    PurchaseOrder po;
    po.id = row.integer(u"id"_s);
    po.po_number = row.text(u"po_number"_s);
    po.supplier_id = row.integer(u"supplier_id"_s);
    po.supplier_code = row.text(u"supplier_code"_s);
    po.supplier_name = row.text(u"supplier_name"_s);
    po.status = row.text(u"status"_s);
    po.order_date = row.text(u"order_date"_s);
    po.expected_date = row.text(u"expected_date"_s);
    po.notes = row.text(u"notes"_s);
    po.subtotal_snapshot = row.integer(u"subtotal_snapshot"_s);
    po.created_by = row.integer(u"created_by"_s);
    if (!row.is_null(u"ordered_by"_s)) po.ordered_by = row.integer(u"ordered_by"_s);
    po.created_at = row.text(u"created_at"_s);
    po.ordered_at = row.text(u"ordered_at"_s);
    po.cancelled_at = row.text(u"cancelled_at"_s);
    po.cancellation_reason = row.text(u"cancellation_reason"_s);
    po.received_at = row.text(u"received_at"_s);
    po.item_count = row.integer(u"item_count"_s);
    po.ordered_qty_total = row.integer(u"ordered_total"_s);
    po.received_qty_total = row.integer(u"received_total"_s);
    return po;
}

PurchaseOrderLine line_from(const Row& row) {
    PurchaseOrderLine line;
    line.id = row.integer(u"id"_s);
    line.purchase_order_id = row.integer(u"purchase_order_id"_s);
    line.product_id = row.integer(u"product_id"_s);
    line.product_name_snapshot = row.text(u"product_name_snapshot"_s);
    line.purchase_unit = row.text(u"purchase_unit"_s);
    // A missing conversion reads as 1, so a line without one is treated as bought in base units.
    line.conversion_qty = row.integer(u"conversion_qty"_s, 1);
    line.ordered_qty = row.integer(u"ordered_qty"_s);
    line.ordered_qty_base = row.integer(u"ordered_qty_base"_s);
    line.received_qty = row.integer(u"received_qty"_s);
    line.received_qty_base = row.integer(u"received_qty_base"_s);
    line.unit_cost_snapshot = row.integer(u"unit_cost_snapshot"_s);
    line.subtotal_snapshot = row.integer(u"subtotal_snapshot"_s);
    return line;
}

// The unit and conversion a line is bought in, from the product as it is now.
std::pair<QString, std::int64_t> resolve_unit(const Product& product, const QString& requested) {
    // Accepts either the words "base" and "pack" or the product's own unit names. With base unit
    // "pcs" and pack "box" of 12, "base" or "pcs" gives {"pcs", 1}, and "pack" or "box" gives
    // {"box", 12}. If the pack quantity is 1 or less, or there is no pack unit, any pack request
    // throws. An empty base unit is treated as "pcs".
    const QString unit = requested.trimmed();
    const QString base_unit = product.base_unit.trimmed().isEmpty() ? u"pcs"_s : product.base_unit.trimmed();
    const QString pack_unit = product.pack_unit.trimmed();
    const std::int64_t pack_qty = product.pack_qty > 0 ? product.pack_qty : 1;
    if (unit == u"base"_s || unit == base_unit) return {base_unit, 1};
    if ((unit == u"pack"_s || (!pack_unit.isEmpty() && unit == pack_unit)) && !pack_unit.isEmpty() && pack_qty > 1)
        return {pack_unit, pack_qty};
    throw ValueError(u"Satuan pembelian tidak sesuai produk."_s);
}

struct PreparedLine {
    std::int64_t product_id = 0;
    QString name;
    QString unit;
    std::int64_t conversion = 1;
    std::int64_t qty = 0;
    Rupiah unit_cost = 0;
    Rupiah subtotal = 0;
};

// Validates each requested line against the product row read on the writer's cursor and returns
// the lines in input order. The first bad line throws, so nothing is written for the draft.
std::vector<PreparedLine> prepare_lines(Cursor& cursor, const std::vector<PurchaseOrderLineRequest>& lines) {
    std::vector<PreparedLine> prepared;
    std::set<std::pair<std::int64_t, QString>> seen;
    for (const PurchaseOrderLineRequest& line : lines) {
        purchasing::require_count(line.product_id, u"Produk"_s);
        purchasing::require_count(line.ordered_qty, u"Qty"_s);
        // The true argument here appears to allow a zero cost; quantity and product id get no such
        // argument.
        purchasing::require_count(line.unit_cost_snapshot, u"Harga beli"_s, true);
        if (line.unit_cost_snapshot > kMaxRupiahAmount) throw ValueError(u"Harga beli tidak valid."_s);
        // The product is read on the writer's cursor, so its unit and name are the ones current
        // inside this transaction. Inactive products can't be put on a PO.
        const std::optional<Product> product = ProductModel::read_by_id(cursor, line.product_id);
        if (!product) throw ValueError(u"Produk PO tidak ditemukan."_s);
        if (!product->is_active) throw ValueError(u"Produk nonaktif tidak dapat ditambahkan ke PO baru."_s);
        const auto [unit, conversion] = resolve_unit(*product, line.purchase_unit);
        // A client-supplied conversion is only cross-checked; the stored conversion always comes
        // from resolve_unit.
        if (line.conversion_qty) {
            purchasing::require_count(*line.conversion_qty, u"Konversi"_s);
            if (*line.conversion_qty != conversion) throw ValueError(u"Konversi satuan tidak sesuai produk."_s);
        }
        // The key is product plus lower-cased unit. The same product may appear once by piece and
        // once by pack, but not twice in the same unit, whatever its case.
        if (!seen.emplace(line.product_id, unit.toLower()).second)
            throw ValueError(u"Produk dan satuan yang sama tidak boleh ganda."_s);
        PreparedLine ready;
        ready.product_id = line.product_id;
        ready.name = product->name;
        ready.unit = unit;
        ready.conversion = conversion;
        ready.qty = line.ordered_qty;
        ready.unit_cost = line.unit_cost_snapshot;
        checked_mul(ready.qty, ready.conversion);
        // Line subtotal is quantity times cost per purchase unit, e.g. 3 boxes at 120000 gives
        // 360000.
        ready.subtotal = checked_mul(ready.qty, ready.unit_cost);
        prepared.push_back(std::move(ready));
    }
    return prepared;
}

Supplier active_supplier(Cursor& cursor, std::int64_t supplier_id) {
    const std::optional<Supplier> supplier = SupplierModel::read_with_cursor(cursor, supplier_id);
    if (!supplier) throw ValueError(SupplierModel::kNotFoundMessage);
    if (!supplier->is_active) throw ValueError(SupplierModel::kInactiveMessage);
    return *supplier;
}

// Throws when the PO does not exist; used by writers that need the current row inside their
// transaction.
PurchaseOrder existing(Cursor& cursor, std::int64_t po_id) {
    std::optional<PurchaseOrder> po = PurchaseOrderModel::read_with_cursor(cursor, po_id);
    if (!po) throw ValueError(u"Purchase Order tidak ditemukan."_s);
    return std::move(*po);
}

}  // namespace

std::optional<PurchaseOrder> PurchaseOrderModel::read_with_cursor(Cursor& cursor, std::int64_t po_id) {
    std::optional<Row> row = cursor.execute(kSelect + u" WHERE po.id = ?"_s, {QVariant::fromValue(po_id)}).fetchone();
    // The cursor is reset after the header fetch so the same cursor can run the line query next.
    cursor.reset();
    if (!row) return std::nullopt;
    PurchaseOrder po = order_from(*row);
    for (const Row& line : cursor.execute(kLineSelect, {QVariant::fromValue(po_id)}).fetchall())
        po.lines.push_back(line_from(line));
    return po;
}

PurchaseOrder PurchaseOrderModel::save_draft(const PurchaseOrderDraft& draft, const UserRef& current_user) const {
    // Checks that need no database (admin, ids, dates) run before the transaction is opened.
    const NormalizedUser actor = purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(draft.supplier_id, u"Supplier"_s);
    if (draft.po_id) purchasing::require_count(*draft.po_id, u"Purchase Order"_s);
    const QString order_date = purchasing::require_date(draft.order_date, u"Tanggal PO"_s);
    const std::optional<QString> expected_date =
        purchasing::optional_date(draft.expected_date, u"Tanggal perkiraan"_s);
    // Dates from require_date are compared as strings. An expected date equal to the order date
    // passes; an earlier one throws.
    if (expected_date && *expected_date < order_date)
        throw ValueError(u"Tanggal perkiraan tidak boleh sebelum tanggal PO."_s);

    Cursor cursor(connection());
    // Supplier check, line preparation, writes and audit row all happen inside this one
    // transaction, and any throw before commit leaves commit uncalled.
    WriteTransaction transaction(cursor);
    active_supplier(cursor, draft.supplier_id);
    const std::vector<PreparedLine> lines = prepare_lines(cursor, draft.lines);
    Rupiah subtotal = 0;
    // The header subtotal is the sum of the line subtotals; mark_ordered later rejects a PO whose
    // stored lines no longer add up to it.
    for (const PreparedLine& line : lines) subtotal = checked_add(subtotal, line.subtotal);
    const QVariant expected = expected_date ? QVariant(*expected_date) : QVariant();
    const QVariant notes = purchasing::optional_text(draft.notes);

    std::int64_t po_id = 0;
    QString action;
    if (!draft.po_id) {
        // The number prefix is "PO-" plus the order date with its dashes removed, plus "-".
        // next_document_number picks the sequence after that prefix.
        const QString number = purchasing::next_document_number(
            cursor, "purchase_orders", "po_number", u"PO-"_s + QString(order_date).remove(u'-') + u"-"_s);
        cursor.execute(
            u"INSERT INTO purchase_orders (po_number, supplier_id, status, order_date, expected_date, notes, "
            u"subtotal_snapshot, created_by, created_at) VALUES (?, ?, 'DRAFT', ?, ?, ?, ?, ?, ?)"_s,
            {number, QVariant::fromValue(draft.supplier_id), order_date, expected, notes,
             QVariant::fromValue(subtotal), QVariant::fromValue(*actor.id), utc_now_string()});
        po_id = cursor.lastrowid();
        action = u"PURCHASE_ORDER_CREATE"_s;
    } else {
        po_id = *draft.po_id;
        // An edit replaces the lines wholesale. Old lines are deleted and the prepared ones are
        // inserted afresh below, so line ids change on every save.
        const PurchaseOrder before = existing(cursor, po_id);
        if (before.status != po_status::kDraft) throw ValueError(u"Hanya PO Draft yang dapat diubah."_s);
        cursor.execute(u"DELETE FROM purchase_order_items WHERE purchase_order_id = ?"_s, {QVariant::fromValue(po_id)});
        cursor.execute(
            u"UPDATE purchase_orders SET supplier_id = ?, order_date = ?, expected_date = ?, notes = ?, "
            u"subtotal_snapshot = ? WHERE id = ? AND status = 'DRAFT'"_s,
            {QVariant::fromValue(draft.supplier_id), order_date, expected, notes, QVariant::fromValue(subtotal),
             QVariant::fromValue(po_id)});
        // The UPDATE's own status test catches a PO that stopped being a draft after existing()
        // read it.
        if (cursor.rowcount() != 1) throw ValueError(u"Hanya PO Draft yang dapat diubah."_s);
        action = u"PURCHASE_ORDER_UPDATE"_s;
    }
    std::vector<QVariantList> rows;
    rows.reserve(lines.size());
    for (const PreparedLine& line : lines) {
        // ordered_qty_base is ordered quantity times conversion, e.g. 3 boxes of 12 give 36.
        rows.push_back({QVariant::fromValue(po_id), QVariant::fromValue(line.product_id), line.name, line.unit,
                        QVariant::fromValue(line.conversion), QVariant::fromValue(line.qty),
                        QVariant::fromValue(checked_mul(line.qty, line.conversion)),
                        QVariant::fromValue(line.unit_cost), QVariant::fromValue(line.subtotal)});
    }
    // A draft may be saved with no lines; mark_ordered is where at least one line is required.
    if (!rows.empty()) {
        cursor.executemany(
            u"INSERT INTO purchase_order_items (purchase_order_id, product_id, product_name_snapshot, "
            u"purchase_unit, conversion_qty, ordered_qty, ordered_qty_base, unit_cost_snapshot, "
            u"subtotal_snapshot) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            rows);
    }

    AuditEntry entry = AuditEntry::about(action, u"purchasing"_s, u"purchase_order"_s, QString::number(po_id));
    entry.new_value = QJsonObject{{u"supplier_id"_s, static_cast<qint64>(draft.supplier_id)},
                                  {u"status"_s, po_status::kDraft},
                                  {u"item_count"_s, static_cast<qint64>(lines.size())},
                                  {u"subtotal_snapshot"_s, static_cast<qint64>(subtotal)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    // value() is safe here in the sense that the row was just written on this cursor; the returned
    // PO includes its fresh lines.
    return read_with_cursor(cursor, po_id).value();
}

PurchaseOrder PurchaseOrderModel::mark_ordered(std::int64_t po_id, const UserRef& current_user) const {
    const NormalizedUser actor = purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(po_id, u"Purchase Order"_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const PurchaseOrder po = existing(cursor, po_id);
    if (po.status != po_status::kDraft) throw ValueError(u"Hanya PO Draft yang dapat ditandai Dipesan."_s);
    // The supplier must still be active when the PO is ordered, not only when it was drafted.
    active_supplier(cursor, po.supplier_id);
    if (po.lines.empty()) throw ValueError(u"PO harus memiliki minimal satu item."_s);
    Rupiah sum = 0;
    for (const PurchaseOrderLine& line : po.lines) sum = checked_add(sum, line.subtotal_snapshot);
    // Recomputes the total from the stored line subtotals and refuses to order if it differs from
    // the header snapshot.
    if (sum != po.subtotal_snapshot) throw ValueError(u"Total PO tidak konsisten."_s);
    cursor.execute(
        u"UPDATE purchase_orders SET status = 'ORDERED', ordered_by = ?, ordered_at = ? "
        u"WHERE id = ? AND status = 'DRAFT'"_s,
        {QVariant::fromValue(*actor.id), utc_now_string(), QVariant::fromValue(po_id)});
    if (cursor.rowcount() != 1) throw ValueError(u"Hanya PO Draft yang dapat ditandai Dipesan."_s);

    AuditEntry entry =
        AuditEntry::about(u"PURCHASE_ORDER_ORDERED"_s, u"purchasing"_s, u"purchase_order"_s, QString::number(po_id));
    entry.old_value = QJsonObject{{u"status"_s, po_status::kDraft}};
    entry.new_value = QJsonObject{{u"status"_s, po_status::kOrdered},
                                  {u"subtotal_snapshot"_s, static_cast<qint64>(po.subtotal_snapshot)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return read_with_cursor(cursor, po_id).value();
}

PurchaseOrder PurchaseOrderModel::cancel(std::int64_t po_id, const QString& reason,
                                         const UserRef& current_user) const {
    purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(po_id, u"Purchase Order"_s);
    const QString why = reason.trimmed();
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const PurchaseOrder po = existing(cursor, po_id);
    // Drafts and POs for which receivable() holds can be cancelled; any other status throws.
    if (po.status != po_status::kDraft && !po.receivable()) throw ValueError(u"PO tidak dapat dibatalkan."_s);
    // Only cancelling a PO that has left Draft needs a reason. For a draft an empty reason is
    // stored as NULL and the audit row gets a fixed reason text instead.
    if (po.status != po_status::kDraft && why.isEmpty())
        throw ValueError(u"Alasan wajib untuk membatalkan PO yang sudah dipesan."_s);
    cursor.execute(
        u"UPDATE purchase_orders SET status = 'CANCELLED', cancelled_at = ?, cancellation_reason = ? "
        u"WHERE id = ? AND status = ?"_s,
        {utc_now_string(), why.isEmpty() ? QVariant() : QVariant(why), QVariant::fromValue(po_id), po.status});
    if (cursor.rowcount() != 1) throw ValueError(u"PO tidak dapat dibatalkan."_s);

    AuditEntry entry =
        AuditEntry::about(u"PURCHASE_ORDER_CANCEL"_s, u"purchasing"_s, u"purchase_order"_s, QString::number(po_id));
    entry.old_value = QJsonObject{{u"status"_s, po.status}};
    entry.new_value = QJsonObject{{u"status"_s, po_status::kCancelled}};
    entry.reason = why.isEmpty() ? u"Membatalkan PO Draft"_s : why;
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return read_with_cursor(cursor, po_id).value();
}

std::optional<PurchaseOrder> PurchaseOrderModel::get_by_id(std::int64_t po_id) const {
    // Reads on the model's own cursor outside any transaction.
    return read_with_cursor(cursor(), po_id);
}

std::vector<PurchaseOrder> PurchaseOrderModel::list_filtered(const PurchaseOrderFilter& filter) const {
    // "WHERE 1 = 1" lets every optional filter below be appended uniformly with " AND".
    QString sql = kSelect + u" WHERE 1 = 1"_s;
    QVariantList params;
    // A status that is empty after trimming is ignored instead of matching nothing.
    if (filter.status && !filter.status->trimmed().isEmpty()) {
        sql += u" AND po.status = ?"_s;
        params << filter.status->trimmed();
    }
    if (filter.supplier_id) {
        sql += u" AND po.supplier_id = ?"_s;
        params << QVariant::fromValue(*filter.supplier_id);
    }
    if (filter.date_from) {
        sql += u" AND po.order_date >= ?"_s;
        // Filter dates go through require_date, so a malformed date throws instead of silently
        // filtering.
        params << purchasing::require_date(*filter.date_from, u"Tanggal awal"_s);
    }
    if (filter.date_until) {
        sql += u" AND po.order_date <= ?"_s;
        params << purchasing::require_date(*filter.date_until, u"Tanggal akhir"_s);
    }
    sql += u" ORDER BY po.order_date DESC, po.id DESC"_s;
    std::vector<PurchaseOrder> orders;
    for (const Row& row : fetch_all(sql, params)) orders.push_back(order_from(row));
    return orders;
}

std::vector<PurchaseOrder> PurchaseOrderModel::list_with_lines_in(const QStringList& statuses) const {
    // One placeholder is built per status, so the values are bound, not spliced into the SQL.
    QStringList marks;
    QVariantList params;
    for (const QString& status : statuses) {
        marks << u"?"_s;
        params << status;
    }
    // The EXISTS clause drops POs without any lines.
    const QString sql = kSelect + u" WHERE po.status IN (%1) AND EXISTS (SELECT 1 FROM purchase_order_items i "
                                  u"WHERE i.purchase_order_id = po.id) ORDER BY po.order_date DESC, po.id DESC"_s
                                      .arg(marks.join(u", "_s));
    std::vector<PurchaseOrder> orders;
    for (const Row& row : fetch_all(sql, params)) orders.push_back(order_from(row));
    return orders;
}

}  // namespace talvor
