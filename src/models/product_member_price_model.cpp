/*
 * Keeps per-product member price rules keyed by product and sale unit key (base or pack) and works
 * out the price a cart line should carry. save and deactivate each change a rule and record its
 * audit entry inside one write transaction; reads share the record columns of pricing_rule_record.
 * expected_price maps a sale unit to a key, takes the regular price for that key and replaces it
 * with the active rule's price only for a member who counts; reprice_items writes the result onto
 * cart lines and verify_line checks a line against it. regular_price and unit_cost treat a pack
 * key as base for a product without a real pack.
 */
#include "models/product_member_price_model.h"

#include <QJsonObject>
#include <algorithm>
#include <limits>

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

// Five rule columns come first, so rule_from reads the record columns from index 5.
const QString& rule_columns() {
    static const QString columns =
        u"r.id, r.product_id, r.sale_unit, r.regular_price_snapshot, r.member_price, "_s +
        pricing_rule_record::record_columns();
    return columns;
}

MemberPriceRule rule_from(const Statement& row, bool with_product) {
    MemberPriceRule rule;
    rule.id = row.integer(0);
    rule.product_id = row.integer(1);
    rule.sale_unit = row.text(2);
    rule.regular_price_snapshot = row.money(3);
    rule.member_price = row.money(4);
    pricing_rule_record::read(row, 5, with_product, rule);
    return rule;
}

// `key` must already be trimmed and upper-cased; only the first matching row is read.
std::optional<MemberPriceRule> read_rule(const Cursor& cursor, std::int64_t product_id, const QString& key,
                                         bool active_only) {
    Statement statement(cursor,
                        u"SELECT "_s + rule_columns() +
                            u" FROM product_member_prices r WHERE r.product_id = ? AND r.sale_unit = ?"_s +
                            (active_only ? u" AND r.is_active = 1"_s : QString()));
    statement.bind_all(product_id, key);
    if (!statement.step()) return std::nullopt;
    return rule_from(statement, false);
}

// The applied rule of a line, read with the smallest statement: repricing runs it once per line on
// every cart change.
std::optional<std::pair<std::int64_t, Rupiah>> active_rule_price(const Cursor& cursor,
                                                                 std::int64_t product_id,
                                                                 const QString& key) {
    // Returns the rule id and its member price only, or nothing without an active rule.
    Statement statement(cursor,
                        u"SELECT id, member_price FROM product_member_prices "
                        "WHERE product_id = ? AND sale_unit = ? AND is_active = 1"_s);
    statement.bind_all(product_id, key);
    if (!statement.step()) return std::nullopt;
    return std::pair{statement.integer(0), statement.money(1)};
}

// Trimming and upper-casing lets " pack " and "Pack" match the stored key.
QString upper_key(const QString& unit) {
    return unit.trimmed().toUpper();
}

// A pack needs a non-blank unit name and more than one base unit inside; a pack of 1 is not a
// pack.
bool has_pack(const Product& product) {
    return !product.pack_unit.trimmed().isEmpty() && product.pack_qty > 1;
}

}  // namespace

// Only integer variant types pass: a double, a string or a bool gives nothing, so 1500.0 and
// "1500" are refused, and an unsigned value above the int64 maximum is refused too.
std::optional<std::int64_t> exact_integer(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            return value.toLongLong();
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const qulonglong unsigned_value = value.toULongLong();
            if (unsigned_value > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return static_cast<std::int64_t>(unsigned_value);
        }
        default:
            return std::nullopt;
    }
}

Rupiah ProductMemberPriceModel::integer_rupiah(const QVariant& value) {
    const std::optional<std::int64_t> amount = exact_integer(value);
    // Accepts 1 up to kMaxRupiahAmount; zero, negatives and non-integers all give the same
    // refusal.
    if (!amount || *amount <= 0 || *amount > kMaxRupiahAmount) throw ValueError(kPriceMessage);
    return *amount;
}

// Tried in order: the product's base unit name, its pack unit name when it has a real pack, the
// pack key itself, else base. With base "pcs" and pack "box" of 12, "Box" maps to pack and "dus"
// to base; when both names are equal the base wins.
QString ProductMemberPriceModel::unit_key(const Product& product, const QString& sale_unit) {
    const QString unit = sale_unit.trimmed();
    const QString base = product.base_unit.trimmed();
    if (!base.isEmpty() && unit.compare(base, Qt::CaseInsensitive) == 0) return kUnitKeyBase.toString();
    if (has_pack(product) && unit.compare(product.pack_unit.trimmed(), Qt::CaseInsensitive) == 0)
        return kUnitKeyPack.toString();
    const QString upper = unit.toUpper();
    if (upper == kUnitKeyPack) return kUnitKeyPack.toString();
    return kUnitKeyBase.toString();
}

