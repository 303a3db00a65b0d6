/*
 * Drives the debts page, the operating expense dialog and the cash page's expenses tab through
 * focus changes and key events, then checks labels, tables and stored records. Each fixture
 * combines application setup with a debt-shop database fixture, whose helpers (open_shift,
 * debt_sale, expenses, scalar) seed and query state. Inside a test the steps are ordered like user
 * actions, and each step relies on the state the previous one left behind. ScopedDialogResponder
 * blocks catch each modal prompt so its title and text can be asserted, and each block's scope
 * limits which prompts it records.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QtTest/QTest>

#include "support/debt_shop.h"
#include "support/ui_application.h"
#include "ui/pages/cash/cash_page.h"
#include "ui/pages/cash/operating_expense_dialog.h"
#include "ui/pages/debts/debt_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/rupiah_line_edit.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Base classes are constructed in declaration order, so ApplicationFirst's constructor runs before
// DebtShopTest's.
class DebtPagesTest : public testing::ApplicationFirst, public testing::DebtShopTest {
  protected:
    // Focus is set with a tab reason before the key is sent, as keyboard navigation would do. The
    // default Space key activates a focused button.
    static void press(QWidget* widget, Qt::Key key = Qt::Key_Space) {
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, key);
    }
};

TEST_F(DebtPagesTest, TheDebtsPageTakesAPaymentAndSettlesTheDebtFromTheKeyboard) {
    open_shift(admin_);
    // The returned sale id is used later to find this same row under the third status tab.
    const std::int64_t sale = debt_sale(admin_, 0, 50000);
    DebtPage page({admin_, nullptr});
    page.resize(1200, 700);
    page.show();
    // Data is loaded explicitly after show; with one 50000 debt the table holds one active row and
    // the total shows Rp50.000.
    page.load_page_data();
    ASSERT_EQ(page.table()->model()->rowCount(), 1);
    EXPECT_EQ(page.total_label()->text(), u"Total piutang aktif: Rp50.000"_s);
    EXPECT_FALSE(page.amount_edit()->isEnabled());

    {
        // With no row selected, record_payment must raise exactly one warning instead of paying.
        // The scope ends right after, so later prompts are not recorded.
        ScopedDialogResponder dialogs;
        page.record_payment();
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().title, u"Hutang"_s);
        EXPECT_EQ(dialogs.last().text, u"Pilih transaksi hutang terlebih dahulu."_s);
    }

    // Down from an unselected table selects the first row.
    press(page.table(), Qt::Key_Down);
    ASSERT_NE(page.table()->selected_debt(), nullptr);
    EXPECT_EQ(page.selection_label()->text(), u"Bu Ani · %1 · Sisa Rp50.000"_s.arg(page.table()->selected_debt()->invoice));
    // The preview is the remaining amount minus the typed amount: 50000 − 20000 = 30000.
    QTest::keyClicks(page.amount_edit(), u"20000"_s);
    EXPECT_EQ(page.preview_label()->text(), u"Sisa setelah pembayaran: Rp30.000"_s);
    // Return in the amount field submits the payment. The reload afterwards clears the field but
    // keeps the same debt selected, now with 30000 left.
    QTest::keyClick(page.amount_edit(), Qt::Key_Return);
    EXPECT_EQ(page.feedback_label()->text(), u"Pembayaran hutang berhasil dicatat."_s);
    EXPECT_TRUE(page.amount_edit()->text().isEmpty());
    ASSERT_NE(page.table()->selected_debt(), nullptr);  // still selected after the reload
    EXPECT_EQ(page.table()->selected_debt()->debt_amount, 30000);

    // The fill button copies the remaining 30000 into the amount, so the preview reaches Rp0 and
    // marks the debt as settled.
    press(page.fill_button());
    EXPECT_EQ(page.amount_edit()->value(), 30000);
    EXPECT_EQ(page.preview_label()->text(), u"Sisa setelah pembayaran: Rp0 · Lunas"_s);
    page.method_combo()->setCurrentIndex(1);  // QRIS
    QTest::keyClicks(page.note_edit(), u"QR-77"_s);
    // Paying the full remainder settles the debt, so the active list becomes empty.
    press(page.pay_button());
    EXPECT_EQ(page.table()->model()->rowCount(), 0);  // nothing active any more

    // Two Right presses move from tab 0 to tab 2, where the settled sale is listed.
    page.status_tabs()->setFocus();
    QTest::keyClick(page.status_tabs(), Qt::Key_Right);
    QTest::keyClick(page.status_tabs(), Qt::Key_Right);
    EXPECT_EQ(page.status_tabs()->currentIndex(), 2);
    press(page.table(), Qt::Key_Down);
    ASSERT_NE(page.table()->selected_debt(), nullptr);
    EXPECT_EQ(page.table()->selected_debt()->id, sale);
    EXPECT_FALSE(page.amount_edit()->isEnabled());  // settled: nothing to pay
    EXPECT_FALSE(page.pay_button()->isEnabled());
    QTest::keyClick(page.table(), Qt::Key_Return);
    // front() is only read when the history is non-empty, so an empty history yields an empty list
    // and a plain mismatch. The note typed earlier must come back as the reference number.
    const QStringList history = debts(admin_).get_payment_history(sale).empty()
                                    ? QStringList{}
                                    : QStringList{debts(admin_).get_payment_history(sale).front().payment_method,
                                                  *debts(admin_).get_payment_history(sale).front().reference_number};
    EXPECT_EQ(history, (QStringList{u"QRIS"_s, u"QR-77"_s}));
    EXPECT_TRUE(ledger_disagreements().empty());
}

// A first "Posting" that fails leaves a draft; the next press posts that same draft.
TEST_F(DebtPagesTest, TheExpenseDialogKeepsPostingTheDraftItSaved) {
    const OperatingExpenseService service(admin_);
    const ExpenseCategoryService categories(admin_);
    OperatingExpenseDialog dialog(service, categories);
    dialog.show();
    EXPECT_EQ(dialog.impact_label()->text(), u"Draft belum memengaruhi Kas, shift, Dashboard, atau Laporan."_s);
    QTest::keyClicks(dialog.description_edit(), u"Token listrik"_s);
    QTest::keyClicks(dialog.amount_edit(), u"50000"_s);

    {
        ScopedDialogResponder dialogs;
        // Posting with no open shift raises one warning, yet the dialog has already saved a draft.
        press(dialog.post_button());  // no shift is open yet
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().title, u"Pengeluaran Operasional"_s);
        EXPECT_EQ(dialogs.last().text, u"Belum ada shift aktif. Buka shift terlebih dahulu."_s);
    }
    ASSERT_TRUE(dialog.saved());
    EXPECT_EQ(dialog.saved()->status, u"DRAFT"_s);
    EXPECT_EQ(dialog.post_button()->text(), u"Posting"_s);

    // After the shift opens with 100000, posting the saved draft takes 50000 out of expected cash,
    // leaving 50000.
    open_shift(admin_, 100000);
    press(dialog.post_button());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.posted());
    // A count of one shows that the second press posted the existing draft rather than inserting a
    // new row.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM operating_expenses"_s), 1);
    EXPECT_EQ(ShiftService(admin_).get_active_summary().expected_cash, 50000);

    // Transfer asks for its reference and shows that the drawer is not touched.
    OperatingExpenseDialog second(service, categories);
    // Choosing this method opens the notes section and enables the reference field.
    second.method_combo()->setCurrentIndex(2);
    EXPECT_TRUE(second.notes_toggle()->isChecked());
    EXPECT_TRUE(second.reference_edit()->isEnabled());
    EXPECT_EQ(second.impact_label()->text(), u"QRIS/Transfer tidak memengaruhi kas fisik laci."_s);
    {
        ScopedDialogResponder dialogs;
        // Saving a draft with no amount is rejected with one warning, and nothing is saved.
        press(second.draft_button());
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().text, u"Nominal harus integer rupiah lebih dari nol."_s);
    }
    EXPECT_FALSE(second.saved());
}

TEST_F(DebtPagesTest, TheExpensesTabPostsAndCancelsDraftsAndTheCashBookFollows) {
    // The shift opens with 100000, and the two drafts of 20000 and 5000 are created directly
    // through the service before the page loads.
    open_shift(admin_, 100000);
    const std::int64_t listrik = category(u"LISTRIK"_s);
    expenses(admin_).create_draft(expense(listrik, 20000, u"Cash"_s, u"Listrik Mei"_s));
    expenses(admin_).create_draft(expense(listrik, 5000, u"Cash"_s, u"Salah ketik"_s));
    CashPage page({admin_, nullptr});
    page.resize(1366, 768);
    page.show();
    page.load_page_data();
    ExpensesTab* tab = page.expenses_tab();
    ASSERT_NE(tab, nullptr);
    page.tabs()->setCurrentWidget(tab);
    ASSERT_EQ(tab->table()->model()->rowCount(), 2);
    EXPECT_EQ(tab->draft_card()->value(), u"2 draft"_s);

    // Newest first: "Salah ketik" is the first row.
    press(tab->table(), Qt::Key_Down);
    {
        // The queued input answer supplies the cancellation reason the cancel button asks for.
        ScopedDialogResponder dialogs({DialogAnswer::input(u"Dobel"_s)});
        press(tab->cancel_button());
        EXPECT_EQ(dialogs.last().title, u"Batalkan Pengeluaran"_s);
    }
    EXPECT_EQ(tab->cancelled_card()->value(), u"1 item"_s);

    tab->search_edit()->setFocus();
    // Searching "Mei" and pressing Return narrows the table to the single draft whose note
    // contains it.
    QTest::keyClicks(tab->search_edit(), u"Mei"_s);
    QTest::keyClick(tab->search_edit(), Qt::Key_Return);
    ASSERT_EQ(tab->table()->model()->rowCount(), 1);
    press(tab->table(), Qt::Key_Down);
    press(tab->post_button());
    EXPECT_EQ(tab->shown_expenses().front().status, u"POSTED"_s);
    EXPECT_EQ(tab->total_card()->value(), u"Rp20.000"_s);
    EXPECT_TRUE(tab->post_button()->isHidden());  // a posted expense keeps only "Detail"
    // Expected cash is 100000 − 20000 = 80000; the cancelled 5000 draft does not count.
    EXPECT_EQ(page.overview_cards().expected->value(), u"Rp80.000"_s);
    ASSERT_FALSE(page.shown_movements().empty());
    EXPECT_EQ(page.shown_movements().front().movement_type, u"OPERATING_EXPENSE_CASH"_s);
}

}  // namespace
}  // namespace talvor::ui
