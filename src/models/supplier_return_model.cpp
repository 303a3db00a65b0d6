/*
 * Supplier returns and the credit notes they produce. A return is saved as a draft over lines of
 * one completed goods receipt, then either completed or cancelled while still a draft. Completion
 * takes each line's base quantity out of product stock and creates one credit: allocatable when
 * the receipt already has an invoice, or an unbilled offset tied to the receipt when it has none.
 * apply_credit spends an allocatable credit against an open invoice of the same supplier and
 * rebalances that invoice. Each write runs in one write transaction that checks its request key,
 * writes rows and audit entries, commits, and then re-reads the result.
 */
#include "models/supplier_return_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <map>
#include <set>

#include "access/audit_log_service.h"
#include "database/request_key.h"
#include "database/write_transaction.h"
#include "models/purchasing_rules.h"
#include "models/stock_ledger.h"
#include "models/supplier_model.h"
#include "models/supplier_payable_model.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Draft keys go in the default key column of supplier_returns. Completion keys go in
// completion_request_key, which the completion UPDATE fills. Allocation keys are the request_key
// inserted with each allocation.
const RequestKeyColumn kDraftRequests{"supplier_returns"};
const RequestKeyColumn kCompletionRequests{"supplier_returns", "completion_request_key"};
const RequestKeyColumn kAllocationRequests{"supplier_credit_allocations"};

// item_count and receipt_id come from correlated subqueries over the return's lines. receipt_id is
// the smallest receipt id among them, which equals the single receipt as long as all lines share
// one. For a return without lines it is NULL.
const QString kReturnSelect =
    u"SELECT r.*, s.name AS supplier_name, "
    u"(SELECT COUNT(*) FROM supplier_return_items i WHERE i.supplier_return_id = r.id) AS item_count, "
    u"(SELECT MIN(i.purchase_receipt_id) FROM supplier_return_items i WHERE i.supplier_return_id = r.id) AS receipt_id "
    u"FROM supplier_returns r JOIN suppliers s ON s.id = r.supplier_id"_s;

// The inner join to supplier_returns lists a credit only with its source return. Every credit
// written here has one.
const QString kCreditSelect =
    u"SELECT c.*, s.name AS supplier_name, r.return_number FROM supplier_credits c "
    u"JOIN suppliers s ON s.id = c.supplier_id JOIN supplier_returns r ON r.id = c.supplier_return_id"_s;

// Maps a kReturnSelect row. completed_by and receipt_id stay unset when their columns are NULL, as
// for drafts or a return without lines.
SupplierReturn return_from(const Row& row) {
    SupplierReturn ret;
    ret.id = row.integer(u"id"_s);
    ret.return_number = row.text(u"return_number"_s);
    ret.supplier_id = row.integer(u"supplier_id"_s);
    ret.supplier_name = row.text(u"supplier_name"_s);
    ret.status = row.text(u"status"_s);
    ret.financial_status = row.text(u"financial_status"_s);
    ret.return_date = row.text(u"return_date"_s);
    ret.reason = row.text(u"reason"_s);
    ret.notes = row.text(u"notes"_s);
    ret.total_return_value = row.integer(u"total_return_value"_s);
    ret.created_by = row.integer(u"created_by"_s);
    if (!row.is_null(u"completed_by"_s)) ret.completed_by = row.integer(u"completed_by"_s);
    ret.created_at = row.text(u"created_at"_s);
    ret.completed_at = row.text(u"completed_at"_s);
    ret.cancelled_at = row.text(u"cancelled_at"_s);
    ret.cancellation_reason = row.text(u"cancellation_reason"_s);
    ret.item_count = row.integer(u"item_count"_s);
    if (!row.is_null(u"receipt_id"_s)) ret.receipt_id = row.integer(u"receipt_id"_s);
    return ret;
}

// Maps a kCreditSelect row. The allocations list is filled separately by read_credit.
SupplierCredit credit_from(const Row& row) {
    SupplierCredit credit;
    credit.id = row.integer(u"id"_s);
    credit.credit_number = row.text(u"credit_number"_s);
    credit.supplier_return_id = row.integer(u"supplier_return_id"_s);
    credit.return_number = row.text(u"return_number"_s);
    credit.supplier_id = row.integer(u"supplier_id"_s);
    credit.supplier_name = row.text(u"supplier_name"_s);
    credit.amount = row.integer(u"amount"_s);
    credit.applied_amount = row.integer(u"applied_amount"_s);
    credit.remaining_amount = row.integer(u"remaining_amount"_s);
    credit.status = row.text(u"status"_s);
    credit.created_at = row.text(u"created_at"_s);
    return credit;
}