bool ProductMemberPriceModel::is_pack_key(const Product& product, const QString& key) {
    return has_pack(product) && upper_key(key) == kUnitKeyPack;
}

// Pack price is the stored pack selling price when non-zero, else the unit price times the
// content: price 1000, content 12, pack price 0 gives 12000.
Rupiah ProductMemberPriceModel::regular_price(const Product& product, const QString& key) {
    if (!is_pack_key(product, key)) return product.price;
    if (product.sell_price_pack != 0) return product.sell_price_pack;
    return checked_mul(product.price, std::max<std::int64_t>(product.pack_qty, 1));
}

// The whole-rupiah base cost, times the content for a pack, so a pack cost never carries a
// fraction.
Rupiah ProductMemberPriceModel::unit_cost(const Product& product, const QString& key) {
    const Rupiah base_cost = product.whole_unit_cost();
    if (!is_pack_key(product, key)) return base_cost;
    return checked_mul(base_cost, std::max<std::int64_t>(product.pack_qty, 1));
}

namespace {

const QString kPricingColumns =
    u"SELECT id, price, sell_price_pack, base_unit, pack_unit, pack_qty, is_active "_s;

// Reads columns in kPricingColumns order; a NULL pack content or one below 1 becomes 1, and a NULL
// is_active counts as active.
Product pricing_product_from(const Statement& statement) {
    Product product;
    product.id = statement.integer(0);
    product.price = statement.money(1);
    product.sell_price_pack = statement.money(2);
    // Normalised as every product read normalises them.
    const QString base_unit = statement.text(3);
    product.base_unit = base_unit.isEmpty() ? u"pcs"_s : base_unit;
    product.pack_unit = statement.text(4);
    product.pack_qty = std::max<std::int64_t>(statement.optional_integer(5).value_or(1), 1);
    product.is_active = statement.optional_integer(6).value_or(1) != 0;
    return product;
}

}  // namespace

std::optional<Product> ProductMemberPriceModel::read_pricing_product(Cursor& cursor,
                                                                     std::int64_t product_id) {
    Statement statement(cursor, kPricingColumns + u"FROM products WHERE id = ?"_s);
    statement.bind(1, product_id);
    if (!statement.step()) return std::nullopt;
    return pricing_product_from(statement);
}

std::map<std::int64_t, Product> ProductMemberPriceModel::read_pricing_products(Cursor& cursor,
                                                                               const CartItems& items) {
    // The ids are joined into one JSON array bound to a single parameter and expanded by
    // json_each; an empty cart binds "[]" and reads nothing. Repeated ids give one map entry, and
    // ids with no product are simply absent.
    QString ids;
    for (const CartItem& item : items) {
        if (!ids.isEmpty()) ids += u',';
        ids += QString::number(item.id);
    }
    Statement statement(cursor,
                        kPricingColumns + u"FROM products WHERE id IN (SELECT value FROM json_each(?))"_s);
    statement.bind(1, u"["_s + ids + u"]"_s);
    std::map<std::int64_t, Product> products;
    while (statement.step()) {
        Product product = pricing_product_from(statement);
        products.emplace(product.id, std::move(product));
    }
    return products;
}

bool ProductMemberPriceModel::member_counts(const std::optional<Member>& member) {
    // Counts only a present member with a positive id who is active.
    return member && member->id > 0 && member->is_active;
}

std::optional<MemberPriceRule> ProductMemberPriceModel::get_rule(std::int64_t product_id,
                                                                 const QString& unit_key, bool active_only,
                                                                 Cursor* cursor) const {
    // Reads through this model's own cursor when none is given.
    return read_rule(cursor ? *cursor : this->cursor(), product_id, upper_key(unit_key), active_only);
}

