/*
 * Tests the pricing stack: member price, then unit promotion, then a manual cart discount split
 * across lines by largest remainder, with costs and gross profit per line and in total. It also
 * tests manual discount resolution and the order of its refusals, reading stored discount requests
 * from JSON, rebuilding pricing rows from stored sales, and the discount returned by returns. Cart
 * lines, discount requests, stored sales and refusal capture come from the support helpers.
 * Percent values are given in hundredths of a percent, so 500 means 5 %.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <vector>

#include "models/manual_discount_model.h"
#include "models/member_point_model.h"
#include "models/pricing_stack_model.h"
#include "support/cart_lines.h"
#include "support/sale_fixtures.h"
#include "support/worked_pricing_shop.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Field order matches the brace lists in the tests, and expect_rows compares each field with the
// PricingRow member of the same meaning.
struct ExpectedRow {
    Rupiah regular, effective, saving, unit_promo, after_promo, gross, allocated, net, cost_total,
        profit_before, profit_after;
};

// Checks the size with ASSERT first, so the loop never indexes past either vector. It also
// requires each row's position to equal its index.
void expect_rows(const std::vector<PricingRow>& rows, const std::vector<ExpectedRow>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const PricingRow& row = rows[i];
        const ExpectedRow& want = expected[i];
        EXPECT_EQ(row.position, i);
        EXPECT_EQ(row.regular_unit_price, want.regular);
        EXPECT_EQ(row.effective_member_unit_price, want.effective);
        EXPECT_EQ(row.unit_member_saving, want.saving);
        EXPECT_EQ(row.unit_promo_discount, want.unit_promo);
        EXPECT_EQ(row.unit_price_after_promo, want.after_promo);
        EXPECT_EQ(row.gross_subtotal_after_promo, want.gross);
        EXPECT_EQ(row.allocated_manual_discount, want.allocated);
        EXPECT_EQ(row.net_subtotal_before_points, want.net);
        EXPECT_EQ(row.cost_snapshot_total, want.cost_total);
        EXPECT_EQ(row.gross_profit_before_manual_discount, want.profit_before);
        EXPECT_EQ(row.gross_profit_after_pricing, want.profit_after);
    }
}

// Costs are 7,000 and 4,000 per unit. A: 24,300 - 21,000 = 3,300 profit before the discount, and
// 3,300 - 1,215 = 2,085 after it. B: 10,000 - 8,000 = 2,000, then 1,500.
TEST(PricingStack, WorkedExampleOfTwoLinesWithMemberPricePromotionAndFivePercent) {
    // A: regular 10,000, member 9,000, 10 % promotion = 900 per unit -> 8,100; 3 × 8,100 = 24,300.
    // B: 5,000 with nothing; 2 × 5,000 = 10,000. Subtotal 34,300; 5 % = 1,715 rounded down.
    // Shares: 1,715 × 24,300 / 34,300 = 1,215 and 1,715 × 10,000 / 34,300 = 500, both exact.
    const CartItems items{promoted(cart_line(1, 10000, 9000, 3), u"PERCENT"_s, 1000),
                          cart_line(2, 5000, 5000, 2)};
    const PricingPreview preview = PricingStackModel::preview(items, discount_request(u"PERCENT"_s, 500),
                                                              ProductCosts{{1, 7000}, {2, 4000}});
    expect_rows(preview.items, {{10000, 9000, 1000, 900, 8100, 24300, 1215, 23085, 21000, 3300, 2085},
                                {5000, 5000, 0, 0, 5000, 10000, 500, 9500, 8000, 2000, 1500}});
    // The net total is 34,300 - 1,715 = 32,585. Profits are 3,300 + 2,000 = 5,300 before the
    // discount and 5,300 - 1,715 = 3,585 after it.
    EXPECT_EQ(preview.discount.gross_subtotal, 34300);
    EXPECT_EQ(preview.discount.resolved_discount_amount, 1715);
    EXPECT_EQ(preview.discount.net_total, 32585);
    EXPECT_EQ(preview.gross_profit_before_manual_discount, 5300);
    EXPECT_EQ(preview.gross_profit_total, 3585);
    EXPECT_EQ(preview.discount.gross_profit_before_discount, 5300);
    EXPECT_EQ(preview.discount.gross_profit_after_discount, 3585);
}

// Shows that a pack line's cost is the base cost times the base quantity, and that leftover rupiah
// go to the largest remainders first.
TEST(PricingStack, WholeCartWithPackPromotionsPercentDiscountAndPoints) {
    // 0 Kopi: regular 12,000, member 11,000, no promotion; 2 pcs -> 22,000; cost 8,000 × 2 = 16,000.
    // 1 Teh, a "dus" of 12: pack price 50,000, nominal promotion 2,500 -> 47,500; 1 dus; cost 3,000 × 12.
    // 2 Gula: 15,000, 15 % promotion = 2,250 -> 12,750; 3 pcs -> 38,250; cost 10,500 × 3 = 31,500.
    const CartItems items{cart_line(1, 12000, 11000, 2),
                          promoted(cart_line(2, 50000, 50000, 1, 12), u"NOMINAL"_s, 2500),
                          promoted(cart_line(3, 15000, 15000, 3), u"PERCENT"_s, 1500)};
    const ProductCosts costs{{1, 8000}, {2, 3000}, {3, 10500}};
    // Subtotal 107,750; 12.5 % = 13,468.75 -> 13,468. First shares 13,468 × gross / 107,750:
    // 2,749 r 91,250 | 5,937 r 18,250 | 4,780 r 106,000 = 13,466; the 2 left over go to lines 2 and 0.
    const PricingPreview preview =
        PricingStackModel::preview(items, discount_request(u"PERCENT"_s, 1250), costs);
    // Gula's remainder of 106,000 is the largest, so it gets one extra rupiah (4,781), and Kopi's
    // 91,250 gets the other (2,750). Costs are 16,000, 36,000 and 31,500, so profits before the
    // discount are 6,000, 11,500 and 6,750, and each profit after is that figure minus the line's
    // share.
    expect_rows(preview.items, {{12000, 11000, 1000, 0, 11000, 22000, 2750, 19250, 16000, 6000, 3250},
                                {50000, 50000, 0, 2500, 47500, 47500, 5937, 41563, 36000, 11500, 5563},
                                {15000, 15000, 0, 2250, 12750, 38250, 4781, 33469, 31500, 6750, 1969}});
    // One dus counts as 12 base units, and the cost snapshot stays per base unit: 3,000 × 12 =
    // 36,000.
    EXPECT_EQ(preview.items[1].qty_base, 12);
    EXPECT_EQ(preview.items[1].cost_snapshot, 3000);
    EXPECT_EQ(preview.discount.resolved_discount_amount, 13468);
    // 107,750 - 13,468 = 94,282. Profit is 24,250 before the discount and 24,250 - 13,468 = 10,782
    // after it.
    EXPECT_EQ(preview.discount.net_total, 94282);
    EXPECT_EQ(preview.gross_profit_before_manual_discount, 24250);
    EXPECT_EQ(preview.gross_profit_total, 10782);

    // Points on the profit after pricing: limit min(30,000 balance, 94,282 total, 10,782 / 2) = 5,391;
    // redeeming 5,000 leaves 5,782 eligible -> 578 earned; balance 30,000 - 5,000 + 578.
    const PointPolicy points =
        MemberPointModel::policy(preview.gross_profit_total, preview.discount.net_total, 30000, 5000);
    EXPECT_EQ(points.redeem_limit_snapshot, 5391);
    EXPECT_EQ(points.eligible_profit_snapshot, 5782);
    EXPECT_EQ(points.earned_points, 578);
    EXPECT_EQ(points.balance_after, 25578);
}

// With no costs given, every cost total is 0, so both profits equal the gross 7,000 × 4 = 28,000.
// With no discount request, the mode and the profit before the discount stay unset and there are
// no allocations.
TEST(PricingStack, LineWithoutAnyLayerKeepsItsPriceAndWithoutCostsEveryCostIsZero) {
    const PricingPreview preview =
        PricingStackModel::preview({cart_line(5, 7000, 7000, 4)}, std::nullopt, std::nullopt);
    expect_rows(preview.items, {{7000, 7000, 0, 0, 7000, 28000, 0, 28000, 0, 28000, 28000}});
    EXPECT_FALSE(preview.discount.discount_mode.has_value());
    EXPECT_TRUE(preview.discount.allocations.empty());
    EXPECT_FALSE(preview.discount.gross_profit_before_discount.has_value());
}

// Each case breaks one rule. A regular price below the member price. A price after promotion that
// is not member minus promo (9,000 - 500 ≠ 8,000). A negative promo even though 9,000 + 100 =
// 9,100 adds up. A cost map that lacks the line's product.
TEST(PricingStack, InconsistentLinesAndMissingProductsAreRefused) {
    CartItem above = cart_line(1, 9000, 9000, 1);
    above.regular_price = 8000;  // a member price left above a lowered catalogue price
    CartItem broken_promo = promoted(cart_line(1, 9000, 9000, 1), u"NOMINAL"_s, 500);
    broken_promo.price_after_promo = 8000;
    CartItem negative_promo = cart_line(1, 9000, 9000, 1);
    negative_promo.unit_promo_discount = -100;
    negative_promo.price_after_promo = 9100;
    const struct {
        CartItem item;
        std::optional<ProductCosts> costs;
        QString message;
    } cases[] = {
        {above, std::nullopt, u"Snapshot pricing item tidak konsisten."_s},
        {broken_promo, std::nullopt, u"Snapshot pricing item tidak konsisten."_s},
        {negative_promo, std::nullopt, u"Snapshot pricing item tidak konsisten."_s},
        {cart_line(1, 9000, 9000, 1), ProductCosts{{2, 100}}, u"Produk pricing tidak ditemukan."_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            refusal_message<ValueError>([&] { PricingStackModel::preview({c.item}, std::nullopt, c.costs); }),
            c.message);
    }
}

// Each line is built as {position i, product id 100 - i, gross}. Ids fall as positions rise, so
// these ties must be settled by position and not by id.
TEST(ManualDiscountAllocation, LargestRemainderWithFixedTieBreak) {
    const struct {
        Rupiah amount;
        std::vector<Rupiah> gross;
        std::vector<Rupiah> shares;
    } cases[] = {
        {100, {10000, 10000, 10000}, {34, 33, 33}},  // equal remainders: the leftover goes to position 0
        {2, {3, 3, 3}, {1, 1, 0}},                   // all first shares 0; positions 0 and 1 take one each
        {7, {1000, 2000, 4000}, {1, 2, 4}},          // exact, nothing left over
        {5, {0, 100, 100}, {0, 3, 2}},               // a free line takes nothing
        {2, {1, 2, 2}, {0, 1, 1}},                   // 0 r 2 | 0 r 4 | 0 r 4: remainder before position
        {0, {500, 700}, {0, 0}},
        {1200, {500, 700}, {500, 700}},  // the whole subtotal
    };
    for (const auto& c : cases) {
        std::vector<AllocationLine> lines;
        for (std::size_t i = 0; i < c.gross.size(); ++i)
            lines.push_back({i, std::int64_t(100 - i), c.gross[i]});
        const std::vector<DiscountAllocation> result = ManualDiscountModel::allocate(lines, c.amount);
        std::vector<Rupiah> shares;
        for (const DiscountAllocation& allocation : result) {
            shares.push_back(allocation.allocated_discount);
            // Every allocation must keep net equal to gross minus the allocated share.
            EXPECT_EQ(allocation.net_subtotal, allocation.gross_subtotal - allocation.allocated_discount);
        }
        EXPECT_EQ(shares, c.shares) << c.amount;
    }
}

// Both lines get 1 × 5 / 10 = 0 remainder 5 at position 0, so the smaller product id (3) wins.
// Results stay in input order.
TEST(ManualDiscountAllocation, SamePositionFallsBackToProductIdAndBadAmountsAreRefused) {
    // Equal remainders at one position: the smaller product id takes the rupiah.
    const std::vector<DiscountAllocation> tie = ManualDiscountModel::allocate({{0, 9, 5}, {0, 3, 5}}, 1);
    EXPECT_EQ(tie[0].allocated_discount, 0);
    EXPECT_EQ(tie[1].allocated_discount, 1);

    const QString invalid = u"Alokasi diskon tidak valid."_s;
    // Refused inputs: an amount above the subtotal, a negative amount, a zero subtotal even with
    // amount 0, and an empty line list.
    EXPECT_EQ(refusal_message<ValueError>([] {
                  ManualDiscountModel::allocate({{0, 1, 100}}, 101);
              }),
              invalid);
    EXPECT_EQ(refusal_message<ValueError>([] { ManualDiscountModel::allocate({{0, 1, 100}}, -1); }), invalid);
    EXPECT_EQ(refusal_message<ValueError>([] { ManualDiscountModel::allocate({{0, 1, 0}}, 0); }), invalid);
    EXPECT_EQ(refusal_message<ValueError>([] { ManualDiscountModel::allocate({}, 0); }), invalid);
}

// Percent results are rounded down: 12,345 × 1,000 / 10,000 = 1,234.5 becomes 1,234, and 9,999 × 2
// / 10,000 = 1.9998 becomes 1. A value of 10,000 is 100 %, the whole subtotal.
TEST(ManualDiscountResolve, AmountsAtTheBounds) {
    const struct {
        Rupiah subtotal;
        QString mode;
        std::int64_t value;
        Rupiah resolved;
    } cases[] = {
        {12345, u"PERCENT"_s, 1000, 1234},  // 10 % rounded down
        {12345, u" percent "_s, 10000, 12345},
        {12345, u"NOMINAL"_s, 12345, 12345},  // the whole subtotal: net 0
        {9999, u"PERCENT"_s, 2, 1},
    };
    for (const auto& c : cases) {
        const DiscountResolution resolution = ManualDiscountModel::resolve(
            {cart_line(1, c.subtotal, c.subtotal, 1)}, discount_request(c.mode, c.value, u" Rusak "_s));
        EXPECT_EQ(resolution.resolved_discount_amount, c.resolved) << c.value;
        EXPECT_EQ(resolution.net_total, c.subtotal - c.resolved);
        // The stored mode is trimmed and upper-cased, so " percent " resolves as PERCENT. The
        // reason is trimmed too.
        EXPECT_EQ(resolution.discount_mode, c.mode.trimmed().toUpper());
        EXPECT_EQ(resolution.reason, u"Rusak"_s);
        EXPECT_EQ(resolution.policy_version, u"MANUAL_DISCOUNT_POLICY_V1"_s);
        // A one-line cart puts the whole resolved amount on its single allocation.
        ASSERT_EQ(resolution.allocations.size(), 1u);
        EXPECT_EQ(resolution.allocations[0].allocated_discount, c.resolved);
    }
}

// Each case breaks one rule, so each expected message shows which check caught it. An empty
// ProductCosts is checked against the products, while an absent one skips that check. PERCENT 1 on
// 9,999 gives 0.9999, which rounds down to zero and is refused. NOMINAL 10,000 is above the 9,999
// subtotal.
TEST(ManualDiscountResolve, RefusalsInOrder) {
    CartItem zero_qty = cart_line(1, 5000, 5000, 1);
    zero_qty.qty = 0;
    CartItem zero_base = cart_line(1, 5000, 5000, 1);
    zero_base.qty_base = 0;
    const CartItems cart{cart_line(1, 9999, 9999, 1)};
    const struct {
        CartItems items;
        ManualDiscountRequest request;
        std::optional<ProductCosts> costs;
        QString message;
    } cases[] = {
        {cart, discount_request(u"GRATIS"_s, 10), {}, u"Mode diskon harus Nominal atau Persen."_s},
        {cart, discount_request(u""_s, 10), {}, u"Mode diskon harus Nominal atau Persen."_s},
        {cart, discount_request(u"NOMINAL"_s, 0), {}, u"Nilai diskon harus lebih dari nol."_s},
        {cart, discount_request(u"NOMINAL"_s, -5), {}, u"Nilai diskon harus lebih dari nol."_s},
        {cart, discount_request(u"PERCENT"_s, 10001), {}, u"Diskon persen maksimal 100%. "_s},
        {cart, discount_request(u"NOMINAL"_s, 10, u"  \t"_s), {}, u"Alasan diskon wajib diisi."_s},
        {{zero_qty}, discount_request(u"NOMINAL"_s, 10), {}, u"Snapshot item diskon tidak valid."_s},
        {{zero_base}, discount_request(u"NOMINAL"_s, 10), {}, u"Snapshot item diskon tidak valid."_s},
        {cart, discount_request(u"NOMINAL"_s, 10), ProductCosts{}, u"Produk diskon tidak ditemukan."_s},
        {{cart_line(1, 0, 0, 3)},
         discount_request(u"NOMINAL"_s, 10),
         {},
         u"Subtotal barang harus lebih dari nol."_s},
        {{}, discount_request(u"NOMINAL"_s, 10), {}, u"Subtotal barang harus lebih dari nol."_s},
        {cart, discount_request(u"PERCENT"_s, 1), {}, u"Nilai diskon yang dihasilkan masih nol."_s},
        {cart, discount_request(u"NOMINAL"_s, 10000), {}, u"Diskon tidak boleh melebihi subtotal barang."_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            refusal_message<ValueError>([&] { ManualDiscountModel::resolve(c.items, c.request, c.costs); }),
            c.message)
            << c.request.discount_mode.toStdString() << " " << c.request.requested_value;
    }
}

// The older keys "mode" and "value" are accepted. When old and new keys are both present, the new
// ones win.
TEST(ManualDiscountResolve, StoredRequestsAcceptTheOlderKeyNames) {
    const ManualDiscountRequest older = ManualDiscountModel::request_from_json(
        QJsonObject{{u"mode"_s, u"PERCENT"_s}, {u"value"_s, 250}, {u"reason"_s, u"Lama"_s}});
    EXPECT_EQ(older.discount_mode, u"PERCENT"_s);
    EXPECT_EQ(older.requested_value, 250);
    const ManualDiscountRequest both =
        ManualDiscountModel::request_from_json(QJsonObject{{u"discount_mode"_s, u"NOMINAL"_s},
                                                           {u"mode"_s, u"PERCENT"_s},
                                                           {u"requested_value"_s, 700},
                                                           {u"value"_s, 1}});
    EXPECT_EQ(both.discount_mode, u"NOMINAL"_s);
    EXPECT_EQ(both.requested_value, 700);

    // A JSON value that is not an object is refused, and so is a value that is fractional or
    // boolean rather than an integer.
    EXPECT_EQ(
        refusal_message<ValueError>([] { ManualDiscountModel::request_from_json(QJsonValue(u"5%"_s)); }),
        u"Data diskon manual tidak valid."_s);
    EXPECT_EQ(
        refusal_message<ValueError>([] {
            ManualDiscountModel::request_from_json(QJsonObject{{u"mode"_s, u"NOMINAL"_s}, {u"value"_s, 2.5}});
        }),
        u"Nilai diskon harus berupa integer."_s);
    EXPECT_EQ(refusal_message<ValueError>([] {
                  ManualDiscountModel::request_from_json(
                      QJsonObject{{u"mode"_s, u"NOMINAL"_s}, {u"value"_s, true}});
              }),
              u"Nilai diskon harus berupa integer."_s);
}

// Sales stored with their snapshots, read back through the pricing stack and the return allocation.
class StoredSalePricingTest : public WorkedPricingShopTest {
  protected:
    // `qty` of one sold line returned, with the allocations the return writes.
    void book_return(std::int64_t sale_id, std::int64_t item_id, std::int64_t qty,
                     const ReturnDiscountItem& given) {
        // Each call increments returns_ to make a distinct return number, such as RET-00000001.
        // The fixed 'Rusak' reason, 'Cash' refund method and timestamp are shared by every return.
        cursor().execute(
            u"INSERT INTO returns (transaction_id, return_number, reason, refund_method, created_at) "
            u"VALUES (?, ?, 'Rusak', 'Cash', '2025-05-05 08:00:00')"_s,
            {QVariant::fromValue(sale_id), u"RET-%1"_s.arg(++returns_, 8, 10, QChar(u'0'))});
        // lastrowid after each insert links the next rows to the return and then to the return
        // item.
        const QVariant return_id = QVariant::fromValue(cursor().lastrowid());
        // The product is always kopi_ and qty_base equals qty. The subtotal stores the net value
        // before points.
        cursor().execute(
            u"INSERT INTO return_items (return_id, product_id, transaction_item_id, qty, qty_base, "
            u"subtotal) VALUES (?, ?, ?, ?, ?, ?)"_s,
            {return_id, QVariant::fromValue(kopi_), QVariant::fromValue(item_id), QVariant::fromValue(qty),
             QVariant::fromValue(qty), QVariant::fromValue(given.net_return_value_before_points)});
        const QVariant return_item = QVariant::fromValue(cursor().lastrowid());
        cursor().execute(
            u"INSERT INTO return_item_promotion_allocations (return_item_id, return_id, "
            u"transaction_item_id, original_promo_discount, cumulative_returned_qty, "
            u"promo_returned_amount, after_promo_return_value, created_at) "
            u"VALUES (?, ?, ?, ?, 0, ?, ?, '2025-05-05 08:00:00')"_s,
            {return_item, return_id, QVariant::fromValue(item_id),
             QVariant::fromValue(given.original_promo_discount),
             QVariant::fromValue(given.promo_returned_amount),
             QVariant::fromValue(given.after_promo_return_value)});
        // Storing the cumulative discount is what makes the next allocation calculation see the
        // earlier returns.
        cursor().execute(
            u"INSERT INTO return_item_discount_allocations (return_item_id, return_id, "
            u"transaction_item_id, gross_return_value, discount_returned_amount, net_return_value, "
            u"cumulative_discount_returned, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
            u"'2025-05-05 08:00:00')"_s,
            {return_item, return_id, QVariant::fromValue(item_id),
             QVariant::fromValue(given.after_promo_return_value),
             QVariant::fromValue(given.discount_returned_amount),
             QVariant::fromValue(given.net_return_value_before_points),
             QVariant::fromValue(given.cumulative_discount_returned)});
    }

    // Numbers the returns booked by book_return within one test.
    int returns_ = 0;
};

// Builds a sale whose costs come from different sources, then checks that reading it back
// reproduces the worked example exactly.
TEST_F(StoredSalePricingTest, RebuildsTheWorkedSaleFromItsSnapshots) {
    // The worked example as checkout stores it: 32,585 total, 3,585 gross profit.
    StoredSale stored = worked_pricing_sale(kopi_, teh_, member_);
    StoredLine& a = stored.lines[0];
    a.qty_base = 3;
    a.cost_price = 6500;                      // older fallback, not used while the base snapshot is set
    a.purchase_price_base_snapshot = 7000.0;  // a whole REAL passes
    StoredLine& b = stored.lines[1];          // qty_base left null: the qty counts
    b.cost_price = 4000;
    b.purchase_price_base_snapshot = 0;  // the cost price stands in
    const WrittenSale written = StoredSaleWriter(cursor(), admin_user_.id).add_sale(stored);
    const std::int64_t sale = written.id;
    const std::int64_t a_id = written.line_ids[0];
    const std::int64_t b_id = written.line_ids[1];

    // Rows come back in line order, so they line up with written.line_ids.
    const std::vector<StoredPricingRow> rows = PricingStackModel::transaction_items(cursor(), sale);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].transaction_item_id, a_id);
    EXPECT_EQ(rows[1].transaction_item_id, b_id);
    EXPECT_EQ(rows[0].product_name, u"Kopi"_s);
    // The stored promo total is per unit times quantity: 900 × 3 = 2,700.
    EXPECT_EQ(rows[0].total_promo_discount, 2700);
    EXPECT_EQ(rows[1].qty_base, 2);
    // Line b's base snapshot of 0 falls back to its cost_price of 4,000. Its quantity of 2 stands
    // in for the null qty_base.
    EXPECT_EQ(rows[1].cost_snapshot, 4000);
    // Copies the rows as PricingRow so expect_rows can compare them. It sets each position to its
    // index because expect_rows requires that.
    std::vector<PricingRow> plain(rows.begin(), rows.end());
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i].position = i;
    expect_rows(plain, {{10000, 9000, 1000, 900, 8100, 24300, 1215, 23085, 21000, 3300, 2085},
                        {5000, 5000, 0, 0, 5000, 10000, 500, 9500, 8000, 2000, 1500}});
    // The rebuilt profits add up to the profit stored on the sale.
    EXPECT_EQ(rows[0].gross_profit_after_pricing + rows[1].gross_profit_after_pricing, 3585);
}

// Three sales: one discount with an approver, one without, and one with no discount. Only the
// first two have a summary.
TEST_F(StoredSalePricingTest, DiscountSummaryOfASaleReadsBackWithItsApprover) {
    StoredSaleWriter writer(cursor(), admin_user_.id);
    StoredSale approved_sale = cash_sale(std::nullopt, 32585, 3585);
    approved_sale.discount = StoredDiscount{u"PERCENT"_s, 500, 1715, 34300, admin_user_.id, u"admin"_s};
    const std::int64_t approved = writer.add_sale(approved_sale).id;
    StoredSale own_sale = cash_sale(std::nullopt, 9000, 1000);
    own_sale.discount = StoredDiscount{u"NOMINAL"_s, 1000, 1000, 10000, std::nullopt, std::nullopt};
    const std::int64_t own = writer.add_sale(own_sale).id;
    const std::int64_t plain = writer.add_sale(cash_sale(std::nullopt, 5000)).id;

    const ManualDiscountModel model;
    const std::optional<TransactionDiscountSummary> summary = model.get_transaction_summary(approved);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->discount_mode, u"PERCENT"_s);
    EXPECT_EQ(summary->requested_value, 500);
    EXPECT_EQ(summary->resolved_discount_amount, 1715);
    EXPECT_EQ(summary->gross_subtotal, 34300);
    EXPECT_EQ(summary->net_total, 32585);
    // The profit before the discount is rebuilt as 3,585 + 1,715 = 5,300.
    EXPECT_EQ(summary->gross_profit_before_discount, 5300);
    EXPECT_EQ(summary->gross_profit_after_discount, 3585);
    EXPECT_EQ(summary->reason, u"Pelanggan tetap"_s);
    EXPECT_EQ(summary->authorized_by_user_id, admin_user_.id);
    EXPECT_EQ(summary->authorized_by_username_snapshot, u"admin"_s);
    EXPECT_EQ(summary->created_by, admin_user_.id);
    // Runs the same lookup through an explicit cursor.
    const std::optional<TransactionDiscountSummary> admin_sale =
        model.get_transaction_summary(own, &cursor());
    ASSERT_TRUE(admin_sale.has_value());
    EXPECT_FALSE(admin_sale->authorized_by_user_id.has_value());
    EXPECT_FALSE(admin_sale->authorized_by_username_snapshot.has_value());
    EXPECT_FALSE(model.get_transaction_summary(plain).has_value());
}

// A line stored with only its price uses that price as regular, member and after-promo price, with
// no saving or discount. An unknown sale id gives no rows.
TEST_F(StoredSalePricingTest, SaleWithoutSnapshotsAndFractionalFiguresOfOlderRows) {
    StoredSale stored = cash_sale(std::nullopt, 2500);
    stored.lines = {StoredLine{kopi_, u"Kopi"_s, 1, 2500.0}};
    StoredSaleWriter writer(cursor(), admin_user_.id);
    const std::int64_t sale = writer.add_sale(stored).id;
    const std::vector<StoredPricingRow> rows = PricingStackModel::transaction_items(cursor(), sale);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].regular_unit_price, 2500);
    EXPECT_EQ(rows[0].effective_member_unit_price, 2500);
    EXPECT_EQ(rows[0].unit_price_after_promo, 2500);
    EXPECT_EQ(rows[0].allocated_manual_discount, 0);
    EXPECT_EQ(rows[0].unit_member_saving, 0);
    EXPECT_EQ(PricingStackModel::transaction_items(cursor(), sale + 100).size(), 0u);

    const struct {
        QVariant price, cost, base_cost;
        QString message;
    } cases[] = {
        {1500.5, 0, 0, u"Harga member harus berupa integer rupiah."_s},
        {1500, 700.25, 0, u"HPP snapshot harus berupa integer rupiah."_s},
        {1500, 0, 333.3, u"HPP snapshot harus berupa integer rupiah."_s},
    };
    // Fractional prices and costs are accepted when written, but reading them back through
    // transaction_items refuses them.
    for (const auto& c : cases) {
        StoredSale odd = cash_sale(std::nullopt, 1500);
        odd.lines = {StoredLine{kopi_, u"Kopi"_s, 1, c.price}};
        odd.lines[0].cost_price = c.cost;
        odd.lines[0].purchase_price_base_snapshot = c.base_cost;
        const std::int64_t bad = writer.add_sale(odd).id;
        EXPECT_EQ(refusal_message<ValueError>([&] { PricingStackModel::transaction_items(cursor(), bad); }),
                  c.message);
    }
}

// Each unit returned gives back 900 of promotion. Each return's discount share is the cumulative
// share minus what earlier returns took: 100 × 1/3 = 33, 100 × 2/3 = 66 and 100 × 3/3 = 100, so
// the steps are 33, 33 and 34. Net is 9,000 - 900 - 33 = 8,067, and 8,066 on the last return.
TEST_F(StoredSalePricingTest, ReturnsOneAtATimeGiveBackTheLineShareExactly) {
    StoredSale stored = cash_sale(member_, 24200);
    StoredLine a{kopi_, u"Kopi"_s, 3, 9000};
    a.regular_price = 10000;
    a.unit_promo_discount = 900;
    a.allocated_discount = 100;
    stored.lines = {a};
    const WrittenSale written = StoredSaleWriter(cursor(), admin_user_.id).add_sale(stored);
    const std::int64_t sale = written.id;
    const std::int64_t item = written.line_ids[0];

    // Promotion 2,700 and discount 100 over 3 units: cumulative shares 900/33, 1,800/66, 2,700/100.
    const struct {
        Rupiah promo, discount, cumulative_discount, net;
    } steps[] = {{900, 33, 33, 8067}, {900, 33, 66, 8067}, {900, 34, 100, 8066}};
    for (const auto& step : steps) {
        const ReturnDiscountAllocations result =
            ManualDiscountModel::calculate_return_allocations(cursor(), sale, {{item, 1}});
        ASSERT_EQ(result.items.size(), 1u);
        const ReturnDiscountItem& given = result.items[0];
        EXPECT_EQ(given.gross_return_value, 9000);
        EXPECT_EQ(given.original_promo_discount, 2700);
        EXPECT_EQ(given.promo_returned_amount, step.promo);
        EXPECT_EQ(given.after_promo_return_value, 9000 - step.promo);
        EXPECT_EQ(given.discount_returned_amount, step.discount);
        EXPECT_EQ(given.cumulative_discount_returned, step.cumulative_discount);
        EXPECT_EQ(given.net_return_value_before_points, step.net);
        EXPECT_EQ(result.net_return_value_before_points, step.net);
        // Booking the return makes the next calculation start from the new cumulative figures.
        book_return(sale, item, 1, given);
    }
    // All three units have been returned, so a fourth is refused.
    EXPECT_EQ(refusal_message<ValueError>([&] {
                  ManualDiscountModel::calculate_return_allocations(cursor(), sale, {{item, 1}});
              }),
              u"Qty retur melebihi Qty transaksi."_s);
}

TEST_F(StoredSalePricingTest, ReturnRequestsAreSummedPerLineAndCheckedAgainstTheSale) {
    StoredSaleWriter writer(cursor(), admin_user_.id);
    StoredSale stored = cash_sale(std::nullopt, 30000);
    StoredLine a{kopi_, u"Kopi"_s, 3, 10000};
    a.allocated_discount = 10;
    const StoredLine b{teh_, u"Teh"_s, 4, 5000};
    stored.lines = {a, b};
    const WrittenSale written = writer.add_sale(stored);
    const std::int64_t sale = written.id;
    const std::int64_t first = written.line_ids[0];
    const std::int64_t second = written.line_ids[1];
    const std::int64_t other_sale = writer.add_sale(cash_sale(std::nullopt, 5000)).id;
    const std::int64_t foreign = writer.add_line(other_sale, b);

    // The first line named twice counts once as 3: the whole line, the whole 10.
    const ReturnDiscountAllocations result = ManualDiscountModel::calculate_return_allocations(
        cursor(), sale, {{first, 1}, {second, 1}, {first, 2}});
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[0].transaction_item_id, first);
    EXPECT_EQ(result.items[0].discount_returned_amount, 10);
    EXPECT_EQ(result.items[1].transaction_item_id, second);
    EXPECT_EQ(result.items[1].discount_returned_amount, 0);
    EXPECT_EQ(result.gross_return_value, 35000);
    EXPECT_EQ(result.net_return_value_before_points, 34990);

    // An empty request gives no items and zero totals rather than a refusal.
    const ReturnDiscountAllocations empty =
        ManualDiscountModel::calculate_return_allocations(cursor(), sale, {});
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.gross_return_value, 0);

    // A line from another sale is refused as not found. Asking for 5 of a line sold as 4 is
    // refused as too many.
    EXPECT_EQ(refusal_message<ValueError>([&] {
                  ManualDiscountModel::calculate_return_allocations(cursor(), sale, {{foreign, 1}});
              }),
              u"Item transaksi untuk diskon retur tidak ditemukan."_s);
    EXPECT_EQ(refusal_message<ValueError>([&] {
                  ManualDiscountModel::calculate_return_allocations(cursor(), sale, {{second, 5}});
              }),
              u"Qty retur melebihi Qty transaksi."_s);
}

}  // namespace
}  // namespace talvor::testing
