/*
 * Writes a sale straight into the tables the way checkout leaves it, and builds the worked sale
 * and the matching receipt request the receipt tests compare. insert_stored_sale opens one write
 * transaction and inserts the header, then each line with its optional member-price and promotion
 * snapshots, then the payment rows, the manual-discount summary with per-line allocations and a
 * point summary, and commits last. The anonymous helpers take the cursor and the ids already
 * written, so they are only meaningful inside that sequence.
 */
#include "support/receipt_sale_fixture.h"

#include <QUuid>

#include "database/connection.h"
#include "database/write_transaction.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

QVariant v(std::int64_t value) {
    return QVariant::fromValue(value);
}

// A line whose base quantity exceeds its sold quantity is keyed PACK, any other BASE: the worked
// noodles (2 sold, 80 base) give PACK, the milk (3 and 3) gives BASE.
QString unit_key(const ReceiptSaleLine& line) {
    return line.qty_base > line.qty ? u"PACK"_s : u"BASE"_s;
}

// A line without a promotion keeps its price; the worked milk gives 9.000 − 900 = 8.100.
Rupiah after_promo(const ReceiptSaleLine& line) {
    return line.price - line.unit_promo_discount.value_or(0);
}

// Cost and purchase snapshot are written as 0, and both subtotal and profit as price × qty before
// promotion and discount (milk 9.000 × 3 = 27.000); price also fills unit_price.
std::int64_t insert_line(Cursor& cursor, std::int64_t sale_id, const ReceiptSaleLine& line) {
    cursor.execute(
        u"INSERT INTO transaction_items (transaction_id, product_id, product_name, cost_price, price, "
        u"qty, sale_unit, qty_base, unit_price, purchase_price_base_snapshot, subtotal, profit) "
        u"VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, 0, ?, ?)"_s,
        {v(sale_id), v(line.product_id), line.product_name, v(line.price), v(line.qty), line.sale_unit,
         v(line.qty_base), v(line.price), v(line.price * line.qty), v(line.price * line.qty)});
    return cursor.lastrowid();
}

void insert_member_snapshot(Cursor& cursor, const StoredSale& sale, std::int64_t sale_id,
                            std::int64_t line_id, const ReceiptSaleLine& line, std::int64_t user_id,
                            const QString& now) {
    // Reached only when regular_price is set; member_id.value() below throws
    // std::bad_optional_access if the sale has no member. Each call inserts a fresh member-price
    // rule rather than reusing one.
    const Rupiah regular = *line.regular_price;
    cursor.execute(
        u"INSERT INTO product_member_prices (product_id, sale_unit, regular_price_snapshot, member_price, "
        u"created_by, created_at) VALUES (?, ?, ?, ?, ?, ?)"_s,
        {v(line.product_id), unit_key(line), v(regular), v(line.price), v(user_id), now});
    const std::int64_t rule_id = cursor.lastrowid();
    // The saving is regular minus member price per unit, times qty: milk (10.000 − 9.000) × 3 =
    // 3.000.
    cursor.execute(
        u"INSERT INTO transaction_item_member_price_snapshots (transaction_item_id, transaction_id, "
        u"member_id, member_price_rule_id, sale_unit, regular_unit_price_snapshot, "
        u"effective_member_unit_price, unit_saving, qty, total_member_saving, policy_version, created_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'MEMBER_PRICE_POLICY_V1', ?)"_s,
        {v(line_id), v(sale_id), v(sale.member_id.value()), v(rule_id), unit_key(line), v(regular),
         v(line.price), v(regular - line.price), v(line.qty), v((regular - line.price) * line.qty), now});
}

void insert_promotion_snapshot(Cursor& cursor, std::int64_t sale_id, std::int64_t line_id,
                               const ReceiptSaleLine& line, std::int64_t user_id, const QString& now) {
    const Rupiah discount = *line.unit_promo_discount;
    // Deriving the code from the line id keeps codes distinct across lines and sales without a
    // counter.
    const QString code = u"PROMO"_s + QString::number(line_id);
    cursor.execute(
        u"INSERT INTO product_promotion_rules (promo_code, name, product_id, sale_unit, customer_scope, "
        u"discount_mode, requested_value, minimum_qty, starts_at, ends_at, priority, created_by, created_at) "
        u"VALUES (?, ?, ?, ?, 'ALL', 'NOMINAL', ?, 1, '2025-01-01 00:00:00', '2026-01-01 00:00:00', 1, ?, ?)"_s,
        {code, u"Promo "_s + line.product_name, v(line.product_id), unit_key(line), v(discount), v(user_id),
         now});
    const std::int64_t rule_id = cursor.lastrowid();
    cursor.execute(
        u"INSERT INTO transaction_item_promotion_snapshots (transaction_item_id, transaction_id, "
        u"promotion_rule_id, promo_code_snapshot, promo_name_snapshot, customer_scope, sale_unit, "
        u"priority_snapshot, discount_mode, requested_value, minimum_qty_snapshot, "
        u"effective_unit_price_before_promo, unit_promo_discount, qty, total_promo_discount, "
        u"unit_price_after_promo, policy_version, created_at) "
        u"VALUES (?, ?, ?, ?, ?, 'ALL', ?, 1, 'NOMINAL', ?, 1, ?, ?, ?, ?, ?, "
        u"'AUTOMATIC_PROMOTION_POLICY_V1', ?)"_s,
        {v(line_id), v(sale_id), v(rule_id), code, u"Promo "_s + line.product_name, unit_key(line),
         v(discount), v(line.price), v(discount), v(line.qty), v(discount * line.qty), v(after_promo(line)),
         now});
}

