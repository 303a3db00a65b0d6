/*
 * Checks, previews and books customer returns against a stored sale, and reads booked returns
 * back. plan_return is the shared core: it merges the requested quantities, reads the sale and its
 * lines, asks ManualDiscountModel for the promotion and discount split and MemberPointModel for
 * the point effect, then derives the debt and refund figures into a ReturnPreview. preview_return
 * shows that plan, and build_authorization_context turns it into the JSON a supervisor approves.
 * process_return rebuilds the plan inside a write transaction, compares it to any approval and
 * hands it to write_return, which inserts the return, its lines, points, stock, debt, cash and
 * audit rows in that order. get_by_id, get_history and the listing methods read the stored rows
 * back.
 */
#include "models/return_model.h"

#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <map>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/request_key.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "models/cash_movement_model.h"
#include "models/debt_model.h"
#include "models/manual_discount_model.h"
#include "models/member_point_model.h"
#include "models/shift_model.h"
#include "models/stock_ledger.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Casts to qint64 so the QJsonValue qint64 constructor is chosen whatever type std::int64_t maps
// to on the platform.
QJsonValue json_int(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// An absent text becomes JSON null rather than an empty string, so approval contexts and audit
// entries keep "no method" apart from a blank one.
QJsonValue json_text(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// An absent value becomes an empty QVariant, used for the nullable shift and unit cost columns of
// the inserts.
QVariant optional_int(const std::optional<std::int64_t>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Keeps NULL apart from 0, so a snapshot that was never taken stays absent instead of reading as a
// zero price.
std::optional<Rupiah> optional_money(const Statement& row, int column) {
    if (row.is_null(column)) return std::nullopt;
    return row.money(column);
}

// The methods a request may name: the three money methods plus debt reduction. check_request uses
// it before anything is read.
bool allowed_refund_method(const QString& method) {
    return method == kRefundCash || method == kRefundQris || method == kRefundTransfer ||
           method == kRefundDebtReduction;
}

// Debt reduction is left out, so actual_method refuses it whenever a money refund remains.
bool money_refund_method(const QString& method) {
    return method == kRefundCash || method == kRefundQris || method == kRefundTransfer;
}

// Requested quantities summed per sale line, in order of first mention.
std::vector<ReturnItemRequest> merge_items(const std::vector<ReturnItemRequest>& items) {
    std::vector<ReturnItemRequest> merged;
    for (const ReturnItemRequest& item : items) {
        // Any non-positive line id or quantity refuses the whole request with the quantity
        // message. Example: {(7,2),(9,1),(7,3)} merges to {(7,5),(9,1)}.
        if (item.transaction_item_id <= 0 || item.qty <= 0) throw ValueError(ReturnModel::kQtyMessage);
        auto found = std::find_if(merged.begin(), merged.end(), [&](const ReturnItemRequest& entry) {
            return entry.transaction_item_id == item.transaction_item_id;
        });
        if (found == merged.end()) {
            merged.push_back(item);
        } else {
            // Repeated mentions of one line are added up, so the over-remaining check in
            // plan_return sees the total asked for that line and not only its last mention.
            found->qty = checked_add(found->qty, item.qty);
        }
    }
    return merged;
}

// The sale line as the return reads it.
struct SaleLineState {
    // The returnable figures that get_items hands to its callers.
    ReturnableLine line;
    // Cost of one base unit from unit_cost_of. When neither source is above 0 it is absent and
    // stored as NULL on the return line.
    std::optional<Rupiah> unit_cost_snapshot;
    // True when the sale line has a promotion snapshot row. write_return then adds a promotion
    // allocation row for it.
    bool has_promotion = false;
};

// One row per sale line, joined to its discount allocation, member price snapshot and promotion
// snapshot when these exist. The subquery totals what earlier returns took from the line, counting
// qty_display when above 0 and qty otherwise. The same rule appears in
// list_returnable_transactions, get_returned_qty and get_history. read_lines reads the columns by
// index, so a change here must also move the indexes there.
const QString kLines =
    u"SELECT ti.id, ti.product_id, ti.product_name, ti.price, ti.qty, ti.sale_unit, ti.qty_base, ti.subtotal, "
    u"da.allocated_discount, da.net_subtotal, "
    u"mp.regular_unit_price_snapshot, mp.effective_member_unit_price, mp.unit_saving, mp.total_member_saving, "
    u"(SELECT CAST(COALESCE(SUM(CASE WHEN ri.qty_display > 0 THEN ri.qty_display ELSE ri.qty END), 0) "
    u"AS INTEGER) FROM return_items ri WHERE ri.transaction_item_id = ti.id), "
    u"ti.purchase_price_base_snapshot, ti.cost_price, ps.transaction_item_id IS NOT NULL, "
    u"ps.unit_price_after_promo "
    u"FROM transaction_items ti "
    u"LEFT JOIN transaction_item_discount_allocations da ON da.transaction_item_id = ti.id "
    u"LEFT JOIN transaction_item_member_price_snapshots mp ON mp.transaction_item_id = ti.id "
    u"LEFT JOIN transaction_item_promotion_snapshots ps ON ps.transaction_item_id = ti.id "
    u"WHERE ti.transaction_id = ?1 ORDER BY ti.id"_s;

// The cost of one base unit when sold: the purchase snapshot, else the cost price, to the nearest
// whole rupiah (halves to even); absent when neither is above 0.
std::optional<Rupiah> unit_cost_of(const Statement& row, int snapshot, int cost) {
    // Example: a NULL snapshot and a cost of 1250.5 stored as a real give 1250 (half to even). A
    // snapshot of 0 is skipped, and the cost price is used instead.
    for (const int column : {snapshot, cost}) {
        if (row.is_null(column)) continue;
        const std::optional<Rupiah> value = row.is_integer(column)
                                                ? std::optional<Rupiah>(row.integer(column))
                                                : round_real(row.real(column), RoundingMode::HalfEven);
        if (value && *value > 0) return value;
    }
    return std::nullopt;
}

// Reads every line of the sale in id order. An unknown sale gives an empty list.
std::vector<SaleLineState> read_lines(Cursor& cursor, std::int64_t transaction_id) {
    std::vector<SaleLineState> lines;
    Statement row(cursor, kLines);
    row.bind(1, transaction_id);
    while (row.step()) {
        SaleLineState state;
        ReturnableLine& line = state.line;
        line.id = row.integer(0);
        line.product_id = row.integer(1);
        line.product_name = row.text(2);
        line.price = row.money(3);
        // A NULL qty counts as 0, which leaves remain_qty at 0, so the line cannot be returned.
        line.qty = row.optional_integer(4).value_or(0);
        line.sale_unit = row.text(5);
        // qty_base is the base-unit count of the whole line. A NULL or non-positive value falls
        // back to qty, that is, one base unit per sold unit.
        line.qty_base = row.optional_integer(6).value_or(line.qty);
        if (line.qty_base <= 0) line.qty_base = line.qty;
        line.subtotal = row.money(7);
        // No allocation row means no manual discount was spread onto this line.
        line.allocated_discount = row.is_null(8) ? 0 : row.money(8);
        if (!row.is_null(9)) {
            line.net_subtotal = row.money(9);
        } else {
            // Without a stored net subtotal, the value is rebuilt from the promotion's unit price
            // (column 18), or from the list price when there is none. Example: a promotion price
            // of 9000 and qty 3 give 27000.
            const Rupiah unit = row.is_null(18) ? line.price : row.money(18);
            line.net_subtotal = checked_mul(unit, line.qty);
        }
        line.regular_unit_price_snapshot = optional_money(row, 10);
        line.effective_member_unit_price = optional_money(row, 11);
        line.unit_saving = optional_money(row, 12);
        line.total_member_saving = optional_money(row, 13);
        // The subquery total over all earlier returns of this sale line.
        line.returned_qty = row.integer(14);
        // Clamped at 0, so over-returned history never gives a negative remainder. Example: qty 5
        // with 7 returned gives 0.
        line.remain_qty = std::max<std::int64_t>(0, line.qty - line.returned_qty);
        state.unit_cost_snapshot = unit_cost_of(row, 15, 16);
        // Column 17 is the promotion join test, non-zero when a snapshot row exists.
        state.has_promotion = row.integer(17) != 0;
        lines.push_back(std::move(state));
    }
    return lines;
}

// The sale as the return reads it.
struct SaleState {
    std::int64_t id = 0;
    QString invoice;
    // A NULL debt reads as 0.
    Rupiah debt_amount = 0;
    // Absent for a sale without a member. The preview then carries no point evidence status and no
    // balance.
    std::optional<std::int64_t> member_id;
};

// Absent when no sale has this id. Callers turn that into the not-found refusal or a false.
std::optional<SaleState> read_sale(Cursor& cursor, std::int64_t transaction_id) {
    Statement row(cursor, u"SELECT id, invoice, debt_amount, member_id FROM transactions WHERE id = ?1"_s);
    row.bind(1, transaction_id);
    if (!row.step()) return std::nullopt;
    SaleState sale;
    sale.id = row.integer(0);
    sale.invoice = row.text(1);
    sale.debt_amount = row.is_null(2) ? 0 : row.money(2);
    sale.member_id = row.optional_integer(3);
    return sale;
}

// Everything a return writes, worked out before the first insert.
struct ReturnPlan {
    SaleState sale;
    std::vector<ReturnItemRequest> items;  // merged, in order of first mention
    // Sale lines keyed by id, for lookup by the requested ids and the allocated ids.
    std::map<std::int64_t, SaleLineState> lines;
    // From ManualDiscountModel. Its items list is what write_return walks, once for the lines and
    // again for stock.
    ReturnDiscountAllocations allocations;
    // From MemberPointModel. When its summary is absent, the preview marks the point evidence as
    // legacy.
    ReturnPointEffect points;
    // The derived figures that preview_return shows, that approvals are compared on and that
    // write_return stores.
    ReturnPreview preview;
};

// Throws ValueError for bad quantities, an unknown sale, a line not on this sale, or a quantity
// above the line's remainder. The first failure reached wins.
ReturnPlan plan_return(Cursor& cursor, std::int64_t transaction_id, const std::vector<ReturnItemRequest>& items) {
    ReturnPlan plan;
    // Merging first validates ids and quantities before any read, so a malformed request is
    // refused even when the sale is missing.
    plan.items = merge_items(items);
    const std::optional<SaleState> sale = read_sale(cursor, transaction_id);
    if (!sale) throw ValueError(ReturnModel::kSaleNotFoundMessage);
    plan.sale = *sale;
    // An empty request returns only the sale, with a default preview. Callers that book refuse it
    // themselves.
    if (plan.items.empty()) return plan;
    // A sale with no lines gives an empty map, and any requested id then fails as not found.
    for (SaleLineState& state : read_lines(cursor, transaction_id))
        plan.lines.emplace(state.line.id, std::move(state));
    std::vector<ReturnLineRequest> requests;
    for (const ReturnItemRequest& item : plan.items) {
        const auto found = plan.lines.find(item.transaction_item_id);
        if (found == plan.lines.end()) throw ValueError(ReturnModel::kItemNotFoundMessage);
        // The check uses the merged total. Example: two mentions of 3 against a remainder of 5 are
        // refused.
        if (item.qty > found->second.line.remain_qty) throw ValueError(ReturnModel::kOverRemainingMessage);
        requests.push_back({item.transaction_item_id, item.qty});
    }
    // Only lines that passed the checks go to the allocation, each with its merged qty.
    plan.allocations = ManualDiscountModel::calculate_return_allocations(cursor, transaction_id, requests);

    std::vector<ReturnedItem> returned;
    for (const ReturnDiscountItem& item : plan.allocations.items) {
        const SaleLineState& state = plan.lines.at(item.transaction_item_id);
        // The allocation item carries only the line id, so the quantity is looked up by that id in
        // the merged list.
        const auto qty = std::find_if(plan.items.begin(), plan.items.end(), [&](const ReturnItemRequest& r) {
                             return r.transaction_item_id == item.transaction_item_id;
                         })->qty;
        returned.push_back({item.transaction_item_id, qty, state.line.price, item.net_return_value_before_points});
    }
    // The point effect is worked out from each line's qty, list price and net value before points.
    plan.points = MemberPointModel::calculate_return(cursor, transaction_id, returned);

    ReturnPreview& preview = plan.preview;
    // Copying the allocation's figures means the approval, the return row and the audits all use
    // one set of numbers.
    preview.gross_return_value = plan.allocations.gross_return_value;
    preview.promo_returned_amount = plan.allocations.promo_returned_amount;
    preview.after_promo_return_value = plan.allocations.after_promo_return_value;
    preview.discount_returned_amount = plan.allocations.discount_returned_amount;
    preview.net_return_value_before_points = plan.allocations.net_return_value_before_points;
    // The return total is the net value after promotion and manual discount but before points.
    preview.total_return_amount = preview.net_return_value_before_points;
    preview.discount_items = plan.allocations.items;
    preview.reversed_earned_points = plan.points.reversed_earned_points;
    preview.restored_redeemed_points = plan.points.restored_redeemed_points;
    // Points restored to the member are taken off the money side. Example: a total of 50000 with
    // 10000 restored gives 40000.
    preview.monetary_return_after_points = preview.total_return_amount - preview.restored_redeemed_points;
    // Only a sale with a member gets an evidence status and a balance. Without a points summary it
    // is marked legacy, and the balance is read from the member's current points.
    if (plan.sale.member_id) {
        preview.point_evidence_status =
            plan.points.summary ? plan.points.evidence_status : u"LEGACY_POINT_EVIDENCE_INCOMPLETE"_s;
        preview.point_balance_after = plan.points.summary
                                          ? plan.points.balance_after
                                          : MemberPointModel::balance_with_cursor(cursor, *plan.sale.member_id);
    }
    // A negative stored debt is treated as none.
    preview.debt_before = std::max<Rupiah>(0, plan.sale.debt_amount);
    // Outstanding debt is paid down first, and only the rest is refunded. Example: 40000 against a
    // debt of 30000 gives a reduction of 30000, a refund of 10000 and a debt after of 0. With no
    // debt, the full 40000 is refunded.
    preview.debt_reduction_amount =
        preview.debt_before > 0 ? std::min(preview.monetary_return_after_points, preview.debt_before) : 0;
    preview.actual_refund_amount = preview.monetary_return_after_points - preview.debt_reduction_amount;
    preview.debt_after = preview.debt_before - preview.debt_reduction_amount;
    // A refund method is needed only when money actually goes out.
    preview.requires_refund_method = preview.actual_refund_amount > 0;
    return plan;
}

// The actual refund method of the return: the chosen money method when money is refunded, else none.
std::optional<QString> actual_method(const ReturnPreview& preview, const std::optional<QString>& chosen) {
    // When nothing is refunded in money, any chosen method is ignored and no actual method is
    // stored.
    if (preview.actual_refund_amount <= 0) return std::nullopt;
    const QString method = chosen.value_or(QString()).trimmed();
    // A missing, blank or debt-reduction choice is refused while money remains to refund.
    if (!money_refund_method(method)) throw ValueError(ReturnModel::kRefundMethodMessage);
    return method;
}

// What a supervisor approves and what the return recomputes inside its transaction.
QJsonObject approval_context(const ReturnPlan& plan, const QString& invoice, const QString& reason,
                             bool restock, const std::optional<QString>& method) {
    // Sorted by sale line id, so the same lines asked in a different order give an equal context.
    // process_return compares contexts with !=, and QJsonArray equality depends on element order.
    std::vector<ReturnDiscountItem> ordered = plan.allocations.items;
    std::sort(ordered.begin(), ordered.end(), [](const ReturnDiscountItem& a, const ReturnDiscountItem& b) {
        return a.transaction_item_id < b.transaction_item_id;
    });
    QJsonArray items;
    for (const ReturnDiscountItem& item : ordered) {
        const ReturnableLine& line = plan.lines.at(item.transaction_item_id).line;
        const std::int64_t qty = std::find_if(plan.items.begin(), plan.items.end(), [&](const auto& r) {
                                     return r.transaction_item_id == item.transaction_item_id;
                                 })->qty;
        items.append(QJsonObject{{u"transaction_item_id"_s, json_int(item.transaction_item_id)},
                                 {u"product_id"_s, json_int(line.product_id)},
                                 {u"product_name"_s, line.product_name},
                                 {u"qty"_s, json_int(qty)},
                                 {u"return_amount"_s, json_int(item.net_return_value_before_points)},
                                 {u"gross_return_value"_s, json_int(item.gross_return_value)},
                                 {u"promo_returned_amount"_s, json_int(item.promo_returned_amount)},
                                 {u"discount_returned_amount"_s, json_int(item.discount_returned_amount)}});
    }
    const ReturnPreview& preview = plan.preview;
    // process_return recomputes every figure here inside its transaction. If quantities, amounts,
    // points, debt, method, restock flag or reason changed since approval, the contexts differ and
    // the return is refused with the snapshot message.
    return QJsonObject{
        {u"action"_s, u"RETURN_PROCESS"_s},
        {u"module"_s, u"return"_s},
        {u"record_type"_s, u"transaction"_s},
        {u"record_id"_s, json_int(plan.sale.id)},
        {u"invoice"_s, invoice},
        {u"items"_s, items},
        {u"total_return_amount"_s, json_int(preview.total_return_amount)},
        {u"gross_return_value"_s, json_int(preview.gross_return_value)},
        {u"promo_returned_amount"_s, json_int(preview.promo_returned_amount)},
        {u"discount_returned_amount"_s, json_int(preview.discount_returned_amount)},
        {u"debt_reduction_amount"_s, json_int(preview.debt_reduction_amount)},
        {u"actual_refund_amount"_s, json_int(preview.actual_refund_amount)},
        {u"actual_refund_method"_s, json_text(method)},
        {u"reversed_earned_points"_s, json_int(preview.reversed_earned_points)},
        {u"restored_redeemed_points"_s, json_int(preview.restored_redeemed_points)},
        {u"monetary_return_after_points"_s, json_int(preview.monetary_return_after_points)},
        {u"restock"_s, restock},
        {u"reason"_s, reason},
    };
}

// The checks of a return's request that need no database.
struct CheckedReturn {
    // Trimmed reason, never empty once check_request returns.
    QString reason;
    // The operator as PermissionService normalizes it. write_return stores its id and trimmed
    // username.
    NormalizedUser operator_user;
    // Key from RequestKey::take. process_return looks up an earlier booking with it.
    QString request_key;
};

CheckedReturn check_request(const ReturnRequest& request, const UserRef& current_user,
                            const std::optional<ReturnApproval>& approval) {
    CheckedReturn checked;
    // The order of checks sets which refusal the caller sees: no items, then blank reason, bad
    // quantities, session, approval, method and key.
    if (request.items.empty()) throw ValueError(ReturnModel::kNoItemsMessage);
    checked.reason = request.reason.trimmed();
    if (checked.reason.isEmpty()) throw ValueError(ReturnModel::kReasonMessage);
    // Called only to validate. The merged list is built again inside the transaction.
    merge_items(request.items);
    checked.operator_user = PermissionService::normalize_user(current_user);
    const NormalizedUser& user = checked.operator_user;
    // Only the admin and kasir roles with a positive id may process returns.
    if (!user.id || *user.id <= 0 ||
        (user.role != PermissionService::kRoleAdmin && user.role != PermissionService::kRoleKasir))
        throw ValueError(ReturnModel::kSessionMessage);
    // A kasir always needs an approval, while an admin may book without one.
    if (user.role == PermissionService::kRoleKasir && !approval)
        throw ValueError(ReturnModel::kKasirApprovalMessage);
    // The method is checked here only against the allowed set. Whether it suits the refund amount
    // is decided later by actual_method.
    if (request.refund_method && !allowed_refund_method(request.refund_method->trimmed()))
        throw ValueError(ReturnModel::kRefundMethodMessage);
    checked.request_key = RequestKey::take(request.request_key, ReturnModel::kRequestKeyMessage);
    return checked;
}

// Each restocked line's movement carries the request key with its sale line, and the return's id as
// its reference, so a repeated request finds the return it booked.
QString movement_key(const QString& key, std::int64_t transaction_item_id) {
    return key + u":RETURN:"_s + QString::number(transaction_item_id);
}

// Used by process_return. RequestKey::find searches inventory_movements by request_key and gives
// back reference_id, which write_return sets to the return's id.
const RequestKeyColumn kReturnMovementKey{"inventory_movements", "request_key", "reference_id"};

// The id of the user's active shift from ShiftModel, or absent when none is open.
std::optional<std::int64_t> own_open_shift(Cursor& cursor, std::int64_t user_id) {
    const std::optional<Row> shift = ShiftModel::get_active_shift(user_id, cursor);
    if (!shift) return std::nullopt;
    return shift->integer(u"id"_s);
}

// The old value is set only when given. The reason passes through as is and is absent by default.
void audit(Cursor& cursor, const QString& action, const QString& module, const QString& record_type,
           const QString& record_id, const QJsonObject& new_value, const UserRef& user,
           const std::optional<QJsonObject>& old_value = std::nullopt,
           const std::optional<QString>& reason = std::nullopt) {
    AuditEntry entry = AuditEntry::about(action, module, record_type, record_id);
    entry.new_value = new_value;
    if (old_value) entry.old_value = *old_value;
    entry.reason = reason;
    AuditLogService::record_with_cursor(cursor, entry, user);
}

// The id and number of the inserted return, needed for child rows and for reading the return back.
struct WrittenReturn {
    std::int64_t id = 0;
    QString number;
};

// Expects the checks in process_return to have passed: a positive total, a method from
// actual_method and, for cash, a shift_id, which it dereferences.
WrittenReturn write_return(Cursor& cursor, const ReturnPlan& plan, const ReturnRequest& request,
                           const CheckedReturn& checked, const std::optional<QString>& method,
                           const std::optional<std::int64_t>& shift_id, const QString& now,
                           const UserRef& current_user, const std::optional<ReturnApproval>& approval) {
    const ReturnPreview& preview = plan.preview;
    WrittenReturn written;
    // The next id is one above the highest, taken inside the caller's write transaction, so the
    // number can be built before the insert. Example: a highest id of 16 gives 17.
    written.id = cursor.scalar(u"SELECT COALESCE(MAX(id), 0) + 1 FROM returns"_s).toLongLong();
    // Zero-padded to eight digits: id 17 gives RET-00000017.
    written.number = u"RET-%1"_s.arg(written.id, 8, 10, QChar(u'0'));
    const QString record = QString::number(written.id);
    // The stored sale invoice wins. The request's invoice is used only when the sale has none.
    const QString invoice = plan.sale.invoice.isEmpty() ? request.invoice.trimmed() : plan.sale.invoice;
    // refund_method is never NULL: with no money refund it records debt reduction, while
    // actual_refund_method stays NULL.
    const QString stored_method = method.value_or(kRefundDebtReduction.toString());
    const std::int64_t user_id = *checked.operator_user.id;
    cursor.execute(
        u"INSERT INTO returns (id, return_number, transaction_id, invoice, reason, restock, created_at, "
        u"shift_id, refund_method, total_return_amount, debt_reduction_amount, actual_refund_amount, "
        u"actual_refund_method, debt_before, debt_after, points_restored_amount, user_id, username_snapshot) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {QVariant::fromValue(written.id), written.number, QVariant::fromValue(plan.sale.id), invoice,
         checked.reason, request.restock ? 1 : 0, now, optional_int(shift_id), stored_method,
         QVariant::fromValue(preview.total_return_amount), QVariant::fromValue(preview.debt_reduction_amount),
         QVariant::fromValue(preview.actual_refund_amount), method ? QVariant(*method) : QVariant(),
         QVariant::fromValue(preview.debt_before), QVariant::fromValue(preview.debt_after),
         QVariant::fromValue(preview.restored_redeemed_points), QVariant::fromValue(user_id),
         checked.operator_user.username.trimmed()});

    // Lines in order of first mention, with their allocations.
    std::vector<std::pair<std::int64_t, std::int64_t>> line_rows;  // return line id, qty_base
    for (const ReturnDiscountItem& item : plan.allocations.items) {
        const SaleLineState& state = plan.lines.at(item.transaction_item_id);
        const ReturnableLine& line = state.line;
        const std::int64_t qty = std::find_if(plan.items.begin(), plan.items.end(), [&](const auto& r) {
                                     return r.transaction_item_id == item.transaction_item_id;
                                 })->qty;
        // Base units scale with the share of the line returned, truncated by integer division.
        // Example: line qty 2 with qty_base 48, returning 1, gives 24. Line qty 3 with qty_base
        // 10, returning 1, gives 3.
        const std::int64_t qty_base = line.qty > 0 ? checked_mul(line.qty_base, qty) / line.qty : qty;
        cursor.execute(
            u"INSERT INTO return_items (return_id, transaction_item_id, product_id, product_name, qty, "
            u"qty_display, unit, qty_base, subtotal, refund_amount, unit_cost_snapshot, reason, restock, "
            u"created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {QVariant::fromValue(written.id), QVariant::fromValue(line.id), QVariant::fromValue(line.product_id),
             line.product_name, QVariant::fromValue(qty), QVariant::fromValue(qty), line.sale_unit,
             QVariant::fromValue(qty_base), QVariant::fromValue(item.gross_return_value),
             QVariant::fromValue(item.net_return_value_before_points), optional_int(state.unit_cost_snapshot),
             checked.reason, request.restock ? 1 : 0, now});
        // The new line's id links its allocation rows. Through line_rows, its base quantity
        // reaches the stock loop.
        const std::int64_t return_item_id = cursor.lastrowid();
        line_rows.emplace_back(return_item_id, qty_base);
        // cumulative_returned_qty includes this return: the earlier returned_qty plus qty.
        if (state.has_promotion) {
            cursor.execute(
                u"INSERT INTO return_item_promotion_allocations (return_item_id, return_id, "
                u"transaction_item_id, original_promo_discount, cumulative_returned_qty, promo_returned_amount, "
                u"after_promo_return_value, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {QVariant::fromValue(return_item_id), QVariant::fromValue(written.id), QVariant::fromValue(line.id),
                 QVariant::fromValue(item.original_promo_discount),
                 QVariant::fromValue(checked_add(line.returned_qty, qty)),
                 QVariant::fromValue(item.promo_returned_amount),
                 QVariant::fromValue(item.after_promo_return_value), now});
        }
        // A line given away by its promotion has nothing to spread a discount over: no row.
        if (item.after_promo_return_value > 0) {
            cursor.execute(
                u"INSERT INTO return_item_discount_allocations (return_item_id, return_id, transaction_item_id, "
                u"gross_return_value, discount_returned_amount, net_return_value, cumulative_discount_returned, "
                u"created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {QVariant::fromValue(return_item_id), QVariant::fromValue(written.id), QVariant::fromValue(line.id),
                 QVariant::fromValue(item.after_promo_return_value),
                 QVariant::fromValue(item.discount_returned_amount),
                 QVariant::fromValue(item.net_return_value_before_points),
                 QVariant::fromValue(item.cumulative_discount_returned), now});
        }
    }

    // Points.
    MemberPointModel::record_return(cursor, written.id, plan.sale.id, plan.points, current_user, now);
    // Point audits are written only when the sale had a points summary, and only for non-zero
    // effects. Reversed earned points are logged as a negative delta.
    if (plan.points.summary) {
        const auto point_audit = [&](const QString& action, std::int64_t delta) {
            audit(cursor, action, u"member_points"_s, u"return"_s, record,
                  QJsonObject{{u"member_id"_s, json_int(plan.points.summary->member_id)},
                              {u"transaction_id"_s, json_int(plan.sale.id)},
                              {u"points_delta"_s, json_int(delta)},
                              {u"policy_version"_s, kPointsPolicyVersion.toString()},
                              {u"balance_before"_s, json_int(plan.points.balance_before)},
                              {u"balance_after"_s, json_int(plan.points.balance_after)}},
                  current_user);
        };
        if (preview.reversed_earned_points != 0)
            point_audit(u"POINTS_EARN_REVERSED"_s, -preview.reversed_earned_points);
        if (preview.restored_redeemed_points != 0)
            point_audit(u"POINTS_REDEEM_RESTORED"_s, preview.restored_redeemed_points);
    }

    // Stock back in, one row per line. A return only raises stock, so the level read here is the one
    // the write expects inside this transaction.
    if (request.restock) {
        // index walks line_rows in step with this loop. This relies on both loops going through
        // plan.allocations.items in the same order.
        std::size_t index = 0;
        for (const ReturnDiscountItem& item : plan.allocations.items) {
            const SaleLineState& state = plan.lines.at(item.transaction_item_id);
            const std::int64_t qty = std::find_if(plan.items.begin(), plan.items.end(), [&](const auto& r) {
                                         return r.transaction_item_id == item.transaction_item_id;
                                     })->qty;
            const std::int64_t qty_base = line_rows[index++].second;
            Statement stock(cursor, u"SELECT stock FROM products WHERE id = ?1"_s);
            stock.bind(1, state.line.product_id);
            if (!stock.step()) throw ValueError(u"Produk retur tidak ditemukan."_s);
            // A NULL stock reads as 0.
            const std::int64_t before = stock.optional_integer(0).value_or(0);
            StockMovement movement;
            movement.product_id = state.line.product_id;
            movement.movement_type = u"RETURN_IN"_s;
            movement.reference = StockReference::CustomerReturn;
            movement.reference_id = written.id;
            movement.stock_delta = qty_base;
            movement.qty_base = qty_base;
            movement.qty_display = qty;
            movement.unit = state.line.sale_unit;
            // A line with no cost snapshot moves stock in at a unit cost of 0.
            movement.unit_cost = state.unit_cost_snapshot.value_or(0);
            movement.purchase_price = movement.unit_cost;
            movement.records_value = false;
            movement.records_levels = false;
            movement.note = checked.reason;
            // The per-line key lets a repeated request find this return through
            // kReturnMovementKey.
            movement.request_key = movement_key(checked.request_key, item.transaction_item_id);
            movement.created_at = now;
            // The level read just above is passed as the expected before value, together with a
            // refusal text saying stock changed while the return was processed.
            StockLedger::move_with_cursor(cursor, movement, before, u"Stok berubah saat retur diproses."_s);
        }
    }

    // Debt, on the value read in this transaction.
    if (preview.debt_reduction_amount > 0) {
        // The reduction records the debt read in this transaction as debt_before.
        DebtReduction reduction;
        reduction.transaction_id = plan.sale.id;
        reduction.return_id = written.id;
        reduction.debt_before = preview.debt_before;
        reduction.amount = preview.debt_reduction_amount;
        reduction.reason = checked.reason;
        DebtModel::reduce_debt_with_cursor(cursor, reduction, current_user);
    }

    // Cash out of the operator's own drawer.
    std::optional<std::int64_t> cash_movement_id;
    // Only a cash refund creates a drawer movement. QRIS and transfer refunds write none. shift_id
    // is present here because process_return refuses cash without an open shift.
    if (method == kRefundCash) {
        cash_movement_id = CashMovementModel::create_automatic(cursor, *shift_id, user_id, u"RETURN_CASH"_s,
                                                               preview.actual_refund_amount, u"return"_s,
                                                               written.id);
        audit(cursor, u"CASH_MOVEMENT_CREATE"_s, u"cash"_s, u"cash_movement"_s,
              QString::number(*cash_movement_id),
              QJsonObject{{u"amount"_s, json_int(preview.actual_refund_amount)},
                          {u"direction"_s, u"OUT"_s},
                          {u"movement_type"_s, u"RETURN_CASH"_s},
                          {u"reason"_s, checked.reason},
                          {u"reference_id"_s, json_int(written.id)},
                          {u"reference_type"_s, u"return"_s},
                          {u"shift_id"_s, json_int(*shift_id)},
                          {u"user_id"_s, json_int(user_id)}},
              current_user);
    }

    // With an approval, the supervisor authorization is audited under the approval's own module
    // and record, using the sale id when no record id is given. The entry carries the new return's
    // id and number.
    if (approval) {
        audit(cursor, u"SUPERVISOR_AUTH_SUCCESS"_s, approval->module, approval->record_type,
              approval->record_id.value_or(QString::number(plan.sale.id)),
              QJsonObject{{u"operator_user_id"_s, json_int(approval->operator_user_id)},
                          {u"supervisor_user_id"_s, json_int(approval->supervisor_user_id)},
                          {u"supervisor_username"_s, approval->supervisor_username},
                          {u"approved_action"_s, approval->action},
                          {u"return_id"_s, json_int(written.id)},
                          {u"return_number"_s, written.number},
                          {u"transaction_id"_s, json_int(plan.sale.id)}},
              current_user, std::nullopt, checked.reason);
    }

    // The completion audit repeats the preview figures and names the cash movement, or null, so
    // the whole return can be read from one entry.
    audit(cursor, u"RETURN_COMPLETE"_s, u"return"_s, u"return"_s, record,
          QJsonObject{{u"cash_movement_id"_s,
                       cash_movement_id ? json_int(*cash_movement_id) : QJsonValue(QJsonValue::Null)},
                      {u"refund_amount"_s, json_int(preview.actual_refund_amount)},
                      {u"gross_return_value"_s, json_int(preview.gross_return_value)},
                      {u"promo_returned_amount"_s, json_int(preview.promo_returned_amount)},
                      {u"discount_returned_amount"_s, json_int(preview.discount_returned_amount)},
                      {u"net_return_value_before_points"_s, json_int(preview.net_return_value_before_points)},
                      {u"refund_method"_s, stored_method},
                      {u"debt_before"_s, json_int(preview.debt_before)},
                      {u"debt_reduction_amount"_s, json_int(preview.debt_reduction_amount)},
                      {u"debt_after"_s, json_int(preview.debt_after)},
                      {u"actual_refund_amount"_s, json_int(preview.actual_refund_amount)},
                      {u"actual_refund_method"_s, json_text(method)},
                      {u"reversed_earned_points"_s, json_int(preview.reversed_earned_points)},
                      {u"restored_redeemed_points"_s, json_int(preview.restored_redeemed_points)},
                      {u"monetary_return_after_points"_s, json_int(preview.monetary_return_after_points)},
                      {u"point_balance_after"_s, json_int(preview.point_balance_after)},
                      {u"point_evidence_status"_s, json_text(preview.point_evidence_status)},
                      {u"reason"_s, checked.reason},
                      {u"return_number"_s, written.number},
                      {u"return_id"_s, json_int(written.id)},
                      {u"shift_id"_s, shift_id ? json_int(*shift_id) : QJsonValue(QJsonValue::Null)},
                      {u"transaction_id"_s, json_int(plan.sale.id)}},
          current_user);
    return written;
}

}  // namespace

