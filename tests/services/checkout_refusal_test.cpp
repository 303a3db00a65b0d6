/*
 * Hands the sale service requests that each break one rule, and checks for the expected refusal
 * message and for no change in any table count. Requests are built from lines made by a throwaway
 * CashierService, so they have the cart's own shape. The cases run in order and share shift and
 * product state that their setups change. A valid sale at the end shows the refusals left nothing
 * in the way, and a second test shows that a revoked session cannot sell.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/sale_fixtures.h"

// Everything the cart claims is checked again inside the sale's transaction; a refusal there leaves
// every table as it was.
namespace talvor::testing {
namespace {

class CheckoutRefusalTest : public CheckoutTest {
  protected:
    Product gula_ = products_.add(QStringLiteral("Gula"), 16000, 12000, 5);
    // Teh has a 12-piece pack, so a base line and a pack line for the same product can be put in
    // one request.
    Product teh_ = products_.add_with_pack(QStringLiteral("Teh"), QStringLiteral("dus"), 12, 36000, 4000, 20);

    // A request as the cart would hand it over for `items`, paid in cash.
    static SaleRequest request_for(const CartItems& items) {
        SaleRequest request;
        request.items = items;
        // Each line adds price × qty and cash equals the total, so a request built here passes the
        // money checks unless a case changes them.
        for (const CartItem& item : items)
            request.total += item.price * item.qty;
        request.cash = request.total;
        return request;
    }
    CartItems lines(const Product& product, std::int64_t qty, const QString& unit = QStringLiteral("base")) {
        // A fresh cart adds the product once per unit, so the lines come out exactly as the cart
        // would make them.
        CashierService cart;
        for (std::int64_t i = 0; i < qty; ++i)
            cart.add_product(product, unit);
        return cart.get_items();
    }
};

TEST_F(CheckoutRefusalTest, EachRefusalLeavesEveryTableUnchanged) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<SaleResult()> sell;
        QString message;
    };
    // The request is captured by value when the case list is built, so later changes to the named
    // request do not reach it; the sale runs only in the loop.
    const auto as_kasir = [this](SaleRequest request) {
        return [this, request] { return TransactionService(kasir_).create(request); };
    };
    std::optional<Shift> other_shift;
    const std::int64_t inactive_member = add_member(QStringLiteral("Lama"), false);
    const std::int64_t member_id = add_member(QStringLiteral("Bu Sari"));

    SaleRequest plain = request_for(lines(gula_, 1));
    SaleRequest too_many = request_for(lines(gula_, 5));
    // The quantity is raised to 6 and total and cash follow it, so only the stock check can fail.
    too_many.items[0].qty = 6;
    too_many.items[0].qty_base = 6;
    too_many.total = 6 * 16000;
    too_many.cash = too_many.total;
    CartItems mixed = lines(teh_, 10);
    mixed.push_back(lines(teh_, 1, QStringLiteral("pack")).front());
    SaleRequest together = request_for(mixed);  // 10 + 12 base units of 20
    SaleRequest promo = plain;
    // Rule id, discount, price and total agree with each other, so the refusal can only come from
    // the promotion rule itself.
    promo.items[0].promotion_rule_id = 7;
    promo.items[0].unit_promo_discount = 1000;
    promo.items[0].price_after_promo = 15000;
    promo.total = 15000;
    promo.cash = 15000;
    SaleRequest member_price = plain;
    member_price.items[0].member_price_rule_id = 3;
    SaleRequest points = plain;
    points.member = member(member_id);
    // 1,000 points are redeemed with 15,000 cash against a 16,000 sale; points_alone is the same
    // request without the member.
    points.redeemed_points = 1000;
    points.cash = 15000;
    SaleRequest points_alone = points;
    points_alone.member.reset();
    SaleRequest debt = plain;
    debt.payments = std::vector<PaymentRow>{{QStringLiteral("Hutang"), 16000, std::nullopt}};
    debt.cash = 0;
    SaleRequest wrong_total = plain;
    wrong_total.total = 15000;
    SaleRequest short_cash = plain;
    short_cash.payments = std::vector<PaymentRow>{{QStringLiteral("Cash"), 16000, std::nullopt}};
    // The cash row claims 16,000 but only 15,999 is tendered.
    short_cash.cash = 15999;
    SaleRequest with_inactive_member = plain;
    with_inactive_member.member = member(inactive_member);
    SaleRequest blank_key = plain;
    blank_key.request_key = QStringLiteral("  ");

    const QString other_user = QStringLiteral(
        "Shift aktif dimiliki oleh pengguna lain. Gunakan akun pemilik shift atau selesaikan shift tersebut "
        "melalui alur yang sah.");
    // The cases run in this order and share state. The second opens the other cashier's shift. The
    // third still sees that shift and calls TransactionModel directly, past the service's own
    // check, so the refusal comes from inside the transaction. The fourth closes that shift, opens
    // the cashier's own and deactivates teh, and the fifth reactivates it.
    const Case cases[] = {
        {"no shift", [] {}, as_kasir(plain),
         QStringLiteral(
             "Transaksi tidak dapat diproses karena belum ada shift aktif. Buka shift terlebih dahulu.")},
        {"another user's shift", [&] { other_shift = open_shift(kasir2_); }, as_kasir(plain),
         QStringLiteral("Shift aktif dimiliki kasir lain. Akun ini tidak berhak menggunakannya.")},
        // The shift changed hands after the service looked: the transaction finds it again.
        {"another user's shift inside the transaction", [] {},
         [&] { return TransactionModel().create(plain, kasir_); }, other_user},
        {"inactive product",
         [&] {
             ShiftService(kasir2_).close_shift(100000);
             open_shift(kasir_);
             ProductService(admin_).deactivate(teh_.id, QStringLiteral("Tidak dijual lagi"));
         },
         as_kasir(request_for(lines(teh_, 1))),
         QStringLiteral("Produk ini sedang nonaktif dan tidak dapat dijual.")},
        {"not enough stock", [&] { ProductService(admin_).reactivate(teh_.id); }, as_kasir(too_many),
         QStringLiteral("Stok Gula tidak cukup.")},
        {"lines together above stock", [] {}, as_kasir(together), QStringLiteral("Stok tidak cukup.")},
        {"promotion no longer in force", [] {}, as_kasir(promo),
         QStringLiteral(
             "Promo telah berubah atau tidak lagi berlaku. Perbarui keranjang sebelum melanjutkan.")},
        {"member price no longer in force", [] {}, as_kasir(member_price),
         QStringLiteral("Harga member telah berubah. Perbarui keranjang sebelum melanjutkan.")},
        {"points above the balance", [] {}, as_kasir(points), QStringLiteral("Saldo poin tidak mencukupi.")},
        {"points without a member", [] {}, as_kasir(points_alone),
         QStringLiteral("Poin hanya dapat digunakan oleh member valid.")},
        {"debt without a customer", [] {}, as_kasir(debt),
         QStringLiteral("Pelanggan wajib dipilih untuk pembayaran hutang.")},
        {"total not the cart's", [] {}, as_kasir(wrong_total),
         QStringLiteral("Total transaksi tidak sesuai snapshot diskon.")},
        {"cash short of its part", [] {}, as_kasir(short_cash),
         QStringLiteral("Uang tunai yang diterima tidak mencukupi.")},
        {"inactive member", [] {}, as_kasir(with_inactive_member), QStringLiteral("Member sedang nonaktif.")},
        {"blank request key", [] {}, as_kasir(blank_key), QStringLiteral("Identitas checkout tidak valid.")},
        {"no lines", [] {}, as_kasir(SaleRequest{}),
         QStringLiteral("Transaksi harus memiliki minimal satu item.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setup runs before the counts are taken, so only the sale attempt itself is measured.
        c.setup();
        const auto before = table_counts();
        const SaleResult result = c.sell();
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error.value_or(QString()), c.message);
        EXPECT_EQ(table_counts(), before);
    }
    // And a sale that passes every check still goes through afterwards.
    EXPECT_TRUE(TransactionService(kasir_).create(plain).ok());
    EXPECT_TRUE(ledger_disagreements().empty());
}

TEST_F(CheckoutRefusalTest, ASaleNeedsTheSaleRight) {
    open_shift(kasir_);
    // The shift is open, but with the session revoked the sale must fail with a PermissionError
    // carrying the inactive-session message.
    SessionRegistry::revoke(kasir_);
    EXPECT_EQ(refusal_message<PermissionError>(
                  [&] { TransactionService(kasir_).create(request_for(lines(gula_, 1))); }),
              SessionRegistry::kInactiveMessage);
}

}  // namespace
}  // namespace talvor::testing