void insert_discount(Cursor& cursor, const StoredSale& sale, std::int64_t sale_id,
                     const std::vector<std::int64_t>& line_ids, std::int64_t user_id, const QString& now) {
    // Gross is summed after promotions, 8.100 × 3 + 55.000 × 2 = 134.300, and net is 134.300 −
    // 6.715 = 127.585, the sale total.
    Rupiah gross = 0;
    for (const ReceiptSaleLine& line : sale.lines)
        gross += after_promo(line) * line.qty;
    // Profit before the discount is set to a quarter of the gross, not computed from costs:
    // 134.300 / 4 = 33.575, leaving 26.860 after.
    const Rupiah profit_before = gross / 4;
    cursor.execute(
        u"INSERT INTO transaction_discount_summaries (transaction_id, discount_mode, requested_value, "
        u"resolved_discount_amount, gross_subtotal, net_total, gross_profit_before_discount, "
        u"gross_profit_after_discount, reason, policy_version, created_by, created_at) "
        u"VALUES (?, 'PERCENT', ?, ?, ?, ?, ?, ?, 'Pelanggan tetap', 'MANUAL_DISCOUNT_POLICY_V1', ?, ?)"_s,
        {v(sale_id), v(*sale.discount_percent), v(sale.discount_amount), v(gross),
         v(gross - sale.discount_amount), v(profit_before), v(profit_before - sale.discount_amount),
         v(user_id), now});
    // line_ids must hold one id per line in the order of sale.lines. Every line gets an allocation
    // row: milk 24.300 − 1.215 and noodles 110.000 − 5.500, the shares adding up to 6.715.
    for (std::size_t i = 0; i < sale.lines.size(); ++i) {
        const ReceiptSaleLine& line = sale.lines[i];
        const Rupiah line_gross = after_promo(line) * line.qty;
        cursor.execute(
            u"INSERT INTO transaction_item_discount_allocations (transaction_item_id, transaction_id, "
            u"gross_subtotal, allocated_discount, net_subtotal, original_qty, created_at) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            {v(line_ids[i]), v(sale_id), v(line_gross), v(line.allocated_discount),
             v(line_gross - line.allocated_discount), v(line.qty), now});
    }
}

}  // namespace

