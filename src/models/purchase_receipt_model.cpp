/*
 * Posts goods receipts against ordered purchase orders and reads them back. create_receipt runs
 * one transaction that refuses a reused request key, re-reads the PO, validates the lines, and
 * writes the receipt header, its items and a stock movement per accepted line. It then updates the
 * product's cost prices and the PO lines' received quantities, moves the PO status, and writes
 * audit rows. Writes that depend on earlier reads repeat the value they read in their WHERE clause
 * and throw when no row matches. The readers share kSelect and kLineSelect with read_receipt.
 */
#include "models/purchase_receipt_model.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <map>
#include <set>

#include "access/audit_log_service.h"
#include "database/request_key.h"
#include "database/write_transaction.h"
#include "models/purchase_order_model.h"
#include "models/purchasing_rules.h"
#include "models/stock_ledger.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The request-key column of purchase_receipts is what refuse_replay checks a new key against.
const RequestKeyColumn kReceiptRequests{"purchase_receipts"};

// The user join is a LEFT JOIN so a receipt whose receiving user row is gone is still listed; the
// supplier and PO joins are inner.
const QString kSelect =
    u"SELECT r.id, r.receipt_number, r.request_key, r.purchase_order_id, po.po_number, r.supplier_id, "
    u"s.name AS supplier_name, r.received_at, r.received_by, u.username AS received_by_name, r.notes, "
    u"r.total_received_value, r.status, r.created_at, "
    u"(SELECT COUNT(*) FROM purchase_receipt_items i WHERE i.purchase_receipt_id = r.id) AS item_count "
    u"FROM purchase_receipts r JOIN purchase_orders po ON po.id = r.purchase_order_id "
    u"JOIN suppliers s ON s.id = r.supplier_id LEFT JOIN users u ON u.id = r.received_by"_s;

const QString kLineSelect =
    u"SELECT id, purchase_receipt_id, purchase_order_item_id, product_id, product_name_snapshot, purchase_unit, "
    u"conversion_qty, ordered_qty_snapshot, previously_received_qty, received_qty, received_qty_base, "
    u"damaged_qty, shortage_qty, actual_unit_cost, unit_cost_base_snapshot, subtotal_received "
    u"FROM purchase_receipt_items WHERE purchase_receipt_id = ? ORDER BY id"_s;

PurchaseReceipt receipt_from(const Row& row) {
    PurchaseReceipt receipt;
    receipt.id = row.integer(u"id"_s);
    receipt.receipt_number = row.text(u"receipt_number"_s);
    receipt.request_key = row.text(u"request_key"_s);
    receipt.purchase_order_id = row.integer(u"purchase_order_id"_s);
    receipt.po_number = row.text(u"po_number"_s);
    receipt.supplier_id = row.integer(u"supplier_id"_s);
    receipt.supplier_name = row.text(u"supplier_name"_s);
    receipt.received_at = row.text(u"received_at"_s);
    receipt.received_by = row.integer(u"received_by"_s);
    receipt.received_by_name = row.text(u"received_by_name"_s);
    receipt.notes = row.text(u"notes"_s);
    receipt.total_received_value = row.integer(u"total_received_value"_s);
    receipt.status = row.text(u"status"_s);
    receipt.created_at = row.text(u"created_at"_s);
    receipt.item_count = row.integer(u"item_count"_s);
    return receipt;
}

PurchaseReceiptLine receipt_line_from(const Row& row) {
    PurchaseReceiptLine line;
    line.id = row.integer(u"id"_s);
    line.purchase_receipt_id = row.integer(u"purchase_receipt_id"_s);
    line.purchase_order_item_id = row.integer(u"purchase_order_item_id"_s);
    line.product_id = row.integer(u"product_id"_s);
    line.product_name_snapshot = row.text(u"product_name_snapshot"_s);
    line.purchase_unit = row.text(u"purchase_unit"_s);
    line.conversion_qty = row.integer(u"conversion_qty"_s, 1);
    line.ordered_qty_snapshot = row.integer(u"ordered_qty_snapshot"_s);
    line.previously_received_qty = row.integer(u"previously_received_qty"_s);
    line.received_qty = row.integer(u"received_qty"_s);
    line.received_qty_base = row.integer(u"received_qty_base"_s);
    line.damaged_qty = row.integer(u"damaged_qty"_s);
    line.shortage_qty = row.integer(u"shortage_qty"_s);
    line.actual_unit_cost = row.integer(u"actual_unit_cost"_s);
    line.unit_cost_base_snapshot = row.integer(u"unit_cost_base_snapshot"_s);
    line.subtotal_received = row.integer(u"subtotal_received"_s);
    return line;
}