std::vector<MemberPriceRule> ProductMemberPriceModel::list_rules(std::optional<std::int64_t> product_id,
                                                                 bool include_inactive) const {
    // Joins each rule to its product and orders by product name, then sale unit.
    return pricing_rule_record::list<MemberPriceRule>(
        cursor(),
        u"SELECT "_s + rule_columns() + u", "_s + pricing_rule_record::product_columns() +
            u" FROM product_member_prices r JOIN products p ON p.id = r.product_id"_s,
        product_id, include_inactive, u"p.name, r.sale_unit"_s,
        [](const Statement& row) { return rule_from(row, true); });
}

MemberPriceRule ProductMemberPriceModel::save(const UserRef& actor, std::int64_t product_id,
                                              const QString& unit_key, const QVariant& member_price) const {
    const QString key = upper_key(unit_key);
    // The key, price and actor are all checked before a transaction opens, so a refusal writes
    // nothing.
    if (key != kUnitKeyBase && key != kUnitKeyPack) throw ValueError(u"Satuan harga member tidak valid."_s);
    const Rupiah price = integer_rupiah(member_price);
    const std::int64_t actor_id = pricing_rule_record::require_actor_id(actor);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The product is read inside the transaction, so its activity and regular price are the ones
    // the write relies on.
    const std::optional<Product> product = ProductModel::read_by_id(cursor, product_id);
    if (!product || !product->is_active)
        throw ValueError(u"Produk nonaktif tidak dapat diberi harga member baru."_s);
    if (key == kUnitKeyPack && !has_pack(*product)) throw ValueError(refusals::kNoPackUnit);
    const Rupiah regular = regular_price(*product, key);
    // The member price may equal the regular price but not exceed it: regular 12000 accepts 12000
    // and refuses 12500; a product with no positive regular price takes no rule.
    if (regular <= 0 || price > regular)
        throw ValueError(u"Harga member tidak boleh melebihi harga reguler."_s);

    const QString now = utc_now_string();
    // The lookup includes inactive rules, so a product and key keep one row: saving again updates
    // it, and an inactive one is reactivated with its deactivation fields cleared.
    const std::optional<MemberPriceRule> existing = read_rule(cursor, product_id, key, false);
    std::int64_t rule_id = 0;
    QString action;
    if (!existing) {
        cursor.execute(
            u"INSERT INTO product_member_prices (product_id, sale_unit, regular_price_snapshot, "
            "member_price, is_active, created_by, created_at) VALUES (?, ?, ?, ?, 1, ?, ?)"_s,
            product_id, key, regular, price, actor_id, now);
        // The new row's id names the audit entry.
        rule_id = cursor.lastrowid();
        action = u"MEMBER_PRICE_CREATE"_s;
    } else {
        rule_id = existing->id;
        cursor.execute(
            u"UPDATE product_member_prices SET regular_price_snapshot = ?, member_price = ?, "
            "is_active = 1, updated_by = ?, updated_at = ?, deactivated_by = NULL, "
            "deactivated_at = NULL, deactivation_reason = NULL WHERE id = ?"_s,
            regular, price, actor_id, now, rule_id);
        // The audit action follows the rule's state before the write: update when it was active,
        // reactivate when it was not.
        action = existing->is_active ? u"MEMBER_PRICE_UPDATE"_s : u"MEMBER_PRICE_REACTIVATE"_s;
    }

    AuditEntry entry =
        AuditEntry::about(action, u"member_price"_s, u"product_member_price"_s, QString::number(rule_id));
    entry.new_value = QJsonObject{{u"product_id"_s, static_cast<qint64>(product_id)},
                                  {u"sale_unit"_s, key},
                                  {u"regular_price"_s, static_cast<qint64>(regular)},
                                  {u"member_price"_s, static_cast<qint64>(price)},
                                  {u"policy_version"_s, kMemberPricePolicyVersion.toString()}};
    // The audit entry goes through the same cursor before the commit, so the rule change and its
    // entry commit together.
    AuditLogService::record_with_cursor(cursor, entry, actor);
    transaction.commit();
    // Read again after the commit so the returned rule carries the stored actor and timestamps.
    return read_rule(cursor, product_id, key, false).value();
}

