#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/cart_item.h"
#include "models/pricing_rule_record.h"
#include "utils/money.h"

namespace talvor {

class Cursor;
struct Member;
struct Product;

// The value as an integer when it holds one of the integer kinds; a boolean, a fraction (even a whole
// one) and numeric text give nullopt. Rule values are checked with it before anything is stored.
std::optional<std::int64_t> exact_integer(const QVariant& value);

// One row of product_member_prices; `product` is filled by list_rules only.
struct MemberPriceRule : PricingRuleRecord {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    QString sale_unit;  // unit key
    Rupiah regular_price_snapshot = 0;
    Rupiah member_price = 0;
};

// What a line should cost for a member right now, as checkout and the pricing check see it.
struct ExpectedMemberPrice {
    QString unit_key;
    Rupiah regular_price = 0;
    Rupiah price = 0;                       // member price when it applies, else the regular price
    std::optional<std::int64_t> rule_id;    // the applied rule
    std::optional<std::int64_t> member_id;  // the member it applies to
};

struct MemberPriceSummary {
    Rupiah catalog_subtotal = 0;
    Rupiah member_price_subtotal = 0;
    Rupiah member_saving = 0;
};

// Member prices: at most one rule per product and unit key, never deleted, audited in their own
// transaction. The unit-key and regular-price helpers here are the ones every pricing piece uses.
class ProductMemberPriceModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kPriceMessage =
        QStringLiteral("Harga member harus berupa integer rupiah lebih dari 0.");
    static inline const QString kChangedMessage =
        QStringLiteral("Harga member telah berubah. Perbarui keranjang sebelum melanjutkan.");

    // The value as rupiah when it is an integer (not a boolean, text or fraction) above 0.
    static Rupiah integer_rupiah(const QVariant& value);
    // BASE or PACK for a line's unit name. The product's own unit names decide first (the base unit
    // before the pack, the pack only when it holds more than one base unit), so a base unit called
    // "pack" stays BASE; the literal keys "BASE"/"PACK" are understood for any other name.
    static QString unit_key(const Product& product, const QString& sale_unit);
    // True for the key PACK of a product that has a pack. A key is never read as a unit name: a base
    // unit called "pack" does not turn the key PACK into BASE.
    static bool is_pack_key(const Product& product, const QString& key);
    // Regular unit price of the unit key (resolve a unit name with unit_key first): the pack price
    // when set, else price × content.
    static Rupiah regular_price(const Product& product, const QString& key);
    // Whole-rupiah cost of one unit of the unit key: the base cost, times the content for a pack.
    static Rupiah unit_cost(const Product& product, const QString& key);
    // The product with only what pricing reads filled in (price, pack price, units, content, active
    // flag): repricing reads it for every line on every cart change, and the full record costs more.
    static std::optional<Product> read_pricing_product(Cursor& cursor, std::int64_t product_id);
    // The same for every product of a cart in one query, by id; a product that no longer exists is absent.
    static std::map<std::int64_t, Product> read_pricing_products(Cursor& cursor, const CartItems& items);
    // An active member record with an id.
    static bool member_counts(const std::optional<Member>& member);

    std::optional<MemberPriceRule> get_rule(std::int64_t product_id, const QString& unit_key,
                                            bool active_only = false, Cursor* cursor = nullptr) const;
    // Ordered by product name, then unit key.
    std::vector<MemberPriceRule> list_rules(std::optional<std::int64_t> product_id = std::nullopt,
                                            bool include_inactive = true) const;

    // Creates the rule, or updates (and reactivates) the one row of that product and unit.
    MemberPriceRule save(const UserRef& actor, std::int64_t product_id, const QString& unit_key,
                         const QVariant& member_price) const;
    bool deactivate(const UserRef& actor, std::int64_t product_id, const QString& unit_key,
                    const QString& reason) const;

    // The price a line of `product` in `sale_unit` should carry for `member`, read on the caller's
    // cursor (inside a checkout's transaction the rules cannot change before it commits).
    static ExpectedMemberPrice expected_price(Cursor& cursor, const Product& product,
                                              const QString& sale_unit, const std::optional<Member>& member);
    // Throws kChangedMessage when the line's member-price claim differs from `expected`.
    static void verify_line(const CartItem& item, const ExpectedMemberPrice& expected);

    // Writes the member-pricing fields of every line from the current catalogue; a line whose product
    // is gone is left as it was.
    static void reprice_items(Cursor& cursor, CartItems& items, const std::optional<Member>& member);
    static MemberPriceSummary summary(const CartItems& items);
};

}  // namespace talvor