// The cursor is reset after the header fetch so it can run the line query; lines come back in
// insertion order.
std::optional<PurchaseReceipt> read_receipt(Cursor& cursor, std::int64_t receipt_id) {
    std::optional<Row> row =
        cursor.execute(kSelect + u" WHERE r.id = ?"_s, {QVariant::fromValue(receipt_id)}).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    PurchaseReceipt receipt = receipt_from(*row);
    for (const Row& line : cursor.execute(kLineSelect, {QVariant::fromValue(receipt_id)}).fetchall())
        receipt.lines.push_back(receipt_line_from(line));
    return receipt;
}

// A receipt line ready to be written, in input order.
struct PreparedLine {
    PurchaseOrderLine po_line;
    // Counted in the PO line's purchase unit, like damaged and shortage.
    std::int64_t arrived = 0;
    std::int64_t damaged = 0;
    std::int64_t shortage = 0;
    Rupiah actual_cost = 0;
    // Arrived minus damaged; only this count enters stock and the PO line's received quantity.
    std::int64_t accepted = 0;
    std::int64_t accepted_base = 0;
    Rupiah base_cost = 0;  // whole rupiah, halves up
    Rupiah value = 0;
};

// Checks each requested line against the PO as read inside the transaction and returns the lines
// that carry something. Every check runs before the skip test, so even an all-zero line must name
// a real item of this PO and appear once.
std::vector<PreparedLine> prepare_lines(const PurchaseOrder& po, const std::vector<ReceiptLineRequest>& lines) {
    if (lines.empty()) throw ValueError(u"Penerimaan harus memiliki minimal satu item."_s);
    std::map<std::int64_t, const PurchaseOrderLine*> po_lines;
    // The map holds pointers into po.lines, so it is valid only while po is alive and unchanged,
    // which holds for this call.
    for (const PurchaseOrderLine& line : po.lines) po_lines.emplace(line.id, &line);
    std::set<std::int64_t> seen;
    std::vector<PreparedLine> prepared;
    std::int64_t total_arrived = 0;
    for (const ReceiptLineRequest& line : lines) {
        purchasing::require_count(line.purchase_order_item_id, u"Item PO"_s);
        if (!seen.insert(line.purchase_order_item_id).second)
            throw ValueError(u"Item PO tidak boleh dicatat dua kali dalam satu penerimaan."_s);
        // Zero is allowed for all four quantities and the cost; negative values throw.
        purchasing::require_count(line.qty_arrived, u"Qty datang"_s, true);
        purchasing::require_count(line.damaged_qty, u"Qty rusak"_s, true);
        purchasing::require_count(line.shortage_qty, u"Qty kurang"_s, true);
        purchasing::require_count(line.actual_unit_cost, u"Harga aktual"_s, true);
        if (line.actual_unit_cost > kMaxRupiahAmount) throw ValueError(u"Harga aktual tidak valid."_s);
        if (line.damaged_qty > line.qty_arrived) throw ValueError(u"Qty rusak tidak boleh melebihi Qty datang."_s);
        const auto found = po_lines.find(line.purchase_order_item_id);
        if (found == po_lines.end()) throw ValueError(u"Item tidak berasal dari Purchase Order tersebut."_s);
        const PurchaseOrderLine& po_line = *found->second;
        const std::int64_t remaining = po_line.remaining_qty();
        if (line.qty_arrived > remaining) throw ValueError(u"Qty datang melebihi sisa Purchase Order."_s);
        // Shortage may only cover what is still missing after this arrival. With 10 remaining and
        // 6 arriving, shortage is at most 4.
        if (line.shortage_qty > remaining - line.qty_arrived)
            throw ValueError(u"Qty kurang melebihi sisa yang belum datang."_s);
        // A line with nothing arrived and no shortage is dropped without being written.
        if (line.qty_arrived == 0 && line.shortage_qty == 0) continue;
        PreparedLine ready;
        ready.po_line = po_line;
        ready.arrived = line.qty_arrived;
        ready.damaged = line.damaged_qty;
        ready.shortage = line.shortage_qty;
        ready.actual_cost = line.actual_unit_cost;
        ready.accepted = line.qty_arrived - line.damaged_qty;
        // Base quantity is accepted times conversion, e.g. 5 boxes of 12 give 60 pieces.
        ready.accepted_base = checked_mul(ready.accepted, po_line.conversion_qty);
        ready.base_cost = pack_unit_cost(line.actual_unit_cost, po_line.conversion_qty);
        // Value counts only accepted units at the purchase-unit price, so damaged units add
        // nothing to the receipt total.
        ready.value = checked_mul(ready.accepted, line.actual_unit_cost);
        total_arrived = checked_add(total_arrived, line.qty_arrived);
        prepared.push_back(std::move(ready));
    }
    // Shortage-only lines pass the loop, but a receipt needs at least one arrived unit overall.
    if (prepared.empty() || total_arrived <= 0) throw ValueError(u"Isi minimal satu Qty datang."_s);
    return prepared;
}

