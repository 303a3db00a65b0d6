#include <gtest/gtest.h>

#include <set>

#include "database/models/member_point_model.h"
#include "database/write_transaction.h"
#include "services/member_service.h"
#include "support/stored_sale.h"
#include "users_test_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Member sales stored with their pricing snapshots, and the point figures read back from them.
class MemberPointPricingTest : public UsersDatabaseTest {
  protected:
    void SetUp() override {
        UsersDatabaseTest::SetUp();
        admin_user_ = add_user(u"admin"_s, u"admin"_s);
        admin_ = session_for(admin_user_);
        ProductBuilder products(admin_);
        kopi_ = products.add(u"Kopi"_s, 10000, 7000).id;
        teh_ = products.add(u"Teh"_s, 5000, 4000).id;
        cursor().execute(u"INSERT INTO members (name) VALUES ('Bu Siti')"_s);
        member_ = cursor().lastrowid();
    }

    // The worked sale: A 3 × 8,100 (regular 10,000, member 9,000, promotion 900) with 1,215 of the
    // manual discount, cost 7,000; B 2 × 5,000 with 500, cost 4,000. Line profits 2,085 and 1,500.
    struct Sale {
        std::int64_t id = 0;
        std::int64_t line_a = 0;
        std::int64_t line_b = 0;
    };
    Sale add_worked_sale(Rupiah stored_profit = 3585, const QVariant& cost_a = 7000) {
        StoredSaleWriter writer(cursor(), admin_user_.id);
        Sale sale;
        sale.id = writer.add_sale(member_, 32585, stored_profit);
        StoredLine a{kopi_, u"Kopi"_s};
        a.qty = 3;
        a.price = 9000;
        a.purchase_price_base_snapshot = cost_a;
        a.regular_price = 10000;
        a.unit_promo_discount = 900;
        a.allocated_discount = 1215;
        StoredLine b{teh_, u"Teh"_s};
        b.qty = 2;
        b.price = 5000;
        b.purchase_price_base_snapshot = 4000;
        b.allocated_discount = 500;
        sale.line_a = writer.add_line(sale.id, a);
        sale.line_b = writer.add_line(sale.id, b);
        cursor().execute(
            u"INSERT INTO transaction_payments (transaction_id, payment_method, amount, created_at) "
            u"VALUES (?, 'Cash', 32585, '2025-05-05 07:00:00')"_s,
            {QVariant::fromValue(sale.id)});
        return sale;
    }
    void record_points(std::int64_t sale_id, Rupiah profit) {
        WriteTransaction transaction(cursor());
        MemberPointModel::record_sale(cursor(), sale_id, member_,
                                      MemberPointModel::policy(profit, 32585, 0, 0), admin_,
                                      u"CHK-%1"_s.arg(sale_id));
        transaction.commit();
    }

    TestUser admin_user_;
    UserRef admin_;
    std::int64_t kopi_ = 0;
    std::int64_t teh_ = 0;
    std::int64_t member_ = 0;
};

TEST_F(MemberPointPricingTest, ReturnReadsLineProfitsFromTheSaleItself) {
    const Sale sale = add_worked_sale();
    record_points(sale.id, 3585);  // 358 points earned

    WriteTransaction transaction(cursor());
    // One of three units of line A: cumulative profit 2,085 / 3 = 695; reversal 358 × 695 / 3,585 = 69.
    const std::vector<ReturnedItem> one{{sale.line_a, 1, 9000, 7695}};
    const ReturnPointEffect rebuilt = MemberPointModel::calculate_return(cursor(), sale.id, one);
    EXPECT_EQ(rebuilt.cumulative_return_gross_profit, 695);
    EXPECT_EQ(rebuilt.reversed_earned_points, 69);
    EXPECT_EQ(rebuilt.return_value_before_points, 7695);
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
    StoredSaleWriter writer(cursor(), admin_user_.id);
    const std::int64_t sale = writer.add_sale(std::nullopt, 5000);
    StoredLine odd{teh_, u"Teh"_s};
    odd.price = 5000;
    odd.cost_price = 3333.5;
    const std::int64_t item = writer.add_line(sale, odd);
    WriteTransaction transaction(cursor());
    const ReturnPointEffect effect = MemberPointModel::calculate_return(cursor(), sale, {{item, 1, 5000}});
    EXPECT_FALSE(effect.summary.has_value());
    EXPECT_EQ(effect.monetary_return_after_points, 5000);
}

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
    std::set<QString> expected;
    for (const auto& c : cases) {
        const Sale sale = add_worked_sale(c.sale_profit, c.cost_a);
        record_points(sale.id, c.summary_profit);
        if (c.mismatch) expected.insert(QString::number(sale.id));
    }
    const PointIntegrityReport report = MemberPointService(admin_).reconcile();
    std::set<QString> found;
    for (const PointAnomaly& anomaly : report.anomalies) {
        EXPECT_EQ(anomaly.code, u"POINT_PRICING_PROFIT_MISMATCH"_s) << anomaly.detail.toStdString();
        found.insert(anomaly.record_id);
        if (anomaly.detail.contains(u"HPP"_s))
            EXPECT_EQ(anomaly.detail, u"HPP snapshot harus berupa integer rupiah."_s);
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(report.anomaly_count, 3);
    EXPECT_FALSE(report.ok);
}

}  // namespace
}  // namespace talvor::testing