// Returns the lowest-id sale with exactly this invoice after trimming. A blank invoice returns
// nothing without stepping the query.
std::optional<ReturnSale> ReturnModel::find_invoice(const QString& invoice) const {
    Statement row(cursor(),
                  u"SELECT id, invoice, created_at, total, payment_method, paid_amount, debt_amount, "
                  u"payment_status, customer_name, member_id, member_name FROM transactions "
                  u"WHERE invoice = ?1 ORDER BY id LIMIT 1"_s);
    row.bind(1, invoice.trimmed());
    if (invoice.trimmed().isEmpty() || !row.step()) return std::nullopt;
    ReturnSale sale;
    sale.id = row.integer(0);
    sale.invoice = row.text(1);
    sale.created_at = row.text(2);
    sale.total = row.money(3);
    sale.payment_method = row.text(4);
    sale.paid_amount = row.money(5);
    sale.debt_amount = row.money(6);
    sale.payment_status = row.text(7);
    sale.customer_name = row.text(8);
    sale.member_id = row.optional_integer(9);
    sale.member_name = row.text(10);
    return sale;
}

// A limit outside 1..500 is clamped into that range.
std::vector<ReturnableSale> ReturnModel::list_returnable_transactions(const QString& keyword,
                                                                      std::int64_t limit) const {
    limit = std::clamp<std::int64_t>(limit, 1, 500);
    const QString trimmed = keyword.trimmed();
    // Walks the sales newest first and stops at the limit: a sale is a candidate while one of its
    // lines has something left.
    QString sql =
        u"SELECT t.id, t.invoice, t.created_at, "
        u"COALESCE(NULLIF(TRIM(t.member_name), ''), NULLIF(TRIM(t.customer_name), ''), 'Umum'), "
        u"COALESCE(m.phone, ''), t.total, t.payment_method, t.debt_amount, t.paid_amount "
        u"FROM transactions t LEFT JOIN members m ON m.id = t.member_id "
        u"WHERE t.total > 0 AND TRIM(COALESCE(t.invoice, '')) <> '' "
        u"AND EXISTS (SELECT 1 FROM transaction_items ti WHERE ti.transaction_id = t.id AND ti.qty > "
        u"(SELECT COALESCE(SUM(CASE WHEN ri.qty_display > 0 THEN ri.qty_display ELSE ri.qty END), 0) "
        u"FROM return_items ri WHERE ri.transaction_item_id = ti.id)) "_s;
    // The keyword is matched as a substring, with backslash as the LIKE escape. It is tried
    // against the invoice, the names, the phone, the raw created_at and two day-month-year forms
    // of created_at shifted by seven hours.
    if (!trimmed.isEmpty()) {
        sql += u"AND (t.invoice LIKE ?2 ESCAPE '\\' OR t.customer_name LIKE ?2 ESCAPE '\\' "
               u"OR t.member_name LIKE ?2 ESCAPE '\\' OR m.name LIKE ?2 ESCAPE '\\' "
               u"OR m.phone LIKE ?2 ESCAPE '\\' OR t.created_at LIKE ?2 ESCAPE '\\' "
               u"OR strftime('%d-%m-%Y', t.created_at, '+7 hours') LIKE ?2 ESCAPE '\\' "
               u"OR strftime('%d/%m/%Y', t.created_at, '+7 hours') LIKE ?2 ESCAPE '\\') "_s;
    }
    // ?1 is always the limit. ?2 is bound only when a keyword is given.
    sql += u"ORDER BY t.created_at DESC, t.id DESC LIMIT ?1"_s;
    std::vector<ReturnableSale> sales;
    {
        Statement row(cursor(), sql);
        row.bind(1, limit);
        if (!trimmed.isEmpty()) row.bind(2, like_contains(trimmed));
        while (row.step()) {
            ReturnableSale sale;
            sale.id = row.integer(0);
            sale.invoice = row.text(1);
            sale.created_at = row.text(2);
            sale.customer = row.text(3);
            sale.phone = row.text(4);
            sale.total = row.money(5);
            sale.payment_method = row.text(6);
            const Rupiah debt = row.is_null(7) ? 0 : row.money(7);
            const Rupiah paid = row.is_null(8) ? 0 : row.money(8);
            // Payment status is derived from debt and paid amount through DebtModel, not read from
            // the stored column. NULLs count as 0.
            sale.normalized_payment_status = DebtModel::payment_status_for(debt, paid);
            sales.push_back(std::move(sale));
        }
    }
    // The counts come from a second pass that calls get_items for each listed sale, after the
    // first statement has been closed.
    for (ReturnableSale& sale : sales) {
        std::int64_t returned = 0;
        for (const ReturnableLine& line : get_items(sale.id)) {
            returned += line.returned_qty;
            if (line.remain_qty > 0) {
                ++sale.remaining_item_count;
                sale.remaining_qty += line.remain_qty;
            }
        }
        // COMPLETED means nothing has been returned yet. PARTIAL_RETURN means something was
        // returned and something remains.
        sale.return_status = returned == 0 ? u"COMPLETED"_s
                                           : (sale.remaining_qty > 0 ? u"PARTIAL_RETURN"_s : u"FULL_RETURN"_s);
    }
    return sales;
}

