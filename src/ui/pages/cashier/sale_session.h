#pragma once

#include <QHash>
#include <QString>
#include <exception>
#include <optional>

#include "models/held_cart_model.h"
#include "services/cashier_service.h"
#include "services/product_member_price_service.h"
#include "services/member_service.h"
#include "services/product_promotion_service.h"
#include "ui/pages/cashier/payment_draft.h"

namespace talvor::ui {

// The sale being rung up, without widgets: the cart, the member it is priced for, and the pricing that
// follows from both. The page shows it; every method that reads prices may throw the services' errors,
// and the page's handlers report them.
class SaleSession {
  public:
    static inline const QString kBaseUnit = QStringLiteral("base");
    static inline const QString kPackUnit = QStringLiteral("pack");

    explicit SaleSession(const UserRef& session);

    CashierService& cart() { return cart_; }
    const CashierService& cart() const { return cart_; }
    const std::optional<Member>& member() const { return member_; }
    void set_member(std::optional<Member> member) { member_ = std::move(member); }

    // The unit chosen last time for this product in this session ("base" when never chosen).
    QString last_unit(const Product& product) const;
    void remember_unit(const Product& product, const QString& unit);

    // Adds a unit of `product` and prices the cart's member prices for the member.
    CartOutcome add(const Product& product, const QString& unit);
    // Member prices, then promotions, for the member now attached.
    void reprice_for_member();

    // What a refresh found: whether a line's promotion moved (offers made on the old prices go), the
    // refusal of a manual discount that no longer fits (it was dropped), and the figures to show.
    struct Refresh {
        bool promotions_moved = false;
        std::exception_ptr dropped_discount;  // why a manual discount was dropped, when it was
        PaymentFigures figures;
        std::int64_t item_count = 0;
    };
    // Re-resolves the promotions (unless a resumed hold asked to keep its own once) and computes the
    // figures. Throws when the promotions cannot be read; the cart is then as before.
    Refresh refresh();
    // Points of the member for the cart: balance and redeem limit, the stored balance with no limit
    // when the preview refuses, absent without member.
    std::optional<std::pair<std::int64_t, std::int64_t>> member_points(Rupiah total);
    // The member bar's status line: name, points, and what the member saves on this cart.
    QString member_status(const Member& member) const;

    // A held cart's lines, discount and member, as they were held; the next refresh keeps the
    // held promotions.
    void load_held(const HeldCartResume& held);
    // Empties the cart and forgets the member.
    void clear();

  private:
    CashierService cart_;
    std::optional<Member> member_;
    ProductMemberPriceService member_prices_;
    ProductPromotionService promotions_;
    MemberPointService points_;
    QHash<QString, QString> last_unit_;
    // Set by a resumed hold: the next refresh shows the promotions as they were held.
    bool preserve_held_promotions_ = false;
};

}  // namespace talvor::ui
