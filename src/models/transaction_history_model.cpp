/*
 * Reads one stored sale for display: its header, its lines and its payment split, all keyed by the
 * transaction id on the model's cursor. get_header runs one query that joins the sale to its
 * optional point and discount summaries and to per-sale sums of member-price and promotion
 * snapshots. Where a summary is missing, it fills the gap from the sale's own totals. get_detail
 * walks the stored lines through PricingStackModel::read_stored_lines, and get_payments lists the
 * payment allocations.
 */
#include "models/transaction_history_model.h"

#include "models/pricing_stack_model.h"
#include "database/statement.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Each enumerator is the position of a column in kHeader's select list, from t.id at 0 to the
// promotion sum at 33. Adding or reordering a column in one place without the other makes
// get_header read the wrong fields.
enum HeaderColumn {
    kId,
    kInvoice,
    kTotal,
    kCash,
    kChange,
    kMethod,
    kPaid,
    kCustomer,
    kDebt,
    kStatus,
    kMemberId,
    kMemberName,
    kPointsBefore,
    kPointsEarned,
    kPointsAfter,
    kGrossProfit,
    kTotalItem,
    kCreatedAt,
    kShiftId,
    kRedeemed,
    kPointsPolicy,
    kDiscountMode,
    kRequestedValue,
    kResolvedDiscount,
    kDiscountGross,
    kDiscountNet,
    kProfitBefore,
    kProfitAfter,
    kDiscountReason,
    kDiscountPolicy,
    kAuthorizedBy,
    kMemberSaving,
    kMemberCatalogPart,
    kPromoDiscount,
};

// The point and discount summaries are LEFT JOINed, so a sale without them still yields its row
// with those columns NULL. The three subqueries are NULL when the sale has no snapshot rows.
const QString kHeader =
    u"SELECT t.id, t.invoice, t.total, t.cash, t.change_amount, t.payment_method, t.paid_amount, "
    u"t.customer_name, t.debt_amount, t.payment_status, t.member_id, t.member_name, "
    u"t.member_points_before, t.member_points_earned, t.member_points_after, t.gross_profit, "
    u"t.total_item, t.created_at, t.shift_id, "
    u"ps.redeemed_points, ps.policy_version, "
    u"ds.discount_mode, ds.requested_value, ds.resolved_discount_amount, ds.gross_subtotal, ds.net_total, "
    u"ds.gross_profit_before_discount, ds.gross_profit_after_discount, ds.reason, ds.policy_version, "
    u"ds.authorized_by_username_snapshot, "
    u"(SELECT SUM(mp.total_member_saving) FROM transaction_item_member_price_snapshots mp "
    u" WHERE mp.transaction_id = t.id), "
    u"(SELECT SUM(mp.regular_unit_price_snapshot * ti.qty) FROM transaction_item_member_price_snapshots mp "
    u" JOIN transaction_items ti ON ti.id = mp.transaction_item_id WHERE mp.transaction_id = t.id), "
    u"(SELECT SUM(ps2.total_promo_discount) FROM transaction_item_promotion_snapshots ps2 "
    u" WHERE ps2.transaction_id = t.id) "
    u"FROM transactions t "
    u"LEFT JOIN transaction_point_summaries ps ON ps.transaction_id = t.id "
    u"LEFT JOIN transaction_discount_summaries ds ON ds.transaction_id = t.id "
    u"WHERE t.id = ?1"_s;

// The order is Cash, then QRIS, then Transfer, then any other method by name. This is the same
// order the history list uses to build its joined method text.
const QString kPayments =
    u"SELECT payment_method, amount, reference_number, is_legacy FROM transaction_payment_allocations "
    u"WHERE transaction_id = ?1 "
    u"ORDER BY CASE payment_method WHEN 'Cash' THEN 0 WHEN 'QRIS' THEN 1 WHEN 'Transfer' THEN 2 ELSE 3 END, "
    u"payment_method"_s;

// Keeps a NULL column as an empty value, so the caller can tell a missing amount from a stored one
// and choose its own fallback.
std::optional<Rupiah> optional_money(const Statement& row, int column) {
    if (row.is_null(column)) return std::nullopt;
    return row.money(column);
}

}  // namespace

