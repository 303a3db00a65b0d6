/*
 * Checks PaymentDraft, the widget-free payment state. set_figures supplies the total,
 * select_method picks a way of paying, add_allocation confirms split shares and set_cash records
 * the cash handed over. Rows, change, debt, cash_needed and the change line are all derived from
 * these inputs. Further tests cover the split status, method names, the price breakdown text and
 * point redemption against a balance and a limit.
 */
#include <gtest/gtest.h>

#include "ui/pages/cashier/payment_draft.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

using Rows = std::vector<PaymentRow>;

// The third PaymentRow field is left empty, so expected rows only equal rows that also leave it
// empty.
PaymentRow row(const QString& method, Rupiah amount) {
    return {method, amount, std::nullopt};
}

// Only the total is set, and every other figure keeps its default value.
PaymentDraft draft_of(Rupiah total) {
    PaymentDraft draft;
    PaymentFigures figures;
    figures.total = total;
    draft.set_figures(figures);
    return draft;
}

// One way of paying: the method, the shares confirmed in the split editor, the cash handed over, and
// what follows from them.
struct DraftCase {
    const char* name;
    Rupiah total;
    QString method;
    // Shares confirmed in order through add_allocation. These are empty for single methods.
    std::vector<std::pair<QString, Rupiah>> shares;
    Rupiah cash;
    Rows rows;
    // A negative value means the cash handed over is short of what is due.
    Rupiah change;
    Rupiah debt;
    bool cash_needed;
    // The expected text of change_line(true). Spacing after "Rp" differs between lines, so each is
    // matched exactly.
    QString change_line;
    bool danger;
};

// Worked debt cases: with a 100,000 debt and 30,000 in cash, the rows are Cash 30,000 and Hutang
// 70,000, leaving a debt of 70,000. With 120,000 in cash, a single Cash row of 100,000 remains
// with 20,000 in change. A split of QRIS 30,000 against 100,000 leaves 70,000 unallocated, which
// the change line reports without the danger flag.
TEST(PaymentDraftTest, RowsChangeDebtAndTheChangeLineFollowTheWayOfPaying) {
    const std::vector<DraftCase> cases{
        {"cash with change",
         25000,
         u"Cash"_s,
         {},
         50000,
         {row(u"Cash"_s, 25000)},
         25000,
         0,
         true,
         u"Kembalian: Rp 25.000"_s,
         false},
        {"cash short",
         25000,
         u"Cash"_s,
         {},
         20000,
         {row(u"Cash"_s, 25000)},
         -5000,
         0,
         true,
         u"Kurang Bayar: Rp 5.000"_s,
         true},
        {"debt with a part paid",
         100000,
         u"Hutang"_s,
         {},
         30000,
         {row(u"Cash"_s, 30000), row(u"Hutang"_s, 70000)},
         0,
         70000,
         true,
         u"Sisa Hutang: Rp 70.000"_s,
         true},
        {"debt overpaid",
         100000,
         u"Hutang"_s,
         {},
         120000,
         {row(u"Cash"_s, 100000)},
         20000,
         0,
         true,
         u"Kembalian: Rp 20.000"_s,
         false},
        {"qris",
         40000,
         u"QRIS"_s,
         {},
         90000,
         {row(u"QRIS"_s, 40000)},
         0,
         0,
         false,
         u"Status Pembayaran: Lunas"_s,
         false},
        {"split with cash change",
         100000,
         u"Split"_s,
         {{u"Cash"_s, 60000}, {u"QRIS"_s, 40000}},
         70000,
         {row(u"Cash"_s, 60000), row(u"QRIS"_s, 40000)},
         10000,
         0,
         true,
         u"Kembalian: Rp 10.000"_s,
         false},
        {"split with a cash share short",
         100000,
         u"Split"_s,
         {{u"Cash"_s, 60000}, {u"QRIS"_s, 40000}},
         60000,
         {row(u"Cash"_s, 60000), row(u"QRIS"_s, 40000)},
         0,
         0,
         true,
         u"Kembalian: Rp 0"_s,
         false},
        {"split without a cash share",
         100000,
         u"Split"_s,
         {{u"QRIS"_s, 50000}, {u"Transfer"_s, 50000}},
         0,
         {row(u"QRIS"_s, 50000), row(u"Transfer"_s, 50000)},
         0,
         0,
         false,
         u"Kembalian: Rp 0"_s,
         false},
        {"split with debt",
         100000,
         u"Split"_s,
         {{u"Cash"_s, 20000}, {u"Hutang"_s, 80000}},
         20000,
         {row(u"Cash"_s, 20000), row(u"Hutang"_s, 80000)},
         0,
         80000,
         true,
         u"Sisa Hutang: Rp 80.000"_s,
         false},
        {"split not yet covering",
         100000,
         u"Split"_s,
         {{u"QRIS"_s, 30000}},
         0,
         {row(u"QRIS"_s, 30000)},
         0,
         0,
         false,
         u"Sisa Alokasi: Rp70.000"_s,
         false},
    };
    for (const DraftCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentDraft draft = draft_of(c.total);
        // The method is chosen before any shares are added. add_allocation returns nothing when it
        // accepts a share, hence ASSERT_FALSE.
        ASSERT_TRUE(draft.select_method(c.method));
        for (const auto& [method, amount] : c.shares)
            ASSERT_FALSE(draft.add_allocation(method, amount));
        // Cash is set last because a Cash share raises the cash to that share's amount. Setting it
        // afterwards gives each case its own cash figure. For example, 70,000 against a Cash share
        // of 60,000 yields 10,000 in change.
        draft.set_cash(c.cash);
        EXPECT_EQ(draft.rows(), c.rows);
        EXPECT_EQ(draft.change(), c.change);
        EXPECT_EQ(draft.debt_remaining(), c.debt);
        EXPECT_EQ(draft.cash_needed(), c.cash_needed);
        EXPECT_EQ(draft.change_line(true).text, c.change_line);
        EXPECT_EQ(draft.change_line(true).danger, c.danger);
    }
}

