/*
 * Writes test sales straight into the ledger tables. add_sale stores the header row, with an
 * invoice numbered from the row count and cash, paid amount and total all equal. add_line then
 * stores one item row whose subtotal is derived from its price, promotion and allocated discount.
 * It also adds the snapshot rows that tie the item to a member price rule, a promotion rule or a
 * manual discount allocation. The header has to exist first, because add_line reads the sale's
 * member from it. Every row carries the same creation time.
 */
#include "support/stored_sale.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Creation time for every row written here, so a sale, its items, its snapshots and its rules all
// share one timestamp.
constexpr auto kAt = "2025-05-05 07:00:00";

// Ids and rupiah amounts alike pass through this to become bound parameters.
QVariant id_value(std::int64_t id) {
    return QVariant::fromValue(id);
}

}  // namespace

// Numbers follow the rows already there, so several writers never repeat an invoice or a code.
std::int64_t StoredSaleWriter::next_number(const QString& table) {
    // With 4 rows already in the table this returns 5, so the next invoice or promotion code
    // carries 5.
    return cursor_.scalar(u"SELECT COUNT(*) + 1 FROM "_s + table).toLongLong();
}

// The sale is paid to the rupiah: cash, paid amount and total are the same value and change is 0.
// The member column stays null when no member is given. The number is zero-padded to six digits,
// so the first sale becomes INV-20250505-000001.
std::int64_t StoredSaleWriter::add_sale(std::optional<std::int64_t> member_id, Rupiah total,
                                        Rupiah gross_profit) {
    cursor_.execute(
        u"INSERT INTO transactions (invoice, total, cash, change_amount, paid_amount, member_id, "
        u"gross_profit, created_at) VALUES (?, ?, ?, 0, ?, ?, ?, ?)"_s,
        {u"INV-20250505-%1"_s.arg(next_number(u"transactions"_s), 6, 10, QChar(u'0')), id_value(total),
         id_value(total), id_value(total), member_id ? id_value(*member_id) : QVariant(),
         id_value(gross_profit), QString::fromLatin1(kAt)});
    return cursor_.lastrowid();
}

// An existing rule for the same product and sale unit is reused, so several lines of one product
// point at one rule. A reused row keeps the prices it was first written with.
std::int64_t StoredSaleWriter::member_price_rule(std::int64_t product_id, const QString& unit_key,
                                                 Rupiah regular, Rupiah member_price) {
    const QVariant found =
        cursor_.scalar(u"SELECT id FROM product_member_prices WHERE product_id = ? AND sale_unit = ?"_s,
                       {id_value(product_id), unit_key});
    if (!found.isNull()) return found.toLongLong();
    cursor_.execute(
        u"INSERT INTO product_member_prices (product_id, sale_unit, regular_price_snapshot, member_price, "
        u"created_by, created_at) VALUES (?, ?, ?, ?, ?, ?)"_s,
        {id_value(product_id), unit_key, id_value(regular), id_value(member_price), id_value(user_id_),
         QString::fromLatin1(kAt)});
    return cursor_.lastrowid();
}

// Each call adds a fresh NOMINAL rule whose window spans 2025; the real unit discount lives only
// in the snapshot.
std::int64_t StoredSaleWriter::promotion_rule(std::int64_t product_id, const QString& unit_key) {
    cursor_.execute(
        u"INSERT INTO product_promotion_rules (promo_code, name, product_id, sale_unit, customer_scope, "
        u"discount_mode, requested_value, minimum_qty, starts_at, ends_at, priority, created_by, "
        u"created_at) VALUES (?, 'Promo', ?, ?, 'ALL', 'NOMINAL', 1, 1, '2025-01-01 00:00:00', "
        u"'2026-01-01 00:00:00', 0, ?, ?)"_s,
        {u"PROMO%1"_s.arg(next_number(u"product_promotion_rules"_s)), id_value(product_id), unit_key,
         id_value(user_id_), QString::fromLatin1(kAt)});
    return cursor_.lastrowid();
}