// True only for an existing sale with a non-blank invoice, a total above 0 and at least one line
// with a remainder, which are the rules of the listing query.
bool ReturnModel::is_returnable_transaction(std::int64_t transaction_id) const {
    const std::optional<SaleState> sale = read_sale(cursor(), transaction_id);
    if (!sale || sale->invoice.trimmed().isEmpty()) return false;
    const QVariant total = cursor().scalar(u"SELECT total FROM transactions WHERE id = ?"_s,
                                           {QVariant::fromValue(transaction_id)});
    // The total is compared as a double. A NULL converts to 0 and makes the sale not returnable.
    if (total.toDouble() <= 0) return false;
    const std::vector<ReturnableLine> lines = get_items(transaction_id);
    return std::any_of(lines.begin(), lines.end(), [](const ReturnableLine& line) { return line.remain_qty > 0; });
}

// Static form for callers that already hold a cursor, such as one inside a transaction.
std::vector<ReturnableLine> ReturnModel::get_items(Cursor& cursor, std::int64_t transaction_id) {
    std::vector<ReturnableLine> lines;
    for (SaleLineState& state : read_lines(cursor, transaction_id))
        lines.push_back(std::move(state.line));
    return lines;
}

// Instance form on the model's own cursor.
std::vector<ReturnableLine> ReturnModel::get_items(std::int64_t transaction_id) const {
    return get_items(cursor(), transaction_id);
}