std::optional<SaleHeader> TransactionHistoryModel::get_header(std::int64_t transaction_id) const {
    Statement row(cursor(), kHeader);
    row.bind(1, transaction_id);
    // An unknown id gives no header rather than an empty one.
    if (!row.step()) return std::nullopt;

    SaleHeader header;
    header.id = row.integer(kId);
    header.invoice = row.text(kInvoice);
    header.total = row.money(kTotal);
    header.cash = row.money(kCash);
    header.change_amount = row.money(kChange);
    header.payment_method = row.text(kMethod);
    header.paid_amount = row.money(kPaid);
    header.customer_name = row.text(kCustomer);
    header.debt_amount = row.money(kDebt);
    header.payment_status = row.text(kStatus);
    header.member_id = row.optional_integer(kMemberId);
    header.member_name = row.text(kMemberName);
    header.member_points_before = row.money(kPointsBefore);
    header.member_points_earned = row.money(kPointsEarned);
    header.member_points_after = row.money(kPointsAfter);
    header.gross_profit = row.money(kGrossProfit);
    header.total_item = row.optional_integer(kTotalItem).value_or(0);
    header.created_at = row.text(kCreatedAt);
    header.shift_id = row.optional_integer(kShiftId);

    // With no point summary row, the redeemed points read as 0 and the policy version stays empty.
    header.member_points_redeemed = row.optional_integer(kRedeemed).value_or(0);
    header.points_policy_version = row.optional_text(kPointsPolicy);

    header.discount_mode = row.optional_text(kDiscountMode);
    header.requested_value = row.optional_integer(kRequestedValue);
    header.manual_discount = row.money(kResolvedDiscount);
    // A sale without a discount summary takes its own total as both gross subtotal and net total,
    // and its stored gross profit as the profit after discount. The profit before discount stays
    // empty, with no fallback.
    header.gross_subtotal = optional_money(row, kDiscountGross).value_or(header.total);
    header.net_total = optional_money(row, kDiscountNet).value_or(header.total);
    header.gross_profit_before_discount = optional_money(row, kProfitBefore);
    header.gross_profit_after_discount = optional_money(row, kProfitAfter).value_or(header.gross_profit);
    header.discount_reason = row.optional_text(kDiscountReason);
    header.discount_policy_version = row.optional_text(kDiscountPolicy);
    header.authorized_by_username_snapshot = row.optional_text(kAuthorizedBy);

    header.member_saving = row.money(kMemberSaving);
    header.member_catalog_part = row.money(kMemberCatalogPart);
    header.automatic_promo_discount = row.money(kPromoDiscount);
    return header;
}

std::vector<SaleDetailLine> TransactionHistoryModel::get_detail(std::int64_t transaction_id) const {
    using namespace stored_lines;
    std::vector<SaleDetailLine> lines;
    // The callback runs once per stored line. The column constants come from stored_lines, so they
    // must follow the select list that read_stored_lines uses.
    PricingStackModel::read_stored_lines(cursor(), transaction_id, [&lines](const Statement& row) {
        SaleDetailLine line;
        line.id = row.integer(kLineId);
        line.transaction_id = row.integer(kTransactionId);
        line.product_id = row.integer(kProductId);
        line.product_name = row.text(kProductName);
        line.cost_price = row.money(kCostPrice);
        line.price = row.money(kPrice);
        line.qty = row.integer(kQty);
        line.sale_unit = row.text(kSaleUnit);
        // A NULL base quantity reads as 0.
        line.qty_base = row.optional_integer(kQtyBase).value_or(0);
        line.unit_price = row.money(kUnitPrice);
        line.purchase_price_base_snapshot = row.money(kPurchasePriceBase);
        line.subtotal = row.money(kSubtotal);
        line.profit = row.money(kProfit);

        line.regular_unit_price_snapshot = optional_money(row, kRegularPrice);
        line.effective_member_unit_price = optional_money(row, kMemberPrice);
        line.unit_saving = optional_money(row, kUnitSaving);
        line.total_member_saving = optional_money(row, kTotalSaving);
        line.member_price_rule_id = row.optional_integer(kMemberRuleId);
        line.member_price_policy_version = row.optional_text(kMemberPolicy);

        line.promo_code_snapshot = row.optional_text(kPromoCode);
        line.promo_name_snapshot = row.optional_text(kPromoName);
        line.promotion_customer_scope = row.optional_text(kPromoScope);
        line.effective_unit_price_before_promo = optional_money(row, kBeforePromo);
        line.unit_promo_discount = optional_money(row, kUnitPromo);
        line.total_promo_discount = optional_money(row, kTotalPromo);
        line.unit_price_after_promo = optional_money(row, kAfterPromo);
        line.promotion_policy_version = row.optional_text(kPromoPolicy);

        // Without a discount share the line's net is its price after promotion times its quantity.
        line.allocated_discount = optional_money(row, kAllocatedDiscount).value_or(0);
        // For example, with no allocated net, no promotion, a price of 10000 and a quantity of 3,
        // the net is 30000. If a promotion price of 9000 is stored, the net is 27000. checked_mul
        // does the multiplication.
        line.net_subtotal =
            optional_money(row, kAllocatedNet)
                .value_or(checked_mul(line.unit_price_after_promo.value_or(line.price), line.qty));
        lines.push_back(std::move(line));
    });
    return lines;
}

std::vector<SalePayment> TransactionHistoryModel::get_payments(std::int64_t transaction_id) const {
    Statement row(cursor(), kPayments);
    row.bind(1, transaction_id);
    std::vector<SalePayment> payments;
    while (row.step()) {
        // The legacy flag is true only for a stored value other than zero. A NULL flag counts as
        // false.
        payments.push_back(SalePayment{row.text(0), row.money(1), row.optional_text(2),
                                       row.optional_integer(3).value_or(0) != 0});
    }
    return payments;
}

}  // namespace talvor