// Maps a supplier_return_items row. The conversion snapshot uses 1 as the fallback value given to
// row.integer.
SupplierReturnLine line_from(const Row& row) {
    SupplierReturnLine line;
    line.id = row.integer(u"id"_s);
    line.purchase_receipt_item_id = row.integer(u"purchase_receipt_item_id"_s);
    line.purchase_receipt_id = row.integer(u"purchase_receipt_id"_s);
    line.product_id = row.integer(u"product_id"_s);
    line.product_name_snapshot = row.text(u"product_name_snapshot"_s);
    line.purchase_unit_snapshot = row.text(u"purchase_unit_snapshot"_s);
    line.conversion_qty_snapshot = row.integer(u"conversion_qty_snapshot"_s, 1);
    line.received_accepted_qty_snapshot = row.integer(u"received_accepted_qty_snapshot"_s);
    line.previously_returned_qty = row.integer(u"previously_returned_qty"_s);
    line.return_qty = row.integer(u"return_qty"_s);
    line.return_qty_base = row.integer(u"return_qty_base"_s);
    line.unit_cost_snapshot = row.integer(u"unit_cost_snapshot"_s);
    line.actual_unit_cost_snapshot = row.integer(u"actual_unit_cost_snapshot"_s);
    line.subtotal_return = row.integer(u"subtotal_return"_s);
    return line;
}

// Purchase units of a receipt line already sent back by completed returns.
std::int64_t returned_so_far(Cursor& cursor, std::int64_t receipt_item_id) {
    // Only COMPLETED returns count, and COALESCE gives 0 when there are none. Drafts reserve
    // nothing, so two drafts may both claim the same remainder; completion checks again against
    // this sum.
    return cursor
        .scalar(u"SELECT COALESCE(SUM(i.return_qty), 0) FROM supplier_return_items i JOIN supplier_returns r "
                u"ON r.id = i.supplier_return_id WHERE i.purchase_receipt_item_id = ? AND r.status = 'COMPLETED'"_s,
                {QVariant::fromValue(receipt_item_id)})
        .toLongLong();
}

// Reads one credit with its supplier name and return number, then attaches every allocation made
// from it.
std::optional<SupplierCredit> read_credit(Cursor& cursor, std::int64_t credit_id) {
    std::optional<Row> row =
        cursor.execute(kCreditSelect + u" WHERE c.id = ?"_s, {QVariant::fromValue(credit_id)}).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    SupplierCredit credit = credit_from(*row);
    // Ordering by allocated_at and then id keeps allocations with the same timestamp in insertion
    // order. The LEFT JOIN keeps an allocation even when its user row is gone, leaving the name
    // empty.
    for (const Row& allocation :
         cursor
             .execute(u"SELECT a.id, a.supplier_invoice_id, i.internal_invoice_number, a.amount, a.allocated_by, "
                      u"u.username, a.allocated_at FROM supplier_credit_allocations a "
                      u"JOIN supplier_invoices i ON i.id = a.supplier_invoice_id LEFT JOIN users u ON u.id = a.allocated_by "
                      u"WHERE a.supplier_credit_id = ? ORDER BY a.allocated_at, a.id"_s,
                      {QVariant::fromValue(credit_id)})
             .fetchall()) {
        SupplierCreditAllocation entry;
        entry.id = allocation.at(0).toLongLong();
        entry.supplier_credit_id = credit_id;
        entry.supplier_invoice_id = allocation.at(1).toLongLong();
        entry.internal_invoice_number = allocation.at(2).toString();
        entry.credit_number = credit.credit_number;
        entry.return_number = credit.return_number;
        entry.amount = allocation.at(3).toLongLong();
        entry.allocated_by = allocation.at(4).toLongLong();
        entry.allocated_by_name = allocation.at(5).toString();
        entry.allocated_at = allocation.at(6).toString();
        credit.allocations.push_back(entry);
    }
    return credit;
}

// Reads a return, its lines in insertion order and, when one exists, its credit with allocations.
// Create, complete and cancel all return through this read after committing.
std::optional<SupplierReturn> read_return(Cursor& cursor, std::int64_t return_id) {
    std::optional<Row> row =
        cursor.execute(kReturnSelect + u" WHERE r.id = ?"_s, {QVariant::fromValue(return_id)}).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    SupplierReturn ret = return_from(*row);
    for (const Row& line : cursor
                               .execute(u"SELECT * FROM supplier_return_items WHERE supplier_return_id = ? ORDER BY id"_s,
                                        {QVariant::fromValue(return_id)})
                               .fetchall())
        ret.lines.push_back(line_from(line));
    // Only complete_return inserts a credit row, so drafts and cancelled returns get a null here
    // and keep ret.credit empty.
    const QVariant credit_id =
        cursor.scalar(u"SELECT id FROM supplier_credits WHERE supplier_return_id = ?"_s, {QVariant::fromValue(return_id)});
    if (!credit_id.isNull()) ret.credit = read_credit(cursor, credit_id.toLongLong());
    return ret;
}

