/*
 * Records a checkout as one database write transaction and answers repeats of a checkout already
 * recorded under the same request key. create validates the request first, outside any
 * transaction, through check_request, which settles the discount, the payment rows, the cash and
 * change, and the seller. Inside the transaction it looks for an earlier sale by the
 * stock-movement key of the cart's first product. If there is none, plan_sale does every read and
 * check and builds a SalePlan, and write_sale then inserts the rows in a fixed order. Validation
 * and permission errors become refused results that carry their message, and any other exception
 * becomes a generic refusal. Invoice numbers count up within each local day, starting from that
 * day's greatest invoice.
 */
#include "models/transaction_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/request_key.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "models/cash_movement_model.h"
#include "models/manual_discount_model.h"
#include "models/member_model.h"
#include "models/product_member_price_model.h"
#include "models/member_point_model.h"
#include "models/product_model.h"
#include "models/refusals.h"
#include "models/shift_model.h"
#include "models/stock_ledger.h"
#include "models/transaction_pricing.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The message RequestKey::take receives for a checkout key it rejects.
const QString kInvalidRequestKey = u"Identitas checkout tidak valid."_s;
// The base units one sale unit of the line holds now: the pack's content for a line sold by the pack
// (the unit name read against the product's current units), else 1.
std::int64_t current_content(const CartItem& item, const SaleProductState& state) {
    // Only the unit fields are filled in, so the member-price helpers read the line's sale unit
    // against the product's current units. For example, with pack_qty 12 a line sold by the pack
    // gives 12, and a line in the base unit gives 1.
    Product units;
    units.base_unit = state.base_unit;
    units.pack_unit = state.pack_unit;
    units.pack_qty = state.pack_qty;
    const QString key = ProductMemberPriceModel::unit_key(units, item.sale_unit);
    return ProductMemberPriceModel::is_pack_key(units, key) ? state.pack_qty : 1;
}