// A fresh split has nothing allocated, so the remainder offered for the next share is the whole
// 100,000. After Cash 50,000 and QRIS 30,000, the remainder is 20,000, and the cash rises to
// 50,000 to cover the Cash share.
TEST(PaymentDraftTest, ASplitStartsWithTheWholeTargetLeftAndASingleMethodDropsIt) {
    PaymentDraft draft = draft_of(100000);
    ASSERT_TRUE(draft.select_method(u"Split"_s));
    EXPECT_EQ(draft.remaining(), 100000) << "nothing is allocated before the cashier confirms a share";
    EXPECT_EQ(draft.split_status(), u"Dialokasikan Rp0 · Sisa Rp100.000"_s);
    EXPECT_EQ(draft.offered_allocation(), 100000);

    ASSERT_FALSE(draft.add_allocation(u"Cash"_s, 50000));
    ASSERT_FALSE(draft.add_allocation(u"QRIS"_s, 30000));
    EXPECT_EQ(draft.remaining(), 20000);
    EXPECT_EQ(draft.offered_allocation(), 20000);
    EXPECT_EQ(draft.cash(), 50000) << "the cash handed over covers the cash share";
    // A second QRIS share replaces the first instead of adding to it. The allocations become Cash
    // 50,000 and QRIS 50,000, not 130,000 in total.
    ASSERT_FALSE(draft.add_allocation(u"QRIS"_s, 50000));
    EXPECT_EQ(draft.allocations(), (PaymentDraft::Allocations{{u"Cash"_s, 50000}, {u"QRIS"_s, 50000}}));
    EXPECT_EQ(draft.add_allocation(u"Transfer"_s, 0),
              u"Isi nominal lebih dari nol, lalu konfirmasi dengan Tambah."_s);

    // Re-choosing the split keeps its shares; another single method takes the whole target instead.
    ASSERT_TRUE(draft.select_method(u"Split"_s));
    EXPECT_TRUE(draft.explicit_split());
    ASSERT_TRUE(draft.select_method(u"QRIS"_s));
    EXPECT_FALSE(draft.explicit_split());
    EXPECT_EQ(draft.rows(), (Rows{row(u"QRIS"_s, 100000)}));

    // An unknown method is refused, while "Tunai" is accepted and stored as "Cash".
    EXPECT_FALSE(draft.select_method(u"Cek"_s));
    EXPECT_TRUE(draft.select_method(u"Tunai"_s));
    EXPECT_EQ(draft.method(), u"Cash"_s);
}