// Builds a prefix from the document prefix plus the date without dashes, so "RS-" with
// "YYYY-MM-DD" gives "RS-YYYYMMDD-". The date is copied first because QString::remove changes the
// string in place.
QString next_date_number(Cursor& cursor, const char* table, const char* column, const QString& prefix,
                         const QString& date) {
    return purchasing::next_document_number(cursor, table, column, prefix + QString(date).remove(u'-') + u"-"_s);
}

}  // namespace

// Saves a draft return. Quantities are checked against what remains returnable, but no stock or
// money moves yet.
SupplierReturn SupplierReturnModel::create_draft(const SupplierReturnDraft& draft, const UserRef& current_user) const {
    // Input checks run before the transaction opens, so malformed requests never touch the
    // database.
    const NormalizedUser actor = purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(draft.supplier_id, u"Supplier"_s);
    purchasing::require_count(draft.receipt_id, u"Receipt"_s);
    const QString return_date = purchasing::require_date(draft.return_date, u"Tanggal retur"_s);
    const QString reason = draft.reason.trimmed();
    if (reason.isEmpty()) throw ValueError(u"Alasan retur wajib diisi."_s);
    const QString key = RequestKey::take(draft.request_key, u"Identitas retur supplier tidak valid."_s);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The replay check comes before the empty-lines check, so a repeated request gets the
    // already-saved message even when its lines are missing.
    RequestKey::refuse_replay(cursor, kDraftRequests, key, u"Retur supplier ini sudah disimpan."_s);
    if (draft.lines.empty()) throw ValueError(u"Retur supplier harus memiliki minimal satu item."_s);
    std::optional<Row> receipt = cursor
                                     .execute(u"SELECT supplier_id, status FROM purchase_receipts WHERE id = ?"_s,
                                              {QVariant::fromValue(draft.receipt_id)})
                                     .fetchone();
    cursor.reset();
    // The receipt must exist, belong to the chosen supplier and be COMPLETED. All three failures
    // give the same message.
    if (!receipt || receipt->at(0).toLongLong() != draft.supplier_id || receipt->at(1).toString() != u"COMPLETED"_s)
        throw ValueError(u"Receipt supplier tidak ditemukan atau tidak sesuai."_s);

    // Each validated line keeps its receipt item row, so the insert loop reuses it without
    // querying again.
    struct Prepared {
        Row item;
        std::int64_t qty = 0;
        std::int64_t previously = 0;
    };
    std::vector<Prepared> lines;
    std::set<std::int64_t> seen;
    Rupiah total = 0;
    for (const SupplierReturnLineRequest& request : draft.lines) {
        purchasing::require_count(request.purchase_receipt_item_id, u"Item receipt"_s);
        purchasing::require_count(request.return_qty, u"Qty retur"_s);
        // A receipt item may appear once; otherwise two lines could each pass the remaining check
        // separately and together exceed it.
        if (!seen.insert(request.purchase_receipt_item_id).second)
            throw ValueError(u"Item receipt tidak boleh dipilih dua kali."_s);
        std::optional<Row> item = cursor
                                      .execute(u"SELECT * FROM purchase_receipt_items WHERE id = ?"_s,
                                               {QVariant::fromValue(request.purchase_receipt_item_id)})
                                      .fetchone();
        cursor.reset();
        if (!item || item->integer(u"purchase_receipt_id"_s) != draft.receipt_id)
            throw ValueError(u"Item bukan bagian dari receipt yang dipilih."_s);
        // Returnable purchase units are received minus damaged, less what completed returns
        // already sent back. With received 10, damaged 2 and 3 already returned, at most 5 may go
        // back.
        const std::int64_t accepted = item->integer(u"received_qty"_s) - item->integer(u"damaged_qty"_s);
        const std::int64_t previously = returned_so_far(cursor, request.purchase_receipt_item_id);
        if (request.return_qty > accepted - previously)
            throw ValueError(u"Qty retur melebihi barang layak yang masih dapat diretur."_s);
        // The total is the sum of quantity times actual_unit_cost using checked arithmetic. For
        // example 5 × 12000 adds 60000.
        total = checked_add(total, checked_mul(request.return_qty, item->integer(u"actual_unit_cost"_s)));
        lines.push_back({*item, request.return_qty, previously});
    }

    // The number is generated inside the same transaction as the insert, dated by the return date,
    // not by the creation time.
    const QString number = next_date_number(cursor, "supplier_returns", "return_number", u"RS-"_s, return_date);
    // A new return starts as DRAFT with financial status NONE. The request key stored here is what
    // the draft replay check later finds.
    cursor.execute(
        u"INSERT INTO supplier_returns (return_number, supplier_id, status, financial_status, return_date, reason, "
        u"notes, total_return_value, created_by, created_at, request_key) "
        u"VALUES (?, ?, 'DRAFT', 'NONE', ?, ?, ?, ?, ?, ?, ?)"_s,
        {number, QVariant::fromValue(draft.supplier_id), return_date, reason, purchasing::optional_text(draft.notes),
         QVariant::fromValue(total), QVariant::fromValue(*actor.id), utc_now_string(), key});
    const std::int64_t return_id = cursor.lastrowid();
    for (const Prepared& line : lines) {
        const Row& item = line.item;
        // return_qty_base is purchase units times the conversion, with 1 as the fallback. 5 packs
        // of 12 give 60 base units, the amount completion takes from stock.
        const std::int64_t conversion = item.integer(u"conversion_qty"_s, 1);
        const Rupiah actual = item.integer(u"actual_unit_cost"_s);
        cursor.execute(
            u"INSERT INTO supplier_return_items (supplier_return_id, purchase_receipt_item_id, purchase_receipt_id, "
            u"product_id, product_name_snapshot, purchase_unit_snapshot, conversion_qty_snapshot, "
            u"received_accepted_qty_snapshot, previously_returned_qty, return_qty, return_qty_base, unit_cost_snapshot, "
            u"actual_unit_cost_snapshot, subtotal_return) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {QVariant::fromValue(return_id), item.at(u"id"_s), QVariant::fromValue(draft.receipt_id),
             item.at(u"product_id"_s), item.at(u"product_name_snapshot"_s), item.at(u"purchase_unit"_s),
             QVariant::fromValue(conversion),
             QVariant::fromValue(item.integer(u"received_qty"_s) - item.integer(u"damaged_qty"_s)),
             QVariant::fromValue(line.previously), QVariant::fromValue(line.qty),
             QVariant::fromValue(checked_mul(line.qty, conversion)), item.at(u"unit_cost_base_snapshot"_s),
             QVariant::fromValue(actual), QVariant::fromValue(checked_mul(line.qty, actual))});
    }

    AuditEntry entry = AuditEntry::about(u"SUPPLIER_RETURN_CREATE"_s, u"purchasing"_s, u"supplier_return"_s,
                                         QString::number(return_id));
    entry.new_value = QJsonObject{{u"return_number"_s, number},
                                  {u"supplier_id"_s, static_cast<qint64>(draft.supplier_id)},
                                  {u"receipt_id"_s, static_cast<qint64>(draft.receipt_id)},
                                  {u"item_count"_s, static_cast<qint64>(lines.size())},
                                  {u"total_return_value"_s, static_cast<qint64>(total)}};
    entry.reason = reason;
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    // Re-reads after commit. value() relies on the row just inserted.
    return read_return(cursor, return_id).value();
}