// The product as a receipt needs it: its whole stock and its units.
struct ReceivedProduct {
    std::int64_t stock = 0;
    QString pack_unit;
    std::int64_t pack_qty = 1;
};

// Reads the stock and pack data needed to post a movement; a missing product throws.
ReceivedProduct read_product(Cursor& cursor, std::int64_t product_id) {
    std::optional<Row> row = cursor
                                 .execute(u"SELECT stock, pack_unit, pack_qty FROM products WHERE id = ?"_s,
                                          {QVariant::fromValue(product_id)})
                                 .fetchone();
    cursor.reset();
    if (!row) throw ValueError(u"Produk PO tidak ditemukan."_s);
    // Stock is read as a double and must be a whole number within 1e-6. Its magnitude must not
    // exceed 9e15, which stays below the largest integer a double holds exactly. A fractional
    // value such as 2.5 throws instead of being rounded away.
    const double stored = row->at(0).isNull() ? 0.0 : row->at(0).toDouble();
    const double whole = std::round(stored);
    if (!std::isfinite(stored) || std::fabs(stored - whole) > 1e-6 || std::fabs(whole) > 9e15)
        throw ValueError(u"Stok legacy pecahan tidak dapat diterima otomatis."_s);
    ReceivedProduct product;
    product.stock = static_cast<std::int64_t>(whole);
    product.pack_unit = row->at(1).toString().trimmed();
    // A NULL, zero or negative pack quantity becomes 1.
    product.pack_qty = std::max<std::int64_t>(row->at(2).isNull() ? 1 : row->at(2).toLongLong(), 1);
    return product;
}

}  // namespace

// Accepts exactly "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd". A date alone becomes that day at
// 00:00:00, and no value means the current UTC time. The size checks reject texts that Qt parses
// but that differ in length from the format.
QString PurchaseReceiptModel::receipt_time(const std::optional<QString>& given) {
    if (!given) return utc_now_string();
    const QString text = given->trimmed();
    const QDateTime full = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    if (text.size() == 19 && full.isValid()) return text;
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (text.size() == 10 && date.isValid()) return text + u" 00:00:00"_s;
    throw ValueError(u"Waktu penerimaan tidak valid."_s);
}

