/*
 * Tests CashierService as a standalone cart, then checkout refusals through the CheckoutTest
 * fixture. The cart tests use in-memory Product records from the local product helper. Lines are
 * keyed by product id and unit name, quantities are held as entered and in base units, and stock
 * limits, totals, change and payability come from those lines. The last test runs checkouts that
 * must fail and checks the exact message, that the cart keeps its lines and that no table's row
 * count changes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "services/cashier_service.h"
#include "support/sale_fixtures.h"

// The cart on its own: lines, quantities within the stock it knows, totals and payability. Products
// here are plain records, as the cashier page hands them over after a look-up.
namespace talvor::testing {
namespace {

// Builds a bare Product without the database; a pack price of 0 leaves the pack without its own
// price, so the cart derives it from the content.
Product product(std::int64_t id, const QString& name, Rupiah price, std::int64_t stock,
                const QString& pack_unit = {}, std::int64_t pack_qty = 1, Rupiah pack_price = 0) {
    Product record;
    record.id = id;
    record.name = name;
    record.price = price;
    record.stock = stock;
    record.pack_unit = pack_unit;
    record.pack_qty = pack_qty;
    record.sell_price_pack = pack_price;
    return record;
}

// Teh sells per pcs at 5000 or per dus of 12 at 55000, with 20 base units in stock; Gula has no
// pack and only 3 in stock.
const Product kTeh = product(1, QStringLiteral("Teh Botol"), 5000, 20, QStringLiteral("dus"), 12, 55000);
const Product kGula = product(2, QStringLiteral("Gula 1kg"), 16000, 3);

TEST(CheckoutCartTest, AddingBuildsOneLinePerProductAndUnitInOrder) {
    CashierService cart;
    ASSERT_TRUE(cart.add_product(kTeh).ok);
    ASSERT_TRUE(cart.add_product(kGula).ok);
    // The same product and unit again raises the first line's quantity instead of appending a new
    // line.
    ASSERT_TRUE(cart.add_product(kTeh).ok);
    // The pack of the same product becomes a separate line, keyed by the pack unit's name.
    ASSERT_TRUE(cart.add_product(kTeh, QStringLiteral("pack")).ok);

    const CartItems& items = cart.get_items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].cart_key(), QStringLiteral("1:pcs"));
    EXPECT_EQ(items[0].qty, 2);
    EXPECT_EQ(items[1].cart_key(), QStringLiteral("2:pcs"));
    EXPECT_EQ(items[2].cart_key(), QStringLiteral("1:dus"));
    EXPECT_EQ(items[2].unit_multiplier, 12);
    EXPECT_EQ(items[2].price, 55000);  // the pack's own price, not 12 × 5000
    // 2 × 5000 + 16000 + 55000 = 81,000.
    EXPECT_EQ(cart.get_total(), 2 * 5000 + 16000 + 55000);
    // Items count base units: 2 + 1 + 12.
    EXPECT_EQ(cart.get_total_item(), 15);
}

TEST(CheckoutCartTest, PackWithoutOwnPriceCostsItsContent) {
    CashierService cart;
    ASSERT_TRUE(cart.add_product(product(3, QStringLiteral("Sabun"), 3000, 50, QStringLiteral("pak"), 4)).ok);
    ASSERT_TRUE(cart.add_product(product(3, QStringLiteral("Sabun"), 3000, 50, QStringLiteral("pak"), 4),
                                 QStringLiteral("pack"))
                    .ok);
    // This pack has no price of its own, so it costs its content: 4 × 3000 = 12,000.
    EXPECT_EQ(cart.get_items()[1].price, 12000);
    // A product without a usable pack sells in its base unit even when a pack is asked for.
    ASSERT_TRUE(cart.add_product(kGula, QStringLiteral("pack")).ok);
    EXPECT_EQ(cart.get_items()[2].cart_key(), QStringLiteral("2:pcs"));
}

// times_before successful adds of the same product and unit come first, so a refusal can also be
// tested on a line that grows past stock.
struct AddRefusal {
    const char* name;
    Product product;
    const char* unit;
    int times_before;  // successful adds before the refused one
    QString message;
};

TEST(CheckoutCartTest, AddingIsRefusedBeyondStockOrForInactiveProducts) {
    Product inactive = kGula;
    inactive.is_active = false;
    const Product empty = product(4, QStringLiteral("Kopi"), 2000, 0);
    // 11 in stock but a dus holds 12, so even a single pack cannot be added.
    const Product eleven = product(5, QStringLiteral("Air"), 3000, 11, QStringLiteral("dus"), 12);
    const AddRefusal cases[] = {
        {"stock 0", empty, "base", 0, QStringLiteral("Stok 'Kopi' tidak cukup. Tersedia: 0 pcs.")},
        {"pack above stock", eleven, "pack", 0, QStringLiteral("Stok 'Air' tidak cukup. Tersedia: 11 pcs.")},
        {"growing past stock", kGula, "base", 3,
         QStringLiteral("Stok 'Gula 1kg' tidak cukup. Tersedia: 3 pcs.")},
        {"inactive", inactive, "base", 0,
         QStringLiteral("Produk ini sedang nonaktif dan tidak dapat dijual.")},
    };
    for (const AddRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        CashierService cart;
        for (int i = 0; i < c.times_before; ++i)
            ASSERT_TRUE(cart.add_product(c.product, QString::fromLatin1(c.unit)).ok);
        const CartOutcome refused = cart.add_product(c.product, QString::fromLatin1(c.unit));
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message.value_or(QString()), c.message);
        // A refused add must leave the base-unit item count where the earlier adds left it.
        EXPECT_EQ(cart.get_total_item(), c.times_before);
    }
}

TEST(CheckoutCartTest, SetQuantityTakesOnlyPositiveWholeNumbersWithinStock) {
    struct Case {
        QVariant qty;
        bool ok;
        QString message;
        std::int64_t qty_after;
    };
    const QString not_whole = QStringLiteral("Jumlah harus berupa bilangan bulat lebih dari 0.");
    // Each case starts from one pcs line of Teh, and refused values keep qty 1. The text "3.0" is
    // taken as 3, while "2.5", zero, negatives, words and a boolean are not whole positive
    // numbers. 21 exceeds the 20 in stock, and the message spells the stock as 1 dus of 12 plus 8
    // pcs.
    const Case cases[] = {
        {QStringLiteral("2.5"), false, not_whole, 1},
        {QStringLiteral("0"), false, not_whole, 1},
        {QStringLiteral("-1"), false, not_whole, 1},
        {QStringLiteral("abc"), false, not_whole, 1},
        {QVariant(true), false, not_whole, 1},
        {QStringLiteral("3.0"), true, {}, 3},
        {QVariant::fromValue<qint64>(20), true, {}, 20},
        {QVariant::fromValue<qint64>(21), false,
         QStringLiteral("Jumlah melebihi stok tersedia (1 dus (12 pcs) + 8 pcs)."), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qty.toString().toStdString());
        CashierService cart;
        ASSERT_TRUE(cart.add_product(kTeh).ok);
        const CartOutcome outcome = cart.set_qty(QStringLiteral("1:pcs"), c.qty);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.message.value_or(QString()), c.message);
        // qty and qty_base agree because a pcs line has a multiplier of 1.
        EXPECT_EQ(cart.get_items()[0].qty, c.qty_after);
        EXPECT_EQ(cart.get_items()[0].qty_base, c.qty_after);
    }
    CashierService cart;
    // A key that is not in the cart gets its own message instead of the not-whole one.
    EXPECT_EQ(cart.set_qty(QStringLiteral("1:pcs"), 2).message,
              QStringLiteral("Produk tidak ada di keranjang."));
}

TEST(CheckoutCartTest, QuantityStepsKeepBaseUnitsAndRemoveAtOne) {
    CashierService cart;
    ASSERT_TRUE(cart.add_product(kTeh, QStringLiteral("pack")).ok);
    ASSERT_TRUE(cart.add_product(kTeh).ok);
    // A second pack would need 24 of 20.
    EXPECT_FALSE(cart.increase_qty(QStringLiteral("1:dus")));
    EXPECT_TRUE(cart.increase_qty(QStringLiteral("1:pcs")));
    EXPECT_EQ(cart.get_items()[1].qty_base, 2);
    EXPECT_TRUE(cart.decrease_qty(QStringLiteral("1:pcs")));
    EXPECT_EQ(cart.get_items()[1].qty, 1);
    EXPECT_TRUE(cart.decrease_qty(QStringLiteral("1:pcs")));  // at 1: removed
    ASSERT_EQ(cart.get_items().size(), 1u);
    // The removed line cannot be decreased again, and an unknown key cannot be increased.
    EXPECT_FALSE(cart.decrease_qty(QStringLiteral("1:pcs")));
    EXPECT_FALSE(cart.increase_qty(QStringLiteral("9:pcs")));
    EXPECT_TRUE(cart.remove_product(QStringLiteral("1:dus")));
    EXPECT_FALSE(cart.remove_product(QStringLiteral("1:dus")));
    EXPECT_TRUE(cart.is_empty());
}

TEST(CheckoutCartTest, ItemCountIsInBaseUnits) {
    CashierService cart;
    const Product big = product(6, QStringLiteral("Mi"), 3000, 100, QStringLiteral("dus"), 12, 34000);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(cart.add_product(big, QStringLiteral("pack")).ok);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(cart.add_product(big).ok);
    // 2 packs × 12 + 3 pcs = 27 base units.
    EXPECT_EQ(cart.get_total_item(), 27);
    // The total is 2 × 34000 + 3 × 3000 = 77,000, so the change from 100,000 is 23,000.
    EXPECT_EQ(cart.get_change(QStringLiteral("100000")), 100000 - (2 * 34000 + 3 * 3000));
    // Unreadable cash text counts as zero, so the change is the negative total.
    EXPECT_EQ(cart.get_change(QStringLiteral("uang")), -(2 * 34000 + 3 * 3000));
}

TEST(CheckoutCartTest, PayabilityComparesTheCashWithWhatIsDue) {
    CashierService cart;
    ASSERT_TRUE(cart.add_product(kGula).ok);
    ASSERT_TRUE(cart.add_product(kGula).ok);  // total 32,000
    const auto cash = [](qint64 value) { return QVariant::fromValue(value); };
    // Split rows that together match the 32,000 due.
    const std::vector<PaymentRow> split{{QStringLiteral("Cash"), 12000, std::nullopt},
                                        {QStringLiteral("QRIS"), 20000, std::nullopt}};
    const std::vector<PaymentRow> on_debt{{QStringLiteral("Hutang"), 32000, std::nullopt}};
    struct Case {
        const char* name;
        std::function<bool()> payable;
        bool expected;
    };
    // Points lower what is due, and points above the total are refused. QRIS is payable without
    // cash, and debt needs a customer name. With split rows, the cash given must cover the Cash
    // row's 12,000 as a whole number. The rows summing to 32,000 fail once 1,000 points make the
    // due 31,000.
    const Case cases[] = {
        {"cash short", [&] { return cart.can_pay(cash(31999)); }, false},
        {"cash exact", [&] { return cart.can_pay(cash(32000)); }, true},
        // 2,000 points leave 30,000 to pay in cash.
        {"cash after points",
         [&] { return cart.can_pay(cash(30000), QStringLiteral("Cash"), {}, std::nullopt, 2000); }, true},
        {"points above total",
         [&] { return cart.can_pay(cash(0), QStringLiteral("Cash"), {}, std::nullopt, 32001); }, false},
        {"qris", [&] { return cart.can_pay(cash(0), QStringLiteral("QRIS")); }, true},
        {"debt without name", [&] { return cart.can_pay(cash(0), QStringLiteral("Hutang")); }, false},
        {"debt with name",
         [&] { return cart.can_pay(cash(0), QStringLiteral("Hutang"), QStringLiteral("Bu Ani")); }, true},
        {"split covered", [&] { return cart.can_pay(cash(12000), QStringLiteral("Cash"), {}, split); }, true},
        {"split cash short", [&] { return cart.can_pay(cash(11999), QStringLiteral("Cash"), {}, split); },
         false},
        {"split cash as text fraction",
         [&] { return cart.can_pay(QStringLiteral("12000.5"), QStringLiteral("Cash"), {}, split); }, false},
        {"split rows off the due",
         [&] { return cart.can_pay(cash(50000), QStringLiteral("Cash"), {}, split, 1000); }, false},
        {"split debt without name",
         [&] { return cart.can_pay(cash(0), QStringLiteral("Cash"), {}, on_debt); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.payable(), c.expected);
    }
}

TEST(CheckoutCartTest, AnEmptyCartHasNothingDueAndNoDiscount) {
    CashierService cart;
    EXPECT_EQ(cart.get_total(), 0);
    ASSERT_TRUE(cart.add_product(kGula).ok);
    cart.clear();
    EXPECT_TRUE(cart.is_empty());
    // After clear the cart reports no manual discount at all, not a zero one.
    EXPECT_FALSE(cart.get_manual_discount().has_value());
    EXPECT_EQ(cart.get_total(), 0);
}

// Checkout's own checks, before anything reaches the ledger.
class CheckoutCartRefusalTest : public CheckoutTest {};

TEST_F(CheckoutCartRefusalTest, RefusalsKeepTheCartAndWriteNothing) {
    const Product teh =
        products_.add_with_pack(QStringLiteral("Teh"), QStringLiteral("dus"), 12, 36000, 4000, 20);
    open_shift(kasir_);
    struct Case {
        const char* name;
        std::function<void()> fill;
        CheckoutPayment payment;
        QString message;
    };
    const auto fill_ten_and_pack = [&] {
        put(teh, 10);
        put(teh, 1, QStringLiteral("pack"));
    };
    const auto fill_one = [&] { put(teh, 1); };
    // Points given without a member, and points given as a boolean, are each refused with their
    // own message.
    CheckoutPayment points_without_member = cash(4000);
    points_without_member.redeemed_points = QVariant::fromValue<qint64>(1000);
    CheckoutPayment points_as_bool = cash(4000);
    points_as_bool.redeemed_points = QVariant(true);
    CheckoutPayment debt_without_name = cash(0);
    debt_without_name.payment_method = QStringLiteral("Hutang");
    // A split payment whose cash is 4000.5, which is not a whole rupiah.
    CheckoutPayment split_cash_fraction;
    split_cash_fraction.cash = QVariant(4000.5);
    split_cash_fraction.payments = std::vector<PaymentRow>{{QStringLiteral("Cash"), 4000, std::nullopt}};
    const Case cases[] = {
        {"empty", [] {}, cash(0), QStringLiteral("Keranjang masih kosong.")},
        {"cash short", fill_one, cash(3999), QStringLiteral("Uang yang diterima tidak mencukupi.")},
        {"cash unreadable", fill_one,
         [] {
             CheckoutPayment p;
             p.cash = QStringLiteral("empat ribu");
             return p;
         }(),
         QStringLiteral("Nominal uang tidak valid.")},
        {"points as a flag", fill_one, points_as_bool, QStringLiteral("Poin yang digunakan harus integer.")},
        {"points without member", fill_one, points_without_member,
         QStringLiteral("Poin hanya dapat digunakan oleh member valid.")},
        {"debt without name", fill_one, debt_without_name,
         QStringLiteral("Nama pelanggan wajib diisi untuk hutang.")},
        {"split cash not whole", fill_one, split_cash_fraction,
         QStringLiteral("Nominal uang harus berupa integer rupiah.")},
        // Each line fits the stock of 20; together they need 22.
        {"lines together above stock", fill_ten_and_pack, cash(100000),
         QStringLiteral("Stok tidak cukup (tersedia: 20).")},
    };
    // Row counts are taken once before all cases and compared after them, so any case that writes
    // anything fails the test.
    const auto before = table_counts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty cart, so lines from the previous case do not carry over.
        cart_.clear();
        c.fill();
        // The line count is taken before paying, so the check below shows a refusal keeps the cart
        // as it was.
        const std::size_t lines = cart_.get_items().size();
        const CheckoutOutcome outcome = pay(kasir_, c.payment);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message.value_or(QString()), c.message);
        EXPECT_EQ(cart_.get_items().size(), lines);
    }
    EXPECT_EQ(table_counts(), before);
}

}  // namespace
}  // namespace talvor::testing
