/*
 * Stores timed promotion rules for products and picks the one rule that applies to a cart line.
 * normalized_rule turns loosely typed form values into the twelve stored fields, and save and
 * deactivate write them inside a WriteTransaction together with their audit row. Resolution reads
 * the active rules for one product and unit key whose window holds the instant, then ranks them in
 * code. apply copies the winner onto the line, verify_line checks that a line still claims what a
 * fresh resolution gives, and summary totals a cart. Every rule read shares rule_columns and
 * rule_from, whose column positions must stay aligned.
 */
#include "models/product_promotion_model.h"

#include <QJsonValue>

#include "access/audit_log_service.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "models/member_model.h"
#include "models/product_model.h"
#include "models/refusals.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Built once, on first use. Positions 0 to 12 are the rule's own columns, in the order rule_from
// reads them. The shared record and product columns start at position 13, where rule_from hands
// over to pricing_rule_record::read, so adding a column here means shifting those indices.
const QString& rule_columns() {
    static const QString columns =
        u"r.id, r.promo_code, r.name, r.description, r.product_id, r.sale_unit, r.customer_scope, "
        "r.discount_mode, r.requested_value, r.minimum_qty, r.starts_at, r.ends_at, r.priority, "_s +
        pricing_rule_record::record_columns() + u", "_s + pricing_rule_record::product_columns();
    return columns;
}

PromotionRule rule_from(const Statement& row) {
    PromotionRule rule;
    rule.id = row.integer(0);
    rule.promo_code = row.text(1);
    rule.name = row.text(2);
    rule.description = row.optional_text(3);
    rule.product_id = row.integer(4);
    rule.sale_unit = row.text(5);
    rule.customer_scope = row.text(6);
    rule.discount_mode = row.text(7);
    rule.requested_value = row.integer(8);
    rule.minimum_qty = row.integer(9);
    rule.starts_at = row.text(10);
    rule.ends_at = row.text(11);
    rule.priority = row.integer(12);
    pricing_rule_record::read(row, 13, true, rule);
    return rule;
}

// Reads one rule with its product joined in, on the caller's cursor, so it sees the caller's
// uncommitted writes. Returns nullopt when no row matches; because of the inner join, a rule whose
// product row is absent also yields nullopt.
std::optional<PromotionRule> read_rule(const Cursor& cursor, std::int64_t rule_id) {
    Statement statement(cursor, u"SELECT "_s + rule_columns() +
                                    u" FROM product_promotion_rules r JOIN products p ON p.id = r.product_id "
                                    "WHERE r.id = ?"_s);
    statement.bind(1, rule_id);
    if (!statement.step()) return std::nullopt;
    return rule_from(statement);
}

// Refuses a value that exact_integer cannot read as an exact integer with the "integer" message,
// and a number below `minimum` with the "invalid" one. Without a minimum any integer passes, as
// for priority.
std::int64_t checked_integer(const QVariant& value, const QString& label,
                             std::optional<std::int64_t> minimum) {
    const std::optional<std::int64_t> number = exact_integer(value);
    if (!number) throw ValueError(label + u" harus berupa integer."_s);
    if (minimum && *number < *minimum) throw ValueError(label + u" tidak valid."_s);
    return *number;
}

// Parses text or a QDateTime through parse_db_datetime and returns it in the stored text form, so
// two results compare as strings in time order. Returns nullopt for anything unparsable or
// invalid, which normalized_rule reports as a bad time window.
std::optional<QString> parsed_instant(const QVariant& value) {
    const std::optional<QDateTime> instant = parse_db_datetime(value);
    if (!instant || !instant->isValid()) return std::nullopt;
    return to_db_string(*instant);
}

// Gives the instant that resolution uses: the given time in stored form, or the current UTC time
// when none is given.
QString instant_text(const std::optional<QDateTime>& at) {
    return at ? to_db_string(*at) : utc_now_string();
}

// Runs `sql` with the rule's twelve columns bound first, then `extra`.
template <SqlBindable... Extra>
void execute_with_rule(Cursor& cursor, const QString& sql, const NormalizedPromotionRule& rule,
                       const Extra&... extra) {
    // Every caller's SQL must list its placeholders in this order: the twelve rule fields first,
    // then the extras. The INSERT passes the actor and the time for created_by and created_at. The
    // UPDATE passes the actor, the time and the id for its WHERE clause.
    cursor.execute(sql, rule.promo_code, rule.name, rule.description, rule.product_id, rule.sale_unit,
                   rule.customer_scope, rule.discount_mode, rule.requested_value, rule.minimum_qty,
                   rule.starts_at, rule.ends_at, rule.priority, extra...);
}

}  // namespace