PurchaseReceipt PurchaseReceiptModel::create_receipt(const PurchaseReceiptRequest& request,
                                                     const UserRef& current_user) const {
    // Admin, PO id, request key and time are checked before the transaction opens.
    const NormalizedUser actor = purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(request.po_id, u"Purchase Order"_s);
    const QString key =
        RequestKey::take(request.request_key, u"Identitas proses penerimaan tidak valid."_s);
    const QString received_at = receipt_time(request.received_at);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The replay check runs inside the transaction, so two submissions with the same key can't
    // both get past it.
    RequestKey::refuse_replay(cursor, kReceiptRequests, key, kAlreadyProcessedMessage);
    const std::optional<PurchaseOrder> po = PurchaseOrderModel::read_with_cursor(cursor, request.po_id);
    // A missing PO and one in a non-receivable status give the same error.
    if (!po || !po->receivable()) throw ValueError(u"PO tidak dapat menerima barang pada status saat ini."_s);
    const std::vector<PreparedLine> lines = prepare_lines(*po, request.lines);

    const QString number = purchasing::next_document_number(
        cursor, "purchase_receipts", "receipt_number", u"GR-"_s + received_at.left(10).remove(u'-') + u"-"_s);
    Rupiah total = 0;
    for (const PreparedLine& line : lines) total = checked_add(total, line.value);
    const QString now = utc_now_string();
    // The header is inserted first with the final total so its id can be referenced by the items
    // and the stock movements.
    cursor.execute(
        u"INSERT INTO purchase_receipts (receipt_number, request_key, purchase_order_id, supplier_id, received_at, "
        u"received_by, notes, total_received_value, status, created_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'COMPLETED', ?)"_s,
        {number, key, QVariant::fromValue(po->id), QVariant::fromValue(po->supplier_id), received_at,
         QVariant::fromValue(*actor.id), purchasing::optional_text(request.notes), QVariant::fromValue(total), now});
    const std::int64_t receipt_id = cursor.lastrowid();

    // Stock carried from line to line: one product may arrive on two lines (by piece and by pack).
    std::map<std::int64_t, ReceivedProduct> products;
    QJsonArray audit_items;
    for (const PreparedLine& line : lines) {
        const PurchaseOrderLine& po_line = line.po_line;
        // previously_received_qty stores the PO line's received count as read before this receipt.
        cursor.execute(
            u"INSERT INTO purchase_receipt_items (purchase_receipt_id, purchase_order_item_id, product_id, "
            u"product_name_snapshot, purchase_unit, conversion_qty, ordered_qty_snapshot, previously_received_qty, "
            u"received_qty, received_qty_base, damaged_qty, shortage_qty, actual_unit_cost, unit_cost_base_snapshot, "
            u"subtotal_received) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {QVariant::fromValue(receipt_id), QVariant::fromValue(po_line.id), QVariant::fromValue(po_line.product_id),
             po_line.product_name_snapshot, po_line.purchase_unit, QVariant::fromValue(po_line.conversion_qty),
             QVariant::fromValue(po_line.ordered_qty), QVariant::fromValue(po_line.received_qty),
             QVariant::fromValue(line.arrived), QVariant::fromValue(line.accepted_base),
             QVariant::fromValue(line.damaged), QVariant::fromValue(line.shortage),
             QVariant::fromValue(line.actual_cost), QVariant::fromValue(line.base_cost),
             QVariant::fromValue(line.value)});
        const std::int64_t receipt_item_id = cursor.lastrowid();

        // Lines with nothing accepted (all damaged, or shortage only) get a receipt item but no
        // stock movement or price change.
        if (line.accepted > 0) {
            auto found = products.find(po_line.product_id);
            // Each product is read once per receipt; later lines for it use the stock carried in
            // the map.
            if (found == products.end())
                found = products.emplace(po_line.product_id, read_product(cursor, po_line.product_id)).first;
            ReceivedProduct& product = found->second;

            StockMovement movement;
            movement.product_id = po_line.product_id;
            movement.movement_type = u"PURCHASE_RECEIPT"_s;
            movement.direction = StockDirection::In;
            movement.reference = StockReference::PurchaseReceipt;
            movement.reference_id = receipt_id;
            movement.stock_delta = line.accepted_base;
            movement.qty_base = line.accepted_base;
            movement.qty_display = line.accepted;
            movement.unit = po_line.purchase_unit;
            movement.purchase_price = line.actual_cost;
            movement.unit_cost = line.base_cost;
            movement.supplier = po->supplier_name;
            movement.supplier_id = po->supplier_id;
            movement.note = u"Penerimaan "_s + number;
            movement.purchase_receipt_item_id = receipt_item_id;
            movement.user_id = *actor.id;
            movement.username = actor.username;
            movement.created_at = now;
            // The stock passed in is what this code expects the product to hold. The message given
            // is the error shown if the ledger finds otherwise. The stock after the move is kept
            // for the next line of the same product.
            product.stock = StockLedger::move_with_cursor(cursor, movement, product.stock,
                                                          u"Stok berubah saat penerimaan diproses."_s)
                                .qty_after;

            // The price just paid becomes the product's cost. Its base price is the whole-rupiah cost the
            // movement carries, so every later sale, count and return values the product the same way.
            const Rupiah pack_price = !product.pack_unit.isEmpty() && po_line.purchase_unit == product.pack_unit
                                          ? line.actual_cost
                                          : checked_mul(line.base_cost, product.pack_qty);
            cursor.execute(
                u"UPDATE products SET purchase_price_base = ?, cost_price = ?, purchase_price_pack = ?, "
                u"updated_at = ? WHERE id = ?"_s,
                {QVariant::fromValue(line.base_cost), QVariant::fromValue(line.base_cost),
                 QVariant::fromValue(pack_price), now, QVariant::fromValue(po_line.product_id)});
        }

        // The PO line's received quantity grows by accepted units only, so damaged units stay
        // outstanding on the PO, as does any shortage.
        const std::int64_t received = checked_add(po_line.received_qty, line.accepted);
        cursor.execute(
            u"UPDATE purchase_order_items SET received_qty = ?, received_qty_base = ? "
            u"WHERE id = ? AND received_qty = ?"_s,
            {QVariant::fromValue(received), QVariant::fromValue(checked_mul(received, po_line.conversion_qty)),
             QVariant::fromValue(po_line.id), QVariant::fromValue(po_line.received_qty)});
        if (cursor.rowcount() != 1) throw ValueError(u"Qty PO berubah saat penerimaan diproses."_s);

        audit_items.append(QJsonObject{{u"product_id"_s, static_cast<qint64>(po_line.product_id)},
                                       {u"accepted_qty_base"_s, static_cast<qint64>(line.accepted_base)},
                                       {u"damaged_qty"_s, static_cast<qint64>(line.damaged)},
                                       {u"actual_unit_cost"_s, static_cast<qint64>(line.actual_cost)}});
    }

    // The aggregate always yields one row, so sums is set. Both sums are in purchase units over
    // every line of the PO.
    const std::optional<Row> sums =
        cursor
            .execute(u"SELECT COALESCE(SUM(ordered_qty - received_qty), 0), COALESCE(SUM(received_qty), 0) "
                     u"FROM purchase_order_items WHERE purchase_order_id = ?"_s,
                     {QVariant::fromValue(po->id)})
            .fetchone();
    cursor.reset();
    // Nothing left outstanding gives Received. Something received but some still outstanding gives
    // Partially Received. Otherwise the PO stays Ordered.
    const QString status = sums->at(0).toLongLong() == 0 ? po_status::kReceived
                           : sums->at(1).toLongLong() > 0 ? po_status::kPartiallyReceived
                                                          : po_status::kOrdered;
    // The update runs even when the status is unchanged, guarded by the status read at the start.
    // received_at is set only when the PO becomes fully received and is NULL otherwise.
    cursor.execute(u"UPDATE purchase_orders SET status = ?, received_at = ? WHERE id = ? AND status = ?"_s,
                   {status, status == po_status::kReceived ? QVariant(now) : QVariant(),
                    QVariant::fromValue(po->id), po->status});
    if (cursor.rowcount() != 1) throw ValueError(u"Status PO berubah saat penerimaan diproses."_s);

    AuditEntry created = AuditEntry::about(u"PURCHASE_RECEIPT_CREATE"_s, u"purchasing"_s, u"purchase_receipt"_s,
                                           QString::number(receipt_id));
    created.new_value = QJsonObject{{u"receipt_number"_s, number},
                                    {u"po_id"_s, static_cast<qint64>(po->id)},
                                    {u"supplier_id"_s, static_cast<qint64>(po->supplier_id)},
                                    {u"supplier"_s, po->supplier_name},
                                    {u"items"_s, audit_items},
                                    {u"total_received_value"_s, static_cast<qint64>(total)}};
    AuditLogService::record_with_cursor(cursor, created, current_user);
    // A second audit row is written only when the PO status actually changed.
    if (status != po->status) {
        AuditEntry moved = AuditEntry::about(status == po_status::kReceived ? u"PURCHASE_ORDER_RECEIVED"_s
                                                                            : u"PURCHASE_ORDER_PARTIALLY_RECEIVED"_s,
                                             u"purchasing"_s, u"purchase_order"_s, QString::number(po->id));
        moved.old_value = QJsonObject{{u"status"_s, po->status}};
        moved.new_value = QJsonObject{{u"status"_s, status}, {u"receipt_id"_s, static_cast<qint64>(receipt_id)}};
        AuditLogService::record_with_cursor(cursor, moved, current_user);
    }
    transaction.commit();
    return read_receipt(cursor, receipt_id).value();
}

