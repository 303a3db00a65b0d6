/*
 * Drives the returns page in a shown, active window with Qt key events, and checks each of its
 * four tab steps (find, lines, settle, confirm) along with what the database holds afterwards. The
 * fixture takes its sale, shift and stock helpers from ReturnTest and calls ensure_application
 * before any widget is built. A ScopedDialogResponder in each test records message boxes, so a
 * refusal can be checked by its text instead of waiting on a user. The first test walks a whole
 * return by keyboard; the second checks what the page refuses before anything is written.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest/QTest>

#include "support/return_fixtures.h"
#include "support/ui_application.h"
#include "ui/pages/returns/return_page.h"
#include "ui/pages/returns/return_receipt_dialog.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

// The returns page taken through its four steps by keyboard alone.
namespace talvor::testing {
namespace {

class ReturnPageTest : public ReturnTest {
  protected:
    // ensure_application runs in the constructor, so the application is in place before the test
    // body builds the page.
    ReturnPageTest() { ensure_application(); }

    // Sends one key to target, then drains the event queue, so that any focus moves or step
    // changes the key queued have happened before the next assertion reads them.
    static void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }
    // Keys go to whatever holds focus, so the test follows focus the way a keyboard user does
    // instead of picking widgets directly.
    static QWidget* focused() { return QApplication::focusWidget(); }
};

TEST_F(ReturnPageTest, AdministratorReturnsTwoUnitsByKeyboardThroughTheFourSteps) {
    // The shift is kept because the refund's cash movement is later looked up by its id.
    const Shift shift = open_shift(admin_);
    // Returning two of the three Beras gives a 40000 refund below, which is 20000 per unit.
    const std::int64_t sale = sell(admin_, {{beras_, 3}, {minyak_, 1}}, cash(70000));
    // The page finds a sale by its invoice text, so that text is read back from the row the sale
    // wrote.
    const QString invoice =
        db_.cursor().scalar(u"SELECT invoice FROM transactions WHERE id = ?"_s, {QVariant::fromValue(sale)}).toString();
    ui::ScopedDialogResponder dialogs;

    auto page = std::make_unique<ui::ReturnPage>(ui::PageContext{admin_, nullptr});
    page->resize(1024, 576);
    page->show();
    page->activateWindow();
    // Typed keys reach a widget only in the active window, so the test waits for activation before
    // typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->load_page_data();
    // Until an invoice is found, the lines step is disabled, so the tab bar cannot skip ahead.
    EXPECT_FALSE(page->steps()->isTabEnabled(ui::ReturnPage::LinesStep));

    // Step 1: the invoice, then Enter.
    page->invoice_edit()->setFocus();
    QTest::keyClicks(focused(), invoice);
    press(focused(), Qt::Key_Return);
    ASSERT_EQ(page->steps()->currentIndex(), ui::ReturnPage::LinesStep);
    // One row per sale line: Beras and Minyak.
    ASSERT_EQ(page->lines_table()->rowCount(), 2);

    // Step 2: the first line's quantity has the focus; two Beras.
    ASSERT_EQ(focused(), page->stepper(0)->field());
    QTest::keyClicks(focused(), u"2"_s);
    QApplication::processEvents();
    EXPECT_EQ(page->stepper(0)->value(), 2);
    EXPECT_EQ(page->preview().total_return_amount, 40000);
    EXPECT_TRUE(page->preview().requires_refund_method);
    // Ctrl+Return is the key that moves the page from one step to the next.
    press(focused(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(page->steps()->currentIndex(), ui::ReturnPage::SettleStep);

    // Step 3: a refund is due, so the method has the focus; the reason is required.
    ASSERT_EQ(focused(), page->method_combo());
    // With no reason typed, Ctrl+Return leaves the page on the settle step and moves focus to the
    // reason edit.
    press(focused(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(page->steps()->currentIndex(), ui::ReturnPage::SettleStep);
    EXPECT_EQ(focused(), page->reason_edit());
    page->method_combo()->setFocus();
    press(focused(), Qt::Key_Down);  // "Tunai"
    EXPECT_EQ(page->method_combo()->currentData().toString(), u"Cash"_s);
    // The restock box sits between the method combo and the reason edit in Tab order, so two Tabs
    // reach the reason.
    press(focused(), Qt::Key_Tab);  // the restock box, on
    press(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), page->reason_edit());
    QTest::keyClicks(focused(), u"Kemasan sobek"_s);
    press(focused(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(page->steps()->currentIndex(), ui::ReturnPage::ConfirmStep);
    const QString confirmation = page->confirmation_label()->text();
    EXPECT_TRUE(confirmation.contains(u"Unit diretur: 2 unit"_s)) << confirmation.toStdString();
    EXPECT_TRUE(confirmation.contains(u"Refund aktual: Rp40.000"_s)) << confirmation.toStdString();

    // Step 4: confirm. The return is written and its receipt shown; the page starts over.
    press(focused(), Qt::Key_Return, Qt::ControlModifier);
    // No dialog may appear; if one does, its text is printed.
    EXPECT_EQ(dialogs.count(), 0) << dialogs.last().text.toStdString();
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM returns"_s), 1);
    // With restock on, the two returned units go back into stock: 99 is the stock after selling
    // three Beras and returning two.
    EXPECT_EQ(stock_of(beras_), 99);
    EXPECT_EQ(scalar(u"SELECT amount FROM cash_movements WHERE movement_type = 'RETURN_CASH' AND shift_id = ?"_s,
                     {QVariant::fromValue(shift.id)}),
              40000);
    EXPECT_TRUE(page->last_receipt().contains(u"BUKTI RETUR"_s));
    EXPECT_NE(page->findChild<ui::ReturnReceiptDialog*>(), nullptr);
    // After the receipt, the page starts over at find, and the lines step is disabled again until
    // a new invoice is found.
    EXPECT_EQ(page->steps()->currentIndex(), ui::ReturnPage::FindStep);
    EXPECT_FALSE(page->steps()->isTabEnabled(ui::ReturnPage::LinesStep));
    EXPECT_EQ(page->history_table()->model()->rowCount(), 1);
    // The stored totals still agree with their ledgers after the return is written.
    EXPECT_TRUE(ledger_disagreements().empty());
}

// What the page refuses before anything is written: nothing chosen, and more than is left.
TEST_F(ReturnPageTest, StepperStopsAtWhatIsLeftAndAnEmptyChoiceIsRefused) {
    open_shift(admin_);
    // This sale's only line is returned in full at once, so nothing is left to return from it.
    const std::int64_t sale = sell(admin_, {{beras_, 2}}, cash(40000));
    ReturnService(admin_).process_return(request(sale, {{line_ids(sale).at(beras_.id), 2}}, u"Cash"_s));
    // This sale's Minyak is returned, which leaves only its one Beras returnable.
    const std::int64_t other = sell(admin_, {{beras_, 1}, {minyak_, 1}}, cash(30000));
    ReturnService(admin_).process_return(request(other, {{line_ids(other).at(minyak_.id), 1}}, u"Cash"_s));
    ui::ScopedDialogResponder dialogs;
    ui::ReturnPage page({admin_, nullptr});

    page.open_invoice_for_return(
        db_.cursor().scalar(u"SELECT invoice FROM transactions WHERE id = ?"_s, {QVariant::fromValue(sale)}).toString());
    // An invoice with nothing left is refused with a single message and never reaches the lines
    // step.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, u"Transaksi ini tidak lagi memiliki barang yang dapat diretur."_s);

    page.open_invoice_for_return(
        db_.cursor().scalar(u"SELECT invoice FROM transactions WHERE id = ?"_s, {QVariant::fromValue(other)}).toString());
    ASSERT_EQ(page.lines_table()->rowCount(), 2);
    // The Minyak row is used up, so its stepper is disabled and its hint shows a maximum of 0.
    ui::ReturnQuantityStepper* used_up = page.stepper(1);
    EXPECT_FALSE(used_up->isEnabled());
    EXPECT_EQ(used_up->hint()->text(), u"Maks. 0 pcs · Habis"_s);
    // Asking for 5 when only 1 is left clamps the value to 1.
    page.stepper(0)->set_value(5);
    EXPECT_EQ(page.stepper(0)->value(), 1);
    // With every quantity at zero, moving on is refused with a message and the page stays on the
    // lines step.
    page.stepper(0)->set_value(0);
    page.go_to_settlement();
    EXPECT_EQ(dialogs.last().text, u"Pilih minimal satu barang untuk diretur."_s);
    EXPECT_EQ(page.steps()->currentIndex(), ui::ReturnPage::LinesStep);
}

}  // namespace
}  // namespace talvor::testing