// The breakdown starts from the catalog subtotal and subtracts the member saving, the promo and
// the manual discount. Here 40,000 − 4,000 − 1,000 − 5,000 gives the total of 30,000.
TEST(PaymentDraftTest, TheBreakdownAddsUpFromRegularPricesAndPointsShowWhatIsDue) {
    PaymentDraft draft;
    PaymentFigures figures;
    figures.catalog_subtotal = 40000;
    figures.member_saving = 4000;
    figures.automatic_promo_discount = 1000;
    figures.subtotal_after_promo = 35000;
    figures.gross_subtotal = 35000;
    figures.discount_amount = 5000;
    figures.total = 30000;
    draft.set_figures(figures);
    EXPECT_EQ(draft.breakdown(u" · "_s),
              u"Subtotal Rp40.000 · Hemat Member -Rp4.000 · Promo -Rp1.000 · Diskon Manual -Rp5.000"_s);
    EXPECT_EQ(draft.total_text(), u"TOTAL Rp 30.000"_s);
    EXPECT_EQ(draft.pay_text(), u"SELESAIKAN Rp30.000"_s);

    // Balance 5,000 with a per-transaction limit of 2,500. A Cash share is added first so that
    // redemption can be seen dropping it.
    draft.set_member_points(5000, 2500);
    ASSERT_FALSE(draft.add_allocation(u"Cash"_s, 30000));
    struct Redemption {
        std::int64_t points;
        std::optional<QString> refusal;
        std::int64_t redeemed;
    };
    // The attempts run in order on one draft. A redemption below the 1,000 minimum, or above the
    // 2,500 limit, is refused and leaves nothing redeemed. Redeeming 2,000 is accepted.
    const std::vector<Redemption> redemptions{
        {900, u"Minimal penggunaan poin adalah 1.000 poin."_s, 0},
        {3000, u"Nominal poin melebihi saldo atau batas transaksi."_s, 0},
        {2000, std::nullopt, 2000},
    };
    for (const Redemption& r : redemptions) {
        EXPECT_EQ(draft.redeem_points(r.points), r.refusal) << r.points;
        EXPECT_EQ(draft.redeemed_points(), r.redeemed) << r.points;
    }
    EXPECT_FALSE(draft.explicit_split()) << "shares made for the old target go";
    // The amount due becomes 30,000 − 2,000. The headline switches to the BAYAR wording, and the
    // breakdown gains the total and the points line.
    EXPECT_EQ(draft.payment_target(), 28000);
    EXPECT_EQ(draft.total_text(), u"BAYAR Rp 28.000"_s);
    EXPECT_EQ(draft.pay_text(), u"SELESAIKAN Rp28.000"_s);
    EXPECT_EQ(draft.breakdown(u" · "_s),
              u"Subtotal Rp40.000 · Hemat Member -Rp4.000 · Promo -Rp1.000 · Diskon Manual -Rp5.000 · "
              u"Total Rp30.000 · Poin -Rp2.000"_s);

    // A lower limit from a new preview drops a redemption above it.
    draft.set_member_points(5000, 900);
    // A limit of 900 is below both the 2,000 already redeemed and the 1,000 minimum. The
    // redemption is dropped, and the points can no longer be used.
    EXPECT_EQ(draft.redeemed_points(), 0);
    EXPECT_FALSE(draft.points_usable());
    draft.clear_member_points();
    EXPECT_FALSE(draft.member_present());
}

}  // namespace
}  // namespace talvor::ui