// The explicit cast selects the 64-bit integer constructor of QJsonValue.
QJsonValue json_int(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// An absent value is written as JSON null, not as 0, so the audit entry shows the difference.
QJsonValue json_optional(const std::optional<std::int64_t>& value) {
    return value ? json_int(*value) : QJsonValue(QJsonValue::Null);
}

// One object per payment row for the sale's audit entry; a missing reference number becomes null.
QJsonArray payments_json(const std::vector<PaymentRow>& rows) {
    QJsonArray array;
    for (const PaymentRow& row : rows) {
        array.append(
            QJsonObject{{u"payment_method"_s, row.payment_method},
                        {u"amount"_s, json_int(row.amount)},
                        {u"reference_number"_s, row.reference_number ? QJsonValue(*row.reference_number)
                                                                     : QJsonValue(QJsonValue::Null)}});
    }
    return array;
}

// The sale's stock movements carry the sale's key per product; the first line's finds the sale again.
const RequestKeyColumn kSaleMovementKey{"inventory_movements", "request_key", "reference_id"};

// What validation before the transaction settles: the figures the ledger rows take.
struct CheckedSale {
    // The discount resolved from the cart before the transaction starts; plan_sale prices the cart
    // again inside it and refuses the sale if the two differ.
    DiscountResolution resolution;
    PaymentSummary payment;
    // What the payment rows must cover: the total minus the redeemed points, so each point takes
    // one rupiah off. For example, a total of 50,000 with 5,000 points gives 45,000.
    Rupiah due = 0;
    // The amount of the cash payment row, which is what the cash movement records, not the cash
    // handed over.
    Rupiah cash_part = 0;
    // Change exists only when there is a cash row. With a 45,000 cash row and 50,000 received it
    // is 5,000; with no cash row it is 0 whatever `cash` holds.
    Rupiah change = 0;
    NormalizedUser seller;
    QString request_key;
};

// Throws ValueError at the first failed check, so only the first problem is reported. It reads
// nothing from the database; the checks that need stored data run later in plan_sale.
CheckedSale check_request(const SaleRequest& request, const UserRef& current_user) {
    CheckedSale checked;
    // The resolution is computed from the cart itself, and the caller's total must equal its
    // net_total exactly.
    checked.resolution = ManualDiscountModel::resolve(request.items, request.manual_discount);
    if (request.total < 0) throw ValueError(u"Total transaksi harus integer rupiah."_s);
    if (request.total != checked.resolution.net_total)
        throw ValueError(u"Total transaksi tidak sesuai snapshot diskon."_s);
    // Redeeming more points than the total would make `due` negative, so that is refused here.
    if (request.redeemed_points < 0 || request.redeemed_points > request.total)
        throw ValueError(refusals::kInvalidSalePoints);
    checked.due = request.total - request.redeemed_points;
    // Explicit payment rows take precedence; otherwise the older single-method fields are turned
    // into rows that cover `due`.
    const std::vector<PaymentRow> rows =
        request.payments
            ? *request.payments
            : legacy_payments(checked.due, request.payment_method, request.paid_amount, request.debt_amount);
    checked.payment = payment_summary(rows, checked.due);
    // A sale left partly on debt needs a customer name or a member to owe it.
    if (checked.payment.debt_amount > 0 && request.customer_name.trimmed().isEmpty() && !request.member)
        throw ValueError(u"Pelanggan wajib dipilih untuk pembayaran hutang."_s);
    if (request.cash < 0) throw ValueError(u"Uang diterima harus integer rupiah."_s);
    // The cash must cover only the cash row; the other rows are not tendered in cash.
    checked.cash_part = checked.payment.amount_of(PAYMENT_METHOD_CASH);
    if (request.cash < checked.cash_part) throw ValueError(refusals::kCashShort);
    checked.change = checked.cash_part > 0 ? request.cash - checked.cash_part : 0;
    if (request.items.empty()) throw ValueError(u"Transaksi harus memiliki minimal satu item."_s);
    checked.seller = PermissionService::normalize_user(current_user);
    // The seller needs a positive id, a non-blank username and the admin or kasir role;
    // record_cash later relies on the id being present.
    if (!checked.seller.id || *checked.seller.id <= 0 || checked.seller.username.trimmed().isEmpty() ||
        (checked.seller.role != PermissionService::kRoleAdmin &&
         checked.seller.role != PermissionService::kRoleKasir)) {
        throw ValueError(refusals::kCashierSession);
    }
    for (const CartItem& item : request.items) {
        if (item.qty <= 0 || item.qty_base <= 0) throw ValueError(refusals::kSaleQty);
    }
    // The key is taken last, so a request that fails any earlier check reports that failure
    // instead.
    checked.request_key = RequestKey::take(request.request_key, kInvalidRequestKey);
    return checked;
}

// Compares every scalar field of the two resolutions; the per-line allocations are not compared.
bool same_resolution(const DiscountResolution& a, const DiscountResolution& b) {
    return a.discount_mode == b.discount_mode && a.requested_value == b.requested_value &&
           a.resolved_discount_amount == b.resolved_discount_amount && a.gross_subtotal == b.gross_subtotal &&
           a.net_total == b.net_total && a.reason == b.reason && a.policy_version == b.policy_version;
}

// Everything the sale writes, worked out inside the transaction before the first insert.
struct SalePlan {
    QString now;
    QString invoice;
    std::int64_t shift_id = 0;
    // The products of the cart keyed by id, as read inside the transaction.
    std::map<std::int64_t, SaleProductState> products;
    // Two lines of product 7 with base quantities 3 and 5 give 8, which is checked against stock
    // and moved out as one stock movement.
    std::map<std::int64_t, std::int64_t> sold_base;  // summed base quantity per product
    // Fixes the order of the stock movements, so the first line's product always gets the first
    // movement, the one find_replay looks up.
    std::vector<std::int64_t> product_order;         // products in order of first line
    PricedSale priced;
    Rupiah gross_profit = 0;
    std::optional<Member> member;
    std::optional<PointPolicy> points;
    // A sum of base quantities, not a count of lines.
    std::int64_t total_item = 0;
};

// Does every read and check before write_sale inserts anything, so a refusal here comes before any
// sale row is written. The instant passed in supplies both the invoice's day and every timestamp
// the sale writes.
SalePlan plan_sale(Cursor& cursor, const SaleRequest& request, const CheckedSale& checked,
                   const UserRef& current_user, const QDateTime& instant) {
    SalePlan plan;
    plan.now = to_db_string(instant);
    try {
        // Any shift refusal is reported with the single no-shift message, whatever its cause.
        plan.shift_id = require_owned_open_shift(current_user, cursor).integer(u"id"_s);
    } catch (const ValueError&) {
        throw ValueError(TransactionModel::kNoShiftMessage);
    }
    plan.products = TransactionModel::load_product_state(cursor, request.items);
    SalePricing pricing(cursor, request.member, plan.now);
    for (const CartItem& item : request.items) {
        const auto found = plan.products.find(item.id);
        // A cart id with no product row was absent from load_product_state's result.
        if (found == plan.products.end()) throw ValueError(ProductModel::kNotFoundMessage);
        const SaleProductState& product = found->second;
        if (!product.is_active) throw ValueError(refusals::kInactiveProduct);
        // The cart's base quantity was worked out when the line was added (or before the cart was
        // held); a pack whose content changed or that was removed since then would take the wrong
        // amount out of stock.
        if (item.qty_base != checked_mul(item.qty, current_content(item, product)))
            throw ValueError(TransactionModel::kUnitChangedMessage.arg(item.name));
        // Each line is claimed before `price` runs on the whole cart.
        pricing.claim(item, product);
        // This check is per line; the loop below checks the totals for products that appear on
        // more than one line.
        if (product.stock < item.qty_base) throw ValueError(u"Stok %1 tidak cukup."_s.arg(item.name));
        if (!plan.sold_base.contains(item.id)) plan.product_order.push_back(item.id);
        plan.sold_base[item.id] = checked_add(plan.sold_base[item.id], item.qty_base);
        plan.total_item = checked_add(plan.total_item, item.qty_base);
    }
    // Lines with 3 and 5 each pass against a stock of 6, but their sum of 8 fails here.
    for (const auto& [product_id, sold] : plan.sold_base) {
        if (plan.products.at(product_id).stock < sold) throw ValueError(u"Stok tidak cukup."_s);
    }
    // The invoice is generated inside the same write transaction that inserts the header.
    plan.invoice = TransactionModel::generate_invoice(cursor, instant);

    pricing.price(request.items, plan.products, request.manual_discount);
    plan.priced = pricing.result();
    // Catches a discount whose figures changed between the cashier's preview and the repricing
    // done under the transaction.
    if (!same_resolution(plan.priced.preview.discount, checked.resolution))
        throw ValueError(u"Snapshot diskon berubah saat checkout diproses."_s);
    plan.gross_profit = plan.priced.preview.gross_profit_total;
    // Only an admin seller is checked here: a manual discount that makes gross profit negative
    // needs loss_confirmed.
    if (checked.resolution.has_discount() && checked.seller.role == PermissionService::kRoleAdmin &&
        plan.gross_profit < 0 && !request.loss_confirmed) {
        throw ValueError(u"Diskon membuat transaksi merugi. Konfirmasi admin diperlukan."_s);
    }

    if (request.member) {
        // The member is read again inside the transaction and must still exist and be active.
        plan.member = MemberModel::read_by_id(cursor, request.member->id);
        if (!plan.member) throw ValueError(MemberModel::kNotFoundMessage);
        if (!plan.member->is_active) throw ValueError(u"Member sedang nonaktif."_s);
        const std::int64_t balance = MemberPointModel::balance_with_cursor(cursor, plan.member->id);
        // The balance read under this transaction feeds the policy that decides what is earned and
        // redeemed.
        plan.points =
            MemberPointModel::policy(plan.gross_profit, request.total, balance, request.redeemed_points);
    } else if (request.redeemed_points != 0) {
        throw ValueError(refusals::kPointsNeedMember);
    }
    return plan;
}

std::int64_t insert_header(Cursor& cursor, const SaleRequest& request, const CheckedSale& checked,
                           const SalePlan& plan) {
    // The default only keeps the expression well formed; each point column is read from it only
    // when plan.points is set, and is 0 otherwise.
    const PointPolicy points = plan.points.value_or(PointPolicy{});
    cursor.execute(
        u"INSERT INTO transactions (invoice, total, cash, change_amount, payment_method, paid_amount, "
        u"customer_name, debt_amount, payment_status, member_id, member_name, member_points_before, "
        u"member_points_earned, member_points_after, gross_profit, total_item, created_at, shift_id) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        plan.invoice, request.total, request.cash, checked.change, checked.payment.summary_method,
        checked.payment.non_debt_amount, request.customer_name, checked.payment.debt_amount,
        checked.payment.payment_status, plan.member ? std::optional(plan.member->id) : std::nullopt,
        plan.member ? plan.member->name : QString(), plan.points ? points.balance_before : 0,
        plan.points ? points.earned_points : 0, plan.points ? points.balance_after : 0, plan.gross_profit,
        plan.total_item, plan.now, plan.shift_id);
    return cursor.lastrowid();
}

void insert_discount_summary(Cursor& cursor, std::int64_t sale_id, const SalePlan& plan,
                             const NormalizedUser& seller, const std::optional<DiscountApprover>& approver) {
    // Writes both the profit before the manual discount and the final gross profit, together with
    // the approver when there is one.
    const DiscountResolution& resolution = plan.priced.preview.discount;
    cursor.execute(
        u"INSERT INTO transaction_discount_summaries (transaction_id, discount_mode, requested_value, "
        u"resolved_discount_amount, gross_subtotal, net_total, gross_profit_before_discount, "
        u"gross_profit_after_discount, reason, policy_version, authorized_by_user_id, "
        u"authorized_by_username_snapshot, created_by, created_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        sale_id, resolution.discount_mode.value_or(QString()), resolution.requested_value,
        resolution.resolved_discount_amount, resolution.gross_subtotal, resolution.net_total,
        plan.priced.preview.gross_profit_before_manual_discount, plan.gross_profit, resolution.reason,
        resolution.policy_version, approver ? std::optional(approver->user_id) : std::nullopt,
        approver ? std::optional(approver->username) : std::nullopt, seller.id, plan.now);
}

void record_points(Cursor& cursor, std::int64_t sale_id, const SalePlan& plan, const QString& key,
                   const UserRef& current_user) {
    // Called only when plan.member is set, and plan_sale always sets plan.points together with
    // plan.member.
    const PointPolicy& policy = *plan.points;
    MemberPointModel::record_sale(cursor, sale_id, plan.member->id, policy, current_user, key, plan.now);
    // Both entries carry the same before and after balances; only the delta differs.
    const auto audit = [&](const QString& action, std::int64_t delta) {
        AuditEntry entry =
            AuditEntry::about(action, u"member_points"_s, u"transaction"_s, QString::number(sale_id));
        entry.new_value = QJsonObject{{u"member_id"_s, json_int(plan.member->id)},
                                      {u"points_delta"_s, json_int(delta)},
                                      {u"policy_version"_s, policy.policy_version},
                                      {u"balance_before"_s, json_int(policy.balance_before)},
                                      {u"balance_after"_s, json_int(policy.balance_after)}};
        AuditLogService::record_with_cursor(cursor, entry, current_user);
    };
    // Redeeming 500 and earning 20 writes two entries, with deltas -500 and +20; a zero delta
    // writes none.
    if (policy.redeemed_points != 0) audit(u"POINTS_REDEEM"_s, -policy.redeemed_points);
    if (policy.earned_points != 0) audit(u"POINTS_EARN"_s, policy.earned_points);
}

// The sale lines in cart order; returns their ids by position.
std::vector<std::int64_t> insert_lines(Cursor& cursor, std::int64_t sale_id, const SaleRequest& request,
                                       const SalePlan& plan) {
    // Line ids are returned by cart position, the same positions the priced snapshot vectors and
    // the discount allocations use.
    std::vector<std::int64_t> ids;
    ids.reserve(request.items.size());
    for (const CartItem& item : request.items) {
        const Rupiah unit_cost = plan.products.at(item.id).unit_cost;
        // The subtotal uses sale units and the profit uses base units. For example, 2 packs at
        // 60,000 with a unit cost of 4,500 over 24 base units give a subtotal of 120,000 and a
        // profit of 120,000 - 108,000 = 12,000. A unit_price of 0 is stored as the price.
        const Rupiah subtotal = checked_mul(item.price, item.qty);
        const Rupiah profit = checked_sub(subtotal, checked_mul(unit_cost, item.qty_base));
        cursor.execute(
            u"INSERT INTO transaction_items (transaction_id, product_id, product_name, cost_price, price, "
            u"qty, "
            u"sale_unit, qty_base, unit_price, purchase_price_base_snapshot, subtotal, profit) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            sale_id, item.id, item.name, unit_cost, item.price, item.qty, item.sale_unit, item.qty_base,
            item.unit_price != 0 ? item.unit_price : item.price, unit_cost, subtotal, profit);
        ids.push_back(cursor.lastrowid());
    }
    return ids;
}

void insert_evidence(Cursor& cursor, std::int64_t sale_id, const std::vector<std::int64_t>& line_ids,
                     const SaleRequest& request, const SalePlan& plan) {
    // member_prices[i] and promotions[i] belong to cart line i, so line_ids[i] links each snapshot
    // to its line.
    for (std::size_t i = 0; i < line_ids.size(); ++i) {
        if (const auto& member = plan.priced.member_prices[i]) {
            cursor.execute(
                u"INSERT INTO transaction_item_member_price_snapshots (transaction_item_id, transaction_id, "
                u"member_id, member_price_rule_id, sale_unit, regular_unit_price_snapshot, "
                u"effective_member_unit_price, unit_saving, qty, total_member_saving, policy_version, "
                u"created_at) "
                u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                line_ids[i], sale_id, member->member_id, member->rule_id, member->unit_key,
                member->regular_price, member->member_price, member->unit_saving, member->qty,
                checked_mul(member->unit_saving, member->qty), kMemberPricePolicyVersion.toString(),
                plan.now);
        }
    }
    for (std::size_t i = 0; i < line_ids.size(); ++i) {
        if (const auto& promo = plan.priced.promotions[i]) {
            cursor.execute(
                u"INSERT INTO transaction_item_promotion_snapshots (transaction_item_id, transaction_id, "
                u"promotion_rule_id, promo_code_snapshot, promo_name_snapshot, customer_scope, sale_unit, "
                u"priority_snapshot, discount_mode, requested_value, minimum_qty_snapshot, "
                u"effective_unit_price_before_promo, unit_promo_discount, qty, total_promo_discount, "
                u"unit_price_after_promo, policy_version, created_at) "
                u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                line_ids[i], sale_id, promo->promotion_rule_id, promo->promo_code, promo->promo_name,
                promo->customer_scope, promo->sale_unit, promo->priority, promo->discount_mode,
                promo->requested_value, promo->minimum_qty, promo->effective_unit_price_before_promo,
                promo->unit_promo_discount, promo->qty, promo->total_promo_discount,
                promo->unit_price_after_promo, kPromotionPolicyVersion.toString(), plan.now);
        }
    }
    const DiscountResolution& resolution = plan.priced.preview.discount;
    // Allocations are written only when a manual discount applies.
    if (!resolution.has_discount()) return;
    for (const DiscountAllocation& allocation : resolution.allocations) {
        // Each allocation names its line by cart position; the .at calls throw std::out_of_range
        // on a position outside the cart, and create reports that as an unexpected error.
        cursor.execute(
            u"INSERT INTO transaction_item_discount_allocations (transaction_item_id, transaction_id, "
            u"gross_subtotal, allocated_discount, net_subtotal, original_qty, created_at) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            line_ids.at(allocation.position), sale_id, allocation.gross_subtotal,
            allocation.allocated_discount, allocation.net_subtotal, request.items.at(allocation.position).qty,
            plan.now);
    }
}

void move_stock(Cursor& cursor, std::int64_t sale_id, const QString& key, const SalePlan& plan,
                const NormalizedUser& seller) {
    // One SALE_OUT movement per product, in first-line order, for the summed base quantity. The
    // display quantity equals the base quantity because the unit is the base unit.
    for (const std::int64_t product_id : plan.product_order) {
        const SaleProductState& product = plan.products.at(product_id);
        const std::int64_t sold = plan.sold_base.at(product_id);
        StockMovement movement;
        movement.product_id = product_id;
        movement.movement_type = u"SALE_OUT"_s;
        movement.direction = StockDirection::Out;
        movement.reference = StockReference::Sale;
        movement.reference_id = sale_id;
        movement.stock_delta = -sold;
        movement.qty_base = sold;
        movement.qty_display = sold;
        movement.unit = product.base_unit;
        movement.purchase_price = product.unit_cost;
        movement.unit_cost = product.unit_cost;
        movement.note = u"Penjualan "_s + plan.invoice;
        // Each product's key is derived from the sale key and the product id; the movement for the
        // first line's product is how find_replay finds this sale again.
        movement.request_key = RequestKey::sale_movement(key, product_id);
        movement.user_id = seller.id;
        movement.username = seller.username;
        movement.created_at = plan.now;
        // The stock read during planning and the stock-changed message are passed along with the
        // movement.
        StockLedger::move_with_cursor(cursor, movement, product.stock,
                                      TransactionModel::kStockChangedMessage);
    }
}

std::optional<std::int64_t> record_cash(Cursor& cursor, std::int64_t sale_id, const CheckedSale& checked,
                                        const SalePlan& plan, const UserRef& current_user) {
    // With no cash row no cash movement is made, and the audit entry shows null for its id.
    if (checked.cash_part <= 0) return std::nullopt;
    // check_request already refused a missing or non-positive seller id.
    const std::int64_t user_id = *checked.seller.id;
    const std::int64_t id =
        CashMovementModel::create_sale_cash(cursor, plan.shift_id, user_id, checked.cash_part, sale_id);
    AuditEntry entry =
        AuditEntry::about(u"CASH_MOVEMENT_CREATE"_s, u"cash"_s, u"cash_movement"_s, QString::number(id));
    entry.new_value =
        QJsonObject{{u"amount"_s, json_int(checked.cash_part)}, {u"direction"_s, u"IN"_s},
                    {u"movement_type"_s, u"SALE_CASH"_s},       {u"reason"_s, QJsonValue::Null},
                    {u"reference_id"_s, json_int(sale_id)},     {u"reference_type"_s, u"transaction"_s},
                    {u"shift_id"_s, json_int(plan.shift_id)},   {u"user_id"_s, json_int(user_id)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    return id;
}

void audit_discount(Cursor& cursor, std::int64_t sale_id, const SalePlan& plan, const NormalizedUser& seller,
                    const std::optional<DiscountApprover>& approver, const UserRef& current_user) {
    const DiscountResolution& resolution = plan.priced.preview.discount;
    const QString record = QString::number(sale_id);
    const QJsonValue supervisor_id = approver ? json_int(approver->user_id) : QJsonValue(QJsonValue::Null);
    const QJsonValue supervisor_name =
        approver ? QJsonValue(approver->username) : QJsonValue(QJsonValue::Null);
    // MANUAL_DISCOUNT_APPLIED is written for every discounted sale; SUPERVISOR_AUTH_SUCCESS
    // follows only when an approver signed.
    AuditEntry applied =
        AuditEntry::about(u"MANUAL_DISCOUNT_APPLIED"_s, u"manual_discount"_s, u"transaction"_s, record);
    applied.new_value =
        QJsonObject{{u"transaction_id"_s, json_int(sale_id)},
                    {u"gross_subtotal"_s, json_int(resolution.gross_subtotal)},
                    {u"discount_mode"_s, resolution.discount_mode.value_or(QString())},
                    {u"requested_value"_s, json_int(resolution.requested_value)},
                    {u"resolved_discount_amount"_s, json_int(resolution.resolved_discount_amount)},
                    {u"net_total"_s, json_int(resolution.net_total)},
                    {u"reason"_s, resolution.reason},
                    {u"operator_user_id"_s, json_optional(seller.id)},
                    {u"supervisor_user_id"_s, supervisor_id},
                    {u"supervisor_username"_s, supervisor_name},
                    {u"policy_version"_s, resolution.policy_version}};
    applied.reason = resolution.reason;
    AuditLogService::record_with_cursor(cursor, applied, current_user);
    if (!approver) return;
    AuditEntry approved =
        AuditEntry::about(u"SUPERVISOR_AUTH_SUCCESS"_s, u"manual_discount"_s, u"transaction"_s, record);
    approved.new_value = QJsonObject{{u"operator_user_id"_s, json_optional(seller.id)},
                                     {u"supervisor_user_id"_s, supervisor_id},
                                     {u"supervisor_username"_s, supervisor_name},
                                     {u"approved_action"_s, u"MANUAL_DISCOUNT_APPLY"_s}};
    approved.reason = resolution.reason;
    AuditLogService::record_with_cursor(cursor, approved, current_user);
}

void audit_sale(Cursor& cursor, std::int64_t sale_id, const SaleRequest& request, const CheckedSale& checked,
                const SalePlan& plan, const std::optional<std::int64_t>& cash_movement_id,
                const UserRef& current_user) {
    // Sums the same per-line figures insert_evidence stores, so the audit totals match the
    // snapshots.
    Rupiah member_saving = 0;
    for (const auto& member : plan.priced.member_prices) {
        if (member) member_saving = checked_add(member_saving, checked_mul(member->unit_saving, member->qty));
    }
    Rupiah promo_discount = 0;
    for (const auto& promo : plan.priced.promotions) {
        if (promo) promo_discount = checked_add(promo_discount, promo->total_promo_discount);
    }
    const DiscountResolution& resolution = plan.priced.preview.discount;
    AuditEntry entry =
        AuditEntry::about(u"TRANSACTION_SUCCESS"_s, u"cashier"_s, u"transaction"_s, QString::number(sale_id));
    // Records both the summary payment method and the full list of payment rows.
    entry.new_value =
        QJsonObject{{u"cash_movement_id"_s, json_optional(cash_movement_id)},
                    {u"payment_method"_s, checked.payment.summary_method},
                    {u"payments"_s, payments_json(checked.payment.payments)},
                    {u"shift_id"_s, json_int(plan.shift_id)},
                    {u"total"_s, json_int(request.total)},
                    {u"total_item"_s, json_int(plan.total_item)},
                    {u"transaction_id"_s, json_int(sale_id)},
                    {u"redeemed_points"_s, json_int(request.redeemed_points)},
                    {u"earned_points"_s, json_int(plan.points ? plan.points->earned_points : 0)},
                    {u"gross_subtotal"_s, json_int(resolution.gross_subtotal)},
                    {u"manual_discount"_s, json_int(resolution.resolved_discount_amount)},
                    {u"member_saving"_s, json_int(member_saving)},
                    {u"automatic_promo_discount"_s, json_int(promo_discount)},
                    {u"user_id"_s, json_optional(checked.seller.id)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
}

std::int64_t write_sale(Cursor& cursor, const SaleRequest& request, const CheckedSale& checked,
                        const SalePlan& plan, const UserRef& current_user,
                        const std::optional<DiscountApprover>& approver) {
    // The header goes first, because every later row needs its id.
    const std::int64_t sale_id = insert_header(cursor, request, checked, plan);
    const bool discounted = plan.priced.preview.discount.has_discount();
    if (discounted) insert_discount_summary(cursor, sale_id, plan, checked.seller, approver);
    // Points are recorded under the sale's request key.
    if (plan.member) record_points(cursor, sale_id, plan, checked.request_key, current_user);
    for (const PaymentRow& row : checked.payment.payments) {
        cursor.execute(
            u"INSERT INTO transaction_payments (transaction_id, payment_method, amount, reference_number, "
            u"created_at) VALUES (?, ?, ?, ?, ?)"_s,
            sale_id, row.payment_method, row.amount, row.reference_number, plan.now);
    }
    if (plan.member) {
        // The member's totals grow by the full total before the point deduction, and by the sale's
        // gross profit; COALESCE treats a null total as 0.
        cursor.execute(
            u"UPDATE members SET total_spent = COALESCE(total_spent, 0) + ?, "
            u"total_profit = COALESCE(total_profit, 0) + ? WHERE id = ?"_s,
            request.total, plan.gross_profit, plan.member->id);
    }
    // Lines must exist before their snapshots and allocations, which refer to their ids.
    const std::vector<std::int64_t> line_ids = insert_lines(cursor, sale_id, request, plan);
    insert_evidence(cursor, sale_id, line_ids, request, plan);
    // Stock moves after the lines, so the movement for the first product is written only for a
    // sale that already has its lines.
    move_stock(cursor, sale_id, checked.request_key, plan, checked.seller);
    const std::optional<std::int64_t> cash_movement_id =
        record_cash(cursor, sale_id, checked, plan, current_user);
    // The audit entries come last, after the cash movement, whose id the sale entry includes.
    if (discounted) audit_discount(cursor, sale_id, plan, checked.seller, approver, current_user);
    audit_sale(cursor, sale_id, request, checked, plan, cash_movement_id, current_user);
    return sale_id;
}

}  // namespace

namespace {

// The greatest invoice (text order) among the sales created in [start, end). Walking the invoice index
// from the top finds it at the first row of the range, which is the very first row on every ordinary
// day, so a busy day's later sales do not read all of the day's earlier ones. After a few rows from
// other days (sales dated later than the clock says now) it reads the range's own rows instead.
QVariant last_invoice_in(Cursor& cursor, const QString& start, const QString& end) {
    // How many of the greatest invoices are inspected before falling back to the range query.
    constexpr int kTopRows = 16;
    {
        // The second column flags whether the row lies in the range. The block ends this statement
        // before the fallback query runs.
        Statement top(cursor,
                      u"SELECT invoice, created_at >= ?1 AND created_at < ?2 FROM transactions "
                      u"WHERE invoice IS NOT NULL ORDER BY invoice DESC LIMIT ?3"_s);
        top.bind(1, start).bind(2, end).bind(3, std::int64_t{kTopRows});
        while (top.step()) {
            // The rows come in descending invoice order, so the first flagged row is the greatest
            // invoice of the range.
            if (top.optional_integer(1).value_or(0) != 0) return top.text(0);
        }
    }
    // Used when none of the top rows lies in the range; returns null for a day with no invoiced
    // sales.
    return cursor.scalar(
        u"SELECT MAX(invoice) FROM transactions WHERE created_at >= ? AND created_at < ? AND invoice IS NOT NULL"_s,
        start, end);
}

}  // namespace

// Finds the greatest invoice of the local day and adds 1 to its last dash-separated part. A last
// invoice ending in 000041 gives 000042, and a day with none gives 000001. The number is padded to
// six digits and grows longer past 999999. If that part is not a number, the day's row count plus
// 1 is used instead. Without a dash, the whole text is parsed.
QString TransactionModel::generate_invoice(Cursor& cursor, const QDateTime& now) {
    const QDate day = local_date_of(now);
    const auto [start, end] = local_day_utc_range(day);
    const QVariant last = last_invoice_in(cursor, start, end);
    std::int64_t sequence = 1;
    if (!last.isNull()) {
        const QString text = last.toString();
        bool ok = false;
        const std::int64_t number = text.mid(text.lastIndexOf(u'-') + 1).toLongLong(&ok);
        sequence = ok ? number + 1 : count_transactions(cursor, start, end) + 1;
    }
    return u"INV-%1-%2"_s.arg(day.toString(u"yyyyMMdd"_s)).arg(sequence, 6, 10, QChar(u'0'));
}

QString TransactionModel::generate_invoice() const {
    // Uses the current clock and the model's own cursor.
    return generate_invoice(cursor(), utc_now());
}

std::int64_t TransactionModel::count_transactions(Cursor& cursor, const QString& start_utc,
                                                  const QString& end_utc) {
    // Counts every row created in the range, including rows without an invoice.
    return cursor
        .scalar(u"SELECT COUNT(*) FROM transactions WHERE created_at >= ? AND created_at < ?"_s, start_utc,
                end_utc)
        .toLongLong();
}

std::int64_t TransactionModel::count_today_transactions(const QString& start_utc,
                                                        const QString& end_utc) const {
    return count_transactions(cursor(), start_utc, end_utc);
}

// Reads the whole cart's products in one query by passing the ids as a JSON array to json_each.
// Duplicate ids give one row each; unknown ids give none, and plan_sale refuses them.
std::map<std::int64_t, SaleProductState> TransactionModel::load_product_state(Cursor& cursor,
                                                                              const CartItems& items) {
    QJsonArray ids;
    for (const CartItem& item : items)
        ids.append(static_cast<qint64>(item.id));
    Statement statement(
        cursor,
        u"SELECT id, name, stock, purchase_price_base, cost_price, is_active, base_unit, pack_unit, "
        u"pack_qty, price, sell_price_pack FROM products "
        u"WHERE id IN (SELECT value FROM json_each(?1))"_s);
    statement.bind(1, QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)));
    std::map<std::int64_t, SaleProductState> products;
    while (statement.step()) {
        SaleProductState state;
        state.id = statement.integer(0);
        state.name = statement.text(1);
        // A fractional stock left by an older version counts down to the whole units that exist.
        state.stock = statement.is_integer(2) ? statement.integer(2)
                                              : static_cast<std::int64_t>(std::floor(statement.real(2)));
        Product costs;
        const double base = statement.real(3);
        costs.cost_price = statement.real(4);
        // A purchase base price of 0 falls back to the cost price before the whole-unit cost is
        // worked out.
        costs.purchase_price_base = base != 0.0 ? base : *costs.cost_price;
        state.unit_cost = costs.whole_unit_cost();
        // A null is_active counts as active.
        state.is_active = statement.optional_integer(5).value_or(1) != 0;
        const QString base_unit = statement.text(6).trimmed();
        // A blank base unit reads as pcs.
        state.base_unit = base_unit.isEmpty() ? u"pcs"_s : base_unit;
        state.pack_unit = statement.text(7);
        // A null pack content, or one below 1, reads as 1, so current_content never yields 0.
        state.pack_qty = std::max<std::int64_t>(statement.optional_integer(8).value_or(1), 1);
        state.price = statement.money(9);
        state.sell_price_pack = statement.money(10);
        products.emplace(state.id, std::move(state));
    }
    return products;
}

std::map<std::int64_t, SaleProductState> TransactionModel::load_product_state(const CartItems& items) const {
    return load_product_state(cursor(), items);
}

std::optional<SaleResult> TransactionModel::find_replay(Cursor& cursor, const QString& request_key,
                                                        std::int64_t first_product_id) {
    // The key is the one move_stock writes for this product, and the column it is read from is the
    // movement's reference_id, which holds the sale id.
    const std::optional<std::int64_t> first =
        RequestKey::find(cursor, kSaleMovementKey, RequestKey::sale_movement(request_key, first_product_id));
    if (!first) return std::nullopt;
    SaleResult replay;
    replay.transaction_id = *first;
    // The summary is read the same way as for a new sale, and `replayed` tells the caller that
    // nothing new was written.
    replay.summary = read_summary(cursor, *first);
    replay.replayed = true;
    return replay;
}

std::optional<SaleResult> TransactionModel::find_replay(const SaleRequest& request) const {
    // Without a usable key or any item there is nothing to look up.
    if (!request.request_key || request.request_key->trimmed().isEmpty() || request.items.empty())
        return std::nullopt;
    // A look-up only: a snapshot is enough, so it waits for no writer.
    Cursor cursor(connection());
    // Deferred, so the look-up reads from a snapshot and does not wait for a writer.
    WriteTransaction snapshot(cursor, TransactionBehaviour::Deferred);
    return find_replay(cursor, request.request_key->trimmed(), request.items.front().id);
}

SaleResult TransactionModel::create(const SaleRequest& request, const UserRef& current_user,
                                    const std::optional<DiscountApprover>& approver) const {
    CheckedSale checked;
    try {
        // A refusal here returns before a cursor or transaction is opened.
        checked = check_request(request, current_user);
    } catch (const ValueError& error) {
        return SaleResult::refused(error.message());
    }
    Cursor cursor(connection());
    try {
        WriteTransaction transaction(cursor);
        // Checked inside the write transaction before any insert, so a repeated key returns the
        // earlier sale instead of writing a second one.
        if (std::optional<SaleResult> replay =
                find_replay(cursor, checked.request_key, request.items.front().id))
            return std::move(*replay);
        // One reading of the clock: the invoice's day and every time the sale writes agree.
        const SalePlan plan = plan_sale(cursor, request, checked, current_user, utc_now());
        const std::int64_t sale_id = write_sale(cursor, request, checked, plan, current_user, approver);
        SaleResult result;
        result.transaction_id = sale_id;
        // The summary is read through the same cursor before commit, so it shows the rows just
        // written.
        result.summary = read_summary(cursor, sale_id);
        transaction.commit();
        return result;
    } catch (const ValueError& error) {
        return SaleResult::refused(error.message());
    } catch (const PermissionError& error) {
        return SaleResult::refused(error.message());
    } catch (const std::exception& error) {
        // The sentence, a plain word when the disk is full, and the code that finds the log entry.
        return SaleResult::refused(safe_user_error(u"checkout"_s, error, kUnexpectedMessage));
    }
}

}  // namespace talvor