// An absent description becomes JSON null rather than an empty string. The 64-bit numbers are cast
// to qint64 so QJsonValue stores them as numbers. save uses this object as the audit row's new
// value.
QJsonObject NormalizedPromotionRule::to_json() const {
    return QJsonObject{{u"promo_code"_s, promo_code},
                       {u"name"_s, name},
                       {u"description"_s, description ? QJsonValue(*description) : QJsonValue()},
                       {u"product_id"_s, static_cast<qint64>(product_id)},
                       {u"sale_unit"_s, sale_unit},
                       {u"customer_scope"_s, customer_scope},
                       {u"discount_mode"_s, discount_mode},
                       {u"requested_value"_s, static_cast<qint64>(requested_value)},
                       {u"minimum_qty"_s, static_cast<qint64>(minimum_qty)},
                       {u"starts_at"_s, starts_at},
                       {u"ends_at"_s, ends_at},
                       {u"priority"_s, static_cast<qint64>(priority)}};
}

// Text fields are trimmed and codes upper-cased, so " member " is accepted as MEMBER. The numbers
// are checked before the text fields, so a bad number is reported even when the code is also
// empty. requested_value and minimum_qty must be at least 1, while priority may be any integer,
// including a negative one.
NormalizedPromotionRule ProductPromotionModel::normalized_rule(const PromotionRuleValues& values) {
    NormalizedPromotionRule rule;
    rule.promo_code = values.promo_code.trimmed().toUpper();
    rule.name = values.name.trimmed();
    rule.sale_unit = values.sale_unit.trimmed().toUpper();
    rule.customer_scope = values.customer_scope.trimmed().toUpper();
    rule.discount_mode = values.discount_mode.trimmed().toUpper();
    rule.requested_value = checked_integer(values.requested_value, u"Nilai promo"_s, 1);
    rule.minimum_qty = checked_integer(values.minimum_qty, u"Minimum Qty"_s, 1);
    rule.priority = checked_integer(values.priority, u"Priority"_s, std::nullopt);
    const std::optional<QString> starts_at = parsed_instant(values.starts_at);
    const std::optional<QString> ends_at = parsed_instant(values.ends_at);

    if (rule.promo_code.isEmpty() || rule.name.isEmpty())
        throw ValueError(u"Kode dan nama promo wajib diisi."_s);
    if (rule.sale_unit != kUnitKeyBase && rule.sale_unit != kUnitKeyPack)
        throw ValueError(u"Satuan promo tidak valid."_s);
    if (rule.customer_scope != u"ALL"_s && rule.customer_scope != u"MEMBER"_s &&
        rule.customer_scope != u"NON_MEMBER"_s)
        throw ValueError(u"Scope pelanggan promo tidak valid."_s);
    if (rule.discount_mode != u"NOMINAL"_s && rule.discount_mode != u"PERCENT"_s)
        throw ValueError(u"Mode promo tidak valid."_s);
    // For PERCENT the value is in hundredths of a percent, since unit_discount divides by 10000:
    // 10000 is 100% and 1250 is 12.5%.
    if (rule.discount_mode == u"PERCENT"_s && rule.requested_value > 10000)
        throw ValueError(u"Promo persen maksimal 100%. "_s);
    // Both instants are in the same stored text form, so string order is time order. A start equal
    // to the end is refused, as is a missing or unparsable instant.
    if (!starts_at || !ends_at || !(*starts_at < *ends_at))
        throw ValueError(u"Waktu mulai harus lebih kecil dari waktu selesai."_s);
    rule.starts_at = *starts_at;
    rule.ends_at = *ends_at;

    // Here the product id is only checked to be a positive integer. save checks, inside its
    // transaction, that the product exists and is active.
    rule.product_id = checked_integer(values.product_id, u"Produk"_s, 1);
    const QString description = values.description.trimmed();
    // A blank description is stored as absent, not as an empty string.
    if (!description.isEmpty()) rule.description = description;
    return rule;
}

// Returns 0 for a non-positive price, a non-positive value or an unknown mode. NOMINAL: 3000 off a
// price of 2500 gives 2500, so the price cannot go below 0. PERCENT: price × value / 10000 with
// the fraction dropped, the value capped at 10000. A price of 15000 at 1250 gives 1875, and 9999
// at 1250 gives 1249 (1249.875 rounded down).
Rupiah ProductPromotionModel::unit_discount(const QString& discount_mode, std::int64_t requested_value,
                                            Rupiah unit_price) {
    if (unit_price <= 0 || requested_value <= 0) return 0;
    if (discount_mode == u"NOMINAL"_s) return std::min(requested_value, unit_price);
    if (discount_mode == u"PERCENT"_s) {
        return round_rupiah(checked_mul(unit_price, std::min<std::int64_t>(requested_value, 10000)), 10000,
                            RoundingMode::DropFraction);
    }
    return 0;
}

