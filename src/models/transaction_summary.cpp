/*
 * Rebuilds a stored sale's summary through the caller's cursor. It reads the header, payment rows,
 * point summary, lines with their member-price and promotion snapshots, the manual discount
 * summary and the first sale cash movement. The subtotals and savings are derived again from the
 * line rows and are not read from stored totals.
 */
#include "models/transaction_model.h"

#include "database/statement.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

// Rebuilt from the stored rows, so a replayed checkout answers exactly as the first one did.
SaleSummary TransactionModel::read_summary(Cursor& cursor, std::int64_t transaction_id) {
    SaleSummary summary;
    {
        Statement header(
            cursor,
            u"SELECT invoice, created_at, member_id, member_name, member_points_before, "
            u"member_points_earned, member_points_after, gross_profit, shift_id, total, cash, "
            u"change_amount, payment_method, paid_amount, debt_amount, payment_status, customer_name, "
            u"total_item FROM transactions WHERE id = ?1"_s);
        header.bind(1, transaction_id);
        // An unknown id throws a ValueError and does not return an empty summary.
        if (!header.step()) throw ValueError(u"Transaksi tidak ditemukan."_s);
        summary.invoice = header.text(0);
        summary.created_at = header.text(1);
        summary.member_id = header.optional_integer(2);
        summary.member_name = header.text(3);
        summary.member_points_before = header.money(4);
        summary.member_points_earned = header.money(5);
        summary.member_points_after = header.money(6);
        summary.gross_profit = header.money(7);
        // A NULL shift id reads as 0, as does a NULL item count below.
        summary.shift_id = header.optional_integer(8).value_or(0);
        summary.total = header.money(9);
        summary.cash = header.money(10);
        summary.change_amount = header.money(11);
        summary.payment_method = header.text(12);
        summary.paid_amount = header.money(13);
        summary.debt_amount = header.money(14);
        summary.payment_status = header.text(15);
        summary.customer_name = header.text(16);
        summary.total_item = header.optional_integer(17).value_or(0);
    }
    {
        Statement payments(cursor,
                           u"SELECT payment_method, amount, reference_number FROM transaction_payments "
                           u"WHERE transaction_id = ?1 ORDER BY id"_s);
        payments.bind(1, transaction_id);
        while (payments.step())
            summary.payments.push_back({payments.text(0), payments.money(1), payments.optional_text(2)});
    }
    {
        Statement points(
            cursor, u"SELECT redeemed_points FROM transaction_point_summaries WHERE transaction_id = ?1"_s);
        points.bind(1, transaction_id);
        // With no point-summary row, redeemed_points keeps 0.
        if (points.step()) summary.redeemed_points = points.integer(0);
    }
    // Redeemed points are subtracted one for one from the total. Example: a total of 50000 with
    // 2000 points redeemed gives a monetary_due of 48000.
    summary.monetary_due = summary.total - summary.redeemed_points;
    {
        Statement lines(
            cursor,
            u"SELECT i.price, i.qty, m.regular_unit_price_snapshot, p.total_promo_discount "
            u"FROM transaction_items i "
            u"LEFT JOIN transaction_item_member_price_snapshots m ON m.transaction_item_id = i.id "
            u"LEFT JOIN transaction_item_promotion_snapshots p ON p.transaction_item_id = i.id "
            u"WHERE i.transaction_id = ?1 ORDER BY i.id"_s);
        lines.bind(1, transaction_id);
        while (lines.step()) {
            const Rupiah price = lines.money(0);
            const std::int64_t qty = lines.integer(1);
            // A line without a member-price snapshot uses its stored price as the regular price.
            // The LEFT JOINs keep such lines in the result.
            const Rupiah regular = lines.is_null(2) ? price : lines.money(2);
            // Example: regular 12000, price 10500 and qty 2 add 24000 to the catalogue subtotal
            // and 21000 to the member-price subtotal, which gives a member saving of 3000.
            summary.catalog_subtotal = checked_add(summary.catalog_subtotal, checked_mul(regular, qty));
            summary.member_price_subtotal =
                checked_add(summary.member_price_subtotal, checked_mul(price, qty));
            summary.automatic_promo_discount = checked_add(summary.automatic_promo_discount, lines.money(3));
        }
    }
    summary.member_saving = summary.catalog_subtotal - summary.member_price_subtotal;
    summary.subtotal_after_promo = summary.member_price_subtotal - summary.automatic_promo_discount;
    summary.discount = ManualDiscountModel().get_transaction_summary(transaction_id, &cursor);
    // When a manual discount was stored, its gross subtotal replaces the subtotal derived from the
    // lines.
    if (summary.discount) summary.subtotal_after_promo = summary.discount->gross_subtotal;
    {
        Statement cash(
            cursor,
            u"SELECT id FROM cash_movements WHERE reference_type = 'transaction' AND reference_id = ?1 "
            u"AND movement_type = 'SALE_CASH' ORDER BY id LIMIT 1"_s);
        // Only the lowest-id SALE_CASH movement referencing this sale is reported. A sale with
        // none leaves cash_movement_id empty.
        cash.bind(1, transaction_id);
        if (cash.step()) summary.cash_movement_id = cash.integer(0);
    }
    return summary;
}

}  // namespace talvor