bool ProductMemberPriceModel::deactivate(const UserRef& actor, std::int64_t product_id,
                                         const QString& unit_key, const QString& reason) const {
    const QString trimmed_reason = reason.trimmed();
    // A blank reason is refused before the actor or the database are touched.
    if (trimmed_reason.isEmpty()) throw ValueError(refusals::kDeactivationReason);
    const QString key = upper_key(unit_key);
    const std::int64_t actor_id = pricing_rule_record::require_actor_id(actor);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // Only an active rule can be deactivated; an inactive or missing one gives the same refusal.
    // The member price stays on the row.
    const std::optional<MemberPriceRule> rule = read_rule(cursor, product_id, key, true);
    if (!rule) throw ValueError(u"Aturan harga member aktif tidak ditemukan."_s);
    cursor.execute(
        u"UPDATE product_member_prices SET is_active = 0, deactivated_by = ?, deactivated_at = ?, "
        "deactivation_reason = ? WHERE id = ?"_s,
        actor_id, utc_now_string(), trimmed_reason, rule->id);
    AuditEntry entry = AuditEntry::about(u"MEMBER_PRICE_DEACTIVATE"_s, u"member_price"_s,
                                         u"product_member_price"_s, QString::number(rule->id));
    entry.new_value = QJsonObject{{u"product_id"_s, static_cast<qint64>(product_id)},
                                  {u"sale_unit"_s, key},
                                  {u"member_price"_s, static_cast<qint64>(rule->member_price)}};
    entry.reason = trimmed_reason;
    AuditLogService::record_with_cursor(cursor, entry, actor);
    transaction.commit();
    return true;
}

// Without a counting member, or without an active rule for the key, the price is the regular price
// and the rule and member ids stay empty; with one, the rule's price, its id and the member id are
// set.
ExpectedMemberPrice ProductMemberPriceModel::expected_price(Cursor& cursor, const Product& product,
                                                            const QString& sale_unit,
                                                            const std::optional<Member>& member) {
    ExpectedMemberPrice expected;
    expected.unit_key = unit_key(product, sale_unit);
    expected.regular_price = regular_price(product, expected.unit_key);
    expected.price = expected.regular_price;
    if (!member_counts(member)) return expected;
    if (const auto rule = active_rule_price(cursor, product.id, expected.unit_key)) {
        expected.price = rule->second;
        expected.rule_id = rule->first;
        expected.member_id = member->id;
    }
    return expected;
}

void ProductMemberPriceModel::verify_line(const CartItem& item, const ExpectedMemberPrice& expected) {
    // The member id is compared only when a rule applied, since without one there is no member id
    // to match.
    const bool member_id_matches = !expected.rule_id || item.member_price_member_id == expected.member_id;
    if (item.price != expected.price || item.member_price_rule_id != expected.rule_id || !member_id_matches)
        throw ValueError(kChangedMessage);
}

// Lines are repriced in place from one batched product read; a line whose product is not found is
// left as it was.
void ProductMemberPriceModel::reprice_items(Cursor& cursor, CartItems& items,
                                            const std::optional<Member>& member) {
    const std::map<std::int64_t, Product> products = read_pricing_products(cursor, items);
    for (CartItem& item : items) {
        const auto product = products.find(item.id);
        if (product == products.end()) continue;
        const ExpectedMemberPrice expected = expected_price(cursor, product->second, item.sale_unit, member);
        item.regular_price = expected.regular_price;
        item.price = expected.price;
        item.unit_price = expected.price;
        item.member_price_applied = expected.rule_id.has_value();
        item.member_price_rule_id = expected.rule_id;
        item.member_price_member_id = expected.member_id;
        item.member_price_unit = expected.unit_key;
        item.member_price_policy_version = kMemberPricePolicyVersion.toString();
        // The saving per unit is the regular price minus the price charged, 0 when no rule
        // applied.
        item.unit_member_saving = expected.regular_price - expected.price;
    }
}

MemberPriceSummary ProductMemberPriceModel::summary(const CartItems& items) {
    MemberPriceSummary totals;
    for (const CartItem& item : items) {
        // A line never repriced has no regular price of its own yet.
        const Rupiah regular = item.regular_price != 0 ? item.regular_price : item.price;
        // Both subtotals multiply by the sale quantity, so the saving is the whole cart's
        // difference between catalogue and member prices.
        totals.catalog_subtotal = checked_add(totals.catalog_subtotal, checked_mul(regular, item.qty));
        totals.member_price_subtotal =
            checked_add(totals.member_price_subtotal, checked_mul(item.price, item.qty));
    }
    totals.member_saving = totals.catalog_subtotal - totals.member_price_subtotal;
    return totals;
}

}  // namespace talvor
