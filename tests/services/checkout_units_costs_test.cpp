/*
 * Each test sets up products through products_ or direct UPDATE statements. It then either calls
 * ProductMemberPriceModel's static helpers, or opens a shift, fills cart_ with put, pays, and
 * reads the result back through scalar queries or sale_header. Refused sales are checked by
 * comparing table_counts before and after, so a refusal must write nothing. Fractions in costs or
 * stock are dropped to whole units before they reach a sale's rows or its stock limit, while a
 * fractional stock remainder stays on the product.
 */
#include <gtest/gtest.h>

#include "models/product_member_price_model.h"
#include "services/product_member_price_service.h"
#include "support/sale_fixtures.h"

using namespace Qt::Literals::StringLiterals;

// The till against the catalogue as it stands at checkout: unit keys that collide with unit names,
// costs with a fraction, pack contents changed under a cart, stock an older version left fractional,
// and a non-cash payment after redeemed points.
namespace talvor::testing {
namespace {

// Adds a builder for a product whose base unit name collides with the PACK key, and a reader for
// one sale's payment columns.
class CheckoutUnitsCostsTest : public CheckoutTest {
  protected:
    // A product counted in "Pack" (the base unit) and sold by the "dus" of 10.
    Product add_pack_named_base() {
        // Sells at 2,000 per Pack. The dus of 10 sells for 18,000 and costs 15,000, with 100 in
        // stock.
        ProductFields fields;
        fields.name = u"Tisu"_s;
        fields.price = 2000;
        fields.base_unit = u"Pack"_s;
        fields.pack_unit = u"dus"_s;
        fields.pack_qty = 10;
        fields.sell_price_pack = 18000;
        fields.purchase_price_pack = 15000;
        return products_.add(fields, 100);
    }

    // Reads the cash, paid amount, change, method and gross profit of one sale by id; value()
    // assumes that sale exists. The cursor is reset before returning, ahead of the next query.
    Row sale_header(std::int64_t id) {
        Row row = db_.cursor()
                      .execute(u"SELECT cash, paid_amount, change_amount, payment_method, gross_profit "
                               u"FROM transactions WHERE id = ?"_s,
                               {QVariant::fromValue(id)})
                      .fetchone()
                      .value();
        db_.cursor().reset();
        return row;
    }
};

TEST_F(CheckoutUnitsCostsTest, APackKeyIsAKeyEvenWhenTheBaseUnitIsCalledPack) {
    const Product tisu = add_pack_named_base();
    // As keys, upper- and lower-case pack both resolve to the dus prices, while BASE gives the
    // loose price.
    for (const QString& key : {u"PACK"_s, u"pack"_s}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(ProductMemberPriceModel::regular_price(tisu, key), 18000);
        EXPECT_EQ(ProductMemberPriceModel::unit_cost(tisu, key), 15000);
    }
    EXPECT_EQ(ProductMemberPriceModel::regular_price(tisu, u"BASE"_s), 2000);
    // A unit name is still resolved through the product's names: "pack" is the base unit here.
    EXPECT_EQ(ProductMemberPriceModel::unit_key(tisu, u"pack"_s), u"BASE"_s);
    EXPECT_EQ(ProductMemberPriceModel::unit_key(tisu, u"DUS"_s), u"PACK"_s);

    // A dus repriced for a member with a member price on the dus, then sold: the dus price, not one
    // base unit's.
    open_shift(kasir_);
    const std::int64_t member_id = add_member(u"Bu Sari"_s);
    // Sets a member price of 17,000 for the dus.
    ProductMemberPriceService(admin_).save(tisu.id, u"PACK"_s, QVariant::fromValue<qint64>(17000));
    // "pack" here adds the dus, as lines[0]'s regular price of 18,000 shows, not one loose Pack at
    // 2,000.
    put(tisu, 1, u"pack"_s);
    put(tisu, 2);
    Cursor& cursor = db_.cursor();
    // Repricing for the member moves only the dus line to 17,000. The loose line has no member
    // price and stays at 2,000.
    ProductMemberPriceModel::reprice_items(cursor, cart_.get_items(), member(member_id));
    const CartItems& lines = cart_.get_items();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].regular_price, 18000);
    EXPECT_EQ(lines[0].price, 17000);
    EXPECT_EQ(lines[1].price, 2000);