// Rules are sorted highest priority first and, among equal priorities, oldest id first. Filtering
// by product and by active state is left to pricing_rule_record::list.
std::vector<PromotionRule> ProductPromotionModel::list_rules(std::optional<std::int64_t> product_id,
                                                             bool include_inactive) const {
    return pricing_rule_record::list<PromotionRule>(
        cursor(),
        u"SELECT "_s + rule_columns() +
            u" FROM product_promotion_rules r JOIN products p ON p.id = r.product_id"_s,
        product_id, include_inactive, u"r.priority DESC, r.id ASC"_s, rule_from);
}

// Normalisation and the actor check run before the transaction opens, so bad input never starts a
// write.
PromotionRule ProductPromotionModel::save(const UserRef& actor, const PromotionRuleValues& values,
                                          std::optional<std::int64_t> rule_id) const {
    const NormalizedPromotionRule rule = normalized_rule(values);
    const std::int64_t actor_id = pricing_rule_record::require_actor_id(actor);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The product is re-read inside the transaction, so a product deactivated in the meantime is
    // refused. An unknown product id gets the same refusal as an inactive one.
    const std::optional<Product> product = ProductModel::read_by_id(cursor, rule.product_id);
    if (!product || !product->is_active)
        throw ValueError(u"Produk nonaktif tidak dapat diberi promo baru."_s);
    // A PACK rule needs a product with a non-blank pack unit and more than one base unit per pack.
    if (rule.sale_unit == kUnitKeyPack && (product->pack_unit.trimmed().isEmpty() || product->pack_qty <= 1))
        throw ValueError(refusals::kNoPackUnit);

    const QString now = utc_now_string();
    QString action;
    std::int64_t id = 0;
    // A new rule starts active, with created_by and created_at set. Its id comes from lastrowid on
    // the same cursor.
    if (!rule_id) {
        execute_with_rule(
            cursor,
            u"INSERT INTO product_promotion_rules (promo_code, name, description, product_id, "
            "sale_unit, customer_scope, discount_mode, requested_value, minimum_qty, starts_at, "
            "ends_at, priority, is_active, created_by, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"_s,
            rule, actor_id, now);
        id = cursor.lastrowid();
        action = u"PROMOTION_CREATE"_s;
    } else {
        // Saving over a deactivated rule reactivates it. The UPDATE sets is_active to 1 and clears
        // the deactivation columns, and the audit action becomes PROMOTION_REACTIVATE instead of
        // PROMOTION_UPDATE.
        const std::optional<PromotionRule> existing = read_rule(cursor, *rule_id);
        if (!existing) throw ValueError(u"Promo tidak ditemukan."_s);
        id = *rule_id;
        execute_with_rule(
            cursor,
            u"UPDATE product_promotion_rules SET promo_code = ?, name = ?, description = ?, "
            "product_id = ?, sale_unit = ?, customer_scope = ?, discount_mode = ?, requested_value = ?, "
            "minimum_qty = ?, starts_at = ?, ends_at = ?, priority = ?, is_active = 1, updated_by = ?, "
            "updated_at = ?, deactivated_by = NULL, deactivated_at = NULL, deactivation_reason = NULL "
            "WHERE id = ?"_s,
            rule, actor_id, now, id);
        action = existing->is_active ? u"PROMOTION_UPDATE"_s : u"PROMOTION_REACTIVATE"_s;
    }

    // The audit row is written through the same cursor before commit, so the rule change and its
    // audit row are committed together or not at all.
    AuditEntry entry =
        AuditEntry::about(action, u"promotion"_s, u"product_promotion_rule"_s, QString::number(id));
    entry.new_value = rule.to_json();
    AuditLogService::record_with_cursor(cursor, entry, actor);
    transaction.commit();
    // Re-reads the rule after commit so the caller gets the stored row, with its joined product
    // and record columns.
    return read_rule(cursor, id).value();
}

