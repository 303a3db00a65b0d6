/*
 * Drives the cashier page end to end as a user would, with real key clicks, mouse clicks and focus
 * changes against a test database. The fixture sets a supervisor PIN for the admin, adds three
 * products (one with a 40-piece pack) and one member, and opens the page as a shown, active
 * window. Modal dialogs are answered in two ways: ModalScript polls for the active modal window
 * and runs one step per new window, while ScopedDialogResponder answers requests that go through
 * the dialog seam and records them. The tests cover the sale flow, receipts, scanner routing,
 * shortcuts, holds, search, the quantity editor, the member field, error reporting and layout at
 * several window sizes.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <deque>
#include <functional>

#include "database/connection.h"
#include "database/database.h"
#include "models/ledger_check_model.h"
#include "services/held_cart_service.h"
#include "services/member_service.h"
#include "services/product_service.h"
#include "services/shift_service.h"
#include "services/supervisor_authorization_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/dialogs/receipt_dialog.h"
#include "ui/dialogs/shift_dialogs.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/pages/cashier/cart_panel.h"
#include "ui/pages/cashier/cashier_page.h"
#include "ui/pages/cashier/manual_discount_dialog.h"
#include "ui/pages/cashier/member_bar.h"
#include "ui/pages/cashier/payment_panel.h"
#include "ui/pages/cashier/product_panel.h"
#include "ui/pages/cashier/scanner_input_router.h"
#include "ui/pages/cashier/shift_bar.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Set as the admin's supervisor PIN in the fixture and typed into the approval dialog.
const QString kPin = u"482915"_s;
// Coffee, noodles and tea are the fixture's barcodes; noodles is the one with a pack unit.
const QString kCoffee = u"8991001000011"_s;
const QString kNoodles = u"8991001000028"_s;
const QString kTea = u"8991001000035"_s;

// Answers the modal windows that an action opens, in order: each step gets the window in front and
// returns once it has dealt with it.
class ModalScript : public QObject {
  public:
    using Step = std::function<void(QWidget*)>;
    // Works by polling rather than by waiting: every 5 ms the timer looks at the active modal
    // widget. Steps run strictly in the order given, one per distinct modal window.
    explicit ModalScript(std::deque<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A window already handled is skipped, so a dialog that is still closing cannot
            // consume the next step. last_ is a QPointer and becomes null once that dialog is
            // destroyed.
            if (!modal || modal == last_ || steps_.empty() || !modal->isVisible()) return;
            last_ = modal;
            // The step is taken off the queue before it runs, so a step that opens the next modal
            // leaves done() and the queue in a consistent state.
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(modal);
        });
        timer_.start();
    }
    // True once every step has run; wait_for polls this.
    bool done() const { return steps_.empty(); }

  private:
    std::deque<Step> steps_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

// Casts the modal to the expected dialog type. A mismatch fails the test non-fatally and names the
// window class that actually appeared.
template <class T>
T* as(QWidget* modal) {
    auto* found = qobject_cast<T*>(modal);
    EXPECT_NE(found, nullptr) << "unexpected window " << modal->metaObject()->className();
    return found;
}

// Opens its own cursor and returns COUNT(*) for the table; the tests use it to check how many
// sales were booked.
std::int64_t count_rows(const QString& table) {
    Cursor cursor(Database().connection());
    return cursor.scalar(u"SELECT COUNT(*) FROM "_s + table).toLongLong();
}

class CashierPageTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    // Stock levels set here are what the sale tests count down from: coffee 100, noodles 200, tea
    // 50.
    CashierPageTest() {
        SupervisorAuthorizationService pins;
        // The PIN is set with the admin's own password and session, so later approvals can use the
        // admin username with kPin.
        EXPECT_TRUE(pins.set_pin(admin_user_.id, admin_user_.password, kPin, kPin, admin_).ok);
        testing::ProductBuilder products(admin_);
        coffee_ = products.add(fields(kCoffee, u"Kopi Sachet"_s, 3500, 2000), 100);
        // Noodles get a 40-piece pack ("dus") priced 110.000, which is what makes the page ask for
        // a unit when it is added.
        ProductFields noodles = fields(kNoodles, u"Mie Goreng"_s, 3000, 2200);
        noodles.pack_unit = u"dus"_s;
        noodles.pack_qty = 40;
        noodles.sell_price_pack = 110000;
        noodles_ = products.add(noodles, 200);
        tea_ = products.add(fields(kTea, u"Teh Botol"_s, 5000, 3500), 50);
        // The member code given here is what the member field looks up in the tests.
        member_id_ =
            MemberService(admin_).insert({u"Budi Santoso"_s, u"081234567890"_s, {}, {}, u"MBR-0007"_s});
    }

    static ProductFields fields(const QString& barcode, const QString& name, Rupiah price, double cost) {
        ProductFields result;
        result.barcode = barcode;
        result.name = name;
        result.price = price;
        result.cost_price = cost;
        return result;
    }

    // The page is shown and activated before it is returned, because shortcuts and keyboard focus
    // only work in an active window. EXPECT is used here because gtest's ASSERT cannot return from
    // a function that returns a value.
    std::unique_ptr<CashierPage> open_page(const UserRef& session, int width = 1280, int height = 800) {
        auto page = std::make_unique<CashierPage>(PageContext{session, nullptr});
        page->resize(width, height);
        page->show();
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        return page;
    }

    // Keys as a scanner types them: one burst, then Enter, into whatever has the focus.
    static void scan(const QString& code) {
        // Keys go to whatever holds the focus, so the page's scanner router has to decide whether
        // the burst is a scan. Nothing here sends keys to the search field directly.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        for (const QChar character : code)
            QTest::keyClick(target, character.toLatin1());
        QTest::keyClick(target, Qt::Key_Return);
    }

    static void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, code, modifiers);
    }

    // The window is active again after a modal dialog and `widget` has the focus.
    static void give_focus(QWidget* widget) {
        // A modal dialog can leave the page window inactive, so the window is activated and
        // awaited before focus is set. Otherwise focusWidget() would not be the widget asked for.
        widget->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget->window()));
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    static void focus_member_and_type(CashierPage& page, const QString& text) {
        // focus_member moves the focus to the member field first, so the typed code lands there
        // and Enter looks the member up.
        page.focus_member();
        QTest::keyClicks(page.member_bar()->field(), text);
        QTest::keyClick(page.member_bar()->field(), Qt::Key_Return);
    }

    // Waits up to 3 seconds for every scripted modal to have been handled.
    static void wait_for(const ModalScript& script) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 3000));
    }

    testing::TestDatabase db_;
    testing::UserBuilder users_;
    testing::TestUser admin_user_ = users_.admin(u"pemilik"_s);
    testing::TestUser kasir_user_ = users_.kasir(u"kasir1"_s);
    UserRef admin_ = testing::session_for(admin_user_);
    UserRef kasir_ = testing::session_for(kasir_user_);
    // Filled by the constructor so tests can compare stock and cart lines by product id.
    Product coffee_, noodles_, tea_;
    std::int64_t member_id_ = 0;
};

// Runs a whole sale from opening the shift to the receipt, then checks the cart reset, stock, the
// shift's cash movement, the ledger check and the transaction count.
TEST_F(CashierPageTest, ACashierSellsFromScanToReceiptAndTheLedgersAgree) {
    auto page = open_page(kasir_);
    ASSERT_TRUE(page->empty_state()->isVisible());
    EXPECT_EQ(page->shift_bar()->status_label()->text(), u"Shift belum dibuka"_s);

    // The open-shift dialog opens modally from the empty state's button, so the answer must
    // already be queued before the click.
    ModalScript open_shift({[](QWidget* modal) {
        auto* dialog = as<OpenShiftDialog>(modal);
        dialog->cash_edit()->set_value(100000);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"openShiftButton"_s), Qt::LeftButton);
    }});
    QTest::mouseClick(page->empty_state()->findChild<QPushButton*>(u"cashierEmptyOpenButton"_s),
                      Qt::LeftButton);
    wait_for(open_shift);
    ASSERT_TRUE(page->shift_usable());
    ASSERT_TRUE(page->sales_area()->isVisible());
    EXPECT_TRUE(page->shift_bar()->status_label()->text().startsWith(u"Shift #"_s));

    // Scans arrive as key bursts while a button or the cart table, not the search field, has the focus.
    give_focus(page->payment_panel()->other_methods_button());
    // Only noodles have a pack, so the responder should run once. custom(1) picks the second
    // button, the 40-piece pack.
    ScopedDialogResponder units([](const DialogRequest& request) {
        EXPECT_EQ(request.title, u"Pilih Satuan"_s);
        EXPECT_EQ(request.buttons, (QStringList{u"1 pcs"_s, u"1 dus (40 pcs)"_s, u"Batal"_s}));
        return DialogAnswer::custom(1);
    });
    scan(kCoffee);
    give_focus(page->cart_panel()->table());
    scan(kNoodles);
    give_focus(page->cart_panel()->table());
    scan(kTea);
    // The three lines are 3.500 + 110.000 (one pack) + 5.000, and the item count is 1 + 40 + 1 =
    // 42 pieces.
    EXPECT_EQ(units.count(), 1) << "only the product with a pack asks for its unit";
    ASSERT_EQ(page->cart().get_items().size(), 3U);
    EXPECT_EQ(page->cart().get_items()[1].sale_unit, u"dus"_s);
    EXPECT_EQ(page->payment_panel()->current_total(), 3500 + 110000 + 5000);
    EXPECT_EQ(page->payment_panel()->item_label()->text(), u"Item: 42"_s);

    // The member by barcode through the member field.
    focus_member_and_type(*page, u"MBR-0007"_s);
    ASSERT_TRUE(page->selected_member());
    EXPECT_EQ(page->payment_panel()->get_customer_name(), u"Budi Santoso"_s);
    EXPECT_TRUE(page->member_bar()->status_label()->text().startsWith(u"Budi Santoso · Poin 0"_s));

    // 8.500 off the 118.500 total leaves 110.000.
    ModalScript discount({[](QWidget* modal) {
        auto* dialog = as<ManualDiscountDialog>(modal);
        dialog->value_edit()->setText(u"8500"_s);
        dialog->reason_edit()->setText(u"Pelanggan tetap"_s);
        QTest::mouseClick(dialog->apply_button(), Qt::LeftButton);
    }});
    page->open_manual_discount();
    wait_for(discount);
    EXPECT_EQ(page->payment_panel()->current_total(), 110000);
    EXPECT_TRUE(page->payment_panel()->discount_remove_button()->isVisible());

    // Cash 60.000 + QRIS 50.000 through the split editor; 70.000 handed over.
    PaymentPanel* panel = page->payment_panel();
    // The split editor lives in the payment panel's context drawer; each Return in the amount
    // field commits one part.
    page->choose_payment_method(u"Split"_s);
    ASSERT_TRUE(panel->context_drawer_open());
    panel->split_method_combo()->setCurrentIndex(panel->split_method_combo()->findData(u"Cash"_s));
    panel->split_amount_edit()->set_value(60000);
    QTest::keyClick(panel->split_amount_edit(), Qt::Key_Return);
    panel->split_method_combo()->setCurrentIndex(panel->split_method_combo()->findData(u"QRIS"_s));
    // After the 60.000 cash part, the editor offers 110.000 − 60.000 = 50.000 for the next method.
    EXPECT_EQ(panel->split_amount_edit()->value(), 50000) << "the remainder is offered";
    QTest::keyClick(panel->split_amount_edit(), Qt::Key_Return);
    panel->hide_context_drawer();
    panel->cash_edit()->set_value(70000);
    // Change is counted against the cash part only: 70.000 handed over − 60.000 cash part =
    // 10.000.
    EXPECT_EQ(panel->get_change_amount(), 10000);
    ASSERT_TRUE(panel->pay_button()->isEnabled());

    QString receipt;
    // F12 first asks for a supervisor approval for the manual discount and then shows the receipt,
    // so the script answers both in that order.
    ModalScript approval_and_receipt(
        {[this](QWidget* modal) {
             auto* dialog = as<SupervisorPinDialog>(modal);
             QTest::keyClicks(dialog->findChild<QLineEdit*>(u"supervisorUsernameEdit"_s),
                              admin_user_.username);
             QTest::keyClicks(dialog->findChild<QLineEdit*>(u"supervisorPinEdit"_s), kPin);
             QTest::mouseClick(dialog->findChild<QPushButton*>(u"supervisorApproveButton"_s), Qt::LeftButton);
         },
         [&receipt](QWidget* modal) {
             auto* dialog = as<ReceiptDialog>(modal);
             receipt = dialog->preview()->toPlainText();
             // The receipt is rejected after its text is copied, which closes it without changing
             // the booked sale.
             dialog->reject();
         }});
    give_focus(page->product_panel()->search_edit());
    key(Qt::Key_F12);
    wait_for(approval_and_receipt);

    // last_sale holds the checkout result after the page itself has reset for the next customer.
    ASSERT_TRUE(page->last_sale());
    const CheckoutResult& sale = *page->last_sale();
    EXPECT_EQ(sale.total, 110000);
    EXPECT_EQ(sale.change, 10000);
    EXPECT_EQ(sale.payments,
              (std::vector<PaymentRow>{{u"Cash"_s, 60000, std::nullopt}, {u"QRIS"_s, 50000, std::nullopt}}));
    EXPECT_EQ(sale.member_id, member_id_);
    ASSERT_TRUE(sale.discount);
    EXPECT_TRUE(receipt.contains(sale.invoice)) << receipt.toStdString();

    // The sale is final and the page is ready for the next customer.
    EXPECT_TRUE(page->cart().is_empty());
    EXPECT_FALSE(page->checkout_in_progress());
    EXPECT_FALSE(page->selected_member());
    EXPECT_EQ(panel->get_cash(), 0);
    EXPECT_FALSE(panel->explicit_split());

    const ProductService products(admin_);
    // Each line takes stock in pieces: coffee 100 − 1, noodles 200 − 40 for the pack, tea 50 − 1.
    EXPECT_EQ(products.get_by_id(coffee_.id)->stock, 99);
    EXPECT_EQ(products.get_by_id(noodles_.id)->stock, 160);
    EXPECT_EQ(products.get_by_id(tea_.id)->stock, 49);
    // Only the 60.000 cash part of the split counts as the shift's sale cash movement, not the
    // cash handed over.
    EXPECT_EQ(ShiftService(kasir_).get_active_summary().sale_cash_movement, 60000);
    // An empty result from the ledger check means it reported nothing for this sale.
    EXPECT_TRUE(LedgerCheckModel().run().empty());
    EXPECT_EQ(count_rows(u"transactions"_s), 1);
}

// The receipt presenter throws once. The sale must already be booked by then, so the failure only
// leads to a reprint offer.
TEST_F(CashierPageTest, AReceiptThatFailsAfterTheSaleLeavesTheSaleBookedOnceAndOffersAReprint) {
    ShiftService(kasir_).open_shift(50000);
    auto page = open_page(kasir_);
    int attempts = 0;
    // The presenter replaces the receipt dialog. The first call throws, and every later call
    // succeeds.
    page->set_receipt_presenter([&attempts](QWidget*, const CheckoutResult&) {
        if (++attempts == 1) throw std::runtime_error("printer offline");
    });
    give_focus(page->product_panel()->search_edit());
    scan(kTea);
    page->payment_panel()->cash_edit()->set_value(5000);

    // custom(0) picks the first button, the reprint, so the presenter runs a second time.
    ScopedDialogResponder answers({DialogAnswer::custom(0)});
    key(Qt::Key_F12);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().title, u"Struk"_s);
    EXPECT_EQ(answers.last().buttons, (QStringList{u"Cetak Ulang"_s, u"Tutup"_s}));
    EXPECT_EQ(attempts, 2) << "the reprint was tried";
    EXPECT_TRUE(page->cart().is_empty());
    EXPECT_FALSE(page->checkout_in_progress());

    // A second F12 has nothing left to book.
    key(Qt::Key_F12);
    EXPECT_EQ(count_rows(u"transactions"_s), 1);
    EXPECT_EQ(ProductService(admin_).get_by_id(tea_.id)->stock, 49);
}

// Each case focuses a widget, sends keys and Enter, then checks the cart size and that the scanner
// buffer was emptied.
TEST_F(CashierPageTest, ScannerBurstsReachTheSearchOnlyFromOutsideTextFields) {
    ShiftService(kasir_).open_shift(50000);
    auto page = open_page(kasir_);
    struct Case {
        const char* name;
        std::function<QWidget*()> focus;
        QString keys;
        std::size_t lines_after;
    };
    // lines_after counts cart lines so far: the coffee burst gives 1 and the tea burst 2. Two
    // characters are too short for a scan, and keys in the member field belong to that field, so
    // both leave 2.
    const std::vector<Case> cases{
        {"a burst on the pay rail's button", [&] { return page->payment_panel()->other_methods_button(); },
         kCoffee, 1},
        {"a burst on the cart table", [&] { return page->cart_panel()->table(); }, kTea, 2},
        {"two characters on a button", [&] { return page->payment_panel()->other_methods_button(); }, u"89"_s,
         2},
        {"typing in the member field", [&] { return page->member_bar()->field(); }, kTea, 2},
    };
    // Answers whatever the member lookup shows; the last request is read after the loop.
    ScopedDialogResponder quiet([](const DialogRequest&) { return DialogAnswer::custom(0); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* target = c.focus();
        give_focus(target);
        for (const QChar character : c.keys)
            QTest::keyClick(target, character.toLatin1());
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(page->cart().get_items().size(), c.lines_after);
        EXPECT_TRUE(page->scanner()->buffer().isEmpty());
    }
    EXPECT_EQ(quiet.last().text, u"Member tidak ditemukan."_s)
        << "Enter in the member field looked up a member";

    // Keys more than 180 ms apart start a new buffer.
    give_focus(page->cart_panel()->table());
    QTest::keyClick(page->cart_panel()->table(), '8');
    // Waiting 40 ms past the router's gap limit makes the '8' too old, so only the '9' is left in
    // the buffer.
    QTest::qWait(ScannerInputRouter::MAX_INTER_KEY_MS + 40);
    QTest::keyClick(page->cart_panel()->table(), '9');
    EXPECT_EQ(page->scanner()->buffer(), u"9"_s);
    // Escape empties a pending buffer.
    QTest::keyClick(page->cart_panel()->table(), Qt::Key_Escape);
    EXPECT_TRUE(page->scanner()->buffer().isEmpty());
}

// With another user's shift open, page keys must do nothing to the sale. After the kasir opens an
// own shift, each shortcut is checked for the method it sets, where the focus goes and whether the
// drawer is open.
TEST_F(CashierPageTest, ShortcutsFollowTheShiftState) {
    ShiftService(admin_).open_shift(50000);
    {
        auto page = open_page(kasir_);
        EXPECT_EQ(page->shift_bar()->status_label()->text(), u"Shift aktif milik pemilik"_s);
        EXPECT_FALSE(page->sales_area()->isVisible());
        EXPECT_FALSE(page->shift_bar()->open_button()->isVisible());
        // F12 without an own shift shows one message; its title is checked below.
        ScopedDialogResponder answers({DialogAnswer::standard(QMessageBox::Ok)});
        page->setFocus();
        key(Qt::Key_F7);
        EXPECT_EQ(page->payment_panel()->get_payment_method(), u"Cash"_s) << "no method without own shift";
        key(Qt::Key_F12);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().title, u"Shift Kasir"_s);
    }
    ShiftService(admin_).close_shift(50000);
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    scan(kTea);
    PaymentPanel* panel = page->payment_panel();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString method;
        std::function<QWidget*()> focus;
        bool drawer_open;
    };
    // Cases run in order and share the panel's state: F8 leaves the drawer open, so the Escape
    // case skips refocusing the cart table and Escape closes the drawer from inside it.
    const std::vector<Case> cases{
        {Qt::Key_F7, Qt::NoModifier, u"QRIS"_s, nullptr, false},
        {Qt::Key_F6, Qt::NoModifier, u"Cash"_s, [&] { return panel->cash_edit(); }, false},
        {Qt::Key_M, Qt::ControlModifier, u"Cash"_s, [&] { return page->member_bar()->field(); }, false},
        {Qt::Key_F2, Qt::NoModifier, u"Cash"_s, [&] { return page->product_panel()->search_edit(); }, false},
        {Qt::Key_F8, Qt::NoModifier, u"Cash"_s, nullptr, true},
        {Qt::Key_Escape, Qt::NoModifier, u"Cash"_s, [&] { return panel->other_methods_button(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        // The cart table gets the focus again before each key, except while the drawer is open,
        // because moving focus there would act on the drawer.
        if (!panel->context_drawer_open()) give_focus(page->cart_panel()->table());
        key(c.key, c.modifiers);
        EXPECT_EQ(panel->get_payment_method(), c.method);
        if (c.focus) {
            EXPECT_EQ(QApplication::focusWidget(), c.focus());
        }
        EXPECT_EQ(panel->context_drawer_open(), c.drawer_open);
    }

    // Debt without a member: the pay button stays off and F12 names what is missing.
    panel->select_payment_method(u"Hutang"_s);
    page->choose_payment_method(u"Hutang"_s);
    EXPECT_EQ(page->shift_bar()->feedback(), u"Pilih member untuk transaksi Hutang."_s);
    EXPECT_FALSE(panel->pay_button()->isEnabled());
    ScopedDialogResponder answers({DialogAnswer::standard(QMessageBox::Ok)});
    key(Qt::Key_F12);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().title, u"Pelanggan Hutang"_s);
    EXPECT_FALSE(page->cart().is_empty());
    EXPECT_FALSE(page->checkout_in_progress());
    // has_open_cart is what is checked before logout, and the refused checkout left the tea line
    // in the cart.
    EXPECT_TRUE(page->has_open_cart()) << "logout stays refused while the cart holds lines";
}

// Rejecting the supervisor approval during pay must keep the cart, the discount and the pay
// button's amount, and must book no sale.
TEST_F(CashierPageTest, ACancelledApprovalKeepsTheCart) {
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    scan(kTea);
    // The first step fills the discount dialog. The second step runs on the approval dialog that
    // pay() opens and rejects it.
    ModalScript script({[](QWidget* modal) {
                            auto* dialog = as<ManualDiscountDialog>(modal);
                            dialog->value_edit()->setText(u"1000"_s);
                            dialog->reason_edit()->setText(u"Kemasan penyok"_s);
                            QTest::mouseClick(dialog->apply_button(), Qt::LeftButton);
                        },
                        [](QWidget* modal) { as<SupervisorPinDialog>(modal)->reject(); }});
    page->open_manual_discount();
    // Tea at 5.000 minus the 1.000 discount gives 4.000.
    ASSERT_EQ(page->payment_panel()->current_total(), 4000);
    page->payment_panel()->cash_edit()->set_value(4000);

    ScopedDialogResponder answers({DialogAnswer::standard(QMessageBox::Ok)});
    page->pay();
    wait_for(script);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().title, u"Diskon Manual"_s);
    EXPECT_EQ(answers.last().text, u"Otorisasi Supervisor dibatalkan."_s);
    EXPECT_EQ(page->cart().get_items().size(), 1U);
    EXPECT_TRUE(page->cart().get_manual_discount());
    EXPECT_FALSE(page->checkout_in_progress());
    // The pay button still shows the discounted 4.000, so the discount survived the cancelled
    // approval.
    EXPECT_EQ(page->payment_panel()->pay_button()->text(), u"SELESAIKAN Rp4.000"_s);
    EXPECT_EQ(count_rows(u"transactions"_s), 0);
}

// The TestClock keeps both holds within the same second, so only the added " · #2" tells their
// labels apart.
TEST_F(CashierPageTest, HoldsParkTheCartBlockClosingTheShiftAndResumeIntoAnEmptiedCart) {
    testing::TestClock clock;
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    // Holding an empty cart only sets a notice and adds no hold.
    key(Qt::Key_F9);
    EXPECT_EQ(page->cart_panel()->notice(), u"Keranjang masih kosong."_s);

    // Two quick holds in the same second with the same count get different labels.
    for (const QString& code : {kTea, kCoffee}) {
        give_focus(page->product_panel()->search_edit());
        scan(code);
        key(Qt::Key_F9);
        EXPECT_TRUE(page->cart().is_empty());
    }
    QStringList labels;
    for (const ActiveHeldCart& held : HeldCartService(kasir_).list_active())
        labels << held.label;
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.filter(u" · #2"_s).size(), 1) << labels.join(u" | "_s).toStdString();
    EXPECT_EQ(page->shift_bar()->held_button()->text(), u"Ditahan 2  F10"_s);
    EXPECT_TRUE(page->shift_bar()->feedback().startsWith(u"Keranjang ditahan sebagai "_s));

    // The own shift does not close over held carts; the close dialog never opens.
    ScopedDialogResponder answers({DialogAnswer::standard(QMessageBox::Ok), DialogAnswer::custom(1)});
    page->shift_bar()->close_action()->trigger();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.last().text.startsWith(
        u"Selesaikan atau batalkan transaksi ditahan berikut sebelum menutup shift:\n- "_s));
    // The shift is still active, so the close dialog never ran.
    EXPECT_TRUE(ShiftService(kasir_).get_active_shift());

    // Resuming over a filled cart asks first; "Kosongkan Keranjang" empties it and loads the hold.
    give_focus(page->product_panel()->search_edit());
    scan(kCoffee);
    std::int64_t tea_hold = 0;
    // The hold without "#2" in its label is the first hold, which held the tea.
    for (const ActiveHeldCart& held : HeldCartService(kasir_).list_active())
        if (!held.label.contains(u"#2"_s)) tea_hold = held.id;
    ASSERT_TRUE(page->resume_hold(tea_hold));
    EXPECT_EQ(answers.last().title, u"Keranjang Masih Berisi"_s);
    ASSERT_EQ(page->cart().get_items().size(), 1U);
    // Resuming replaced the coffee with the held tea: one line at 5.000, and one hold left.
    EXPECT_EQ(page->cart().get_items()[0].id, tea_.id);
    EXPECT_EQ(page->payment_panel()->current_total(), 5000);
    EXPECT_EQ(page->shift_bar()->held_button()->text(), u"Ditahan 1  F10"_s);
}

// A product is added and tea is retired after the page opened, so matching results prove the
// search reads the database each time.
TEST_F(CashierPageTest, TypedSearchReadsTheCatalogueAsItStandsAfterThePause) {
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    // Added and retired after the page opened: the list must follow the database, not a copy.
    testing::ProductBuilder(admin_).add(fields(u"8991001000059"_s, u"Teh Melati"_s, 4500, 3000), 5);
    ProductService(admin_).deactivate(tea_.id, u"Tidak dijual"_s);
    QLineEdit* search = page->product_panel()->search_edit();
    QListWidget* results = page->product_panel()->result_list();
    // Clears, types, then waits past the search delay so the typed-search path runs. Only the
    // first line of each result's text, the product name, is compared.
    const auto names_after_typing = [&](const QString& text) {
        search->clear();
        give_focus(search);
        QTest::keyClicks(search, text);
        QTest::qWait(ProductPanel::kSearchDelayMs + 100);
        QStringList names;
        if (results->isVisible())
            for (int row = 0; row < results->count(); ++row)
                names << results->item(row)->text().section(u'\n', 0, 0);
        return names;
    };
    struct Case {
        QString typed;
        QStringList expected;
    };
    // Teh Botol is retired, so "teh" finds only the new tea. Surrounding spaces and letter case
    // are ignored, a barcode finds its product, and blank text shows no list.
    const std::vector<Case> cases = {
        {u"teh"_s, {u"Teh Melati"_s}},
        {u"  GORENG "_s, {u"Mie Goreng"_s}},
        {u"8991001000011"_s, {u"Kopi Sachet"_s}},
        {u"tidak ada"_s, {}},
        {u"   "_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names_after_typing(c.typed), c.expected) << c.typed.toStdString();
}

// Enter on text matching two products lists them and moves the focus to the list. Down then Return
// takes the second row, which shows that the first row was marked on entry.
TEST_F(CashierPageTest, SearchResultsUnitMemoryAndRailWidths) {
    ShiftService(kasir_).open_shift(20000);
    testing::ProductBuilder(admin_).add(fields(u"8991001000042"_s, u"Teh Celup"_s, 4000, 2500), 10);
    auto page = open_page(kasir_);

    // Two matches with other names: both listed, the notice counts them, Enter takes the highlighted one.
    give_focus(page->product_panel()->search_edit());
    QTest::keyClicks(page->product_panel()->search_edit(), u"teh"_s);
    QTest::keyClick(page->product_panel()->search_edit(), Qt::Key_Return);
    EXPECT_EQ(page->cart_panel()->notice(),
              u"Ditemukan 2 produk. Pilih hasil dengan panah lalu tekan Enter."_s);
    QListWidget* results = page->product_panel()->result_list();
    ASSERT_EQ(results->count(), 2);
    EXPECT_EQ(QApplication::focusWidget(), results);
    const QString second = results->item(1)->text().section(u'\n', 0, 0);
    QTest::keyClick(results, Qt::Key_Down);
    QTest::keyClick(results, Qt::Key_Return);
    ASSERT_EQ(page->cart().get_items().size(), 1U);
    EXPECT_EQ(page->cart().get_items()[0].name, second);
    EXPECT_FALSE(results->isVisible());

    // The unit question offers last time's unit first.
    std::vector<int> defaults;
    ScopedDialogResponder units([&defaults](const DialogRequest& request) {
        defaults.push_back(request.default_index);
        return DialogAnswer::custom(1);
    });
    page->add_product(noodles_);
    page->add_product(noodles_);
    // The first question marks index 0. After the pack was chosen, the second marks index 1, the
    // unit used last time.
    EXPECT_EQ(defaults, (std::vector<int>{0, 1}));

    // Each pair is a window width and the expected rail width; the pairs sit on both sides of the
    // 1000 and 1400 steps.
    const std::vector<std::pair<int, int>> widths{
        {900, 320}, {999, 320}, {1000, 340}, {1399, 340}, {1400, 360}};
    for (const auto& [width, rail] : widths) {
        page->resize(width, 800);
        EXPECT_EQ(page->payment_rail_width(), rail) << width;
    }
}

// Return on the cart table opens an inline quantity editor for the selected line. Typing replaces
// its value, and Return commits it or shows a warning and puts back the old value.
TEST_F(CashierPageTest, ALineQuantityIsTypedFromTheKeyboard) {
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    scan(kCoffee);
    scan(kTea);
    CartPanel* cart = page->cart_panel();
    QTableView* table = cart->table();
    give_focus(table);
    EXPECT_EQ(cart->selected_key(), page->cart().get_items()[1].cart_key())
        << "the table shows at once which line the keys act on: the last one scanned";
    key(Qt::Key_Up);
    EXPECT_EQ(cart->selected_key(), page->cart().get_items()[0].cart_key());
    key(Qt::Key_Down);
    ASSERT_EQ(cart->selected_key(), page->cart().get_items()[1].cart_key());
    struct Case {
        QString typed;
        std::int64_t qty;
        QString warning;
    };
    // Tea's stock is 50, so 999 is refused and the line keeps the 3 set by the first case.
    // Non-numeric text is refused the same way with the same warning title.
    const std::vector<Case> cases{
        {u"3"_s, 3, {}},
        // More than the stock: refused, and the field shows what the cart still holds.
        {u"999"_s, 3, u"Keranjang"_s},
        {u"abc"_s, 3, u"Keranjang"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ScopedDialogResponder answers(
            [](const DialogRequest&) { return DialogAnswer::standard(QMessageBox::Ok); });
        give_focus(table);
        key(Qt::Key_Return);
        QLineEdit* edit = cart->quantity_edit(1);
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), edit);
        // The whole text is selected when the editor opens, so typed digits replace the value.
        EXPECT_EQ(edit->selectedText(), edit->text()) << "typing replaces the quantity";
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(page->cart().get_items()[1].qty, c.qty);
        EXPECT_EQ(page->cart().get_items()[0].qty, 1) << "the other line is untouched";
        EXPECT_EQ(edit->text(), QString::number(c.qty));
        EXPECT_EQ(answers.count(), c.warning.isEmpty() ? 0 : 1);
        if (!c.warning.isEmpty()) {
            EXPECT_EQ(answers.last().title, c.warning);
        }
    }
    // Tab leaves the table instead of walking its cells.
    give_focus(table);
    key(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table);
}

// F6 moves the focus into the cash field with its text ready to be replaced, so typed digits
// replace the 5.000 that the split's cash part put there.
TEST_F(CashierPageTest, CashTypedAfterF6ReplacesTheAmountTheFieldHeld) {
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    scan(kTea);
    scan(kCoffee);
    PaymentPanel* panel = page->payment_panel();
    // The split's cash part raised the field to 5.000; the customer hands over 10.000.
    page->choose_payment_method(u"Split"_s);
    panel->split_method_combo()->setCurrentIndex(panel->split_method_combo()->findData(u"Cash"_s));
    panel->split_amount_edit()->set_value(5000);
    QTest::keyClick(panel->split_amount_edit(), Qt::Key_Return);
    panel->split_method_combo()->setCurrentIndex(panel->split_method_combo()->findData(u"QRIS"_s));
    QTest::keyClick(panel->split_amount_edit(), Qt::Key_Return);
    panel->hide_context_drawer();
    ASSERT_EQ(panel->get_cash(), 5000);
    give_focus(page->product_panel()->search_edit());
    key(Qt::Key_F6);
    ASSERT_EQ(QApplication::focusWidget(), panel->cash_edit());
    QTest::keyClicks(panel->cash_edit(), u"10000"_s);
    EXPECT_EQ(panel->get_cash(), 10000);
    // Change is 10.000 typed − 5.000 cash part = 5.000.
    EXPECT_EQ(panel->get_change_amount(), 5000);
}

// Both cases wait for the member suggestion pop-up before pressing keys, so Enter acts on the open
// list.
TEST_F(CashierPageTest, EnterWhileTheMemberSuggestionsShowSelectsAMember) {
    ShiftService(kasir_).open_shift(20000);
    MemberService(admin_).insert({u"Budi Hartono"_s, u"081377788899"_s, {}, {}, u"MBR-0008"_s});
    auto page = open_page(kasir_);
    struct Case {
        const char* name;
        QString typed;
        int rows_down;  // Down presses in the open list before Enter
        QString member;
    };
    const std::vector<Case> cases{
        {"a card scanned slower than the pause: its own member", u"MBR-0007"_s, 0, u"Budi Santoso"_s},
        // Two matches; the member is the one on the chosen row.
        {"a row chosen in the list", u"budi"_s, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->clear_member();
        page->focus_member();
        QTest::keyClicks(page->member_bar()->field(), c.typed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->member_bar()->popup_visible(); }, 2000));
        // An open pop-up takes the keys, as it does under a window system.
        const auto press = [](Qt::Key code) {
            QWidget* target = QApplication::activePopupWidget();
            QTest::keyClick(target ? target : QApplication::focusWidget(), code);
        };
        for (int i = 0; i < c.rows_down; ++i)
            press(Qt::Key_Down);
        QString expected = c.member;
        // For the list case the expected name is read from the chosen row. Two Down presses put
        // the current row on index 1, because the first press marks row 0.
        if (expected.isEmpty()) {
            const QModelIndex row =
                QApplication::activePopupWidget()
                    ? static_cast<QAbstractItemView*>(QApplication::activePopupWidget())->currentIndex()
                    : QModelIndex();
            ASSERT_TRUE(row.isValid());
            EXPECT_EQ(row.row(), c.rows_down - 1);
            expected = row.data().toString().section(u" · "_s, 0, 0);
        }
        press(Qt::Key_Return);
        ASSERT_TRUE(page->selected_member());
        EXPECT_EQ(page->selected_member()->name, expected);
        EXPECT_FALSE(page->member_bar()->popup_visible());
    }
}

// The extra product's name is the exact text of the last case, but it was added first, so a full
// result list does not show it.
TEST_F(CashierPageTest, EnterOnATypedNameListsNoMoreThanTheTypingPauseWould) {
    ShiftService(kasir_).open_shift(20000);
    testing::ProductBuilder products(admin_);
    // Older than every match below, so never among the first rows of a search.
    products.add(fields(u"8992000000999"_s, u"Sabun Mandi"_s, 4500, 2500), 10);
    // Barcodes are "899200" plus a seven-digit zero-padded number. kResultLimit + 10 matches
    // overflow the list.
    for (int i = 1; i <= ProductPanel::kResultLimit + 10; ++i)
        products.add(fields(u"899200%1"_s.arg(i, 7, 10, QChar(u'0')), u"Sabun Mandi %1"_s.arg(i), 4000, 2500),
                     10);
    auto page = open_page(kasir_);
    QLineEdit* search = page->product_panel()->search_edit();
    QListWidget* results = page->product_panel()->result_list();
    struct Case {
        QString typed;
        int listed;
        std::size_t lines_after;
    };
    // lines_after is cumulative across cases: 0, then 1, 2 and 3 as each exact or only match is
    // added.
    const std::vector<Case> cases{
        // More matches than the list takes: the first ones, and the notice says there may be more.
        {u"sabun"_s, ProductPanel::kResultLimit, 0},
        // An exact name among several matches is added at once.
        {u"sabun mandi 1"_s, 0, 1},
        // The only match is added at once.
        {u"sabun mandi 60"_s, 0, 2},
        // An exact name left out of a full list is still found and added.
        {u"SABUN MANDI"_s, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        search->clear();
        give_focus(search);
        // Enter before the typing pause ends: the submitted text does its own lookup.
        search->setText(c.typed);
        QTest::keyClick(search, Qt::Key_Return);
        EXPECT_EQ(results->isVisible() ? results->count() : 0, c.listed);
        if (c.listed > 0) {
            // A full list shows its count with a "+" because more matches may exist.
            const QString count = c.listed == ProductPanel::kResultLimit ? u"%1+"_s.arg(c.listed)
                                                                         : QString::number(c.listed);
            EXPECT_EQ(page->cart_panel()->notice(),
                      u"Ditemukan %1 produk. Pilih hasil dengan panah lalu tekan Enter."_s.arg(count));
        }
        EXPECT_EQ(page->cart().get_items().size(), c.lines_after);
        page->product_panel()->hide_results();
    }
}

// Renaming held_carts makes every handler that reads it fail at the database. Each must show one
// message with an error code and no table name, and must not throw.
TEST_F(CashierPageTest, ADatabaseErrorInAHandlerIsReportedWithItsCodeAndTheCartStays) {
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    scan(kTea);
    ASSERT_EQ(page->cart().get_items().size(), 1U);
    {
        Cursor cursor(Database().connection());
        cursor.execute(u"ALTER TABLE held_carts RENAME TO held_carts_away"_s);
    }
    // Each of these reached the table the database no longer has.
    const std::vector<std::pair<const char*, std::function<void()>>> handlers{
        {"opening the held carts", [&] { page->open_held_carts(); }},
        {"holding", [&] { page->hold_cart(); }},
        {"closing the shift",
         [&] {
             // The cart is emptied first so the shift close gets past the filled-cart check and
             // reaches the held-cart query.
             page->cart().clear();
             page->close_shift();
         }},
    };
    for (const auto& [name, handler] : handlers) {
        SCOPED_TRACE(name);
        ScopedDialogResponder answers({DialogAnswer::custom(0)});
        EXPECT_NO_THROW(handler());
        ASSERT_EQ(answers.count(), 1);
        EXPECT_TRUE(answers.last().text.contains(u"Kode error"_s)) << answers.last().text.toStdString();
        EXPECT_FALSE(answers.last().text.contains(u"held_carts"_s)) << "no raw database text";
    }
    // The failures left the shift usable.
    EXPECT_TRUE(page->shift_usable());
}

// While the cashier types, the list has no current row, so Enter adds the product with that exact
// name rather than a highlighted match.
TEST_F(CashierPageTest, EnterWhileTypingSubmitsTheTextAndNeverAHighlightedGuess) {
    ShiftService(kasir_).open_shift(20000);
    testing::ProductBuilder(admin_).add(fields(u"8991001000066"_s, u"Kopi Sachet Susu"_s, 4000, 2500), 10);
    auto page = open_page(kasir_);
    QLineEdit* search = page->product_panel()->search_edit();
    QListWidget* results = page->product_panel()->result_list();
    give_focus(search);
    QTest::keyClicks(search, u"Kopi Sachet"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->isVisible(); }, 2000));
    EXPECT_EQ(results->currentRow(), -1) << "nothing is chosen while the cashier types";
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_EQ(page->cart().get_items().size(), 1U) << "the exact name wins";
    EXPECT_EQ(page->cart().get_items()[0].name, u"Kopi Sachet"_s);

    // A text that names neither exactly lists both with the first marked; Down then Enter takes the second.
    QTest::keyClicks(search, u"kopi"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->isVisible(); }, 2000));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(page->cart().get_items().size(), 1U);
    EXPECT_EQ(page->cart_panel()->notice(),
              u"Ditemukan 2 produk. Pilih hasil dengan panah lalu tekan Enter."_s);
    EXPECT_EQ(results->currentRow(), 0);

    // Moving into a list shown while typing marks its first row.
    give_focus(search);
    search->clear();
    QTest::keyClicks(search, u"kopi"_s);
    // Waits until the list is shown with nothing chosen, so the Down press is what marks row 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->isVisible() && results->currentRow() < 0; }, 2000));
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(results->currentRow(), 0);
}

// A typed amount followed by Enter stays the cash amount. A fast digit burst with Enter in the
// same field goes to the cart as a scan and leaves the amount alone.
TEST_F(CashierPageTest, AScannerBurstIntoTheCashFieldIsAScanNotAnAmount) {
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    scan(kCoffee);
    RupiahLineEdit* cash = page->payment_panel()->cash_edit();
    give_focus(cash);
    QTest::keyClicks(cash, u"5000"_s);
    QTest::keyClick(cash, Qt::Key_Return);
    EXPECT_EQ(page->payment_panel()->get_cash(), 5000) << "a typed amount stays an amount";
    give_focus(cash);
    // The cursor at the end means the burst would have been appended to 5000 if the field had
    // taken it as typing.
    cash->setCursorPosition(cash->text().size());
    scan(kTea);
    EXPECT_EQ(page->payment_panel()->get_cash(), 5000);
    ASSERT_EQ(page->cart().get_items().size(), 2U);
    EXPECT_EQ(page->cart().get_items()[1].name, u"Teh Botol"_s);
}

// The unit question is shown as a real QMessageBox through exec(). A scanner burst typed into it
// must not answer it and must be added to the cart after the question closes.
TEST_F(CashierPageTest, AScanWhileTheUnitQuestionIsOpenIsKeptForAfterIt) {
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    // The question is a real message box here: the scanner types into it.
    QMessageBox* box = nullptr;
    ScopedDialogResponder units([&](const DialogRequest& request) {
        QMessageBox question(QMessageBox::Question, request.title, request.text, QMessageBox::NoButton,
                             page.get());
        for (const QString& text : request.buttons)
            question.addButton(text, QMessageBox::AcceptRole);
        // The default button is taken from the request's default index, so an Enter that reached
        // the box would press it.
        question.setDefaultButton(qobject_cast<QPushButton*>(question.buttons().at(request.default_index)));
        box = &question;
        // Runs inside exec()'s event loop after 50 ms. It types the tea burst into the box's
        // focused button and then answers with index 1, the pack.
        QTimer::singleShot(50, [&question] {
            question.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&question));
            question.defaultButton()->setFocus();
            QWidget* target = QApplication::focusWidget();
            ASSERT_TRUE(question.isAncestorOf(target));
            for (const QChar character : kTea)
                QTest::keyClick(target, character.toLatin1());
            QTest::keyClick(target, Qt::Key_Return);
            // The box is still open after the burst's Enter, so the scanner did not answer the
            // question.
            EXPECT_TRUE(question.isVisible()) << "the scanner's Enter answered the question";
            question.done(1);
        });
        question.exec();
        // box points at a stack object, so it is reset as soon as exec() returns; the test checks
        // that it ended null.
        box = nullptr;
        return DialogAnswer::custom(1);
    });
    scan(kNoodles);
    // The noodles pack line comes first and the kept tea scan is added after the question closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->cart().get_items().size() == 2U; }, 2000));
    EXPECT_EQ(page->cart().get_items()[0].sale_unit, u"dus"_s);
    EXPECT_EQ(page->cart().get_items()[1].name, u"Teh Botol"_s);
    EXPECT_EQ(box, nullptr);
}

// The page is a child of a plain window rather than a top-level widget. This checks that its
// drawer and result list, which float inside the window, still pass page keys on.
TEST_F(CashierPageTest, ThePageKeysWorkInItsFloatingLayers) {
    ShiftService(kasir_).open_shift(20000);
    QWidget window;
    window.resize(1280, 800);
    auto* page = new CashierPage(PageContext{kasir_, nullptr}, &window);
    page->setGeometry(0, 0, 1280, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    give_focus(page->product_panel()->search_edit());
    scan(kTea);
    PaymentPanel* panel = page->payment_panel();

    // F8 opens the drawer with the focus inside it, where F7 must still switch to QRIS.
    key(Qt::Key_F8);
    ASSERT_TRUE(panel->context_drawer_open());
    ASSERT_TRUE(panel->drawer()->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_F7);
    EXPECT_EQ(panel->get_payment_method(), u"QRIS"_s) << "F7 from inside the drawer";

    key(Qt::Key_F8);
    // Reopening the drawer focuses its first choice, so Return picks Transfer and the focus goes
    // back into the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Transfer, the first choice
    EXPECT_EQ(panel->get_payment_method(), u"Transfer"_s);
    EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget())) << "the focus came back to the page";

    key(Qt::Key_F3);
    ASSERT_TRUE(panel->context_drawer_open());
    EXPECT_EQ(panel->context_drawer_mode(), PaymentPanel::kAdjustmentsMode);
    // F4 asks before emptying the cart; answering No keeps it.
    ScopedDialogResponder no({DialogAnswer::standard(QMessageBox::No)});
    key(Qt::Key_F4);
    ASSERT_EQ(no.count(), 1);
    EXPECT_EQ(no.last().title, u"Kosongkan Keranjang"_s);

    // The result list floats in the window as well.
    give_focus(page->product_panel()->search_edit());
    // A single letter is enough to show the floating result list.
    QTest::keyClicks(page->product_panel()->search_edit(), u"o"_s);
    QListWidget* results = page->product_panel()->result_list();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->isVisible(); }, 2000));
    QTest::keyClick(page->product_panel()->search_edit(), Qt::Key_Down);
    give_focus(results);
    key(Qt::Key_F6);
    EXPECT_EQ(panel->get_payment_method(), u"Cash"_s) << "F6 from the result list";

    EXPECT_TRUE(panel->adjust_button()->text().endsWith(u"F3"_s));
    EXPECT_TRUE(panel->clear_button()->text().endsWith(u"F4"_s));
    EXPECT_TRUE(page->shift_bar()->shift_menu_button()->text().endsWith(u"F11"_s));
}

// Closing the shift over a filled cart is refused with one message, and the sales area stays up.
TEST_F(CashierPageTest, TheShiftDoesNotCloseOverACartAndTheMemberClearsFromItsField) {
    ShiftService(kasir_).open_shift(20000);
    auto page = open_page(kasir_);
    give_focus(page->product_panel()->search_edit());
    scan(kTea);
    {
        ScopedDialogResponder answers({DialogAnswer::custom(0)});
        page->close_shift();
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().title, u"Tutup Shift"_s);
        EXPECT_TRUE(answers.last().text.startsWith(u"Keranjang masih berisi."_s));
    }
    EXPECT_TRUE(page->shift_usable());
    EXPECT_TRUE(page->sales_area()->isVisible());

    focus_member_and_type(*page, u"MBR-0007"_s);
    ASSERT_TRUE(page->selected_member());
    give_focus(page->member_bar()->field());
    // The clear button is clicked while the member field holds the focus; it must still clear the
    // member, the field text and the customer name on the payment panel.
    QTest::mouseClick(page->member_bar()->clear_button(), Qt::LeftButton);
    EXPECT_FALSE(page->selected_member()) << "the clear button works with the focus in the field";
    EXPECT_TRUE(page->member_bar()->field()->text().isEmpty());
    EXPECT_TRUE(page->payment_panel()->get_customer_name().isEmpty());
}

TEST_F(CashierPageTest, TheLineJustScannedIsShownAndMarkedInALongCart) {
    ShiftService(kasir_).open_shift(20000);
    testing::ProductBuilder products(admin_);
    // Barcodes are "89920000" plus a five-digit zero-padded index, so "8992000000003" is the
    // fourth product added.
    for (int i = 0; i < 20; ++i)
        products.add(fields(u"89920000%1"_s.arg(i, 5, 10, QChar(u'0')), u"Barang %1"_s.arg(i), 1000, 500),
                     10);
    auto page = open_page(kasir_, 1366, 768);
    QTableView* table = page->cart_panel()->table();
    for (int i = 0; i < 20; ++i) {
        give_focus(page->product_panel()->search_edit());
        scan(u"89920000%1"_s.arg(i, 5, 10, QChar(u'0')));
    }
    ASSERT_EQ(page->cart().get_items().size(), 20U);
    // The table lays out only after an event-loop turn, so visualRect and the viewport height
    // would be wrong without the wait.
    QTest::qWait(50);  // the table's first layout after it was shown
    const int last = page->cart_panel()->row_of(page->cart().get_items().back().cart_key());
    ASSERT_GE(last, 0);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), last);
    const QRect shown = table->visualRect(table->model()->index(last, 0));
    EXPECT_TRUE(table->viewport()->rect().contains(shown)) << "the last scan is in view";
    // At 1366×768 the viewport must fit at least 12 rows of the default height.
    EXPECT_GE(table->viewport()->height() / table->verticalHeader()->defaultSectionSize(), 12)
        << table->viewport()->height();

    // Scanning a line already in the cart marks that line.
    give_focus(page->product_panel()->search_edit());
    // Scanning item 3 again marks its existing line, index 3, instead of adding a line.
    scan(u"8992000000003"_s);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(),
              page->cart_panel()->row_of(page->cart().get_items()[3].cart_key()));
}

// At 1024×576 a very long product name is elided with "…" and shows the full name as a tooltip.
// The remove button, pay button and total keep their full size inside their containers.
TEST_F(CashierPageTest, AtTheSmallestWindowTheRailAndTheCartKeepTheirControlsWhole) {
    ShiftService(kasir_).open_shift(20000);
    testing::ProductBuilder(admin_).add(
        fields(
            u"8991001000097"_s,
            u"Minyak Goreng Kemasan Ekonomis Isi Ulang Dua Liter Edisi Keluarga Besar Hemat Spesial Lebaran"_s,
            38000, 30000),
        10);
    auto page = open_page(kasir_, 1024, 576);
    give_focus(page->product_panel()->search_edit());
    scan(u"8991001000097"_s);
    ASSERT_EQ(page->cart().get_items().size(), 1U);
    // Lets the cart row widgets be laid out before their geometry is read.
    QCoreApplication::processEvents();

    QTableView* table = page->cart_panel()->table();
    QWidget* cell = table->indexWidget(table->model()->index(0, 0));
    ASSERT_NE(cell, nullptr);
    auto* name = cell->findChild<QLabel*>(u"cartItemName"_s);
    auto* remove = cell->findChild<QToolButton*>(u"cartRemoveButton"_s);
    EXPECT_GE(remove->width(), remove->sizeHint().width()) << "the remove button keeps its size";
    EXPECT_LE(name->geometry().right(), remove->geometry().left()) << "the name stops before the button";
    EXPECT_TRUE(name->text().endsWith(u"…"_s)) << name->text().toStdString();
    EXPECT_EQ(
        name->toolTip(),
        u"Minyak Goreng Kemasan Ekonomis Isi Ulang Dua Liter Edisi Keluarga Besar Hemat Spesial Lebaran"_s);

    // The pay button and the total stay whole inside the rail.
    PaymentPanel* panel = page->payment_panel();
    for (QWidget* widget : std::initializer_list<QWidget*>{panel->pay_button(), panel->total_label()}) {
        // Maps each widget's rectangle into panel coordinates so it can be checked against the
        // panel's own rectangle.
        const QRect inside(widget->mapTo(panel, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(panel->rect().contains(inside)) << widget->objectName().toStdString();
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << widget->objectName().toStdString();
    }
}

}  // namespace
}  // namespace talvor::ui