std::vector<PurchaseOrder> PurchaseReceiptModel::list_receivable_orders() const {
    // Builds a PurchaseOrderModel on the same database to list Ordered and Partially Received POs
    // that have lines.
    return PurchaseOrderModel(db()).list_with_lines_in({po_status::kOrdered, po_status::kPartiallyReceived});
}

std::optional<PurchaseOrder> PurchaseReceiptModel::get_order_for_receipt(std::int64_t po_id) const {
    return PurchaseOrderModel::read_with_cursor(cursor(), po_id);
}

std::optional<PurchaseReceipt> PurchaseReceiptModel::get_by_id(std::int64_t receipt_id) const {
    return read_receipt(cursor(), receipt_id);
}

std::vector<PurchaseReceipt> PurchaseReceiptModel::list_history(std::int64_t limit) const {
    // The limit must pass require_count; the newest receipts by received time come first, ties by
    // highest id.
    purchasing::require_count(limit, u"Batas"_s);
    std::vector<PurchaseReceipt> receipts;
    for (const Row& row : fetch_all(kSelect + u" ORDER BY r.received_at DESC, r.id DESC LIMIT ?"_s,
                                    {QVariant::fromValue(limit)}))
        receipts.push_back(receipt_from(row));
    return receipts;
}

}  // namespace talvor
