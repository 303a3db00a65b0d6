/*
 * Builds the HeldCartShop fixture through the program's own services. The constructor creates the
 * users, the two products and the member, then opens a shift for kasir_ alone, so kasir2_ has no
 * open shift. priced and add_pricing_rules drive the member-price and promotion services. scalar
 * and status_of read the test database directly.
 */
#include "support/held_cart_shop.h"

#include "models/product_member_price_model.h"
#include "models/product_promotion_model.h"
#include "services/member_service.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "services/shift_service.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {

// Members initialize in declaration order, so users_ exists before admin_, kasir_ and kasir2_ are
// made from it.
HeldCartShop::HeldCartShop()
    : admin_(session_for(users_.admin())),
      kasir_(session_for(users_.kasir())),
      kasir2_(session_for(users_.kasir(u"kasir2"_s))) {
    const ProductBuilder products(admin_);
    ProductFields teh;
    teh.name = u"Teh Botol"_s;
    teh.price = 3000;
    teh.pack_unit = u"dus"_s;
    teh.pack_qty = 12;
    // A dus of 12 sells at 33000, against 12 × 3000 = 36000 when bought by the pcs.
    teh.sell_price_pack = 33000;
    teh_ = products.add(teh, 20);
    kopi_ = products.add(u"Kopi Sachet"_s, 5000, 0, 50);

    // The optional returned by get_by_id is dereferenced without a check, so the member just added
    // must be found.
    sari_ = *MemberService(admin_).get_by_id(MemberBuilder(admin_).add(u"Sari  Dewi"_s));

    ShiftService(kasir_).open_shift(100000);
}

CartItems HeldCartShop::priced(CartItems items, const std::optional<Member>& member) const {
    // Member prices are applied first and promotions second, on the same copy of the items.
    ProductMemberPriceService(kasir_).reprice_items(items, member);
    ProductPromotionService(kasir_).reprice_items(items, member);
    return items;
}

void HeldCartShop::add_pricing_rules() const {
    // The member price of 2500 for BASE sits under the 3000 pcs price.
    ProductMemberPriceService(admin_).save(teh_.id, u"BASE"_s, QVariant::fromValue<qint64>(2500));
    PromotionRuleValues promo;
    promo.promo_code = u"DUSHEMAT"_s;
    promo.name = u"Dus hemat"_s;
    promo.product_id = QVariant::fromValue(teh_.id);
    promo.sale_unit = u"PACK"_s;
    promo.customer_scope = u"ALL"_s;
    promo.discount_mode = u"PERCENT"_s;
    promo.requested_value = QVariant::fromValue<qint64>(1000);
    promo.minimum_qty = QVariant::fromValue<qint64>(1);
    promo.starts_at = u"2025-05-01 00:00:00"_s;
    promo.ends_at = u"2025-06-01 00:00:00"_s;
    promo.priority = QVariant::fromValue<qint64>(5);
    ProductPromotionService(admin_).save(promo);
}

// Reads the first column of the first row as an integer.
std::int64_t HeldCartShop::scalar(const QString& sql, const QVariantList& params) {
    return db_.cursor().scalar(sql, params).toLongLong();
}

QString HeldCartShop::status_of(std::int64_t hold_id) {
    return db_.cursor()
        .scalar(u"SELECT status FROM held_carts WHERE id = ?"_s, {QVariant::fromValue(hold_id)})
        .toString();
}

}  // namespace talvor::testing
