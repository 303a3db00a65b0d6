/*
 * Runs the inventory page on a test database, as an admin and as a cashier. It checks the tab
 * sets, the hidden columns, scanning and a whole stock count from start to posting. The fixture
 * builds the users and their sessions, and open_page() creates, sizes, shows and loads the page
 * for one session. stock_of() reads stock back through ProductService as admin, so stock can be
 * compared after posting. Scans are simulated as typed text ended by Return. Message boxes are
 * answered through ScopedDialogResponder, and the supervisor PIN dialog is closed by a zero-delay
 * timer.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QTableView>
#include <QtTest/QTest>

#include "models/ledger_check_model.h"
#include "services/product_service.h"
#include "services/stock_adjustment_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/inventory/inventory_page.h"
#include "ui/pages/inventory/stock_count_panel.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// ApplicationFirst is a base, so it is set up before every member, db_ included.
class InventoryPageTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    InventoryPageTest() {
        // The registry is emptied before the two sessions are made, so each test starts from a
        // clean registry.
        SessionRegistry::clear();
        admin_ = talvor::testing::session_for(users_.admin());
        kasir_ = talvor::testing::session_for(users_.kasir());
    }
    ~InventoryPageTest() override {
        // The page is deleted first, and pending DeferredDelete events are then delivered. Objects
        // queued with deleteLater are therefore destroyed while db_ and the other members still
        // exist, because members are destroyed only after this body runs.
        page_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SessionRegistry::clear();
    }

    InventoryPage& open_page(const UserRef& session) {
        page_ = std::make_unique<InventoryPage>(PageContext{session, nullptr});
        // A fixed size keeps the page's layout the same in each run.
        page_->resize(1366, 768);
        page_->show();
        // Data is loaded after show(), which is the order the tests depend on for focus and
        // visibility checks.
        page_->load_page_data();
        return *page_;
    }
    // Always reads as admin_, so cashier tests can check stock too; the result is dereferenced, so
    // the id must exist.
    std::int64_t stock_of(std::int64_t id) { return ProductService(admin_).get_by_id(id)->stock; }
    QStringList tab_titles() const {
        QStringList titles;
        for (int i = 0; i < page_->tabs()->count(); ++i)
            titles << page_->tabs()->tabText(i);
        return titles;
    }
    // A scanner types the code and ends it with Enter.
    static void scan(QLineEdit* field, const QString& code) {
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Members are built in declaration order: the database and clock come before users_, and the
    // constructor body then makes the sessions from users_.
    talvor::testing::TestDatabase db_;
    talvor::testing::TestClock clock_;
    talvor::testing::UserBuilder users_;
    UserRef admin_;
    UserRef kasir_;
    std::unique_ptr<InventoryPage> page_;
};

// A whole count by keyboard: each scan finds its product and puts the focus on its physical quantity,
// Enter saves (asking for a reason only when there is a difference) and the focus returns to the scan
// field; posting asks once and the ledger agrees afterwards.
TEST_F(InventoryPageTest, CountTabCountsByScannerAndKeyboard) {
    const talvor::testing::ProductBuilder products(admin_);
    // Opening stocks are 10, 5 and 7, so counting 12, 5 and 6 later gives differences +2, 0 and
    // -1.
    const Product rice = products.add(u"Beras 5 kg"_s, 70000, 61000, 10, u"8991001"_s);
    const Product noodles = products.add(u"Mi Goreng"_s, 3500, 2800, 5, u"8991002"_s);
    const Product sugar = products.add(u"Gula 1 kg"_s, 18000, 15500, 7, u"8991003"_s);
    InventoryPage& page = open_page(admin_);
    // The admin sees four tabs, with Stok Opname last at index 3.
    EXPECT_EQ(tab_titles(), (QStringList{u"Stok Saat Ini"_s, u"Barang Masuk"_s, u"Pergerakan Stok"_s, u"Stok Opname"_s}));

    // A scan on the stock list finds its product at once and makes it the stock-in product.
    scan(page.stock_search(), u"8991002"_s);
    ASSERT_TRUE(page.stock_in_product().has_value());
    EXPECT_EQ(page.stock_in_product()->id, noodles.id);
    // The scan filters the list to the one product and selects its row.
    ASSERT_EQ(page.shown_products().size(), 1u);
    EXPECT_EQ(page.stock_table()->selectionModel()->selectedRows().size(), 1);
    {
        ScopedDialogResponder responder;
        // keyClicks appends, so the field is cleared before the next code is typed.
        page.stock_search()->clear();
        scan(page.stock_search(), u"0000000"_s);
        ASSERT_EQ(responder.count(), 1);
        EXPECT_EQ(responder.last().title, u"Stok Masuk"_s);
        EXPECT_EQ(responder.last().text, u"Produk tidak ditemukan."_s);
    }

    page.tabs()->setCurrentIndex(3);
    StockCountPanel& panel = *page.count_panel();
    // Posting stays disabled until a count has started.
    EXPECT_FALSE(panel.post_button()->isEnabled());

    panel.start_button()->setFocus();
    // Space on the focused button presses it, as a keyboard user would.
    QTest::keyClick(panel.start_button(), Qt::Key_Space);
    ASSERT_TRUE(panel.active_count().has_value());
    // The status shows the new count's number and its DRAFT state, and focus moves to the scan
    // field.
    EXPECT_EQ(panel.status_label()->text(), u"Sesi Opname #%1 · DRAFT"_s.arg(*panel.active_count()));
    EXPECT_FALSE(panel.start_button()->isEnabled());
    EXPECT_EQ(panel.focusWidget(), panel.search_edit());

    scan(panel.search_edit(), u"8991001"_s);
    ASSERT_TRUE(panel.chosen_product().has_value());
    EXPECT_EQ(panel.chosen_product()->id, rice.id);
    EXPECT_EQ(panel.focusWidget(), panel.physical_edit());
    QTest::keyClicks(panel.physical_edit(), u"12"_s);
    // Typing 12 against a stock of 10 previews +2, and any difference makes the reason field
    // appear.
    EXPECT_EQ(panel.difference_label()->text(), u"Selisih: +2"_s);
    EXPECT_TRUE(panel.reason_edit()->isVisible());
    QTest::keyClick(panel.physical_edit(), Qt::Key_Return);  // a difference asks for its reason first
    EXPECT_EQ(panel.focusWidget(), panel.reason_edit());
    QTest::keyClicks(panel.reason_edit(), u"Salah hitung penerimaan"_s);
    // Saving clears the scan field and puts the focus back on it for the next product.
    QTest::keyClick(panel.reason_edit(), Qt::Key_Return);
    ASSERT_EQ(panel.items().size(), 1u);
    EXPECT_EQ(panel.focusWidget(), panel.search_edit());
    EXPECT_TRUE(panel.search_edit()->text().isEmpty());

    scan(panel.search_edit(), u"8991002"_s);
    // A count of 5 matches the stock of 5, so no reason is shown and Enter saves straight away.
    QTest::keyClicks(panel.physical_edit(), u"5"_s);
    EXPECT_FALSE(panel.reason_edit()->isVisible());
    QTest::keyClick(panel.physical_edit(), Qt::Key_Return);
    ASSERT_EQ(panel.items().size(), 2u);

    // Not a whole non-negative number: nothing to preview, nothing saved.
    scan(panel.search_edit(), u"8991003"_s);
    for (const QString& typed : {u"5a"_s, u"-5"_s}) {
        panel.physical_edit()->clear();
        QTest::keyClicks(panel.physical_edit(), typed);
        // Invalid text previews no difference and keeps the reason field hidden.
        EXPECT_EQ(panel.difference_label()->text(), u"Selisih: -"_s);
        EXPECT_FALSE(panel.reason_edit()->isVisible());
        // A fresh responder is made for each typed value, so its count of 1 is per attempt.
        ScopedDialogResponder responder;
        QTest::keyClick(panel.physical_edit(), Qt::Key_Return);
        ASSERT_EQ(responder.count(), 1);
        EXPECT_EQ(responder.last().text, u"Stok fisik harus integer unit dasar non-negatif."_s);
        EXPECT_EQ(panel.items().size(), 2u);
    }
    panel.physical_edit()->clear();
    // Spaces around the number are accepted; 6 against 7 gives -1, so a reason is needed.
    QTest::keyClicks(panel.physical_edit(), u" 6 "_s);
    QTest::keyClicks(panel.reason_edit(), u"Pecah"_s);
    QTest::keyClick(panel.reason_edit(), Qt::Key_Return);
    ASSERT_EQ(panel.items().size(), 3u);
    // The text is cut before " · Nilai" so only the item count and the difference totals are
    // compared: +2 from rice and -1 from sugar.
    EXPECT_EQ(panel.summary_label()->text().section(u" · Nilai"_s, 0, 0), u"Ringkasan: 3 item · Selisih +2 / -1"_s);

    // The same product scanned again is refused as it stands.
    {
        ScopedDialogResponder responder;
        scan(panel.search_edit(), u"8991003"_s);
        QTest::keyClicks(panel.physical_edit(), u"7"_s);
        QTest::keyClick(panel.physical_edit(), Qt::Key_Return);
        ASSERT_EQ(responder.count(), 1);
        EXPECT_EQ(responder.last().text, u"Produk sudah ada di draft. Gunakan Edit Draft sebagai ADMIN."_s);
    }

    // The spy is made just before posting, so its count covers only the post.
    QSignalSpy changed(&page, &BasePage::data_changed);
    // One Yes answers the single posting confirmation.
    ScopedDialogResponder responder({DialogAnswer::standard(QMessageBox::Yes)});
    panel.post_button()->setFocus();
    QTest::keyClick(panel.post_button(), Qt::Key_Space);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().title, u"Posting Stok Opname"_s);
    EXPECT_TRUE(responder.last().text.startsWith(u"Posting 3 item opname?\nTotal selisih: +2 / -1"_s));
    // After posting, the draft is gone and a new count can start.
    EXPECT_FALSE(panel.active_count().has_value());
    EXPECT_EQ(panel.status_label()->text(), u"Stok opname berhasil diposting."_s);
    EXPECT_TRUE(panel.items().empty());
    EXPECT_TRUE(panel.start_button()->isEnabled());
    EXPECT_EQ(changed.count(), 1);
    // Posting applied the counted quantities as stock.
    EXPECT_EQ(stock_of(rice.id), 12);
    EXPECT_EQ(stock_of(noodles.id), 5);
    EXPECT_EQ(stock_of(sugar.id), 6);
    EXPECT_EQ(page.shown_movements().size(), 5u);  // three openings, two adjustments
    // An empty result from the ledger check means it found no mismatch after posting.
    EXPECT_TRUE(LedgerCheckModel().run().empty());
}

// A cashier sees no costs and no stock-in, is told that differences need a supervisor, posts a count
// without differences with no approval asked, and keeps a draft whose approval was not given.
TEST_F(InventoryPageTest, CashierSeesNoCostsAndPostsAMatchingCountWithoutApproval) {
    const talvor::testing::ProductBuilder products(admin_);
    // Stocks are 4, 0 and 2, so only Teh has none.
    products.add(u"Kopi"_s, 1500, 1100, 4, u"7770001"_s);
    products.add(u"Teh"_s, 1500, 1100, 0, u"7770002"_s);
    products.add(u"Susu"_s, 9000, 7000, 2, u"7770003"_s);
    InventoryPage& page = open_page(kasir_);
    // The cashier has no Barang Masuk tab, so Stok Opname sits at index 2 here.
    EXPECT_EQ(tab_titles(), (QStringList{u"Stok Saat Ini"_s, u"Pergerakan Stok"_s, u"Stok Opname"_s}));
    EXPECT_TRUE(page.stock_table()->isColumnHidden(4));
    EXPECT_TRUE(page.movement_table()->isColumnHidden(5));
    EXPECT_TRUE(page.movement_table()->isColumnHidden(6));
    EXPECT_EQ(page.shown_products().size(), 3u);
    page.filter_combo()->setCurrentIndex(2);  // "Habis"
    ASSERT_EQ(page.shown_products().size(), 1u);
    EXPECT_EQ(page.shown_products()[0].name, u"Teh"_s);
    EXPECT_EQ(stock_status_text(page.shown_products()[0]), u"Habis"_s);

    page.tabs()->setCurrentIndex(2);
    StockCountPanel& panel = *page.count_panel();
    // Found by object name, this badge tells the cashier that differences need a supervisor.
    EXPECT_NE(panel.findChild<QWidget*>(u"stockCountSupervisorBadge"_s), nullptr);
    EXPECT_FALSE(panel.value_label()->isVisible());
    // start_count and post_count are called directly here, not through the buttons.
    panel.start_count();
    scan(panel.search_edit(), u"7770001"_s);
    QTest::keyClicks(panel.physical_edit(), u"4"_s);
    QTest::keyClick(panel.physical_edit(), Qt::Key_Return);
    ASSERT_EQ(panel.items().size(), 1u);
    // Kopi counted 4 against a stock of 4 gives no difference on either side.
    EXPECT_EQ(panel.summary_label()->text(), u"Ringkasan: 1 item · Selisih +0 / 0"_s);

    ScopedDialogResponder responder({DialogAnswer::standard(QMessageBox::Yes)});
    panel.post_count();
    ASSERT_EQ(responder.count(), 1);
    // The cashier's confirmation leaves out the value part.
    EXPECT_FALSE(responder.last().text.contains(u"Nilai"_s));
    EXPECT_FALSE(panel.active_count().has_value());
    // Posting a count with no differences completes it without a supervisor step.
    EXPECT_EQ(StockAdjustmentService(admin_).list_counts().front().status, u"COMPLETED"_s);

    // With a difference the supervisor is asked; closing that dialog leaves the draft as it was.
    panel.start_count();
    scan(panel.search_edit(), u"7770003"_s);
    // Susu counted 1 against 2 gives -1, so a reason is typed before saving.
    QTest::keyClicks(panel.physical_edit(), u"1"_s);
    QTest::keyClicks(panel.reason_edit(), u"Pecah"_s);
    QTest::keyClick(panel.reason_edit(), Qt::Key_Return);
    ASSERT_EQ(panel.items().size(), 1u);
    bool asked = false;
    // A zero-delay timer fires only once an event loop runs, which happens inside the modal dialog
    // that post_count opens. There the timer finds the PIN dialog as the active modal widget and
    // rejects it, and asked records that it was found.
    QTimer::singleShot(0, [&asked] {
        auto* dialog = qobject_cast<SupervisorPinDialog*>(QApplication::activeModalWidget());
        asked = dialog != nullptr;
        if (dialog) dialog->reject();
    });
    // Queued on the existing responder to answer the posting confirmation.
    responder.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    panel.post_count();
    EXPECT_TRUE(asked);
    // Rejecting the PIN dialog leaves the count a draft with its item intact.
    ASSERT_TRUE(panel.active_count().has_value());
    EXPECT_EQ(panel.items().size(), 1u);
    EXPECT_TRUE(StockAdjustmentService(admin_).list_counts().front().is_draft());
}

}  // namespace
}  // namespace talvor::ui