// Completes a draft: rechecks quantities, removes stock line by line, marks the return completed
// and creates its credit, all in one transaction.
SupplierReturn SupplierReturnModel::complete_return(std::int64_t return_id, const std::optional<QString>& request_key,
                                                    const UserRef& current_user) const {
    const NormalizedUser actor = purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(return_id, u"Retur supplier"_s);
    const QString key = RequestKey::take(request_key, u"Identitas retur supplier tidak valid."_s);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The replay check uses completion_request_key, the column the UPDATE below writes the key
    // into.
    RequestKey::refuse_replay(cursor, kCompletionRequests, key, u"Penyelesaian retur supplier sudah diproses."_s);
    const std::optional<SupplierReturn> ret = read_return(cursor, return_id);
    if (!ret || ret->status != return_status::kDraft)
        throw ValueError(u"Hanya retur Draft yang dapat diselesaikan."_s);
    if (ret->lines.empty()) throw ValueError(u"Retur supplier tidak memiliki item."_s);
    // All lines must share the first line's receipt, because the billed check and any offset row
    // refer to that one receipt.
    const std::int64_t receipt_id = ret->lines.front().purchase_receipt_id;
    for (const SupplierReturnLine& line : ret->lines) {
        if (line.purchase_receipt_id != receipt_id) throw ValueError(u"Satu retur hanya boleh memakai satu receipt."_s);
    }
    // A linked invoice for the receipt decides the money path: credit note when billed, unbilled
    // offset when not.
    const QVariant billed = cursor.scalar(
        u"SELECT supplier_invoice_id FROM supplier_invoice_receipts WHERE purchase_receipt_id = ?"_s,
        {QVariant::fromValue(receipt_id)});
    const std::optional<Supplier> supplier = SupplierModel::read_with_cursor(cursor, ret->supplier_id);
    const QString now = utc_now_string();

    // Stock carried from line to line: one product may go back on two lines (by piece and by pack).
    std::map<std::int64_t, std::int64_t> stock;
    QJsonArray audit_items;
    for (const SupplierReturnLine& line : ret->lines) {
        if (line.return_qty > line.received_accepted_qty_snapshot - returned_so_far(cursor, line.purchase_receipt_item_id))
            throw ValueError(u"Qty retur tersisa telah berubah."_s);
        auto found = stock.find(line.product_id);
        if (found == stock.end()) {
            const QVariant stored =
                cursor.scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(line.product_id)});
            // Stock may be stored with decimals. NULL counts as 0, near-whole values are rounded,
            // and anything more than 1e-6 away is refused. 12.0000001 becomes 12, while 12.5
            // throws.
            const double value = stored.isNull() ? 0.0 : stored.toDouble();
            if (!std::isfinite(value) || std::fabs(value - std::round(value)) > 1e-6)
                throw ValueError(u"Stok legacy pecahan tidak dapat diretur otomatis."_s);
            found = stock.emplace(line.product_id, static_cast<std::int64_t>(std::round(value))).first;
        }
        const std::int64_t before = found->second;
        // Compared in base units against the stock tracked for this product, which already
        // reflects earlier lines of the same product in this return.
        if (line.return_qty_base > before) throw ValueError(u"Stok saat ini tidak mencukupi untuk retur supplier."_s);
        StockMovement movement;
        movement.product_id = line.product_id;
        movement.movement_type = u"SUPPLIER_RETURN"_s;
        movement.direction = StockDirection::Out;
        movement.reference = StockReference::SupplierReturn;
        movement.reference_id = return_id;
        movement.stock_delta = -line.return_qty_base;
        movement.qty_base = -line.return_qty_base;
        movement.qty_display = -line.return_qty;
        movement.unit = line.purchase_unit_snapshot;
        movement.unit_cost = line.unit_cost_snapshot;
        movement.supplier = supplier ? supplier->name : QString();
        movement.supplier_id = ret->supplier_id;
        movement.note = u"Retur "_s + ret->return_number;
        movement.supplier_return_item_id = line.id;
        movement.user_id = *actor.id;
        movement.username = actor.username;
        movement.created_at = now;
        // The tracked stock goes in as the before value, together with the message to use if stock
        // changed meanwhile.
        const StockMoved moved =
            StockLedger::move_with_cursor(cursor, movement, before, u"Stok berubah saat retur supplier diproses."_s);
        // Carries the new stock forward. With stock 100, a line of 24 leaves 76, and a second line
        // of 5 for the same product starts at 76 and ends at 71.
        found->second = moved.qty_after;
        audit_items.append(QJsonObject{{u"product_id"_s, static_cast<qint64>(line.product_id)},
                                       {u"purchase_receipt_item_id"_s, static_cast<qint64>(line.purchase_receipt_item_id)},
                                       {u"return_qty_base"_s, static_cast<qint64>(line.return_qty_base)},
                                       {u"qty_before"_s, static_cast<qint64>(before)},
                                       {u"qty_after"_s, static_cast<qint64>(moved.qty_after)},
                                       {u"movement_id"_s, static_cast<qint64>(moved.movement_id)}});
    }

    const bool is_billed = !billed.isNull();
    const QString financial = is_billed ? u"SUPPLIER_CREDIT"_s : u"UNBILLED_OFFSET"_s;
    // The update only matches a DRAFT, so a second completion, or a cancel that happened first,
    // leaves zero rows changed and throws.
    cursor.execute(
        u"UPDATE supplier_returns SET status = 'COMPLETED', financial_status = ?, completed_by = ?, completed_at = ?, "
        u"completion_request_key = ? WHERE id = ? AND status = 'DRAFT'"_s,
        {financial, QVariant::fromValue(*actor.id), now, key, QVariant::fromValue(return_id)});
    if (cursor.rowcount() != 1) throw ValueError(u"Retur supplier sudah diproses."_s);

    const Rupiah amount = ret->total_return_value;
    // Unbilled returns get the offset status. A billed return worth 0 is fully applied at once,
    // leaving nothing to allocate. Any other billed return is available for allocation.
    const QString status = !is_billed ? credit_status::kUnbilledOffset
                           : amount == 0 ? credit_status::kApplied
                                         : credit_status::kAvailable;
    // The credit number is dated by the return date, not by the completion time.
    const QString credit_number =
        next_date_number(cursor, "supplier_credits", "credit_number", u"NC-"_s, ret->return_date);
    // A new credit starts with nothing applied, so remaining equals amount.
    cursor.execute(
        u"INSERT INTO supplier_credits (credit_number, supplier_return_id, supplier_id, amount, applied_amount, "
        u"remaining_amount, status, created_at) VALUES (?, ?, ?, ?, 0, ?, ?, ?)"_s,
        {credit_number, QVariant::fromValue(return_id), QVariant::fromValue(ret->supplier_id),
         QVariant::fromValue(amount), QVariant::fromValue(amount), status, now});
    const std::int64_t credit_id = cursor.lastrowid();
    // For an unbilled receipt the credit is recorded as an offset against that receipt.
    // apply_credit refuses this status, so it is never allocated.
    if (!is_billed) {
        cursor.execute(u"INSERT INTO supplier_return_offsets (supplier_return_id, supplier_credit_id, purchase_receipt_id, "
                       u"amount, created_at) VALUES (?, ?, ?, ?, ?)"_s,
                       {QVariant::fromValue(return_id), QVariant::fromValue(credit_id), QVariant::fromValue(receipt_id),
                        QVariant::fromValue(amount), now});
    }

    AuditEntry entry = AuditEntry::about(u"SUPPLIER_RETURN_COMPLETE"_s, u"purchasing"_s, u"supplier_return"_s,
                                         QString::number(return_id));
    entry.new_value = QJsonObject{{u"return_number"_s, ret->return_number},
                                  {u"supplier_id"_s, static_cast<qint64>(ret->supplier_id)},
                                  {u"receipt_id"_s, static_cast<qint64>(receipt_id)},
                                  {u"items"_s, audit_items},
                                  {u"total_return_value"_s, static_cast<qint64>(amount)},
                                  {u"financial_status"_s, financial},
                                  {u"source_invoice_id"_s, is_billed ? QJsonValue(billed.toLongLong()) : QJsonValue()},
                                  {u"credit_id"_s, static_cast<qint64>(credit_id)}};
    entry.reason = ret->reason;
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    // A second audit entry records the credit under its own entity, so the return and the credit
    // each have a trail.
    AuditEntry credit = AuditEntry::about(u"SUPPLIER_CREDIT_CREATE"_s, u"purchasing"_s, u"supplier_credit"_s,
                                          QString::number(credit_id));
    credit.new_value = QJsonObject{{u"credit_number"_s, credit_number},
                                   {u"supplier_return_id"_s, static_cast<qint64>(return_id)},
                                   {u"supplier_id"_s, static_cast<qint64>(ret->supplier_id)},
                                   {u"amount"_s, static_cast<qint64>(amount)},
                                   {u"status"_s, status}};
    AuditLogService::record_with_cursor(cursor, credit, current_user);
    transaction.commit();
    return read_return(cursor, return_id).value();
}

