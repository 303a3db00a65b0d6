/*
 * Checks the PaymentPanel widget, shown at a fixed size so that visibility checks are meaningful.
 * Tests feed it a plain total or full PaymentFigures, choose methods, type cash, confirm split
 * shares, and apply member points. They read the results back through get_payments,
 * get_change_amount, the labels with their "tone" property, the pay button and the
 * allocations_changed signal. Other tests cover zero totals, the processing state, and the context
 * drawer that the panel places in its parent window.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "support/ui_application.h"
#include "ui/pages/cashier/payment_panel.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

using Rows = std::vector<PaymentRow>;

PaymentRow row(const QString& method, Rupiah amount) {
    return {method, amount, std::nullopt};
}

// The argument order differs from the field order. For example, figures(30000, 31000, 1000, 40000,
// 4000, 5000, 31000) sets total 30,000, gross 31,000, manual discount 1,000, catalog 40,000,
// member saving 4,000, promo 5,000 and after-promo 31,000.
PaymentFigures figures(Rupiah total, Rupiah gross, Rupiah discount = 0, Rupiah catalog = 0, Rupiah member = 0,
                       Rupiah promo = 0, Rupiah after_promo = 0) {
    PaymentFigures result;
    result.total = total;
    result.gross_subtotal = gross;
    result.discount_amount = discount;
    result.catalog_subtotal = catalog;
    result.member_saving = member;
    result.automatic_promo_discount = promo;
    result.subtotal_after_promo = after_promo;
    return result;
}

// ApplicationFirst is a base class, so it is constructed before the panel member.
class PaymentPanelTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    PaymentPanelTest() {
        panel_.resize(360, 700);
        panel_.show();
    }
    PaymentPanel panel_;
};

// One payment situation: the method, the cash typed, and what the panel must hand to checkout.
struct PaymentCase {
    const char* name;
    Rupiah total;
    QString method;
    Rupiah cash;
    // Empty when the split has no allocations yet.
    Rows payments;
    Rupiah change;
    // Left empty when the case does not check the change line.
    QString change_line;
    bool danger;
};

// "Tunai" reads as Cash. A debt with nothing paid books the whole total as a Hutang row. QRIS and
// Transfer ignore typed cash and book the exact total.
TEST_F(PaymentPanelTest, PaymentRowsChangeAndChangeLinePerMethod) {
    const std::vector<PaymentCase> cases{
        {"cash with change",
         25000,
         u"Cash"_s,
         50000,
         {row(u"Cash"_s, 25000)},
         25000,
         u"Kembalian: Rp 25.000"_s,
         false},
        {"cash short",
         25000,
         u"Cash"_s,
         20000,
         {row(u"Cash"_s, 25000)},
         -5000,
         u"Kurang Bayar: Rp 5.000"_s,
         true},
        {"tunai reads as cash",
         25000,
         u"Tunai"_s,
         25000,
         {row(u"Cash"_s, 25000)},
         0,
         u"Kembalian: Rp 0"_s,
         false},
        {"debt with a part paid",
         100000,
         u"Hutang"_s,
         30000,
         {row(u"Cash"_s, 30000), row(u"Hutang"_s, 70000)},
         0,
         u"Sisa Hutang: Rp 70.000"_s,
         true},
        {"debt overpaid in cash",
         100000,
         u"Hutang"_s,
         120000,
         {row(u"Cash"_s, 100000)},
         20000,
         u"Kembalian: Rp 20.000"_s,
         false},
        {"debt with nothing paid",
         40000,
         u"Hutang"_s,
         0,
         {row(u"Hutang"_s, 40000)},
         0,
         u"Sisa Hutang: Rp 40.000"_s,
         true},
        {"qris ignores cash",
         40000,
         u"QRIS"_s,
         90000,
         {row(u"QRIS"_s, 40000)},
         0,
         u"Status Pembayaran: Lunas"_s,
         false},
        {"transfer",
         40000,
         u"Transfer"_s,
         0,
         {row(u"Transfer"_s, 40000)},
         0,
         u"Status Pembayaran: Lunas"_s,
         false},
        {"split without allocations", 40000, u"Split"_s, 0, {}, 0, {}, false},
    };
    for (const PaymentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset, so one case's method, cash or shares never carry into the
        // next.
        panel_.reset_payments();
        panel_.set_total(c.total);
        ASSERT_TRUE(panel_.select_payment_method(c.method));
        panel_.cash_edit()->set_value(c.cash);
        EXPECT_EQ(panel_.get_payments(), c.payments);
        EXPECT_EQ(panel_.get_change_amount(), c.change);
        if (!c.change_line.isEmpty()) {
            EXPECT_EQ(panel_.change_label()->text(), c.change_line);
            EXPECT_EQ(panel_.change_label()->property("tone").toString(),
                      c.danger ? u"danger"_s : u"success"_s);
        }
    }
    // An unknown method is refused, and the method stays as the last case left it.
    EXPECT_FALSE(panel_.select_payment_method(u"Cek"_s));
    EXPECT_EQ(panel_.get_payment_method(), u"Split"_s);
}

// A quick amount below the 25,000 total, such as 10,000, still sets the cash to the full total. A
// larger one, such as 50,000, is taken as given. After the cash is cleared, the exact-cash button
// sets it back to the total.
TEST_F(PaymentPanelTest, QuickAmountsNeverLeaveTheSaleUnderpaid) {
    panel_.set_total(25000);
    panel_.choose_quick_amount(10000);
    EXPECT_EQ(panel_.get_cash(), 25000);
    panel_.choose_quick_amount(50000);
    EXPECT_EQ(panel_.get_cash(), 50000);
    EXPECT_EQ(panel_.change_label()->text(), u"Kembalian: Rp 25.000"_s);
    panel_.clear_cash();
    QTest::mouseClick(panel_.exact_cash_button(), Qt::LeftButton);
    EXPECT_EQ(panel_.get_cash(), 25000);
}

// The debt warning shows while Hutang is chosen without a member and hides once a member is
// available. With the member gone and Cash chosen it stays hidden. A Hutang share added afterwards
// brings it back.
TEST_F(PaymentPanelTest, DebtWithoutMemberWarnsUntilAMemberIsAttached) {
    panel_.set_total(100000);
    panel_.select_payment_method(u"Hutang"_s);
    EXPECT_TRUE(panel_.debt_warning_label()->isVisible());
    panel_.set_debt_member_available(true);
    EXPECT_FALSE(panel_.debt_warning_label()->isVisible());
    panel_.set_debt_member_available(false);
    panel_.select_payment_method(u"Cash"_s);
    EXPECT_FALSE(panel_.debt_warning_label()->isVisible());
    // A debt share in an explicit split needs the member as much as the debt method does.
    panel_.add_allocation(u"Hutang"_s, 10000);
    EXPECT_TRUE(panel_.debt_warning_label()->isVisible());
}

TEST_F(PaymentPanelTest, SplitAllocationsReplaceInPlaceAndSummariseTheRemainder) {
    panel_.set_total(100000);
    panel_.select_payment_method(u"Split"_s);
    // The spy starts after Split is chosen, so it counts allocation changes only.
    QSignalSpy changed(&panel_, &PaymentPanel::allocations_changed);
    panel_.add_allocation(u"Cash"_s, 50000);
    panel_.add_allocation(u"QRIS"_s, 30000);
    EXPECT_EQ(panel_.split_status_label()->text(), u"Dialokasikan Rp80.000 · Sisa Rp20.000"_s);
    EXPECT_EQ(panel_.get_payments(), (Rows{row(u"Cash"_s, 50000), row(u"QRIS"_s, 30000)}));
    EXPECT_EQ(panel_.split_amount_edit()->value(), 20000) << "the remainder is offered, not allocated";
    EXPECT_EQ(panel_.get_cash(), 50000) << "cash is raised to its allocation";

    panel_.add_allocation(u"QRIS"_s, 50000);
    EXPECT_EQ(panel_.get_payments(), (Rows{row(u"Cash"_s, 50000), row(u"QRIS"_s, 50000)}));
    EXPECT_EQ(panel_.split_status_label()->text(), u"Dialokasikan Rp100.000 · Sisa Rp0"_s);
    // Three changes: Cash added, QRIS added, and QRIS replaced.
    EXPECT_EQ(changed.count(), 3);

    // A zero share is refused with a message on the summary line, adds no row and emits no change.
    panel_.add_allocation(u"Transfer"_s, 0);
    EXPECT_EQ(panel_.split_summary_label()->text(),
              u"Isi nominal lebih dari nol, lalu konfirmasi dengan Tambah."_s);
    EXPECT_EQ(panel_.get_payments().size(), 2U);

    // Over-allocation is shown, not blocked.
    panel_.add_allocation(u"Transfer"_s, 5000);
    EXPECT_TRUE(panel_.change_label()->isVisible());
    EXPECT_EQ(panel_.change_label()->text(), u"Sisa Alokasi: Rp5.000"_s);

    ASSERT_TRUE(panel_.remove_allocation(u"QRIS"_s));
    ASSERT_TRUE(panel_.remove_allocation(u"Transfer"_s));
    EXPECT_TRUE(panel_.explicit_split());
    // Another single method takes the whole target: the split's shares are not booked under it.
    panel_.select_payment_method(u"QRIS"_s);
    EXPECT_FALSE(panel_.explicit_split());
    EXPECT_EQ(panel_.get_payments(), (Rows{row(u"QRIS"_s, 100000)}));
    // Four more changes: the Transfer share, the two removals, and the switch to QRIS. The refused
    // zero share emits none, which is why the count is 7.
    EXPECT_EQ(changed.count(), 7);
}

// The cash area appears only once a Cash share exists. With a share of 60,000 and 100,000 handed
// over, the change is 40,000.
TEST_F(PaymentPanelTest, ASplitWithACashShareTakesTheCashHandedOver) {
    panel_.set_total(100000);
    panel_.select_payment_method(u"Split"_s);
    ASSERT_TRUE(panel_.show_context_drawer(PaymentPanel::kSplitMode));
    EXPECT_EQ(panel_.split_summary_label()->text(),
              u"Total Rp100.000 · Dialokasikan Rp0 · Sisa Rp100.000 · Kembalian Cash Rp0"_s);
    EXPECT_EQ(panel_.split_status_label()->text(), u"Dialokasikan Rp0 · Sisa Rp100.000"_s);
    EXPECT_FALSE(panel_.cash_area()->isVisible());

    panel_.add_allocation(u"QRIS"_s, 40000);
    EXPECT_FALSE(panel_.cash_area()->isVisible()) << "no cash share, no cash to take";
    panel_.add_allocation(u"Cash"_s, 60000);
    EXPECT_TRUE(panel_.cash_area()->isVisible());
    panel_.cash_edit()->set_value(100000);
    EXPECT_EQ(panel_.get_change_amount(), 40000);
    EXPECT_TRUE(panel_.change_label()->isVisible());
    EXPECT_EQ(panel_.change_label()->text(), u"Kembalian: Rp 40.000"_s);
}

TEST_F(PaymentPanelTest, RedeemedPointsLowerWhatIsDueOnTheBigFigureAndThePayButton) {
    // Here the member saving, the 5,000 promo and the 1,000 manual discount take the 40,000
    // catalog subtotal down to a total of 30,000.
    panel_.set_total(figures(30000, 31000, 1000, 40000, 4000, 5000, 31000));
    panel_.set_member_points(5000, 2500);
    panel_.add_allocation(u"Cash"_s, 30000);
    QSignalSpy changed(&panel_, &PaymentPanel::allocations_changed);

    EXPECT_EQ(panel_.apply_redeem_points(900), u"Minimal penggunaan poin adalah 1.000 poin."_s);
    EXPECT_EQ(panel_.apply_redeem_points(3000), u"Nominal poin melebihi saldo atau batas transaksi."_s);
    EXPECT_EQ(panel_.get_redeemed_points(), 0);
    EXPECT_EQ(panel_.apply_redeem_points(2000), QString());
    // Only the accepted redemption emits a change. The two refusals leave the allocations
    // untouched.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(panel_.explicit_split()) << "points drop the allocations";
    EXPECT_EQ(panel_.payment_target(), 28000);
    // The Cash share is dropped, and the single Cash row takes the new target of 30,000 − 2,000.
    EXPECT_EQ(panel_.get_payments(), (Rows{row(u"Cash"_s, 28000)}));
    EXPECT_EQ(panel_.pay_button()->text(), u"SELESAIKAN Rp28.000"_s);
    EXPECT_EQ(panel_.total_label()->text(), u"BAYAR Rp 28.000"_s);
    EXPECT_EQ(
        panel_.breakdown_label()->text(),
        u"Subtotal Rp40.000  ·  Hemat Member -Rp4.000  ·  Promo -Rp5.000  ·  Diskon Manual -Rp1.000  ·  "
        u"Total Rp30.000  ·  Poin -Rp2.000"_s);
    // The figures carry a manual discount of 1,000, so its remove button is expected to be visible
    // within the panel.
    EXPECT_TRUE(panel_.discount_remove_button()->isVisibleTo(&panel_));

    // A lower limit from a new preview drops a redemption above it.
    panel_.set_member_points(5000, 1500);
    EXPECT_EQ(panel_.get_redeemed_points(), 0);
    panel_.clear_member_points();
    EXPECT_FALSE(panel_.member_present());
}

// Each call replaces the previous point state on the same panel. The button needs a positive
// balance and a limit of at least 1,000. A negative balance is shown as 0 and treated like a zero
// balance.
TEST_F(PaymentPanelTest, PointRedemptionNeedsABalanceAndALimitOfAThousand) {
    struct Case {
        std::int64_t balance, limit;
        bool usable;
        QString line;
    };
    const std::vector<Case> cases{
        {5000, 800, false, u"Saldo 5.000 · Minimal 1.000 · Maksimal 800"_s},
        {5000, 1000, true, u"Saldo 5.000 · Minimal 1.000 · Maksimal 1.000"_s},
        {0, 5000, false, u"Saldo 0 · Saldo poin belum dapat digunakan."_s},
        {-20, -5, false, u"Saldo 0 · Saldo poin belum dapat digunakan."_s},
    };
    for (const Case& c : cases) {
        panel_.set_member_points(c.balance, c.limit);
        EXPECT_EQ(panel_.use_points_button()->isEnabled(), c.usable) << c.line.toStdString();
        EXPECT_EQ(panel_.point_label()->text(), c.line);
    }
}

TEST_F(PaymentPanelTest, ZeroTotalsAndProcessing) {
    // A zero total with a gross of 15,000 is a free sale. It books no payment rows, and the change
    // label says it is ready to process.
    panel_.set_total(figures(0, 15000));
    EXPECT_TRUE(panel_.zero_payment_label()->isVisible());
    EXPECT_TRUE(panel_.get_payments().empty());
    EXPECT_EQ(panel_.change_label()->text(), u"Transaksi Rp0 siap diproses"_s);

    // A plain zero total also has a gross of zero, which reads as an empty cart, so the free-sale
    // label is hidden.
    panel_.set_total(0);
    EXPECT_FALSE(panel_.zero_payment_label()->isVisible()) << "an empty cart is not a free sale";

    panel_.set_total(12000);
    // The button is enabled first, so the disabled state below can only come from set_processing.
    // Ending processing restores the pay text for the 12,000 total.
    panel_.pay_button()->setEnabled(true);
    panel_.set_processing(true);
    EXPECT_EQ(panel_.pay_button()->text(), u"Sedang memproses…"_s);
    EXPECT_FALSE(panel_.pay_button()->isEnabled());
    panel_.set_processing(false);
    EXPECT_EQ(panel_.pay_button()->text(), u"SELESAIKAN Rp12.000"_s);
}

// The panel is created with the host as its parent, so the host deletes it.
TEST_F(PaymentPanelTest, TheDrawerOpensByModeAndClosesOnEscape) {
    QWidget host;
    host.resize(1200, 800);
    PaymentPanel* panel = new PaymentPanel(&host);
    panel->setGeometry(840, 60, 340, 700);
    host.show();
    EXPECT_FALSE(panel->show_context_drawer(u"other"_s));
    ASSERT_TRUE(panel->show_context_drawer(PaymentPanel::kSplitMode));
    EXPECT_EQ(panel->drawer()->parentWidget(), &host);
    // The drawer is moved into the host window and placed left of the panel. The panel starts at x
    // 840, so a drawer 390 wide at x 442 ends at 832, leaving 8 pixels before the panel. It is
    // aligned with the panel's top at y 60.
    EXPECT_EQ(panel->drawer()->geometry(), QRect(442, 60, 390, 440));
    EXPECT_EQ(panel->context_drawer_mode(), PaymentPanel::kSplitMode);

    // Leaving split closes its drawer.
    panel->select_payment_method(u"Split"_s);
    panel->select_payment_method(u"QRIS"_s);
    EXPECT_FALSE(panel->context_drawer_open());

    ASSERT_TRUE(panel->show_context_drawer(PaymentPanel::kMethodsMode));
    QSignalSpy requested(panel, &PaymentPanel::payment_method_requested);
    // Choosing a method in the drawer emits a request carrying the method name and closes the
    // drawer.
    QTest::mouseClick(panel->drawer()->findChild<QPushButton*>(u"paymentDrawerHutang"_s), Qt::LeftButton);
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toString(), u"Hutang"_s);
    EXPECT_FALSE(panel->context_drawer_open());

    ASSERT_TRUE(panel->show_context_drawer(PaymentPanel::kAdjustmentsMode));
    QTest::keyClick(panel->drawer()->findChild<QPushButton*>(u"paymentManualDiscountButton"_s),
                    Qt::Key_Escape);
    EXPECT_FALSE(panel->context_drawer_open());
    // With the drawer already closed, hiding it again reports false.
    EXPECT_FALSE(panel->hide_context_drawer());
}

}  // namespace
}  // namespace talvor::ui