// Totals quantities across every return of the sale for one product, over all of that product's
// lines. qty_display counts when above 0, and qty otherwise.
std::int64_t ReturnModel::get_returned_qty(std::int64_t transaction_id, std::int64_t product_id) const {
    return cursor()
        .scalar(u"SELECT CAST(COALESCE(SUM(CASE WHEN ri.qty_display > 0 THEN ri.qty_display ELSE ri.qty END), 0) "
                u"AS INTEGER) FROM return_items ri JOIN returns r ON r.id = ri.return_id "
                u"WHERE r.transaction_id = ? AND ri.product_id = ?"_s,
                {QVariant::fromValue(transaction_id), QVariant::fromValue(product_id)})
        .toLongLong();
}

// Runs the full plan and keeps only its preview, so it throws the same ValueErrors as plan_return.
// Nothing is written.
ReturnPreview ReturnModel::preview_return(Cursor& cursor, std::int64_t transaction_id,
                                          const std::vector<ReturnItemRequest>& items) {
    return plan_return(cursor, transaction_id, items).preview;
}

ReturnPreview ReturnModel::preview_return(std::int64_t transaction_id,
                                          const std::vector<ReturnItemRequest>& items) const {
    return preview_return(cursor(), transaction_id, items);
}

// Throws ValueError for a blank reason, an empty request, a zero total, an unsuitable method or,
// for cash, no open shift of the operator. It writes nothing.
QJsonObject ReturnModel::build_authorization_context(const ReturnRequest& request,
                                                     const UserRef& current_user) const {
    const QString reason = request.reason.trimmed();
    if (reason.isEmpty()) throw ValueError(kReasonMessage);
    const ReturnPlan plan = plan_return(cursor(), request.transaction_id, request.items);
    if (plan.items.empty()) throw ValueError(kNoItemsMessage);
    if (plan.preview.total_return_amount <= 0) throw ValueError(kZeroValueMessage);
    const std::optional<QString> method = actual_method(plan.preview, request.refund_method);
    // Checked now so an approval is not spent on a return that would be refused.
    if (method == kRefundCash) {
        const NormalizedUser user = PermissionService::normalize_user(current_user);
        if (!user.id || !own_open_shift(cursor(), *user.id)) throw ValueError(kNoShiftMessage);
    }
    // Uses the same invoice choice as write_return, so this context matches the one process_return
    // rebuilds.
    const QString invoice = plan.sale.invoice.isEmpty() ? request.invoice.trimmed() : plan.sale.invoice;
    return approval_context(plan, invoice, reason, request.restock, method);
}