    // Exact cash: 17,000 + 2 × 2,000 = 21,000.
    CheckoutPayment payment = cash(21000);
    payment.member = member(member_id);
    payment.customer_name = u"Bu Sari"_s;
    const CheckoutOutcome outcome = pay(kasir_, payment);
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.result->total, 21000);
    // 100 − 10 for the dus − 2 loose = 88.
    EXPECT_EQ(scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(tisu.id)}), 88);
}

TEST_F(CheckoutUnitsCostsTest, UnitCostsKeepOnlyTheWholePartEverywhere) {
    // 106 per box of 12: 8.83 a piece; 12,500.6 a kilo.
    const Product permen = products_.add_with_pack(u"Permen"_s, u"box"_s, 12, 106, 20, 24);
    const Product gula = products_.add(u"Gula"_s, 16000, 12500.6, 10);
    // Truncation, not rounding: 8.83 becomes 8 and 12,500.6 becomes 12,500.
    EXPECT_EQ(permen.whole_unit_cost(), 8);
    EXPECT_EQ(gula.whole_unit_cost(), 12500);
    EXPECT_EQ(pack_unit_cost(35, 4), 8);  // 8.75 a piece bought by the pack

    open_shift(kasir_);
    put(permen, 3);
    put(gula, 2);
    // 3 × 20 + 2 × 16,000 = 32,060 due, with 40,000 tendered.
    const CheckoutOutcome outcome = pay(kasir_, cash(40000));
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    const std::int64_t sale = outcome.result->transaction_id;
    // Profits: 3 × (20 − 8) and 2 × (16,000 − 12,500).
    EXPECT_EQ(scalar(u"SELECT gross_profit FROM transactions WHERE id = ?"_s, {QVariant::fromValue(sale)}),
              36 + 7000);
    // The item profits sum to the header's gross profit.
    EXPECT_EQ(scalar(u"SELECT SUM(profit) FROM transaction_items WHERE transaction_id = ?"_s,
                     {QVariant::fromValue(sale)}),
              36 + 7000);
    EXPECT_EQ(scalar(u"SELECT unit_cost_snapshot FROM inventory_movements WHERE reference_id = ? "
                     u"AND reference_type = 'transaction' AND product_id = ?"_s,
                     {QVariant::fromValue(sale), QVariant::fromValue(gula.id)}),
              12500);
    // −3 × 8 = −24: stock value leaves at the whole cost.
    EXPECT_EQ(scalar(u"SELECT value_delta FROM inventory_movements WHERE reference_id = ? "
                     u"AND reference_type = 'transaction' AND product_id = ?"_s,
                     {QVariant::fromValue(sale), QVariant::fromValue(permen.id)}),
              -24);
}

TEST_F(CheckoutUnitsCostsTest, APackWhoseContentChangedAfterItEnteredTheCartIsRefused) {
    const Product teh = products_.add_with_pack(u"Teh"_s, u"dus"_s, 12, 36000, 4000, 100);
    open_shift(kasir_);

    struct Case {
        const char* name;
        std::int64_t content;
        QString pack_unit;
    };
    // Two edits made behind the cart: the box now holds 10, or the product has no pack at all
    // (pack_qty 1 and no unit).
    for (const Case& change : {Case{"content now 10", 10, u"dus"_s}, Case{"pack removed", 1, QString()}}) {
        SCOPED_TRACE(change.name);
        // Each case starts from a single box line of 12 base units.
        cart_.clear();
        put(teh, 1, u"pack"_s);
        ASSERT_EQ(cart_.get_items().front().qty_base, 12);
        db_.cursor().execute(u"UPDATE products SET pack_qty = ?, pack_unit = ? WHERE id = ?"_s,
                             {QVariant::fromValue<qint64>(change.content), change.pack_unit,
                              QVariant::fromValue(teh.id)});
        const auto before = table_counts();
        const CheckoutOutcome outcome = pay(kasir_, cash(50000));
        EXPECT_FALSE(outcome.ok);
        // The refusal names the product and writes nothing. Afterward the pack is restored to 12
        // per dus for the next case.
        EXPECT_EQ(outcome.message, TransactionModel::kUnitChangedMessage.arg(u"Teh"_s));
        EXPECT_EQ(table_counts(), before);
        db_.cursor().execute(u"UPDATE products SET pack_qty = 12, pack_unit = 'dus' WHERE id = ?"_s,
                             {QVariant::fromValue(teh.id)});
    }
    // Unchanged, the same line sells.
    cart_.clear();
    put(teh, 1, u"pack"_s);
    const CheckoutOutcome sold = pay(kasir_, cash(50000));
    ASSERT_TRUE(sold.ok) << sold.message.value_or(QString()).toStdString();
    // 100 − 12 = 88.
    EXPECT_EQ(scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(teh.id)}), 88);
}