// Cancels a draft. Drafts move no stock and hold no credit, so only the status and reason change.
SupplierReturn SupplierReturnModel::cancel_return(std::int64_t return_id, const QString& reason,
                                                  const UserRef& current_user) const {
    purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(return_id, u"Retur supplier"_s);
    const QString why = reason.trimmed();
    if (why.isEmpty()) throw ValueError(u"Alasan pembatalan wajib diisi."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // No request key is used. The DRAFT condition in the update is the only guard, so repeating a
    // cancel, or cancelling a completed return, changes zero rows and throws.
    cursor.execute(u"UPDATE supplier_returns SET status = 'CANCELLED', cancelled_at = ?, cancellation_reason = ? "
                   u"WHERE id = ? AND status = 'DRAFT'"_s,
                   {utc_now_string(), why, QVariant::fromValue(return_id)});
    if (cursor.rowcount() != 1) throw ValueError(u"Hanya retur Draft yang dapat dibatalkan."_s);
    AuditEntry entry = AuditEntry::about(u"SUPPLIER_RETURN_CANCEL"_s, u"purchasing"_s, u"supplier_return"_s,
                                         QString::number(return_id));
    entry.new_value = QJsonObject{{u"status"_s, return_status::kCancelled}};
    entry.reason = why;
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return read_return(cursor, return_id).value();
}

// Spends part or all of a credit's remainder on one invoice, then rebalances the invoice and
// records audit entries.
SupplierCredit SupplierReturnModel::apply_credit(std::int64_t credit_id, std::int64_t invoice_id, Rupiah amount,
                                                 const std::optional<QString>& request_key,
                                                 const UserRef& current_user) const {
    const NormalizedUser actor = purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(credit_id, u"Nota kredit"_s);
    purchasing::require_count(invoice_id, u"Tagihan supplier"_s);
    purchasing::require_count(amount, u"Nominal alokasi"_s);
    const QString key = RequestKey::take(request_key, u"Identitas alokasi nota kredit tidak valid."_s);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    RequestKey::refuse_replay(cursor, kAllocationRequests, key, u"Alokasi nota kredit sudah diproses."_s);
    const std::optional<SupplierCredit> credit = read_credit(cursor, credit_id);
    // Only AVAILABLE or PARTIALLY_APPLIED credits can be allocated. Unbilled offsets and fully
    // applied credits are refused.
    if (!credit || (credit->status != credit_status::kAvailable && credit->status != credit_status::kPartiallyApplied))
        throw ValueError(u"Nota kredit tidak tersedia untuk dialokasikan."_s);
    const std::optional<SupplierInvoice> invoice = SupplierPayableModel::read_invoice(cursor, invoice_id);
    if (!invoice || invoice->status == invoice_status::kPaid)
        throw ValueError(u"Tagihan tidak tersedia untuk alokasi kredit."_s);
    if (invoice->supplier_id != credit->supplier_id)
        throw ValueError(u"Nota kredit dan tagihan berasal dari supplier berbeda."_s);
    // Both limits apply: with credit remaining 50000 and invoice outstanding 30000, at most 30000
    // can be allocated.
    if (amount > credit->remaining_amount) throw ValueError(u"Alokasi melebihi sisa nota kredit."_s);
    if (amount > invoice->outstanding_amount) throw ValueError(u"Alokasi melebihi sisa tagihan."_s);

    const QString now = utc_now_string();
    // The allocation is inserted before the invoice is rebalanced, so the rebalance reads it among
    // the invoice's credit allocations.
    cursor.execute(u"INSERT INTO supplier_credit_allocations (supplier_credit_id, supplier_invoice_id, amount, "
                   u"allocated_by, allocated_at, request_key) VALUES (?, ?, ?, ?, ?, ?)"_s,
                   {QVariant::fromValue(credit_id), QVariant::fromValue(invoice_id), QVariant::fromValue(amount),
                    QVariant::fromValue(*actor.id), now, key});
    const std::int64_t allocation_id = cursor.lastrowid();
    // With amount 100000, applied 40000 and a new allocation of 30000, applied becomes 70000,
    // remaining 30000, and the status PARTIALLY_APPLIED.
    const Rupiah applied = credit->applied_amount + amount;
    const Rupiah remaining = credit->amount - applied;
    // Matching on the applied amount read earlier makes the update fail if another allocation
    // changed the credit in between.
    cursor.execute(u"UPDATE supplier_credits SET applied_amount = ?, remaining_amount = ?, status = ? "
                   u"WHERE id = ? AND applied_amount = ?"_s,
                   {QVariant::fromValue(applied), QVariant::fromValue(remaining),
                    remaining == 0 ? credit_status::kApplied : credit_status::kPartiallyApplied,
                    QVariant::fromValue(credit_id), QVariant::fromValue(credit->applied_amount)});
    if (cursor.rowcount() != 1) throw ValueError(u"Saldo nota kredit berubah saat dialokasikan."_s);
    // The rebalance gets the invoice as read before the allocation and returns the new invoice
    // status.
    const QString status =
        SupplierPayableModel::rebalance_with_cursor(cursor, *invoice, now, u"Saldo tagihan berubah saat kredit dialokasikan."_s);
    // Re-read so the audit entry records the outstanding amount after the rebalance.
    const SupplierInvoice after = SupplierPayableModel::read_invoice(cursor, invoice_id).value();

    AuditEntry entry = AuditEntry::about(u"SUPPLIER_CREDIT_APPLY"_s, u"purchasing"_s, u"supplier_credit_allocation"_s,
                                         QString::number(allocation_id));
    entry.new_value = QJsonObject{{u"credit_id"_s, static_cast<qint64>(credit_id)},
                                  {u"invoice_id"_s, static_cast<qint64>(invoice_id)},
                                  {u"supplier_id"_s, static_cast<qint64>(credit->supplier_id)},
                                  {u"amount"_s, static_cast<qint64>(amount)},
                                  {u"credit_remaining"_s, static_cast<qint64>(remaining)},
                                  {u"invoice_outstanding"_s, static_cast<qint64>(after.outstanding_amount)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    // An allocation that settles the invoice adds a separate paid entry, naming the allocation as
    // its cause.
    if (status == invoice_status::kPaid) {
        AuditEntry paid = AuditEntry::about(u"SUPPLIER_INVOICE_PAID"_s, u"purchasing"_s, u"supplier_invoice"_s,
                                            QString::number(invoice_id));
        paid.old_value = QJsonObject{{u"status"_s, invoice->status}};
        paid.new_value = QJsonObject{{u"status"_s, invoice_status::kPaid},
                                     {u"credit_allocation_id"_s, static_cast<qint64>(allocation_id)}};
        AuditLogService::record_with_cursor(cursor, paid, current_user);
    }
    transaction.commit();
    return read_credit(cursor, credit_id).value();
}

// Lists every completed receipt, optionally for one supplier, newest first, with the linked
// invoice id when one exists.
std::vector<BillableReceipt> SupplierReturnModel::list_receipts(std::optional<std::int64_t> supplier_id) const {
    // The inner join to purchase_orders lists only receipts that have a purchase order row.
    QString sql =
        u"SELECT r.id, r.receipt_number, r.received_at, r.supplier_id, s.name, po.po_number, r.total_received_value, "
        u"(SELECT l.supplier_invoice_id FROM supplier_invoice_receipts l WHERE l.purchase_receipt_id = r.id) "
        u"FROM purchase_receipts r JOIN suppliers s ON s.id = r.supplier_id "
        u"JOIN purchase_orders po ON po.id = r.purchase_order_id WHERE r.status = 'COMPLETED'"_s;
    QVariantList params;
    if (supplier_id) {
        sql += u" AND r.supplier_id = ?"_s;
        params << QVariant::fromValue(*supplier_id);
    }
    std::vector<BillableReceipt> receipts;
    for (const Row& row : fetch_all(sql + u" ORDER BY r.received_at DESC, r.id DESC"_s, params)) {
        BillableReceipt receipt;
        receipt.receipt_id = row.at(0).toLongLong();
        receipt.receipt_number = row.at(1).toString();
        receipt.received_at = row.at(2).toString();
        receipt.supplier_id = row.at(3).toLongLong();
        receipt.supplier_name = row.at(4).toString();
        receipt.po_number = row.at(5).toString();
        receipt.total_received_value = row.at(6).toLongLong();
        // invoice_id stays unset for an unbilled receipt. This is the same link complete_return
        // uses to choose the money path.
        if (!row.at(7).isNull()) receipt.invoice_id = row.at(7).toLongLong();
        receipts.push_back(receipt);
    }
    return receipts;
}

// Returnable lines of one receipt, with current product stock. The remaining quantity uses the
// same accepted minus completed-returns rule as the draft check.
std::vector<ReturnableItem> SupplierReturnModel::list_returnable_items(std::int64_t receipt_id) const {
    std::vector<ReturnableItem> items;
    for (const Row& row :
         fetch_all(u"SELECT i.id, i.product_id, i.product_name_snapshot, i.purchase_unit, i.conversion_qty, "
                   u"CAST(COALESCE(p.stock, 0) AS INTEGER), i.received_qty - i.damaged_qty, "
                   u"COALESCE((SELECT SUM(ri.return_qty) FROM supplier_return_items ri JOIN supplier_returns r "
                   u"ON r.id = ri.supplier_return_id WHERE ri.purchase_receipt_item_id = i.id "
                   u"AND r.status = 'COMPLETED'), 0), i.actual_unit_cost "
                   u"FROM purchase_receipt_items i JOIN products p ON p.id = i.product_id "
                   u"WHERE i.purchase_receipt_id = ? ORDER BY i.id"_s,
                   {QVariant::fromValue(receipt_id)})) {
        ReturnableItem item;
        item.purchase_receipt_item_id = row.at(0).toLongLong();
        item.product_id = row.at(1).toLongLong();
        item.product_name = row.at(2).toString();
        item.purchase_unit = row.at(3).toString();
        item.conversion_qty = row.at(4).toLongLong();
        // Stock is in base units, while accepted, returned and remaining are in purchase units;
        // conversion_qty relates them.
        item.stock = row.at(5).toLongLong();
        item.accepted_qty = row.at(6).toLongLong();
        item.returned_qty = row.at(7).toLongLong();
        item.remaining_return_qty = item.accepted_qty - item.returned_qty;
        item.actual_unit_cost = row.at(8).toLongLong();
        items.push_back(item);
    }
    return items;
}

std::optional<SupplierReturn> SupplierReturnModel::get_return(std::int64_t return_id) const {
    // Read-only, so it uses the model's cursor without a transaction.
    return read_return(cursor(), return_id);
}

std::vector<SupplierReturn> SupplierReturnModel::list_returns() const {
    std::vector<SupplierReturn> returns;
    // Summary rows only: the lines and credit are not loaded, unlike get_return.
    for (const Row& row : fetch_all(kReturnSelect + u" ORDER BY r.return_date DESC, r.id DESC"_s))
        returns.push_back(return_from(row));
    return returns;
}

std::optional<SupplierCredit> SupplierReturnModel::get_credit(std::int64_t credit_id) const {
    return read_credit(cursor(), credit_id);
}

std::vector<SupplierCredit> SupplierReturnModel::list_credits(bool allocatable_only) const {
    // The filter lists the same two statuses that apply_credit accepts.
    const QString where =
        allocatable_only ? u" WHERE c.status IN ('AVAILABLE', 'PARTIALLY_APPLIED')"_s : QString();
    std::vector<SupplierCredit> credits;
    for (const Row& row : fetch_all(kCreditSelect + where + u" ORDER BY c.created_at DESC, c.id DESC"_s))
        credits.push_back(credit_from(row));
    return credits;
}

// Open invoices of one supplier, in the order to settle them with credit.
std::vector<SupplierInvoice> SupplierReturnModel::list_open_invoices(std::int64_t supplier_id) const {
    std::vector<SupplierInvoice> open;
    for (SupplierInvoice& invoice : SupplierPayableModel(db()).list_invoices(supplier_id)) {
        // Paid invoices and those with nothing outstanding are dropped.
        if (invoice.status != invoice_status::kPaid && invoice.outstanding_amount > 0) open.push_back(std::move(invoice));
    }
    // Dated invoices come first, earliest due date first; undated ones go last. Ties are ordered
    // by id, so invoices due on the same day keep their creation order.
    std::stable_sort(open.begin(), open.end(), [](const SupplierInvoice& a, const SupplierInvoice& b) {
        if (a.due_date.isEmpty() != b.due_date.isEmpty()) return b.due_date.isEmpty();
        if (a.due_date != b.due_date) return a.due_date < b.due_date;
        return a.id < b.id;
    });
    return open;
}

}  // namespace talvor