// Example: price 9,000, promotion 900, qty 3, allocation 1,215. After the promotion that is 8,100,
// and the subtotal is 8,100 × 3 − 1,215 = 23,085.
std::int64_t StoredSaleWriter::add_line(std::int64_t sale_id, const StoredLine& line) {
    const Rupiah price = line.price.toLongLong();
    const Rupiah after_promo = price - line.unit_promo_discount.value_or(0);
    const Rupiah subtotal = after_promo * line.qty - line.allocated_discount.value_or(0);
    // The raw QVariant price goes into both price and unit_price unchanged, so a REAL stays a REAL
    // there. The derived money columns use the integer value instead.
    cursor_.execute(
        u"INSERT INTO transaction_items (transaction_id, product_id, product_name, cost_price, price, qty, "
        u"sale_unit, qty_base, unit_price, purchase_price_base_snapshot, subtotal) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {id_value(sale_id), id_value(line.product_id), line.name, line.cost_price, line.price,
         id_value(line.qty), line.sale_unit, line.qty_base, line.price, line.purchase_price_base_snapshot,
         id_value(subtotal)});
    const std::int64_t item_id = cursor_.lastrowid();
    const QVariant item = id_value(item_id);
    const QVariant sale = id_value(sale_id);
    if (line.regular_price) {
        // The member comes from the stored header, so the sale must already be written. It is null
        // for a sale without a member.
        const QVariant member = cursor_.scalar(u"SELECT member_id FROM transactions WHERE id = ?"_s, {sale});
        // Regular 10,000 against member price 9,000 saves 1,000 a unit, or 3,000 over 3 units.
        const Rupiah saving = *line.regular_price - price;
        const std::int64_t rule =
            member_price_rule(line.product_id, line.unit_key, *line.regular_price, price);
        cursor_.execute(
            u"INSERT INTO transaction_item_member_price_snapshots (transaction_item_id, transaction_id, "
            u"member_id, member_price_rule_id, sale_unit, regular_unit_price_snapshot, "
            u"effective_member_unit_price, unit_saving, qty, total_member_saving, policy_version, "
            u"created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'MEMBER_PRICE_POLICY_V1', ?)"_s,
            {item, sale, member, id_value(rule), line.unit_key, id_value(*line.regular_price),
             id_value(price), id_value(saving), id_value(line.qty), id_value(saving * line.qty),
             QString::fromLatin1(kAt)});
    }
    if (line.unit_promo_discount) {
        const Rupiah unit = *line.unit_promo_discount;
        const std::int64_t rule = promotion_rule(line.product_id, line.unit_key);
        cursor_.execute(
            u"INSERT INTO transaction_item_promotion_snapshots (transaction_item_id, transaction_id, "
            u"promotion_rule_id, promo_code_snapshot, promo_name_snapshot, customer_scope, sale_unit, "
            u"priority_snapshot, discount_mode, requested_value, minimum_qty_snapshot, "
            u"effective_unit_price_before_promo, unit_promo_discount, qty, total_promo_discount, "
            u"unit_price_after_promo, policy_version, created_at) "
            u"VALUES (?, ?, ?, 'PROMO', 'Promo', 'ALL', ?, 0, 'NOMINAL', ?, 1, ?, ?, ?, ?, ?, "
            u"'AUTOMATIC_PROMOTION_POLICY_V1', ?)"_s,
            {item, sale, id_value(rule), line.unit_key, id_value(unit), id_value(price), id_value(unit),
             id_value(line.qty), id_value(unit * line.qty), id_value(after_promo), QString::fromLatin1(kAt)});
    }
    if (line.allocated_discount) {
        // The allocation works on the line after its promotion: 24,300 gross minus 1,215 leaves a
        // net of 23,085, the same as the item's subtotal.
        const Rupiah gross = after_promo * line.qty;
        cursor_.execute(
            u"INSERT INTO transaction_item_discount_allocations (transaction_item_id, transaction_id, "
            u"gross_subtotal, allocated_discount, net_subtotal, original_qty, created_at) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            {item, sale, id_value(gross), id_value(*line.allocated_discount),
             id_value(gross - *line.allocated_discount), id_value(line.qty), QString::fromLatin1(kAt)});
    }
    return item_id;
}

}  // namespace talvor::testing