TEST_F(CheckoutUnitsCostsTest, AFractionalStockSellsItsWholeUnitsAndKeepsTheFraction) {
    const Product beras = products_.add(u"Beras"_s, 15000, 12000, 12);
    // Stock of 12.5 is written directly into the product.
    db_.cursor().execute(u"UPDATE products SET stock = 12.5 WHERE id = ?"_s, {QVariant::fromValue(beras.id)});
    open_shift(kasir_);
    put(beras, 2);
    const CheckoutOutcome outcome = pay(kasir_, cash(30000));
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    EXPECT_DOUBLE_EQ(
        db_.cursor().scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(beras.id)}).toDouble(),
        10.5);
    // The movement records 12 before, the whole part of 12.5, while the product keeps 10.5 after
    // selling 2.
    EXPECT_EQ(scalar(u"SELECT qty_before FROM inventory_movements WHERE reference_id = ? "
                     u"AND reference_type = 'transaction'"_s,
                     {QVariant::fromValue(outcome.result->transaction_id)}),
              12);

    // The whole units are the limit: 10 more sell, an eleventh does not.
    put(beras, 11);
    // 11 exceeds the 10 whole units left in 10.5.
    EXPECT_FALSE(pay(kasir_, cash(200000)).ok);
    // Clearing the cart drops the refused 11 before the 10 are added.
    cart_.clear();
    put(beras, 10);
    ASSERT_TRUE(pay(kasir_, cash(200000)).ok);
    EXPECT_DOUBLE_EQ(
        db_.cursor().scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(beras.id)}).toDouble(),
        0.5);
}

TEST_F(CheckoutUnitsCostsTest, ANonCashPaymentAfterRedeemedPointsStoresTheAmountDue) {
    const Product kopi = products_.add(u"Kopi"_s, 10000, 4000, 50);
    open_shift(kasir_);
    const std::int64_t member_id = add_member(u"Bu Sari"_s);
    // Gives the member a 5,000-point opening balance, inserted straight into the ledger.
    db_.cursor().execute(
        u"INSERT INTO member_point_ledger (member_id, event_type, points_delta, source_type, source_id, "
        u"policy_version, request_key, created_at) VALUES (?, 'OPENING_BALANCE', 5000, 'migration_v21', ?, "
        u"'MIGRATION_V21', 'OPEN', '2025-05-05 06:00:00')"_s,
        {QVariant::fromValue(member_id), QVariant::fromValue(member_id)});
    // For each method, 3 × 10,000 = 30,000 less 1,000 redeemed points leaves 29,000 due. With no
    // cash typed, both cash and paid_amount store that 29,000 and change is 0.
    for (const QString& method : {u"QRIS"_s, u"Transfer"_s}) {
        SCOPED_TRACE(method.toStdString());
        put(kopi, 3);
        CheckoutPayment payment;
        payment.payment_method = method;
        payment.member = member(member_id);
        payment.customer_name = u"Bu Sari"_s;
        payment.redeemed_points = QVariant::fromValue<qint64>(1000);
        const CheckoutOutcome outcome = pay(kasir_, payment);
        ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
        const Row header = sale_header(outcome.result->transaction_id);
        EXPECT_EQ(header.integer(u"cash"_s), 29000);
        EXPECT_EQ(header.integer(u"paid_amount"_s), 29000);
        EXPECT_EQ(header.integer(u"change_amount"_s), 0);
    }
}

}  // namespace
}  // namespace talvor::testing