// Returns true on success; every refusal is a ValueError. The reason is trimmed and required. The
// rule is read inside the transaction, so an unknown or already inactive rule is refused rather
// than deactivated twice.
bool ProductPromotionModel::deactivate(const UserRef& actor, std::int64_t rule_id,
                                       const QString& reason) const {
    const QString trimmed_reason = reason.trimmed();
    if (trimmed_reason.isEmpty()) throw ValueError(u"Alasan penonaktifan promo wajib diisi."_s);
    const std::int64_t actor_id = pricing_rule_record::require_actor_id(actor);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::optional<PromotionRule> rule = read_rule(cursor, rule_id);
    if (!rule || !rule->is_active) throw ValueError(u"Promo aktif tidak ditemukan."_s);
    cursor.execute(
        u"UPDATE product_promotion_rules SET is_active = 0, deactivated_by = ?, deactivated_at = ?, "
        "deactivation_reason = ? WHERE id = ?"_s,
        actor_id, utc_now_string(), trimmed_reason, rule_id);
    // The audit row keeps only the code and the product id as its new value, with the reason in
    // its own field. It is written in the same transaction, before commit.
    AuditEntry entry = AuditEntry::about(u"PROMOTION_DEACTIVATE"_s, u"promotion"_s,
                                         u"product_promotion_rule"_s, QString::number(rule_id));
    entry.new_value = QJsonObject{{u"promo_code"_s, rule->promo_code},
                                  {u"product_id"_s, static_cast<qint64>(rule->product_id)}};
    entry.reason = trimmed_reason;
    AuditLogService::record_with_cursor(cursor, entry, actor);
    transaction.commit();
    return true;
}

// Reads through the caller's cursor when one is given, otherwise through the model's own. An item
// whose product read_pricing_product does not return gets no promotion.
std::optional<PromotionSnapshot> ProductPromotionModel::resolve_item(const CartItem& item,
                                                                     const std::optional<Member>& member,
                                                                     const std::optional<QDateTime>& at,
                                                                     Cursor* cursor) const {
    Cursor& reader = cursor ? *cursor : this->cursor();
    const std::optional<Product> product = ProductMemberPriceModel::read_pricing_product(reader, item.id);
    if (!product) return std::nullopt;
    return resolve_for_product(reader, item, *product, member, instant_text(at));
}

// There is no promotion for an inactive product or for a line price of 0 or below. The line's sale
// unit is turned into the unit key that rules are stored under. Whether the member counts decides
// if MEMBER or NON_MEMBER rules join the ALL ones.
std::optional<PromotionSnapshot> ProductPromotionModel::resolve_for_product(
    Cursor& reader, const CartItem& item, const Product& product, const std::optional<Member>& member,
    const QString& instant) {
    if (!product.is_active) return std::nullopt;
    const Rupiah price = item.price;
    if (price <= 0) return std::nullopt;
    const QString key = ProductMemberPriceModel::unit_key(product, item.sale_unit);
    const bool member_counts = ProductMemberPriceModel::member_counts(member);

    // The window and the candidates come from the index; the winner is chosen here over the few
    // rules of one product and unit.
    Statement statement(reader,
                        u"SELECT id, promo_code, name, customer_scope, discount_mode, requested_value, "
                        "minimum_qty, priority FROM product_promotion_rules "
                        "WHERE product_id = ? AND sale_unit = ? AND is_active = 1 AND starts_at <= ? "
                        "AND ends_at > ? AND minimum_qty <= ? AND customer_scope IN ('ALL', ?)"_s);
    // The instant is bound twice: a rule applies from starts_at inclusive up to, but not
    // including, ends_at, compared as stored text. minimum_qty must not exceed the line's
    // quantity, so a rule with minimum 3 is skipped for qty 2.
    statement.bind_all(item.id, key, instant, instant, item.qty,
                       member_counts ? u"MEMBER"_s : u"NON_MEMBER"_s);

    std::optional<PromotionSnapshot> winner;
    // Rules that give no discount at this price are skipped. Ranking is by higher priority first,
    // then by larger unit discount, then by lower id. Example: rules 7 and 4, both priority 1 and
    // 500 off, give rule 4. A rule 9 with priority 2 and 100 off beats both.
    while (statement.step()) {
        const QString mode = statement.text(4);
        const std::int64_t value = statement.integer(5);
        const Rupiah discount = unit_discount(mode, value, price);
        if (discount <= 0) continue;
        const std::int64_t id = statement.integer(0);
        const std::int64_t priority = statement.integer(7);
        if (winner) {
            const bool better = priority != winner->priority ? priority > winner->priority
                                : discount != winner->unit_promo_discount
                                    ? discount > winner->unit_promo_discount
                                    : id < winner->promotion_rule_id;
            if (!better) continue;
        }
        PromotionSnapshot snapshot;
        snapshot.promotion_rule_id = id;
        snapshot.promo_code = statement.text(1);
        snapshot.promo_name = statement.text(2);
        snapshot.customer_scope = statement.text(3);
        snapshot.sale_unit = key;
        snapshot.priority = priority;
        snapshot.discount_mode = mode;
        snapshot.requested_value = value;
        snapshot.minimum_qty = statement.integer(6);
        snapshot.effective_unit_price_before_promo = price;
        snapshot.unit_promo_discount = discount;
        snapshot.qty = item.qty;
        // The total is the unit discount times the quantity. The price after promo is per unit and
        // cannot go negative, because unit_discount never exceeds the price.
        snapshot.total_promo_discount = checked_mul(discount, item.qty);
        snapshot.unit_price_after_promo = price - discount;
        winner = std::move(snapshot);
    }
    return winner;
}

