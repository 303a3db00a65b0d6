/*
 * Provides StoredSaleWriter, which writes sales with lines, payment rows and pricing, discount and
 * point snapshots straight into the tables, plus ready-made sales and the CheckoutTest helpers
 * that drive the real cart. add_sale opens one write transaction, inserts the header, calls
 * add_line for each line (which reads the header back for its timestamp and member), writes
 * payment rows, then add_discount and add_points, and commits last. Invoices and promotion codes
 * are numbered from rows already present, and member-price rules are reused per product and unit
 * key.
 */
#include "support/sale_fixtures.h"

#include <QUuid>

#include "database/write_transaction.h"
#include "models/member_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

QVariant v(std::int64_t value) {
    return QVariant::fromValue(value);
}

// A missing value becomes a null QVariant, written as SQL NULL.
QVariant optional_value(const std::optional<std::int64_t>& value) {
    return value ? v(*value) : QVariant();
}

// line.price is read as whole rupiah; 9.000 with a 900 promotion gives 8.100.
Rupiah after_promo(const StoredLine& line) {
    return line.price.toLongLong() - line.unit_promo_discount.value_or(0);
}

}  // namespace

// Cash, paid amount and total are set equal; lines and payments are left for the caller.
StoredSale cash_sale(std::optional<std::int64_t> member_id, Rupiah total, Rupiah gross_profit) {
    StoredSale sale;
    sale.member_id = member_id;
    sale.total = total;
    sale.cash = total;
    sale.paid_amount = total;
    sale.gross_profit = gross_profit;
    return sale;
}

// Numbers follow the rows already there, so several writers never repeat an invoice or a code.
std::int64_t StoredSaleWriter::next_number(const QString& table) {
    // COUNT(*) + 1 gives 1 on an empty table and 4 after three rows; the table name is pasted into
    // the SQL, so only fixed names are passed.
    return cursor_.scalar(u"SELECT COUNT(*) + 1 FROM "_s + table).toLongLong();
}

WrittenSale StoredSaleWriter::add_sale(const StoredSale& sale) {
    WriteTransaction transaction(cursor_);
    std::int64_t items = 0;
    for (const StoredLine& line : sale.lines)
        items += line.qty;
    // An empty invoice is generated from the next transaction number padded to six digits, so the
    // first sale becomes INV-20250505-000001.
    const QString invoice = !sale.invoice.isEmpty() ? sale.invoice
                                                    : u"INV-20250505-%1"_s.arg(next_number(u"transactions"_s),
                                                                               6, 10, QChar(u'0'));
    cursor_.execute(
        u"INSERT INTO transactions (invoice, total, cash, change_amount, payment_method, paid_amount, "
        u"customer_name, debt_amount, payment_status, member_id, member_name, member_points_before, "
        u"member_points_earned, member_points_after, gross_profit, total_item, created_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {invoice, v(sale.total), v(sale.cash), v(sale.change), sale.payment_method, v(sale.paid_amount),
         sale.customer_name, v(sale.debt_amount), sale.payment_status, optional_value(sale.member_id),
         sale.member_name, v(sale.points_before), v(sale.points_earned), v(sale.points_after),
         v(sale.gross_profit), v(items), sale.created_at});
    WrittenSale written;
    // The header id is taken right after its insert, before add_line runs statements that change
    // lastrowid; line_ids then follows the order of sale.lines.
    written.id = cursor_.lastrowid();
    for (const StoredLine& line : sale.lines)
        written.line_ids.push_back(add_line(written.id, line));
    for (const PaymentRow& row : sale.payments) {
        cursor_.execute(
            u"INSERT INTO transaction_payments (transaction_id, payment_method, amount, reference_number, "
            u"created_at) VALUES (?, ?, ?, ?, ?)"_s,
            {v(written.id), row.payment_method, v(row.amount),
             row.reference_number ? QVariant(*row.reference_number) : QVariant(), sale.created_at});
    }
    // Point rows need a member and a non-zero redemption or earning.
    if (sale.discount) add_discount(sale, written.id);
    if (sale.member_id && (sale.points_redeemed != 0 || sale.points_earned != 0))
        add_points(sale, written.id);
    transaction.commit();
    return written;
}