// Never lets an error reach the caller: every refusal or failure comes back as a ReturnResult.
ReturnResult ReturnModel::process_return(const ReturnRequest& request, const UserRef& current_user,
                                         const std::optional<ReturnApproval>& approval) const {
    // Refusals are logged as warnings with the sale id before being returned.
    const auto refuse = [&](const QString& message) {
        get_logger(u"talvor.returns"_s)
            .warning(u"Retur transaksi %1 ditolak: %2"_s.arg(request.transaction_id).arg(message));
        return ReturnResult::refused(message);
    };
    CheckedReturn checked;
    try {
        checked = check_request(request, current_user, approval);
    } catch (const ValueError& error) {
        return refuse(error.message());
    }
    // A fresh cursor on the connection carries the write transaction for the whole booking.
    Cursor cursor(connection());
    try {
        WriteTransaction transaction(cursor);
        // merged is not empty because check_request refused an empty request. Only its first
        // line's key is looked up.
        const std::vector<ReturnItemRequest> merged = merge_items(request.items);
        if (const std::optional<std::int64_t> booked = RequestKey::find(
                cursor, kReturnMovementKey, movement_key(checked.request_key, merged.front().transaction_item_id))) {
            // A matching movement means this request was already booked. The stored return comes
            // back flagged as replayed, and nothing new is written.
            ReturnResult replay;
            replay.stored = get_by_id(cursor, *booked);
            replay.replayed = true;
            return replay;
        }
        // The plan is rebuilt from the rows as they stand inside this transaction.
        const ReturnPlan plan = plan_return(cursor, request.transaction_id, request.items);
        if (plan.preview.total_return_amount <= 0) throw ValueError(kZeroValueMessage);
        const std::optional<QString> method = actual_method(plan.preview, request.refund_method);
        if (approval) {
            const QString invoice = plan.sale.invoice.isEmpty() ? request.invoice.trimmed() : plan.sale.invoice;
            // The approval must match both the recomputed context and the operator who is now
            // booking.
            if (approval->context != approval_context(plan, invoice, checked.reason, request.restock, method) ||
                approval->operator_user_id != *checked.operator_user.id)
                throw ValueError(kSnapshotMessage);
        }
        // The shift is looked up for every return and stored when present, but only a cash refund
        // requires it.
        const std::optional<std::int64_t> shift_id = own_open_shift(cursor, *checked.operator_user.id);
        if (method == kRefundCash && !shift_id) throw ValueError(kNoShiftMessage);
        const QString now = utc_now_string();
        const WrittenReturn written =
            write_return(cursor, plan, request, checked, method, shift_id, now, current_user, approval);
        ReturnResult result;
        // Read back before commit, through the same cursor, so the result reflects the rows just
        // written.
        result.stored = get_by_id(cursor, written.id);
        transaction.commit();
        return result;
    } catch (const ValueError& error) {
        return refuse(error.message());
    } catch (const std::exception& error) {
        // Any other exception is logged and answered with the generic failure message, so its text
        // does not reach the caller.
        log_exception(u"return"_s, error);
        return ReturnResult::refused(kFailedMessage);
    }
}