// Products for all lines are read in one call, and one instant serves every line, so the whole
// cart is judged at the same moment. The result has one entry per line, in the same order, with
// nullopt where the product was not found or no rule applies.
std::vector<std::optional<PromotionSnapshot>> ProductPromotionModel::resolve_items(
    const CartItems& items, const std::optional<Member>& member, const std::optional<QDateTime>& at,
    Cursor* cursor) const {
    Cursor& reader = cursor ? *cursor : this->cursor();
    const QString instant = instant_text(at);
    const std::map<std::int64_t, Product> products =
        ProductMemberPriceModel::read_pricing_products(reader, items);
    std::vector<std::optional<PromotionSnapshot>> results;
    results.reserve(items.size());
    for (const CartItem& item : items) {
        const auto product = products.find(item.id);
        results.push_back(product == products.end()
                              ? std::nullopt
                              : resolve_for_product(reader, item, product->second, member, instant));
    }
    return results;
}

// The policy version is stamped even when there is no promotion.
void ProductPromotionModel::apply(CartItem& item, const std::optional<PromotionSnapshot>& promotion) {
    item.promotion_policy_version = kPromotionPolicyVersion.toString();
    // Without a promotion the rule id, code and name are cleared, and both after-promo prices
    // equal the line's own price.
    if (!promotion) {
        item.promotion_rule_id.reset();
        item.promo_code.reset();
        item.promo_name.reset();
        item.unit_promo_discount = 0;
        item.total_promo_discount = 0;
        item.price_after_promo = item.price;
        item.unit_price_after_promo = item.price;
        return;
    }
    // The line keeps its own unit name; the snapshot's unit key is not written.
    item.promotion_rule_id = promotion->promotion_rule_id;
    item.promo_code = promotion->promo_code;
    item.promo_name = promotion->promo_name;
    item.promo_customer_scope = promotion->customer_scope;
    item.promo_priority = promotion->priority;
    item.promo_discount_mode = promotion->discount_mode;
    item.promo_requested_value = promotion->requested_value;
    item.promo_minimum_qty = promotion->minimum_qty;
    item.effective_unit_price_before_promo = promotion->effective_unit_price_before_promo;
    item.unit_promo_discount = promotion->unit_promo_discount;
    item.total_promo_discount = promotion->total_promo_discount;
    // price_after_promo and unit_price_after_promo both hold the per-unit price after the cut.
    item.price_after_promo = promotion->unit_price_after_promo;
    item.unit_price_after_promo = promotion->unit_price_after_promo;
}

// Compares the line's rule id, unit discount and price_after_promotion() with what `promotion`
// implies. With no promotion, the line must have no rule id, a zero unit discount and an
// after-promo price equal to its price. Any mismatch throws kChangedMessage.
void ProductPromotionModel::verify_line(const CartItem& item,
                                        const std::optional<PromotionSnapshot>& promotion) {
    const std::optional<std::int64_t> rule_id =
        promotion ? std::optional(promotion->promotion_rule_id) : std::nullopt;
    const Rupiah discount = promotion ? promotion->unit_promo_discount : 0;
    const Rupiah after = promotion ? promotion->unit_price_after_promo : item.price;
    if (item.promotion_rule_id != rule_id || item.unit_promo_discount != discount ||
        item.price_after_promotion() != after)
        throw ValueError(kChangedMessage);
}

// member_subtotal is the sum of price × qty, where price is the unit price after member pricing.
// The promotion discount is summed from each line's stored total. Example: lines of 10000 × 2 and
// 5000 × 1 with 2000 off give 25000, 2000 and 23000.
PromotionSummary ProductPromotionModel::summary(const CartItems& items) {
    PromotionSummary totals;
    for (const CartItem& item : items) {
        totals.member_subtotal = checked_add(totals.member_subtotal, checked_mul(item.price, item.qty));
        totals.automatic_promo_discount =
            checked_add(totals.automatic_promo_discount, item.total_promo_discount);
    }
    totals.subtotal_after_promo = totals.member_subtotal - totals.automatic_promo_discount;
    return totals;
}

}  // namespace talvor