std::int64_t StoredSaleWriter::member_price_rule(const StoredLine& line, Rupiah member_price) {
    // When a rule already exists for the product and unit key it is returned as is, so a later
    // sale keeps that rule's regular and member price; only a new rule takes this line's values.
    const QVariant found =
        cursor_.scalar(u"SELECT id FROM product_member_prices WHERE product_id = ? AND sale_unit = ?"_s,
                       {v(line.product_id), line.unit_key});
    if (!found.isNull()) return found.toLongLong();
    // regular_price must be set; the only caller is add_line's regular_price branch.
    cursor_.execute(
        u"INSERT INTO product_member_prices (product_id, sale_unit, regular_price_snapshot, member_price, "
        u"created_by, created_at) VALUES (?, ?, ?, ?, ?, '2025-05-05 07:00:00')"_s,
        {v(line.product_id), line.unit_key, v(*line.regular_price), v(member_price), v(user_id_)});
    return cursor_.lastrowid();
}

std::int64_t StoredSaleWriter::promotion_rule(const StoredLine& line, Rupiah unit_discount) {
    // Always inserts a new rule, coded PROMO plus the next row count, at priority 0.
    cursor_.execute(
        u"INSERT INTO product_promotion_rules (promo_code, name, product_id, sale_unit, customer_scope, "
        u"discount_mode, requested_value, minimum_qty, starts_at, ends_at, priority, created_by, "
        u"created_at) VALUES (?, ?, ?, ?, 'ALL', 'NOMINAL', ?, 1, '2025-01-01 00:00:00', "
        u"'2026-01-01 00:00:00', 0, ?, '2025-05-05 07:00:00')"_s,
        {u"PROMO%1"_s.arg(next_number(u"product_promotion_rules"_s)), u"Promo "_s + line.name,
         v(line.product_id), line.unit_key, v(unit_discount), v(user_id_)});
    return cursor_.lastrowid();
}

std::int64_t StoredSaleWriter::add_line(std::int64_t sale_id, const StoredLine& line) {
    // Lines take the created_at of the header already inserted, so the sale row must exist before
    // add_line is called.
    const QString at =
        cursor_.scalar(u"SELECT created_at FROM transactions WHERE id = ?"_s, {v(sale_id)}).toString();
    const Rupiah price = line.price.toLongLong();
    const Rupiah unit_after_promo = after_promo(line);
    // The stored subtotal is after promotion and after the line's discount share: (9.000 − 900) ×
    // 3 − 1.215 = 23.085.
    const Rupiah subtotal = unit_after_promo * line.qty - line.allocated_discount.value_or(0);
    cursor_.execute(
        u"INSERT INTO transaction_items (transaction_id, product_id, product_name, cost_price, price, qty, "
        u"sale_unit, qty_base, unit_price, purchase_price_base_snapshot, subtotal) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {v(sale_id), v(line.product_id), line.name, line.cost_price, line.price, v(line.qty), line.sale_unit,
         line.qty_base, line.price, line.purchase_price_base_snapshot, v(subtotal)});
    const QVariant item = v(cursor_.lastrowid());
    const QVariant sale = v(sale_id);
    if (line.regular_price) {
        // The member comes from the header row, so it is NULL for a sale without a member.
        const QVariant member = cursor_.scalar(u"SELECT member_id FROM transactions WHERE id = ?"_s, {sale});
        const Rupiah saving = *line.regular_price - price;
        const std::int64_t rule = member_price_rule(line, price);
        cursor_.execute(
            u"INSERT INTO transaction_item_member_price_snapshots (transaction_item_id, transaction_id, "
            u"member_id, member_price_rule_id, sale_unit, regular_unit_price_snapshot, "
            u"effective_member_unit_price, unit_saving, qty, total_member_saving, policy_version, "
            u"created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'MEMBER_PRICE_POLICY_V1', ?)"_s,
            {item, sale, member, v(rule), line.unit_key, v(*line.regular_price), v(price), v(saving),
             v(line.qty), v(saving * line.qty), at});
    }
    if (line.unit_promo_discount) {
        const Rupiah unit = *line.unit_promo_discount;
        const std::int64_t rule = promotion_rule(line, unit);
        // The code is read back because promotion_rule generates it.
        const QVariant code =
            cursor_.scalar(u"SELECT promo_code FROM product_promotion_rules WHERE id = ?"_s, {v(rule)});
        cursor_.execute(
            u"INSERT INTO transaction_item_promotion_snapshots (transaction_item_id, transaction_id, "
            u"promotion_rule_id, promo_code_snapshot, promo_name_snapshot, customer_scope, sale_unit, "
            u"priority_snapshot, discount_mode, requested_value, minimum_qty_snapshot, "
            u"effective_unit_price_before_promo, unit_promo_discount, qty, total_promo_discount, "
            u"unit_price_after_promo, policy_version, created_at) "
            u"VALUES (?, ?, ?, ?, ?, 'ALL', ?, 0, 'NOMINAL', ?, 1, ?, ?, ?, ?, ?, "
            u"'AUTOMATIC_PROMOTION_POLICY_V1', ?)"_s,
            {item, sale, v(rule), code, u"Promo "_s + line.name, line.unit_key, v(unit), v(price), v(unit),
             v(line.qty), v(unit * line.qty), v(unit_after_promo), at});
    }
    // Allocation rows exist only for lines given a share; gross here is after promotion, before
    // the share.
    if (line.allocated_discount) {
        const Rupiah gross = unit_after_promo * line.qty;
        cursor_.execute(
            u"INSERT INTO transaction_item_discount_allocations (transaction_item_id, transaction_id, "
            u"gross_subtotal, allocated_discount, net_subtotal, original_qty, created_at) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            {item, sale, v(gross), v(*line.allocated_discount), v(gross - *line.allocated_discount),
             v(line.qty), at});
    }
    return item.toLongLong();
}

