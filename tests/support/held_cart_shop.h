#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "models/cart_item.h"
#include "models/member.h"
#include "models/product.h"
#include "services/held_cart_service.h"
#include "support/builders.h"
#include "support/cart_lines.h"
#include "support/test_database.h"

// A shop ready to park carts: an administrator and two cashiers, the first with an open shift, two
// products (Teh Botol sold by the pcs and by the dus of 12, Kopi Sachet by the pcs) and a member.
// Cart lines are priced through the program's own member and promotion repricing.
namespace talvor::testing {

class HeldCartShop {
  public:
    HeldCartShop();

    static CartItem line(const Product& product, const QString& sale_unit, std::int64_t qty) {
        return catalogue_line(product, sale_unit, qty);
    }
    // Member prices, then promotions, for `member`, as the cashier page reprices after every change.
    CartItems priced(CartItems items, const std::optional<Member>& member) const;
    // A member price for Teh Botol by the pcs and a 10 % promotion on Teh Botol by the dus.
    void add_pricing_rules() const;

    HeldCartService holds(const UserRef& user) const { return HeldCartService(user); }
    HeldCartService holds() const { return holds(kasir_); }
    std::int64_t scalar(const QString& sql, const QVariantList& params = {});
    QString status_of(std::int64_t hold_id);

    TestDatabase db_;
    TestClock clock_;
    UserBuilder users_;
    UserRef admin_;
    UserRef kasir_;
    UserRef kasir2_;
    Product teh_;   // 3,000 a pcs, 33,000 a dus of 12; stock 20
    Product kopi_;  // 5,000 a pcs; stock 50
    Member sari_;
};

}  // namespace talvor::testing