std::int64_t insert_stored_sale(Cursor& cursor, const StoredSale& sale, std::int64_t user_id) {
    // Every insert below runs inside this transaction and commit is the last step.
    WriteTransaction transaction(cursor);
    const QString now = sale.created_at;
    std::int64_t items = 0;
    // total_item counts sold units, not base units: 3 + 2 = 5 for the worked sale.
    for (const ReceiptSaleLine& line : sale.lines)
        items += line.qty;
    cursor.execute(
        u"INSERT INTO transactions (invoice, total, cash, change_amount, payment_method, paid_amount, "
        u"customer_name, debt_amount, payment_status, member_id, member_name, member_points_before, "
        u"member_points_earned, member_points_after, gross_profit, total_item, created_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"_s,
        {sale.invoice, v(sale.total), v(sale.cash), v(sale.change), sale.payment_method, v(sale.paid_amount),
         sale.customer_name, v(sale.debt_amount), sale.payment_status,
         sale.member_id ? v(*sale.member_id) : QVariant(), sale.member_name, v(sale.points_before),
         v(sale.points_earned), v(sale.points_after), v(items), sale.created_at});
    const std::int64_t sale_id = cursor.lastrowid();

    std::vector<std::int64_t> line_ids;
    for (const ReceiptSaleLine& line : sale.lines) {
        const std::int64_t line_id = insert_line(cursor, sale_id, line);
        line_ids.push_back(line_id);
        // Which snapshots a line gets depends only on which optionals it carries.
        if (line.regular_price) insert_member_snapshot(cursor, sale, sale_id, line_id, line, user_id, now);
        if (line.unit_promo_discount) insert_promotion_snapshot(cursor, sale_id, line_id, line, user_id, now);
    }
    // An empty payments list writes no payment rows, leaving the header's single method.
    for (const PaymentRow& row : sale.payments) {
        cursor.execute(
            u"INSERT INTO transaction_payments (transaction_id, payment_method, amount, reference_number, "
            u"created_at) VALUES (?, ?, ?, ?, ?)"_s,
            {v(sale_id), row.payment_method, v(row.amount),
             row.reference_number ? QVariant(*row.reference_number) : QVariant(), now});
    }
    // discount_amount is stored as given, not derived from the percentage.
    if (sale.discount_percent) insert_discount(cursor, sale, sale_id, line_ids, user_id, now);
    // A point summary needs a member and some point movement; its request_key is a fresh UUID, and
    // the profit and limit snapshots are 0.
    if (sale.member_id && (sale.points_redeemed != 0 || sale.points_earned != 0)) {
        cursor.execute(
            u"INSERT INTO transaction_point_summaries (transaction_id, member_id, balance_before, "
            u"redeemed_points, gross_profit_before_points, redeem_limit_snapshot, eligible_profit_snapshot, "
            u"earned_points, balance_after, policy_version, request_key, created_at) "
            u"VALUES (?, ?, ?, ?, 0, 0, 0, ?, ?, 'POINTS_POLICY_V1', ?, ?)"_s,
            {v(sale_id), v(*sale.member_id), v(sale.points_before), v(sale.points_redeemed),
             v(sale.points_earned), v(sale.points_after), QUuid::createUuid().toString(QUuid::WithoutBraces),
             now});
    }
    transaction.commit();
    return sale_id;
}

StoredSale worked_stored_sale(std::int64_t milk_id, std::int64_t noodle_id, std::int64_t member_id) {
    StoredSale sale;
    sale.invoice = u"INV-20250505-000001"_s;
    sale.created_at = u"2025-05-05 07:30:00"_s;
    sale.total = 127585;
    sale.cash = 120000;
    sale.change = 20000;
    sale.payment_method = u"Split"_s;
    sale.paid_amount = 127000;
    sale.member_id = member_id;
    sale.member_name = u"Budi Santoso"_s;
    sale.points_before = 1250;
    sale.points_redeemed = 585;
    sale.points_earned = 12;
    sale.points_after = 677;
    sale.lines = {
        ReceiptSaleLine{milk_id, u"Susu UHT 1L"_s, u"pcs"_s, 3, 3, 9000, 10000, 900, 1215},
        ReceiptSaleLine{noodle_id, u"Mie Goreng"_s, u"dus"_s, 2, 80, 55000, std::nullopt, std::nullopt, 5500},
    };
    sale.payments = {PaymentRow{u"Cash"_s, 100000, std::nullopt}, PaymentRow{u"QRIS"_s, 27000, u"QR-7781"_s}};
    // 500 hundredths of a percent is 5 %, and 5 % of 134.300 is 6.715.
    sale.discount_percent = 500;
    sale.discount_amount = 6715;
    return sale;
}

ReceiptRequest worked_receipt_request(std::int64_t transaction_id) {
    ReceiptRequest request;
    request.transaction_id = transaction_id;
    // The milk item's 8.100 is its price after the 900 promotion; the noodles have none.
    request.items = {ReceiptItem{u"Susu UHT 1L"_s, {}, 3, 9000, u"pcs"_s, 8100},
                     ReceiptItem{u"Mie Goreng"_s, {}, 2, 55000, u"dus"_s, std::nullopt}};
    request.total = 127585;
    request.cash = 120000;
    request.change = 20000;
    request.invoice = u"INV-20250505-000001"_s;
    request.created_at = u"2025-05-05 07:30:00"_s;
    request.payment_method = u"Split"_s;
    request.paid_amount = 127000;
    request.customer_name = QString();
    request.payment_status = u"PAID"_s;
    request.member_name = u"Budi Santoso"_s;
    request.member_points_before = 1250;
    request.member_points_redeemed = 585;
    request.member_points_earned = 12;
    request.member_points_after = 677;
    request.payments = {PaymentRow{u"Cash"_s, 100000, std::nullopt},
                        PaymentRow{u"QRIS"_s, 27000, u"QR-7781"_s}};
    request.discount = ReceiptDiscount{134300, 6715};
    // At regular prices 10.000 × 3 + 55.000 × 2 = 140.000; less 3.000 member saving and 2.700
    // promotion gives the 134.300 the discount applies to.
    request.catalog_subtotal = 140000;
    request.member_saving = 3000;
    request.automatic_promo_discount = 2700;
    request.subtotal_after_promo = 134300;
    return request;
}

}  // namespace talvor::testing
