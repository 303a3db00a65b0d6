/*
 * Stores member sales with point evidence and checks the point figures that the return
 * calculation, the integrity report and the cashier preview read back from them.
 * MemberPointPricingTest writes the worked sale of the pricing stack through StoredSaleWriter,
 * then records its point summary in a separate write transaction, so every test first adds a sale
 * and then records points for it. Return tests compare figures rebuilt from the stored lines with
 * figures passed in explicitly. The integrity test feeds reconcile sales whose summary, sale row
 * or cost disagree. PointPreviewTest adds a member price, a percent promotion and an opening
 * balance, then quotes checkout points for a cart repriced through both services.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "database/write_transaction.h"
#include "models/member_model.h"
#include "models/member_point_model.h"
#include "services/member_service.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "support/cart_lines.h"
#include "support/sale_fixtures.h"
#include "support/worked_pricing_shop.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Member sales stored with their pricing snapshots, and the point figures read back from them.
class MemberPointPricingTest : public WorkedPricingShopTest {
  protected:
    // The worked sale of the pricing stack with its cash payment row; line A costs `cost_a`.
    struct Sale {
        // Ids of the written sale and of its first and second lines, taken from WrittenSale in
        // line order.
        std::int64_t id = 0;
        std::int64_t line_a = 0;
        std::int64_t line_b = 0;
    };
    // Starts from the worked sale for member_ and overrides the stored gross profit and the first
    // line's purchase cost, so a test can make either disagree with what the lines rebuild. cost_a
    // is a QVariant so that a fractional cost such as 7000.5 can be stored.
    Sale add_worked_sale(Rupiah stored_profit = 3585, const QVariant& cost_a = 7000) {
        StoredSale stored = worked_pricing_sale(kopi_, teh_, member_);
        stored.gross_profit = stored_profit;
        stored.lines[0].purchase_price_base_snapshot = cost_a;
        // The one cash row of 32,585 equals the total the policy is given in record_points, so
        // reconciliation finds no payment gap and only pricing anomalies remain in the integrity
        // test.
        stored.payments = {PaymentRow{u"Cash"_s, 32585, std::nullopt}};
        const WrittenSale written = StoredSaleWriter(cursor(), admin_user_.id).add_sale(stored);
        return Sale{written.id, written.line_ids[0], written.line_ids[1]};
    }
    // Books the summary and ledger rows inside a committed write transaction, because the writers
    // refuse to run outside one. The balance is 0 and nothing is redeemed, so only earned points
    // are booked: a profit of 3,585 earns a tenth, 358. The key CHK-<sale id> stays unique per
    // sale because a repeated key is refused.
    void record_points(std::int64_t sale_id, Rupiah profit) {
        WriteTransaction transaction(cursor());
        MemberPointModel::record_sale(cursor(), sale_id, member_,
                                      MemberPointModel::policy(profit, 32585, 0, 0), admin_,
                                      u"CHK-%1"_s.arg(sale_id));
        transaction.commit();
    }
};

TEST_F(MemberPointPricingTest, ReturnReadsLineProfitsFromTheSaleItself) {
    const Sale sale = add_worked_sale();
    record_points(sale.id, 3585);  // 358 points earned

    // calculate_return runs inside an open write transaction here, as it does when a return is
    // booked.
    WriteTransaction transaction(cursor());
    // One of three units of line A: cumulative profit 2,085 / 3 = 695; reversal 358 × 695 / 3,585 = 69.
    const std::vector<ReturnedItem> one{{sale.line_a, 1, 9000, 7695}};
    // With no line profits given, the calculation rebuilds them from the sale's stored lines and
    // snapshots. The item's last field, 7,695, comes back as the return value before points.
    const ReturnPointEffect rebuilt = MemberPointModel::calculate_return(cursor(), sale.id, one);
    EXPECT_EQ(rebuilt.cumulative_return_gross_profit, 695);
    EXPECT_EQ(rebuilt.reversed_earned_points, 69);
    EXPECT_EQ(rebuilt.return_value_before_points, 7695);
    // Line A's 2,085 over 3 units and line B's 1,500 over 2 units add up to the 3,585 sale profit.
    // Passing them explicitly must give the same reversal and cumulative profit as the rebuild.
    const ReturnPointEffect given = MemberPointModel::calculate_return(
        cursor(), sale.id, one, {{sale.line_a, 3, 2085}, {sale.line_b, 2, 1500}});
    EXPECT_EQ(given.reversed_earned_points, rebuilt.reversed_earned_points);
    EXPECT_EQ(given.cumulative_return_gross_profit, rebuilt.cumulative_return_gross_profit);

    // Everything back: every earned point.
    const ReturnPointEffect all = MemberPointModel::calculate_return(
        cursor(), sale.id, {{sale.line_a, 3, 9000, 23085}, {sale.line_b, 2, 5000, 9500}});
    EXPECT_EQ(all.cumulative_return_gross_profit, 3585);
    EXPECT_EQ(all.reversed_earned_points, 358);
}

TEST_F(MemberPointPricingTest, ReturnOfAnOlderSaleWithoutEvidenceNeverReadsItsLines) {
    // A fractional cost would refuse the rebuild; a sale without point evidence must not need it.
    StoredSale stored = cash_sale(std::nullopt, 5000);
    stored.lines = {StoredLine{teh_, u"Teh"_s, 1, 5000}};
    stored.lines[0].cost_price = 3333.5;
    const WrittenSale written = StoredSaleWriter(cursor(), admin_user_.id).add_sale(stored);
    const std::int64_t sale = written.id;
    const std::int64_t item = written.line_ids[0];
    WriteTransaction transaction(cursor());
    const ReturnPointEffect effect =
        MemberPointModel::calculate_return(cursor(), sale, {{item, 1, 5000, std::nullopt}});
    // No summary comes back, so nothing is withheld for points and the full 5,000 is refunded as
    // money.
    EXPECT_FALSE(effect.summary.has_value());
    EXPECT_EQ(effect.monetary_return_after_points, 5000);
}

// Four sales share one reconcile run. Each case sets the profit recorded in the point summary, the
// gross profit stored on the sale row and line A's cost, and marks whether that sale must be
// flagged. Only the first case agrees on all three.
TEST_F(MemberPointPricingTest, IntegrityReportComparesSummariesWithTheRebuiltProfit) {
    const struct {
        const char* what;
        Rupiah summary_profit;
        Rupiah sale_profit;
        QVariant cost_a;
        bool mismatch;
    } cases[] = {
        {"consistent", 3585, 3585, 7000, false},
        {"summary claims more profit", 5000, 3585, 7000, true},
        {"sale row claims another profit", 3585, 4000, 7000, true},
        {"a cost the rebuild refuses", 3585, 3585, 7000.5, true},
    };
    // Holds the sale ids as strings, the form PointAnomaly::record_id takes, for the cases marked
    // as mismatches.
    std::set<QString> expected;
    for (const auto& c : cases) {
        const Sale sale = add_worked_sale(c.sale_profit, c.cost_a);
        record_points(sale.id, c.summary_profit);
        if (c.mismatch) expected.insert(QString::number(sale.id));
    }
    const PointIntegrityReport report = MemberPointService(admin_).reconcile();
    std::set<QString> found;
    for (const PointAnomaly& anomaly : report.anomalies) {
        // Any anomaly with another code, such as a payment anomaly, fails here with its detail
        // printed.
        EXPECT_EQ(anomaly.code, u"POINT_PRICING_PROFIT_MISMATCH"_s) << anomaly.detail.toStdString();
        found.insert(anomaly.record_id);
        // A detail that mentions HPP must be exactly the integer-rupiah message, the refusal the
        // 7000.5 cost case produces.
        if (anomaly.detail.contains(u"HPP"_s)) {
            EXPECT_EQ(anomaly.detail, u"HPP snapshot harus berupa integer rupiah."_s);
        }
    }
    EXPECT_EQ(found, expected);
    // Three of the four cases disagree, and the report as a whole is not ok.
    EXPECT_EQ(report.anomaly_count, 3);
    EXPECT_FALSE(report.ok);
}

// The cashier's point preview over a cart repriced by the current rules.
class PointPreviewTest : public MemberPointPricingTest {
  protected:
    // Adds a cashier session for the previews, a member price of 9,000 for Kopi, a percent
    // promotion on Kopi for all customers, and an opening balance of 5,000 points. The opening
    // balance is inserted straight into the ledger, which accepts inserts while refusing updates
    // and deletes. The preview reports it as balance_before.
    void SetUp() override {
        MemberPointPricingTest::SetUp();
        kasir_ = session_for(add_user(u"kasir"_s, u"kasir"_s));
        ProductMemberPriceService(admin_).save(kopi_, u"BASE"_s, 9000);
        PromotionRuleValues promotion;
        promotion.promo_code = u"KOPI10"_s;
        promotion.name = u"Kopi hemat"_s;
        promotion.product_id = QVariant::fromValue(kopi_);
        promotion.sale_unit = u"BASE"_s;
        promotion.customer_scope = u"ALL"_s;
        promotion.discount_mode = u"PERCENT"_s;
        // For PERCENT the value is in hundredths of a percent. Here 1000 is 10 %, taking the 9,000
        // member price to 8,100 as the first preview test asserts. discount_request(PERCENT, 500)
        // likewise means 5 %.
        promotion.requested_value = QVariant::fromValue<qint64>(1000);
        promotion.minimum_qty = QVariant::fromValue<qint64>(1);
        promotion.starts_at = u"2025-05-01 00:00:00"_s;
        promotion.ends_at = u"2025-06-01 00:00:00"_s;
        promotion.priority = QVariant::fromValue<qint64>(0);
        ProductPromotionService(admin_).save(promotion);
        cursor().execute(
            u"INSERT INTO member_point_ledger (member_id, event_type, points_delta, source_type, "
            u"source_id, policy_version, request_key, created_at) VALUES (?, 'OPENING_BALANCE', "
            u"5000, 'migration_v21', ?, 'MIGRATION_V21', 'OPEN', '2025-05-05 06:00:00')"_s,
            {QVariant::fromValue(member_), QVariant::fromValue(member_)});
    }

    // Kopi 3 and Teh 2, priced for the member as the cart would: the worked example's lines.
    CartItems member_cart() const {
        // Both lines start at the regular price, Kopi 3 × 10,000 and Teh 2 × 5,000. The member
        // price is applied first, and the promotion then takes 10 % off it: 3 × 8,100 + 2 × 5,000
        // = 34,300.
        CartItems items{cart_line(kopi_, 10000, 10000, 3), cart_line(teh_, 5000, 5000, 2)};
        const std::optional<Member> member = MemberModel().get_by_id(member_);
        ProductMemberPriceService(kasir_).reprice_items(items, member);
        ProductPromotionService(kasir_).reprice_items(items, member);
        return items;
    }

    TestClock clock_;
    UserRef kasir_;
};

TEST_F(PointPreviewTest, PolicyOnTheProfitAfterEveryPricingLayer) {
    const CartItems items = member_cart();
    ASSERT_EQ(items[0].price_after_promotion(), 8100);
    const MemberPointService service(kasir_);
    // Profit after pricing 3,585 (5 % manual discount): limit min(5,000, 32,585, 1,792); 358 earned.
    const PointPolicy quoted =
        service.preview_checkout(member_, items, 32585, 0, discount_request(u"PERCENT"_s, 500));
    // The 5 % discount on 34,300 is 1,715, which gives the 32,585 total passed in. The same 1,715
    // off the undiscounted profit of 5,300 leaves 3,585.
    EXPECT_EQ(quoted.gross_profit_before_points, 3585);
    EXPECT_EQ(quoted.redeem_limit_snapshot, 1792);
    EXPECT_EQ(quoted.earned_points, 358);
    EXPECT_EQ(quoted.balance_before, 5000);
    // Redeeming 1,500 leaves 2,085 eligible: 208 earned, 5,000 - 1,500 + 208.
    const PointPolicy redeemed =
        service.preview_checkout(member_, items, 32585, 1500, discount_request(u"PERCENT"_s, 500));
    EXPECT_EQ(redeemed.earned_points, 208);
    EXPECT_EQ(redeemed.balance_after, 3708);
    // Without the discount: 34,300 total, profit 5,300.
    EXPECT_EQ(service.preview_checkout(member_, items, 34300).gross_profit_before_points, 5300);
}

// Each case must throw ValueError with the exact message. 32,586 is one rupiah off the discounted
// total, and 1,793 is one point above the 1,792 limit. An unknown id and an inactive member share
// one message.
TEST_F(PointPreviewTest, Refusals) {
    const std::int64_t inactive = MemberBuilder(admin_).add(u"Pasif"_s, false);
    CartItems unpriced = member_cart();
    unpriced[0] = cart_line(kopi_, 10000, 10000, 3);  // the regular price claimed for a member
    const ManualDiscountRequest five = discount_request(u"PERCENT"_s, 500);
    const MemberPointService service(kasir_);
    const struct {
        const char* what;
        std::function<void()> action;
        QString message;
    } cases[] = {
        {"unknown member", [&] { service.preview_checkout(member_ + 100, member_cart(), 32585, 0, five); },
         u"Member tidak valid atau sedang nonaktif."_s},
        {"inactive member", [&] { service.preview_checkout(inactive, member_cart(), 32585, 0, five); },
         u"Member tidak valid atau sedang nonaktif."_s},
        {"stale member price", [&] { service.preview_checkout(member_, unpriced, 32585, 0, five); },
         u"Harga member telah berubah. Perbarui keranjang sebelum melanjutkan."_s},
        {"total of another discount",
         [&] { service.preview_checkout(member_, member_cart(), 32586, 0, five); },
         u"Total preview poin tidak sesuai diskon."_s},
        {"above half the profit",
         [&] { service.preview_checkout(member_, member_cart(), 32585, 1793, five); },
         u"Poin melebihi batas 50% laba kotor transaksi."_s},
    };
    for (const auto& c : cases) {
        // c.what labels a failing case in the test output.
        EXPECT_EQ(refusal_message<ValueError>(c.action), c.message) << c.what;
    }
    // An empty session is refused with PermissionError; that refusal wins over the empty cart and
    // zero total.
    EXPECT_EQ(
        refusal_message<PermissionError>([&] { MemberPointService({}).preview_checkout(member_, {}, 0); }),
        u"Session sudah tidak aktif. Silakan masuk kembali."_s);
}

}  // namespace
}  // namespace talvor::testing