void StoredSaleWriter::add_discount(const StoredSale& sale, std::int64_t sale_id) {
    const StoredDiscount& discount = *sale.discount;
    Rupiah lines_gross = 0;
    for (const StoredLine& line : sale.lines)
        lines_gross += after_promo(line) * line.qty;
    // An explicit gross_subtotal overrides the sum of the lines after promotion.
    const Rupiah gross = discount.gross_subtotal.value_or(lines_gross);
    // The sale's gross_profit is stored as the after-discount profit, and the before-discount
    // profit is rebuilt by adding the discount amount back.
    cursor_.execute(
        u"INSERT INTO transaction_discount_summaries (transaction_id, discount_mode, requested_value, "
        u"resolved_discount_amount, gross_subtotal, net_total, gross_profit_before_discount, "
        u"gross_profit_after_discount, reason, policy_version, authorized_by_user_id, "
        u"authorized_by_username_snapshot, created_by, created_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'Pelanggan tetap', 'MANUAL_DISCOUNT_POLICY_V1', ?, ?, ?, ?)"_s,
        {v(sale_id), discount.mode, v(discount.requested_value), v(discount.amount), v(gross),
         v(gross - discount.amount), v(sale.gross_profit + discount.amount), v(sale.gross_profit),
         optional_value(discount.authorized_by),
         discount.authorized_username ? QVariant(*discount.authorized_username) : QVariant(), v(user_id_),
         sale.created_at});
}

void StoredSaleWriter::add_points(const StoredSale& sale, std::int64_t sale_id) {
    // Each summary gets a fresh UUID as request_key; the profit and limit snapshots are written as
    // 0.
    cursor_.execute(
        u"INSERT INTO transaction_point_summaries (transaction_id, member_id, balance_before, "
        u"redeemed_points, gross_profit_before_points, redeem_limit_snapshot, eligible_profit_snapshot, "
        u"earned_points, balance_after, policy_version, request_key, created_at) "
        u"VALUES (?, ?, ?, ?, 0, 0, 0, ?, ?, 'POINTS_POLICY_V1', ?, ?)"_s,
        {v(sale_id), v(*sale.member_id), v(sale.points_before), v(sale.points_redeemed),
         v(sale.points_earned), v(sale.points_after), QUuid::createUuid().toString(QUuid::WithoutBraces),
         sale.created_at});
}