std::optional<StoredReturn> ReturnModel::get_by_id(std::int64_t return_id) const {
    return get_by_id(cursor(), return_id);
}

// Returns absent for an unknown id. Missing summary and allocation rows fall back to defaults, so
// returns without them still read.
std::optional<StoredReturn> ReturnModel::get_by_id(Cursor& cursor, std::int64_t return_id) {
    StoredReturn stored;
    std::optional<std::int64_t> sale_member;
    bool has_summary = false;
    QString summary_status;
    {
        Statement row(cursor,
                      u"SELECT r.id, r.return_number, r.transaction_id, r.invoice, t.invoice, r.reason, "
                      u"r.restock, r.created_at, r.shift_id, r.refund_method, r.total_return_amount, "
                      u"r.debt_reduction_amount, r.actual_refund_amount, r.actual_refund_method, r.debt_before, "
                      u"r.debt_after, r.points_restored_amount, r.user_id, r.username_snapshot, t.member_id, "
                      u"ps.return_id IS NOT NULL, ps.reversed_earned_points, ps.restored_redeemed_points, "
                      u"ps.monetary_return_after_points, ps.balance_after, ps.evidence_status "
                      u"FROM returns r LEFT JOIN transactions t ON t.id = r.transaction_id "
                      u"LEFT JOIN return_point_summaries ps ON ps.return_id = r.id WHERE r.id = ?1"_s);
        row.bind(1, return_id);
        if (!row.step()) return std::nullopt;
        stored.id = row.integer(0);
        stored.return_number = row.text(1);
        stored.transaction_id = row.integer(2);
        stored.invoice = row.text(3);
        stored.source_invoice = row.text(4);
        stored.reason = row.text(5);
        // A NULL restock reads as restocked.
        stored.restock = row.optional_integer(6).value_or(1) != 0;
        stored.created_at = row.text(7);
        stored.shift_id = row.optional_integer(8);
        stored.refund_method = row.text(9);
        stored.total_return_amount = row.money(10);
        stored.debt_reduction_amount = row.money(11);
        stored.actual_refund_amount = row.money(12);
        stored.actual_refund_method = row.optional_text(13);
        stored.debt_before = row.money(14);
        stored.debt_after = row.money(15);
        stored.points_restored_amount = row.optional_integer(16).value_or(0);
        stored.user_id = row.optional_integer(17);
        stored.username_snapshot = row.text(18);
        sale_member = row.optional_integer(19);
        has_summary = row.integer(20) != 0;
        stored.reversed_earned_points = row.optional_integer(21).value_or(0);
        stored.restored_redeemed_points = row.optional_integer(22).value_or(0);
        // Without a points summary, the monetary figure equals the return total.
        stored.monetary_return_after_points = row.optional_integer(23).value_or(stored.total_return_amount);
        stored.point_balance_after = row.optional_integer(24).value_or(0);
        summary_status = row.text(25);
    }
    // The evidence status is set only when the sale has a member. A member sale with no summary is
    // marked legacy.
    if (sale_member)
        stored.point_evidence_status = has_summary ? summary_status : u"LEGACY_POINT_EVIDENCE_INCOMPLETE"_s;

    Statement row(cursor,
                  u"SELECT ri.id, ri.transaction_item_id, ri.product_id, ri.product_name, ri.qty, ri.qty_display, "
                  u"ri.unit, ri.qty_base, ri.subtotal, ri.refund_amount, ri.unit_cost_snapshot, ri.restock, "
                  u"da.discount_returned_amount, da.net_return_value, pa.promo_returned_amount, "
                  u"pa.after_promo_return_value, mp.regular_unit_price_snapshot, mp.effective_member_unit_price, "
                  u"mp.unit_saving "
                  u"FROM return_items ri "
                  u"LEFT JOIN return_item_discount_allocations da ON da.return_item_id = ri.id "
                  u"LEFT JOIN return_item_promotion_allocations pa ON pa.return_item_id = ri.id "
                  u"LEFT JOIN transaction_item_member_price_snapshots mp "
                  u"ON mp.transaction_item_id = ri.transaction_item_id "
                  u"WHERE ri.return_id = ?1 ORDER BY ri.id"_s);
    row.bind(1, return_id);
    while (row.step()) {
        StoredReturnLine line;
        line.id = row.integer(0);
        line.transaction_item_id = row.optional_integer(1).value_or(0);
        line.product_id = row.integer(2);
        line.product_name = row.text(3);
        const std::int64_t display = row.optional_integer(5).value_or(0);
        // The shown qty is qty_display when above 0, and qty otherwise, matching the
        // returned-quantity rule used elsewhere.
        line.qty = display > 0 ? display : row.integer(4);
        line.unit = row.text(6);
        line.qty_base = row.optional_integer(7).value_or(0);
        line.subtotal = row.money(8);
        // A NULL refund amount falls back to the line subtotal.
        line.refund_amount = row.is_null(9) ? line.subtotal : row.money(9);
        line.unit_cost_snapshot = optional_money(row, 10);
        line.restock = row.optional_integer(11).value_or(1) != 0;
        line.gross_return_value = line.subtotal;
        line.discount_returned_amount = row.is_null(12) ? 0 : row.money(12);
        // The net value before points is the discount allocation's net value, else the refund
        // amount, else the subtotal.
        line.net_return_value_before_points = !row.is_null(13) ? row.money(13)
                                              : !row.is_null(9) ? line.refund_amount
                                                                : line.subtotal;
        line.promo_returned_amount = row.is_null(14) ? 0 : row.money(14);
        // A line with no promotion row reads its whole subtotal as its value after promotion.
        line.after_promo_return_value = row.is_null(15) ? line.subtotal : row.money(15);
        line.regular_price = optional_money(row, 16);
        line.effective_member_unit_price = optional_money(row, 17);
        line.member_unit_saving = optional_money(row, 18);
        stored.total_qty += line.qty;
        stored.total_refund += line.refund_amount;
        stored.gross_return_value += line.gross_return_value;
        stored.discount_returned_amount += line.discount_returned_amount;
        stored.promo_returned_amount += line.promo_returned_amount;
        stored.after_promo_return_value += line.after_promo_return_value;
        stored.items.push_back(std::move(line));
    }
    // The return-level net value is taken from the stored total, not from the sum of the lines.
    stored.net_return_value_before_points = stored.total_return_amount;
    return stored;
}

