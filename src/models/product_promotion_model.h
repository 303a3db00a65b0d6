#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/cart_item.h"
#include "models/product_member_price_model.h"
#include "utils/money.h"

namespace talvor {

class Cursor;
struct Member;

// A rule as a form or a caller gives it. The numbers are loosely typed on purpose: normalisation
// refuses booleans, fractions and numeric text instead of silently converting them.
struct PromotionRuleValues {
    QString promo_code;
    QString name;
    QString description;
    QVariant product_id;
    QString sale_unit;       // BASE or PACK
    QString customer_scope;  // ALL, MEMBER or NON_MEMBER
    QString discount_mode;   // NOMINAL or PERCENT
    QVariant requested_value;
    QVariant minimum_qty;
    QVariant starts_at;  // text (UTC unless it carries an offset) or QDateTime
    QVariant ends_at;
    QVariant priority;
};

// The twelve stored fields of a rule after normalisation.
struct NormalizedPromotionRule {
    QString promo_code;
    QString name;
    std::optional<QString> description;
    std::int64_t product_id = 0;
    QString sale_unit;
    QString customer_scope;
    QString discount_mode;
    std::int64_t requested_value = 0;
    std::int64_t minimum_qty = 1;
    QString starts_at;  // UTC "yyyy-MM-dd HH:mm:ss"
    QString ends_at;
    std::int64_t priority = 0;

    QJsonObject to_json() const;
};

// One row of product_promotion_rules; `product` is filled by list_rules.
struct PromotionRule : NormalizedPromotionRule, PricingRuleRecord {
    std::int64_t id = 0;
};

// The winning promotion of one cart line.
struct PromotionSnapshot {
    std::int64_t promotion_rule_id = 0;
    QString promo_code;
    QString promo_name;
    QString customer_scope;
    QString sale_unit;  // unit key
    std::int64_t priority = 0;
    QString discount_mode;
    std::int64_t requested_value = 0;
    std::int64_t minimum_qty = 1;
    Rupiah effective_unit_price_before_promo = 0;
    Rupiah unit_promo_discount = 0;
    std::int64_t qty = 0;
    Rupiah total_promo_discount = 0;
    Rupiah unit_price_after_promo = 0;
    QString policy_version = kPromotionPolicyVersion.toString();
};

struct PromotionSummary {
    Rupiah member_subtotal = 0;
    Rupiah automatic_promo_discount = 0;
    Rupiah subtotal_after_promo = 0;
};

// Timed price cuts per product and unit key. Rules are never deleted, only deactivated; every write
// is audited in the rule's own transaction. Resolution picks at most one rule per line.
class ProductPromotionModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kChangedMessage = QStringLiteral(
        "Promo telah berubah atau tidak lagi berlaku. Perbarui keranjang sebelum melanjutkan.");

    static NormalizedPromotionRule normalized_rule(const PromotionRuleValues& values);
    // Rupiah off one unit: NOMINAL at most the price itself, PERCENT rounded down. Never negative.
    static Rupiah unit_discount(const QString& discount_mode, std::int64_t requested_value,
                                Rupiah unit_price);

    // Ordered by priority (highest first), then id.
    std::vector<PromotionRule> list_rules(std::optional<std::int64_t> product_id = std::nullopt,
                                          bool include_inactive = true) const;
    // Without a rule id a new rule; with one, that rule overwritten and reactivated.
    PromotionRule save(const UserRef& actor, const PromotionRuleValues& values,
                       std::optional<std::int64_t> rule_id = std::nullopt) const;
    bool deactivate(const UserRef& actor, std::int64_t rule_id, const QString& reason) const;

    // The winner for a line (its `price` is the unit price after member pricing) at `at` (the clock
    // when absent), for `member` when it counts. Reads through `cursor` when given, so a checkout
    // resolves inside its own transaction.
    std::optional<PromotionSnapshot> resolve_item(const CartItem& item, const std::optional<Member>& member,
                                                  const std::optional<QDateTime>& at = std::nullopt,
                                                  Cursor* cursor = nullptr) const;
    // The same for a product the caller has already read through `cursor` inside its transaction, at an
    // instant already in the stored text form (one reading for a whole sale).
    static std::optional<PromotionSnapshot> resolve_for_product(Cursor& cursor, const CartItem& item,
                                                                const Product& product,
                                                                const std::optional<Member>& member,
                                                                const QString& instant);
    std::vector<std::optional<PromotionSnapshot>> resolve_items(
        const CartItems& items, const std::optional<Member>& member,
        const std::optional<QDateTime>& at = std::nullopt, Cursor* cursor = nullptr) const;

    // Writes a resolution into a line; without a promotion the line carries none at its own price.
    static void apply(CartItem& item, const std::optional<PromotionSnapshot>& promotion);
    // Throws kChangedMessage unless the line claims exactly `promotion` (or none at its price).
    static void verify_line(const CartItem& item, const std::optional<PromotionSnapshot>& promotion);
    static PromotionSummary summary(const CartItems& items);
};

}  // namespace talvor