// Lines after promotion give 8.100 × 3 + 55.000 × 2 = 134.300; the shares 1.215 + 5.500 make the
// 6.715 discount, leaving the 127.585 total.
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
    StoredLine milk{milk_id, u"Susu UHT 1L"_s, 3, 9000};
    milk.qty_base = 3;
    milk.regular_price = 10000;
    milk.unit_promo_discount = 900;
    milk.allocated_discount = 1215;
    StoredLine noodle{noodle_id, u"Mie Goreng"_s, 2, 55000};
    noodle.sale_unit = u"dus"_s;
    // The noodle line is keyed PACK, 2 dus holding 80 base units.
    noodle.unit_key = u"PACK"_s;
    noodle.qty_base = 80;
    noodle.allocated_discount = 5500;
    sale.lines = {milk, noodle};
    sale.payments = {PaymentRow{u"Cash"_s, 100000, std::nullopt}, PaymentRow{u"QRIS"_s, 27000, u"QR-7781"_s}};
    // The three optional fields are empty, so the gross comes from the lines (134.300) and no
    // authorizer is stored.
    sale.discount = StoredDiscount{u"PERCENT"_s, 500, 6715, std::nullopt, std::nullopt, std::nullopt};
    return sale;
}

ReceiptRequest worked_receipt_request(std::int64_t transaction_id) {
    ReceiptRequest request;
    request.transaction_id = transaction_id;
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
    // At regular prices the lines come to 140.000; less 3.000 member saving and 2.700 promotion
    // gives 134.300, and 8.100 is the milk after its promotion.
    request.discount = ReceiptDiscount{134300, 6715};
    request.catalog_subtotal = 140000;
    request.member_saving = 3000;
    request.automatic_promo_discount = 2700;
    request.subtotal_after_promo = 134300;
    return request;
}

// Totals agree: (9.000 − 900) × 3 − 1.215 = 23.085 plus 5.000 × 2 − 500 = 9.500 gives 32.585, and
// purchase snapshots 3 × 7.000 + 2 × 4.000 = 29.000 leave the 3.585 gross profit.
StoredSale worked_pricing_sale(std::int64_t kopi_id, std::int64_t teh_id, std::int64_t member_id) {
    StoredSale sale = cash_sale(member_id, 32585, 3585);
    StoredLine a{kopi_id, u"Kopi"_s, 3, 9000};
    a.purchase_price_base_snapshot = 7000;
    a.regular_price = 10000;
    a.unit_promo_discount = 900;
    a.allocated_discount = 1215;
    StoredLine b{teh_id, u"Teh"_s, 2, 5000};
    b.purchase_price_base_snapshot = 4000;
    b.allocated_discount = 500;
    sale.lines = {a, b};
    return sale;
}

Shift CheckoutTest::open_shift(const UserRef& user, Rupiah opening_cash) const {
    return ShiftService(user).open_shift(opening_cash);
}

std::int64_t CheckoutTest::add_member(const QString& name, bool active) const {
    return MemberBuilder(admin_).add(name, active);
}

Member CheckoutTest::member(std::int64_t id) const {
    return MemberModel().get_by_id(id).value();
}

void CheckoutTest::put(const Product& product, std::int64_t qty, const QString& unit) {
    // Adds one unit per call, qty calls in all; ASSERT_TRUE returns from put at the first refusal,
    // leaving earlier units in the cart.
    for (std::int64_t i = 0; i < qty; ++i) {
        const CartOutcome added = cart_.add_product(product, unit);
        ASSERT_TRUE(added.ok) << added.message.value_or(QString()).toStdString();
    }
}

CheckoutOutcome CheckoutTest::pay(const UserRef& seller, const CheckoutPayment& payment) {
    // Services are built fresh for the seller on each call.
    return cart_.checkout(payment, TransactionService(seller), ProductService(seller));
}

CheckoutPayment CheckoutTest::cash(Rupiah tendered) {
    CheckoutPayment payment;
    // Only the cash field is set.
    payment.cash = QVariant::fromValue<qint64>(tendered);
    return payment;
}

std::int64_t CheckoutTest::scalar(const QString& sql, const QVariantList& params) {
    return db_.cursor().scalar(sql, params).toLongLong();
}

std::map<QString, std::int64_t> CheckoutTest::table_counts() {
    std::map<QString, std::int64_t> counts;
    // Lists user tables from sqlite_master, skipping SQLite's own sqlite_ tables.
    const std::vector<Row> tables =
        db_.cursor()
            .execute(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s)
            .fetchall();
    for (const Row& table : tables) {
        const QString name = table.at(0).toString();
        // The name is double-quoted so it is read as an identifier.
        counts[name] = scalar(u"SELECT COUNT(*) FROM \"%1\""_s.arg(name));
    }
    return counts;
}

std::vector<LedgerDisagreement> CheckoutTest::ledger_disagreements() const {
    return LedgerCheckModel().run();
}

}  // namespace talvor::testing