// Newest first. An absent limit binds -1, which SQLite reads as no limit.
std::vector<ReturnHistoryRow> ReturnModel::get_history(std::optional<std::int64_t> limit) const {
    Statement row(cursor(),
                  u"SELECT r.id, r.return_number, r.transaction_id, COALESCE(t.invoice, r.invoice), r.reason, "
                  u"r.refund_method, r.total_return_amount, r.debt_reduction_amount, r.actual_refund_amount, "
                  u"r.actual_refund_method, r.points_restored_amount, r.debt_before, r.debt_after, r.user_id, "
                  u"r.username_snapshot, r.created_at, "
                  u"(SELECT COALESCE(SUM(CASE WHEN ri.qty_display > 0 THEN ri.qty_display ELSE ri.qty END), 0) "
                  u" FROM return_items ri WHERE ri.return_id = r.id), "
                  u"(SELECT COALESCE(SUM(ri.subtotal), 0) FROM return_items ri WHERE ri.return_id = r.id), "
                  u"NOT EXISTS (SELECT 1 FROM return_items ri WHERE ri.return_id = r.id AND ri.restock = 0) "
                  u"AND COALESCE(r.restock, 1) <> 0, "
                  u"ps.reversed_earned_points, ps.balance_after "
                  u"FROM returns r LEFT JOIN transactions t ON t.id = r.transaction_id "
                  u"LEFT JOIN return_point_summaries ps ON ps.return_id = r.id "
                  u"ORDER BY r.created_at DESC, r.id DESC LIMIT ?1"_s);
    row.bind(1, limit.value_or(-1));
    std::vector<ReturnHistoryRow> rows;
    while (row.step()) {
        ReturnHistoryRow entry;
        entry.id = row.integer(0);
        entry.return_number = row.text(1);
        entry.transaction_id = row.integer(2);
        entry.invoice = row.text(3);
        entry.reason = row.text(4);
        entry.refund_method = row.text(5);
        entry.total_return_amount = optional_money(row, 6);
        entry.debt_reduction_amount = row.money(7);
        entry.actual_refund_amount = row.money(8);
        entry.actual_refund_method = row.optional_text(9);
        entry.points_restored_amount = row.optional_integer(10).value_or(0);
        entry.debt_before = row.money(11);
        entry.debt_after = row.money(12);
        entry.user_id = row.optional_integer(13);
        entry.username_snapshot = row.text(14);
        entry.created_at = row.text(15);
        entry.total_qty = row.optional_integer(16).value_or(0);
        entry.total_refund = row.money(17);
        // True only when the return and all of its lines were restocked, with NULL flags counting
        // as restocked.
        entry.all_restocked = row.integer(18) != 0;
        entry.reversed_earned_points = row.optional_integer(19).value_or(0);
        entry.point_balance_after = row.optional_integer(20).value_or(0);
        rows.push_back(std::move(entry));
    }
    return rows;
}

}  // namespace talvor
