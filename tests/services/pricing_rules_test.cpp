/*
 * Tests the pricing rules for a product sold singly or in packs. Sale units resolve to a BASE or
 * PACK key, member prices and automatic promotions are saved, audited and refused, and cart lines
 * are repriced. Lines get the member price first and then a promotion computed on that price.
 * validate_current_pricing then checks the claims a cart carries against the rules as they stand.
 * The PricingRulesTest fixture adds a Teh product with a 12-piece pack on top of CatalogueTest and
 * reads audit rows straight from the audit_logs table. Services are built per user, so admin_ may
 * write rules while kasir_ may only reprice.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "models/member.h"
#include "models/pricing_stack_model.h"
#include "models/product_member_price_model.h"
#include "models/product_promotion_model.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "support/cart_lines.h"
#include "support/catalogue_test_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Every rule window here is stored as UTC text in one fixed month, so tests pick instants by day
// and time within that month.
QDateTime at_utc(int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(2025, 5, day), QTime(hour, minute, second), Qt::UTC);
}

// Only an in-memory record. Repricing counts a member only when the record is present, active and
// has a nonzero id (see the cleared cases below).
Member member_record(std::int64_t id, bool active = true) {
    Member member;
    member.id = id;
    member.name = u"Sari"_s;
    member.is_active = active;
    return member;
}

// Fixture shared by the tests that need a catalogue. teh_ is the product most rules are saved on.
class PricingRulesTest : public CatalogueTest {
  protected:
    void SetUp() override {
        // The base SetUp must run first so that admin_ exists for ProductBuilder.
        CatalogueTest::SetUp();
        // Teh: 3,000 a pcs, 12 pcs a dus, no pack price of its own (a dus is 36,000).
        teh_ = ProductBuilder(admin_).add_with_pack(u"Teh Botol"_s, u"dus"_s, 12, 24000, 3000);
    }

    // Each call builds a fresh service bound to the given user, so permission follows the user
    // passed in (kasir_ is refused on save).
    ProductMemberPriceService members(const UserRef& user) const { return ProductMemberPriceService(user); }
    ProductPromotionService promotions(const UserRef& user) const { return ProductPromotionService(user); }

    // A promotion on teh_ that passes normalisation: BASE unit, ALL customers, minimum 1, a
    // month-long window and priority 0 by default. Tests change one field of it at a time.
    PromotionRuleValues rule(const QString& code, const QString& mode, std::int64_t value,
                             std::int64_t priority = 0) const {
        PromotionRuleValues values;
        values.promo_code = code;
        values.name = u"Promo "_s + code;
        values.product_id = QVariant::fromValue(teh_.id);
        values.sale_unit = u"BASE"_s;
        values.customer_scope = u"ALL"_s;
        values.discount_mode = mode;
        values.requested_value = QVariant::fromValue(value);
        values.minimum_qty = QVariant::fromValue<qint64>(1);
        values.starts_at = u"2025-05-01 00:00:00"_s;
        values.ends_at = u"2025-06-01 00:00:00"_s;
        values.priority = QVariant::fromValue(priority);
        return values;
    }

    // The actions and reasons of the audit rows a module wrote, oldest first.
    std::vector<std::pair<QString, QString>> audit_actions(const QString& module) {
        std::vector<std::pair<QString, QString>> actions;
        for (const Row& row :
             cursor()
                 .execute(u"SELECT action, reason FROM audit_logs WHERE module = ? ORDER BY id"_s, {module})
                 .fetchall())
            actions.emplace_back(row.text(u"action"_s), row.text(u"reason"_s));
        return actions;
    }
    // If new_value is not a JSON object, fromJson gives an empty object, so the lookups below
    // would read as 0 or empty.
    QJsonObject last_audit_value(const QString& module) {
        const QVariant value = cursor().scalar(
            u"SELECT new_value FROM audit_logs WHERE module = ? ORDER BY id DESC LIMIT 1"_s, {module});
        return QJsonDocument::fromJson(value.toString().toUtf8()).object();
    }

    Product teh_;
    TestClock clock_;
};

TEST(UnitKeyTest, KeyRegularPriceAndUnitCostFollowTheProductsOwnUnitNames) {
    struct Case {
        const char* label;
        QString base_unit;
        QString pack_unit;
        std::int64_t pack_qty;
        Rupiah sell_price_pack;
        QString sale_unit;
        QString key;
        Rupiah regular;
        Rupiah cost;  // with a base purchase price of 100/12 = 8.33…
    };
    // Worked example: a dus regular price with no pack price is 3000 × 12 = 36000, and a set pack
    // price (33000) replaces it. Cost floors the base cost 8.33 to 8 before multiplying, so a pack
    // costs 8 × 12 = 96, not 100, and a 24-pack costs 192. A base unit literally named pack keeps
    // that name as BASE. Only the pack's own name (karton) gives PACK.
    const std::vector<Case> cases = {
        {"pack name in capitals", u"pcs"_s, u"dus"_s, 12, 0, u"DUS"_s, u"PACK"_s, 36000, 96},
        {"base name", u"pcs"_s, u"dus"_s, 12, 0, u"pcs"_s, u"BASE"_s, 3000, 8},
        {"pack name with blanks and a pack price", u"pcs"_s, u"dus"_s, 12, 33000, u" dus "_s, u"PACK"_s,
         33000, 96},
        {"literal key PACK", u"pcs"_s, u"dus"_s, 12, 0, u"pack"_s, u"PACK"_s, 36000, 96},
        {"literal key BASE", u"pcs"_s, u"dus"_s, 12, 0, u"base"_s, u"BASE"_s, 3000, 8},
        {"pack of one is no pack", u"pcs"_s, u"dus"_s, 1, 0, u"dus"_s, u"BASE"_s, 3000, 8},
        {"unknown name", u"pcs"_s, u"dus"_s, 12, 0, u"lusin"_s, u"BASE"_s, 3000, 8},
        {"base unit called pack", u"pack"_s, u"karton"_s, 24, 0, u"pack"_s, u"BASE"_s, 3000, 8},
        {"base unit called PACK in capitals", u"Pack"_s, u"karton"_s, 24, 0, u"PACK"_s, u"BASE"_s, 3000, 8},
        {"its pack beside a base called pack", u"pack"_s, u"karton"_s, 24, 0, u"Karton"_s, u"PACK"_s, 72000,
         192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Product product;
        product.price = 3000;
        product.base_unit = c.base_unit;
        product.pack_unit = c.pack_unit;
        product.pack_qty = c.pack_qty;
        product.sell_price_pack = c.sell_price_pack;
        product.purchase_price_base = 100.0 / 12.0;
        // The name is matched trimmed and in any case. A pack quantity of 1, or a name the product
        // does not use, falls back to BASE.
        const QString key = ProductMemberPriceModel::unit_key(product, c.sale_unit);
        EXPECT_EQ(key, c.key);
        // Prices and costs take the key, never a unit name.
        EXPECT_EQ(ProductMemberPriceModel::regular_price(product, key), c.regular);
        EXPECT_EQ(ProductMemberPriceModel::unit_cost(product, key), c.cost);
    }
}

// Only integer-typed positive values pass. Numeric text, a whole double such as 5000.0, a bool and
// a null variant are all refused with the same message. Both int and qint64 variants are accepted.
TEST(UnitKeyTest, IntegerRupiahTakesOnlyPositiveIntegers) {
    const QString message = ProductMemberPriceModel::kPriceMessage;
    for (const QVariant& refused : {QVariant(0), QVariant(-5), QVariant(u"5000"_s), QVariant(5000.0),
                                    QVariant(12.5), QVariant(true), QVariant()}) {
        // A null variant prints as an empty trace label.
        SCOPED_TRACE(refused.toString().toStdString());
        EXPECT_EQ(refusal_message([&] { ProductMemberPriceModel::integer_rupiah(refused); }), message);
    }
    EXPECT_EQ(ProductMemberPriceModel::integer_rupiah(QVariant(5000)), 5000);
    EXPECT_EQ(ProductMemberPriceModel::integer_rupiah(QVariant::fromValue<qint64>(36000)), 36000);
}

// One row per product and unit key holds the rule for its whole life. Saving again updates it, and
// saving after deactivation reactivates the same id and clears its deactivation fields.
TEST_F(PricingRulesTest, MemberRuleLivesInOneRowThroughUpdateDeactivationAndReactivation) {
    const ProductMemberPriceService service = members(admin_);
    // save takes the key in any case ("pack" becomes PACK) and snapshots the current regular pack
    // price, 3000 × 12 = 36000.
    const MemberPriceRule created = service.save(teh_.id, u"pack"_s, 33000);
    EXPECT_EQ(created.sale_unit, u"PACK"_s);
    EXPECT_EQ(created.regular_price_snapshot, 36000);
    EXPECT_EQ(created.member_price, 33000);
    EXPECT_EQ(created.created_by, admin_id_);

    // The regular price is an inclusive ceiling, so a member price equal to it is kept.
    const MemberPriceRule updated = service.save(teh_.id, u"PACK"_s, 36000);  // equal to regular: accepted
    EXPECT_EQ(updated.id, created.id);
    EXPECT_EQ(updated.member_price, 36000);

    // The reason is stored trimmed.
    EXPECT_TRUE(service.deactivate(teh_.id, u"PACK"_s, u"  Harga naik  "_s));
    const MemberPriceRule deactivated = service.get_rule(teh_.id, u"PACK"_s).value();
    EXPECT_FALSE(deactivated.is_active);
    EXPECT_EQ(deactivated.deactivation_reason, u"Harga naik"_s);
    EXPECT_EQ(deactivated.deactivated_by, admin_id_);
    // With false as second argument, a deactivated rule is not listed.
    EXPECT_TRUE(service.list_rules(teh_.id, false).empty());

    const MemberPriceRule reactivated = service.save(teh_.id, u"PACK"_s, 34000);
    EXPECT_EQ(reactivated.id, created.id);
    EXPECT_TRUE(reactivated.is_active);
    EXPECT_FALSE(reactivated.deactivated_at.has_value());
    EXPECT_FALSE(reactivated.deactivation_reason.has_value());

    // Each step writes one audit row. Only the deactivation carries a reason, and it is the
    // trimmed text.
    const std::vector<std::pair<QString, QString>> expected = {
        {u"MEMBER_PRICE_CREATE"_s, {}},
        {u"MEMBER_PRICE_UPDATE"_s, {}},
        {u"MEMBER_PRICE_DEACTIVATE"_s, u"Harga naik"_s},
        {u"MEMBER_PRICE_REACTIVATE"_s, {}}};
    EXPECT_EQ(audit_actions(u"member_price"_s), expected);
    // The newest row is the reactivation. It records the regular price at that time, the new
    // member price and the policy version.
    const QJsonObject value = last_audit_value(u"member_price"_s);
    EXPECT_EQ(value.value(u"regular_price"_s).toInteger(), 36000);
    EXPECT_EQ(value.value(u"member_price"_s).toInteger(), 34000);
    EXPECT_EQ(value.value(u"policy_version"_s).toString(), u"MEMBER_PRICE_POLICY_V1"_s);

    // Listing joins the product, so name and pack size come back with the rule.
    const std::vector<MemberPriceRule> listed = service.list_rules(teh_.id);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed[0].product.has_value());
    EXPECT_EQ(listed[0].product->name, u"Teh Botol"_s);
    EXPECT_EQ(listed[0].product->pack_qty, 12);
}

// Every case throws before anything is stored. The table and the audit log stay empty afterwards,
// whichever check refused.
TEST_F(PricingRulesTest, MemberRuleRefusalsWriteNothing) {
    const Product single = ProductBuilder(admin_).add(u"Gula"_s, 15000);
    const Product gone = ProductBuilder(admin_).add(u"Kopi"_s, 2000);
    ProductService(admin_).deactivate(gone.id, u"Tidak dijual"_s);
    const ProductMemberPriceService admin = members(admin_);
    struct Case {
        const char* label;
        std::function<void()> action;
        QString message;
    };
    // save accepts only the keys BASE and PACK, not a unit name such as dus, though unit_key would
    // map it. The blank-reason case has no rule either, so the reason is checked before the rule
    // is looked up.
    const std::vector<Case> cases = {
        {"unit not a key", [&] { admin.save(teh_.id, u"dus"_s, 1000); },
         u"Satuan harga member tidak valid."_s},
        {"fraction", [&] { admin.save(teh_.id, u"BASE"_s, 2500.5); }, ProductMemberPriceModel::kPriceMessage},
        {"above regular", [&] { admin.save(teh_.id, u"BASE"_s, 3001); },
         u"Harga member tidak boleh melebihi harga reguler."_s},
        {"pack of a product without one", [&] { admin.save(single.id, u"PACK"_s, 1000); },
         u"Produk tidak mendukung satuan kemasan."_s},
        {"inactive product", [&] { admin.save(gone.id, u"BASE"_s, 1000); },
         u"Produk nonaktif tidak dapat diberi harga member baru."_s},
        {"blank reason", [&] { admin.deactivate(teh_.id, u"BASE"_s, u"  "_s); },
         u"Alasan penonaktifan wajib diisi."_s},
        {"no active rule", [&] { admin.deactivate(teh_.id, u"BASE"_s, u"alasan"_s); },
         u"Aturan harga member aktif tidak ditemukan."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(refusal_message(c.action), c.message);
    }
    // The cashier's save fails on permission, not on a pricing rule, even with a valid price.
    EXPECT_FALSE(
        refusal_message<PermissionError>([&] { members(kasir_).save(teh_.id, u"BASE"_s, 2500); }).isEmpty());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM product_member_prices"_s), 0);
    EXPECT_TRUE(audit_actions(u"member_price"_s).empty());
}

// The rule of 2700 was saved while the price was 3000. Repricing reads the product's current price
// of 3100, so the per-unit saving is 3100 − 2700 = 400 and the pack regular price is 3100 × 12 =
// 37200.
TEST_F(PricingRulesTest, MemberRepricingWritesTheLineForActiveMembersOnly) {
    members(admin_).save(teh_.id, u"BASE"_s, 2700);
    // A product changed after the line was added: repricing carries its new price in.
    ProductFields fields;
    fields.name = teh_.name;
    fields.price = 3100;
    fields.pack_unit = u"dus"_s;
    fields.pack_qty = 12;
    fields.purchase_price_pack = 24000;
    ProductService(admin_).update(teh_.id, fields);

    // A line whose product id matches no product keeps its own price and is given no policy
    // version.
    CartItem missing;
    missing.id = 999999;
    missing.sale_unit = u"pcs"_s;
    missing.price = 1234;
    const CartItems lines = {catalogue_line(teh_, u"pcs"_s, 2), catalogue_line(teh_, u"dus"_s, 1), missing};
    const ProductMemberPriceService service = members(kasir_);

    // reprice_items changes the lines in place, so the test works on a copy.
    CartItems priced = lines;
    service.reprice_items(priced, member_record(7));
    EXPECT_EQ(priced[0].regular_price, 3100);
    EXPECT_EQ(priced[0].price, 2700);
    EXPECT_EQ(priced[0].unit_price, 2700);
    EXPECT_TRUE(priced[0].member_price_applied);
    EXPECT_EQ(priced[0].member_price_rule_id, service.get_rule(teh_.id, u"BASE"_s)->id);
    EXPECT_EQ(priced[0].member_price_member_id, 7);
    EXPECT_EQ(priced[0].member_price_unit, u"BASE"_s);
    EXPECT_EQ(priced[0].member_price_policy_version, u"MEMBER_PRICE_POLICY_V1"_s);
    EXPECT_EQ(priced[0].unit_member_saving, 400);
    // No PACK rule: the pack line stays at its regular price, keyed PACK.
    EXPECT_EQ(priced[1].price, 37200);
    EXPECT_FALSE(priced[1].member_price_rule_id.has_value());
    EXPECT_EQ(priced[1].member_price_unit, u"PACK"_s);
    EXPECT_EQ(priced[2].price, 1234);
    EXPECT_TRUE(priced[2].member_price_policy_version.isEmpty());

    // Subtotal 6200 + 37200 + 1234 = 44634. Saving 400 × 2 = 800, since only the base line got a
    // rule.
    const MemberPriceSummary summary = ProductMemberPriceService::summary(priced);
    EXPECT_EQ(summary.catalog_subtotal, 2 * 3100 + 37200 + 1234);
    EXPECT_EQ(summary.member_saving, 800);

    // Each case starts from the already-priced lines. Repricing without a counted member therefore
    // undoes member pricing rather than merely adding none.
    for (const std::optional<Member>& not_counted :
         {std::optional<Member>(), std::optional(member_record(7, false)), std::optional(member_record(0))}) {
        CartItems cleared = priced;
        service.reprice_items(cleared, not_counted);
        EXPECT_EQ(cleared[0].price, 3100);
        EXPECT_FALSE(cleared[0].member_price_applied);
        EXPECT_FALSE(cleared[0].member_price_rule_id.has_value());
        EXPECT_FALSE(cleared[0].member_price_member_id.has_value());
        EXPECT_EQ(cleared[0].unit_member_saving, 0);
    }
}

// Each case starts from a valid NOMINAL rule and breaks one field. Values must be integer-typed,
// so text, a whole double and a bool are refused alike.
TEST_F(PricingRulesTest, PromotionNormalisationRefusals) {
    struct Case {
        const char* label;
        std::function<void(PromotionRuleValues&)> change;
        QString message;
    };
    // Percent values are in hundredths of a percent, so 10001 is just over 100 %. An unreadable
    // start gives the same message as an empty window. The percent message is compared with its
    // trailing space.
    const std::vector<Case> cases = {
        {"value as text", [](auto& v) { v.requested_value = u"10"_s; },
         u"Nilai promo harus berupa integer."_s},
        {"value as whole fraction", [](auto& v) { v.requested_value = 10.0; },
         u"Nilai promo harus berupa integer."_s},
        {"value as boolean", [](auto& v) { v.requested_value = true; },
         u"Nilai promo harus berupa integer."_s},
        {"value zero", [](auto& v) { v.requested_value = 0; }, u"Nilai promo tidak valid."_s},
        {"minimum zero", [](auto& v) { v.minimum_qty = 0; }, u"Minimum Qty tidak valid."_s},
        {"priority fraction", [](auto& v) { v.priority = 1.5; }, u"Priority harus berupa integer."_s},
        {"blank code", [](auto& v) { v.promo_code = u"  "_s; }, u"Kode dan nama promo wajib diisi."_s},
        {"unit name", [](auto& v) { v.sale_unit = u"dus"_s; }, u"Satuan promo tidak valid."_s},
        {"scope", [](auto& v) { v.customer_scope = u"VIP"_s; }, u"Scope pelanggan promo tidak valid."_s},
        {"mode", [](auto& v) { v.discount_mode = u"BOGO"_s; }, u"Mode promo tidak valid."_s},
        {"percent above 100", [](auto& v) { v.discount_mode = u"PERCENT"_s, v.requested_value = 10001; },
         u"Promo persen maksimal 100%. "_s},
        {"empty window", [](auto& v) { v.ends_at = v.starts_at; },
         u"Waktu mulai harus lebih kecil dari waktu selesai."_s},
        {"unreadable start", [](auto& v) { v.starts_at = u"besok"_s; },
         u"Waktu mulai harus lebih kecil dari waktu selesai."_s},
        {"product zero", [](auto& v) { v.product_id = 0; }, u"Produk tidak valid."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PromotionRuleValues values = rule(u"A"_s, u"NOMINAL"_s, 500);
        c.change(values);
        EXPECT_EQ(refusal_message([&] { ProductPromotionModel::normalized_rule(values); }), c.message);
    }

    // Normalisation trims and upper-cases code, scope and mode, and turns a blank description into
    // no description. 07:00 at +07:00 becomes 00:00 UTC in the space-separated form.
    PromotionRuleValues values = rule(u" hemat "_s, u"percent"_s, 1250);
    values.description = u"   "_s;
    values.customer_scope = u" member "_s;
    values.starts_at = u"2025-05-01T07:00:00+07:00"_s;  // an offset is converted to UTC
    const NormalizedPromotionRule normalized = ProductPromotionModel::normalized_rule(values);
    EXPECT_EQ(normalized.promo_code, u"HEMAT"_s);
    EXPECT_EQ(normalized.customer_scope, u"MEMBER"_s);
    EXPECT_EQ(normalized.discount_mode, u"PERCENT"_s);
    EXPECT_FALSE(normalized.description.has_value());
    EXPECT_EQ(normalized.starts_at, u"2025-05-01 00:00:00"_s);
}

// A promotion follows the same life as a member rule. save with an id updates it, or reactivates
// it when inactive. A second deactivation is refused because no active rule is left.
TEST_F(PricingRulesTest, PromotionRuleSaveUpdateDeactivateAndReactivateAreAudited) {
    const ProductPromotionService service = promotions(admin_);
    const PromotionRule created = service.save(rule(u"hemat1"_s, u"NOMINAL"_s, 500));
    EXPECT_EQ(created.promo_code, u"HEMAT1"_s);
    ASSERT_TRUE(created.product.has_value());
    EXPECT_EQ(created.product->name, u"Teh Botol"_s);

    PromotionRuleValues changed = rule(u"HEMAT1"_s, u"PERCENT"_s, 1000, 5);
    // The update changes mode, value and priority on the same id.
    EXPECT_EQ(service.save(changed, created.id).requested_value, 1000);
    EXPECT_EQ(refusal_message([&] { service.deactivate(created.id, u" "_s); }),
              u"Alasan penonaktifan promo wajib diisi."_s);
    EXPECT_TRUE(service.deactivate(created.id, u"Stok habis"_s));
    EXPECT_EQ(refusal_message([&] { service.deactivate(created.id, u"lagi"_s); }),
              u"Promo aktif tidak ditemukan."_s);
    const PromotionRule reactivated = service.save(changed, created.id);
    EXPECT_TRUE(reactivated.is_active);
    EXPECT_FALSE(reactivated.deactivation_reason.has_value());
    EXPECT_EQ(reactivated.updated_by, admin_id_);

    const std::vector<std::pair<QString, QString>> expected = {{u"PROMOTION_CREATE"_s, {}},
                                                               {u"PROMOTION_UPDATE"_s, {}},
                                                               {u"PROMOTION_DEACTIVATE"_s, u"Stok habis"_s},
                                                               {u"PROMOTION_REACTIVATE"_s, {}}};
    EXPECT_EQ(audit_actions(u"promotion"_s), expected);
    const QJsonObject audited = last_audit_value(u"promotion"_s);
    EXPECT_EQ(audited.value(u"promo_code"_s).toString(), u"HEMAT1"_s);
    EXPECT_EQ(audited.value(u"requested_value"_s).toInteger(), 1000);
    EXPECT_EQ(audited.value(u"priority"_s).toInteger(), 5);
    EXPECT_EQ(audited.value(u"starts_at"_s).toString(), u"2025-05-01 00:00:00"_s);

    // The code is unique in any case and with blanks around it.
    EXPECT_THROW(service.save(rule(u"  hemat1 "_s, u"NOMINAL"_s, 100)), IntegrityError);
    EXPECT_EQ(refusal_message([&] { service.save(changed, 424242); }), u"Promo tidak ditemukan."_s);
    PromotionRuleValues pack = rule(u"PACK1"_s, u"NOMINAL"_s, 100);
    pack.product_id = QVariant::fromValue(ProductBuilder(admin_).add(u"Gula"_s, 15000).id);
    pack.sale_unit = u"PACK"_s;
    EXPECT_EQ(refusal_message([&] { service.save(pack); }), u"Produk tidak mendukung satuan kemasan."_s);
    // Once the product is inactive, even a save to an existing rule id is refused.
    ProductService(admin_).deactivate(teh_.id, u"Tidak dijual"_s);
    EXPECT_EQ(refusal_message([&] { service.save(changed, created.id); }),
              u"Produk nonaktif tidak dapat diberi promo baru."_s);
    EXPECT_FALSE(refusal_message<PermissionError>([&] {
                     promotions(kasir_).save(rule(u"K"_s, u"NOMINAL"_s, 1));
                 }).isEmpty());
    // All the refused saves left the single rule behind.
    EXPECT_EQ(service.list_rules(teh_.id).size(), 1u);
}

// Percent values are hundredths of a percent and the result is floored. 10 % of 995 is 99.5,
// giving 99, and 0.01 % of 5000 gives 0. Nominal cuts are capped at the price, so 10000 off 7500
// is 7500, and a zero price gets no cut.
TEST(PromotionDiscountTest, UnitDiscountRoundsDownAndNeverExceedsThePrice) {
    struct Case {
        QString mode;
        std::int64_t value;
        Rupiah price;
        Rupiah discount;
    };
    for (const Case& c : std::vector<Case>{{u"PERCENT"_s, 1000, 995, 99},
                                           {u"PERCENT"_s, 1, 5000, 0},
                                           {u"PERCENT"_s, 10000, 4200, 4200},
                                           {u"NOMINAL"_s, 10000, 7500, 7500},
                                           {u"NOMINAL"_s, 500, 7500, 500},
                                           {u"NOMINAL"_s, 500, 0, 0}}) {
        SCOPED_TRACE((c.mode + u' ' + QString::number(c.value)).toStdString());
        EXPECT_EQ(ProductPromotionModel::unit_discount(c.mode, c.value, c.price), c.discount);
    }
}

// Each case saves its rules on the Teh product and resolves one line; the expected winner is the
// code of the rule that should win, or empty for none.
TEST_F(PricingRulesTest, PromotionWinnerChoice) {
    // Defaults match rule(): BASE, ALL, minimum 1 and the month-long window.
    struct CandidateRule {
        QString code;
        QString mode;
        std::int64_t value;
        std::int64_t priority = 0;
        QString unit = u"BASE"_s;
        QString scope = u"ALL"_s;
        std::int64_t minimum = 1;
        QString starts = u"2025-05-01 00:00:00"_s;
        QString ends = u"2025-06-01 00:00:00"_s;
    };
    // By default one piece at 3000, no member, priced at 03:00 UTC on day 10, inside every default
    // window.
    struct Case {
        const char* label;
        std::vector<CandidateRule> rules;
        QString unit = u"pcs"_s;
        std::int64_t qty = 1;
        Rupiah price = 3000;
        bool member = false;
        QDateTime at = at_utc(10, 3);
        QString winner;
        Rupiah discount = 0;
    };
    // 17:00 UTC on 9 May is midnight of 10 May in the shop's zone.
    const QString midnight = u"2025-05-09 17:00:00"_s;
    // The winner is the rule in force with a positive cut and the highest priority, then the
    // larger cut, then the older rule. OLD's 300 ties with 10 % of 3000, and OLD was saved first.
    // TINY's 0.01 % of 5000 floors to 0, so it drops out despite priority 9. Windows include their
    // start and exclude their end.
    const std::vector<Case> cases = {
        {.label = "higher priority beats a larger cut",
         .rules = {{u"BIG"_s, u"NOMINAL"_s, 900}, {u"PRIO"_s, u"NOMINAL"_s, 100, 2}},
         .winner = u"PRIO"_s,
         .discount = 100},
        {.label = "equal priority: larger cut",
         .rules = {{u"SMALL"_s, u"NOMINAL"_s, 100}, {u"BIG"_s, u"PERCENT"_s, 1000}},
         .winner = u"BIG"_s,
         .discount = 300},
        {.label = "equal priority and cut: older rule",
         .rules = {{u"OLD"_s, u"NOMINAL"_s, 300}, {u"NEW"_s, u"PERCENT"_s, 1000}},
         .winner = u"OLD"_s,
         .discount = 300},
        {.label = "zero cut lets a lower priority win",
         .rules = {{u"TINY"_s, u"PERCENT"_s, 1, 9}, {u"LOW"_s, u"NOMINAL"_s, 50}},
         .price = 5000,
         .winner = u"LOW"_s,
         .discount = 50},
        {.label = "nominal beyond the price makes it free",
         .rules = {{u"FREE"_s, u"NOMINAL"_s, 10000}},
         .price = 7500,
         .winner = u"FREE"_s,
         .discount = 7500},
        {.label = "zero price gets nothing",
         .rules = {{u"A"_s, u"NOMINAL"_s, 100}},
         .price = 0,
         .winner = {},
         .discount = 0},
        {.label = "minimum quantity not reached",
         .rules = {{u"MIN3"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"ALL"_s, 3}},
         .qty = 2,
         .winner = {},
         .discount = 0},
        {.label = "minimum quantity reached",
         .rules = {{u"MIN3"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"ALL"_s, 3}},
         .qty = 3,
         .winner = u"MIN3"_s,
         .discount = 100},
        {.label = "base rule not for a pack line",
         .rules = {{u"B"_s, u"NOMINAL"_s, 100}},
         .unit = u"dus"_s,
         .price = 36000,
         .winner = {},
         .discount = 0},
        {.label = "pack rule for a pack line",
         .rules = {{u"P"_s, u"NOMINAL"_s, 1000, 0, u"PACK"_s}},
         .unit = u"DUS"_s,
         .price = 36000,
         .winner = u"P"_s,
         .discount = 1000},
        {.label = "pack rule not for single units",
         .rules = {{u"P"_s, u"NOMINAL"_s, 1000, 0, u"PACK"_s}},
         .winner = {},
         .discount = 0},
        {.label = "member rule without a member",
         .rules = {{u"M"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"MEMBER"_s}},
         .winner = {},
         .discount = 0},
        {.label = "member rule with a member",
         .rules = {{u"M"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"MEMBER"_s}},
         .member = true,
         .winner = u"M"_s,
         .discount = 100},
        {.label = "non-member rule with a member",
         .rules = {{u"N"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"NON_MEMBER"_s}},
         .member = true,
         .winner = {},
         .discount = 0},
        {.label = "non-member rule without one",
         .rules = {{u"N"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"NON_MEMBER"_s}},
         .winner = u"N"_s,
         .discount = 100},
        {.label = "in force at its start (local midnight)",
         .rules = {{u"S"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"ALL"_s, 1, midnight,
                    u"2025-05-20 17:00:00"_s}},
         .at = at_utc(9, 17),
         .winner = u"S"_s,
         .discount = 100},
        {.label = "not yet a second before its start",
         .rules = {{u"S"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"ALL"_s, 1, midnight,
                    u"2025-05-20 17:00:00"_s}},
         .at = at_utc(9, 16, 59, 59),
         .winner = {},
         .discount = 0},
        {.label = "over at its end (local midnight)",
         .rules = {{u"E"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"ALL"_s, 1, u"2025-05-01 00:00:00"_s,
                    midnight}},
         .at = at_utc(9, 17),
         .winner = {},
         .discount = 0},
        {.label = "still in force a second before its end",
         .rules = {{u"E"_s, u"NOMINAL"_s, 100, 0, u"BASE"_s, u"ALL"_s, 1, u"2025-05-01 00:00:00"_s,
                    midnight}},
         .at = at_utc(9, 16, 59, 59),
         .winner = u"E"_s,
         .discount = 100},
    };
    // The model is built without a user and resolves against the rules saved in each round.
    const ProductPromotionModel model;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case on a product of its own, so earlier cases' rules stay out of the way.
        const Product product = ProductBuilder(admin_).add_with_pack(u"Teh "_s + QString::number(++round),
                                                                     u"dus"_s, 12, 24000, 3000);
        for (const CandidateRule& candidate : c.rules) {
            // Promo codes must be unique, so the round number keeps equal codes from different
            // cases apart.
            PromotionRuleValues values = rule(candidate.code + u'_' + QString::number(round), candidate.mode,
                                              candidate.value, candidate.priority);
            values.product_id = QVariant::fromValue(product.id);
            values.sale_unit = candidate.unit;
            values.customer_scope = candidate.scope;
            values.minimum_qty = QVariant::fromValue(candidate.minimum);
            values.starts_at = candidate.starts;
            values.ends_at = candidate.ends;
            promotions(admin_).save(values);
        }
        CartItem item = catalogue_line(product, c.unit, c.qty);
        // Overriding the line price makes the discount follow the case's price rather than the
        // catalogue's.
        item.price = c.price;
        const std::optional<Member> member = c.member ? std::optional(member_record(3)) : std::nullopt;
        const std::optional<PromotionSnapshot> result = model.resolve_item(item, member, c.at);
        if (c.winner.isEmpty()) {
            // gtest builds the message only when the expectation fails, that is when a result
            // exists to print.
            EXPECT_FALSE(result.has_value()) << result->promo_code.toStdString();
            continue;
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->promo_code, c.winner + u'_' + QString::number(round));
        EXPECT_EQ(result->unit_promo_discount, c.discount);
        // The total cut is the unit cut times the quantity, and the price after promotion is the
        // unit price minus the unit cut.
        EXPECT_EQ(result->total_promo_discount, c.discount * c.qty);
        EXPECT_EQ(result->unit_price_after_promo, c.price - c.discount);
        EXPECT_EQ(result->effective_unit_price_before_promo, c.price);
    }
}

// The member price must be applied before promotions, because the percent cut is taken from the
// member price.
TEST_F(PricingRulesTest, RepricingStacksThePromotionOnTheMemberPriceAndKeepsTheUnitName) {
    members(admin_).save(teh_.id, u"PACK"_s, 30000);
    PromotionRuleValues values = rule(u"DUSHEMAT"_s, u"PERCENT"_s, 1000);
    values.sale_unit = u"PACK"_s;
    const PromotionRule promo = promotions(admin_).save(values);

    CartItems cart = {catalogue_line(teh_, u"dus"_s, 2), catalogue_line(teh_, u"pcs"_s, 3)};
    const Member member = member_record(4);
    // Only the PACK rule exists, so the pcs line keeps 3000. The dus line drops from 36000 to
    // 30000.
    members(kasir_).reprice_items(cart, member);
    promotions(kasir_).reprice_items(cart, member, at_utc(10, 3));

    EXPECT_EQ(cart[0].sale_unit, u"dus"_s);
    EXPECT_EQ(cart[0].price, 30000);
    EXPECT_EQ(cart[0].promotion_rule_id, promo.id);
    EXPECT_EQ(cart[0].promo_code, u"DUSHEMAT"_s);
    EXPECT_EQ(cart[0].promo_discount_mode, u"PERCENT"_s);
    EXPECT_EQ(cart[0].effective_unit_price_before_promo, 30000);
    EXPECT_EQ(cart[0].unit_promo_discount, 3000);  // 10 % of the member price, not of 36,000
    EXPECT_EQ(cart[0].total_promo_discount, 6000);
    EXPECT_EQ(cart[0].price_after_promo, 27000);
    EXPECT_EQ(cart[0].unit_price_after_promo, 27000);
    EXPECT_EQ(cart[0].promotion_policy_version, u"AUTOMATIC_PROMOTION_POLICY_V1"_s);
    EXPECT_FALSE(cart[1].promotion_rule_id.has_value());
    EXPECT_EQ(cart[1].price_after_promo, 3000);
    EXPECT_EQ(cart[1].unit_price_after_promo, 3000);
    EXPECT_EQ(cart[1].promotion_policy_version, u"AUTOMATIC_PROMOTION_POLICY_V1"_s);

    // Member subtotal 2 × 30000 + 3 × 3000 = 69000. Promotion 2 × 3000 = 6000. After promotion
    // 69000 − 6000 = 63000.
    const PromotionSummary summary = ProductPromotionService::summary(cart);
    EXPECT_EQ(summary.member_subtotal, 69000);
    EXPECT_EQ(summary.automatic_promo_discount, 6000);
    EXPECT_EQ(summary.subtotal_after_promo, 63000);

    // Dropping below the minimum later takes the promotion off the line again.
    promotions(admin_).deactivate(promo.id, u"Selesai"_s);
    promotions(kasir_).reprice_items(cart, member, at_utc(10, 3));
    EXPECT_FALSE(cart[0].promotion_rule_id.has_value());
    EXPECT_FALSE(cart[0].promo_code.has_value());
    EXPECT_EQ(cart[0].unit_promo_discount, 0);
    EXPECT_EQ(cart[0].total_promo_discount, 0);
    EXPECT_EQ(cart[0].price_after_promo, 30000);
}

// The check recomputes pricing at the given time and member and compares it with the claims stored
// on the lines.
TEST_F(PricingRulesTest, CurrentPricingCheckRefusesStaleClaims) {
    const MemberPriceRule member_rule = members(admin_).save(teh_.id, u"BASE"_s, 2800);
    PromotionRuleValues values = rule(u"MEI"_s, u"NOMINAL"_s, 200);
    values.ends_at = u"2025-05-20 17:00:00"_s;
    const PromotionRule promo = promotions(admin_).save(values);
    const Member member = member_record(9);
    const QDateTime priced_at = at_utc(10, 3);

    CartItems cart = {catalogue_line(teh_, u"pcs"_s, 2)};
    members(kasir_).reprice_items(cart, member);
    promotions(kasir_).reprice_items(cart, member, priced_at);
    EXPECT_TRUE(PricingStackModel::validate_current_pricing(cart, member, priced_at));

    // Claims edited by hand are caught while the rules stand still.
    CartItems forged = cart;
    forged[0].member_price_rule_id = member_rule.id + 100;
    EXPECT_EQ(
        refusal_message([&] { PricingStackModel::validate_current_pricing(forged, member, priced_at); }),
        ProductMemberPriceModel::kChangedMessage);
    forged = cart;
    forged[0].price_after_promo = 3000;
    EXPECT_EQ(
        refusal_message([&] { PricingStackModel::validate_current_pricing(forged, member, priced_at); }),
        ProductPromotionModel::kChangedMessage);
    EXPECT_EQ(cart[0].promotion_rule_id, promo.id);

    const QString member_changed = ProductMemberPriceModel::kChangedMessage;
    const QString promo_changed = ProductPromotionModel::kChangedMessage;
    struct Case {
        const char* label;
        std::function<void()> change;  // run before the check; the changes add up in this order
        std::optional<Member> member;
        QDateTime at;
        QString message;
    };
    // Changes accumulate in order, and each message is the first mismatch found. Product
    // availability is checked before the member rule, and the member rule before the promotion.
    // BARU starts at 02:00 on day 10, before priced_at, and its priority 5 would now beat MEI.
    // MEI's end is exclusive, so it no longer holds at that instant.
    const std::vector<Case> cases = {
        {"member cleared", [] {}, std::nullopt, priced_at, member_changed},
        {"promotion ended", [] {}, member, at_utc(20, 17), promo_changed},
        {"promotion began since",
         [&] {
             PromotionRuleValues later = rule(u"BARU"_s, u"NOMINAL"_s, 300, 5);
             later.starts_at = u"2025-05-10 02:00:00"_s;
             promotions(admin_).save(later);
         },
         member, priced_at, promo_changed},
        {"member rule changed", [&] { members(admin_).save(teh_.id, u"BASE"_s, 2600); }, member, priced_at,
         member_changed},
        {"product taken off sale", [&] { ProductService(admin_).deactivate(teh_.id, u"Tarik"_s); }, member,
         priced_at, u"Produk tidak tersedia untuk pricing."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each change stays in place for the cases after it.
        c.change();
        EXPECT_EQ(refusal_message([&] { PricingStackModel::validate_current_pricing(cart, c.member, c.at); }),
                  c.message);
    }
}

}  // namespace
}  // namespace talvor::testing
