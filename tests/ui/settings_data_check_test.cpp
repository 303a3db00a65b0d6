/*
 * Tests the data check in the settings page, which compares stored values such as product stock
 * against what their ledgers give and lists each disagreement. The fixture clears the session
 * registry before and after each test, builds an administrator session, and records any message
 * box in a responder. check() clicks the section's button and waits on check_finished, because the
 * outcome arrives later through a signal. The tests cover a clean result followed by a planted
 * stock change, a large shop checked while the event loop keeps running and writes keep
 * committing, stop_all ending checks made before it, and refusing the check to a cashier.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "access/permission_service.h"
#include "models/settings_model.h"
#include "database/sqlite_copy.h"
#include "services/data_check_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/settings/data_check_section.h"
#include "ui/pages/settings/settings_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class DataCheckTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    DataCheckTest() {
        // Sessions left over from another test would otherwise count here; the destructor clears
        // them again for the next test.
        SessionRegistry::clear();
        admin_ = talvor::testing::session_for(users_.admin(u"pemilik"_s));
    }
    ~DataCheckTest() override { SessionRegistry::clear(); }

    // Runs the check as a click does and waits for its outcome.
    static void check(DataCheckSection& section) {
        QSignalSpy finished(&section, &DataCheckSection::check_finished);
        QTest::mouseClick(section.check_button(), Qt::LeftButton);
        // The wait spins the event loop for up to 30 seconds; a timeout fails the test.
        ASSERT_TRUE(finished.wait(30000));
    }

    talvor::testing::TestDatabase db_;
    talvor::testing::TestClock clock_;
    talvor::testing::UserBuilder users_;
    UserRef admin_;
    // Every test here expects no dialog at all, so the responder's count must stay 0.
    ScopedDialogResponder responder_;
};

TEST_F(DataCheckTest, ShowsAgreementAndThenAStockChangedBehindTheLedgersBack) {
    const talvor::testing::ProductBuilder products(admin_);
    products.add(u"Gula Pasir"_s, 15000, 12000, 10);
    // The product's stock is 8 as added, and this is the value the check is expected to report.
    const Product planted = products.add(u"Beras 5 kg"_s, 70000, 60000, 8);

    SettingsPage page(PageContext{admin_, nullptr});
    page.load_page_data();
    page.open_section(u"Backup & Restore"_s);
    // The section is found by type once its group and section are open, because the page builds it
    // itself.
    auto* section = page.findChild<DataCheckSection*>();
    ASSERT_NE(section, nullptr);
    check(*section);
    EXPECT_TRUE(section->result_label()->text().startsWith(u"Tidak ada selisih"_s))
        << section->result_label()->text().toStdString();
    // With nothing to list, the table stays hidden and only the result label speaks.
    EXPECT_TRUE(section->table()->isHidden());

    // A direct SQL write changes stock without a ledger entry, so the stored 11 now differs from
    // the 8 its ledger gives.
    db_.cursor().execute(u"UPDATE products SET stock = 11 WHERE id = ?"_s, {QVariant::fromValue(planted.id)});
    check(*section);
    EXPECT_EQ(section->result_label()->text(), u"Ditemukan 1 selisih antara data dan catatannya:"_s);
    EXPECT_FALSE(section->table()->isHidden());
    const QAbstractItemModel& model = *section->table()->model();
    ASSERT_EQ(model.rowCount(), 1);
    // Reads the text in the given column of the single disagreement row.
    const auto cell = [&model](int column) { return model.index(0, column).data().toString(); };
    EXPECT_EQ(cell(0), u"Stok produk"_s);
    EXPECT_EQ(cell(1), u"Produk #"_s + QString::number(planted.id));
    EXPECT_EQ(cell(2), u"8"_s);
    EXPECT_EQ(cell(3), u"11"_s);
    // Once the check ends, the button is enabled again and shows its idle text.
    EXPECT_TRUE(section->check_button()->isEnabled());
    EXPECT_EQ(section->check_button()->text(), u"Periksa Data"_s);
    EXPECT_EQ(responder_.count(), 0);
}

// On a large shop the check takes a while: the window keeps answering and sales keep being written meanwhile,
// and the outcome is the one the shop's ledgers give.
TEST_F(DataCheckTest, LargeShopIsCheckedBesideTheInterfaceThread) {
    const talvor::testing::ProductBuilder products(admin_);
    const Product planted = products.add(u"Beras 5 kg"_s, 70000, 60000, 8);
    // A recursive CTE adds 60000 products, each with stock 5, so the check has a large amount to
    // read.
    db_.cursor().execute(
        uR"sql(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000)
        INSERT INTO products (name, price, cost_price, stock) SELECT 'Produk ' || i, 1000, 800, 5 FROM n)sql"_s);
    // Each generated product gets a matching IN movement of 5, so only the planted product can
    // disagree with its ledger.
    db_.cursor().execute(
        u"INSERT INTO inventory_movements (product_id, movement_type, qty_display, qty_base) "
        u"SELECT id, 'IN', 5, 5 FROM products WHERE id <> ?"_s,
        {QVariant::fromValue(planted.id)});
    db_.cursor().execute(u"UPDATE products SET stock = 11 WHERE id = ?"_s, {QVariant::fromValue(planted.id)});

    // The section is shown as a window of its own and freed by the unique_ptr at the end of the
    // test.
    auto* section = new DataCheckSection(admin_);
    const std::unique_ptr<DataCheckSection> owner(section);
    section->show();
    section->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(section));
    section->check_button()->setFocus();
    ASSERT_TRUE(section->check_button()->hasFocus());
    QSignalSpy finished(section, &DataCheckSection::check_finished);
    // Space on the focused button starts the check just as a click does.
    QTest::keyClick(section->check_button(), Qt::Key_Space);
    // Right after the key, the check is already running and the button shows its busy state, so
    // the work runs off the interface thread.
    ASSERT_TRUE(section->running());
    EXPECT_FALSE(section->check_button()->isEnabled());
    EXPECT_EQ(section->check_button()->text(), u"Sedang memeriksa..."_s);
    // A second request is refused while one check is running.
    EXPECT_FALSE(section->run_check());  // one check at a time

    bool timer_ran_during_check = false;
    // A zero-delay timer fires only while the event loop turns, which here is inside
    // finished.wait. If the check blocked the interface thread, the timer would fire after it
    // ended and running() would read false.
    QTimer::singleShot(0, section, [&] {
        timer_ran_during_check = section->running();
        // A write takes the lock and commits while the check reads.
        SettingsModel().set(u"receipt_footer"_s, u"Terima kasih"_s);
    });
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(timer_ran_during_check);
    EXPECT_FALSE(section->running());
    EXPECT_TRUE(section->check_button()->isEnabled());
    // Focus is back on the button once it is enabled again.
    EXPECT_TRUE(section->check_button()->hasFocus());
    ASSERT_EQ(section->disagreements().size(), 1u);
    EXPECT_EQ(section->disagreements()[0].kind, u"PRODUCT_STOCK"_s);
    EXPECT_EQ(section->disagreements()[0].id, planted.id);
    EXPECT_EQ(section->disagreements()[0].expected, 8);
    EXPECT_EQ(section->disagreements()[0].actual, 11);
    EXPECT_EQ(responder_.count(), 0);
}

// A restore stops the checks first: a stop ends every check made before it, even one whose thread has not
// started yet, and returns only once that check's connection is closed. Later checks run as usual.
TEST_F(DataCheckTest, AStopEndsEveryCheckMadeBeforeItAndWaitsForItsConnection) {
    // background_check returns a callable, and the check runs only when that callable is invoked.
    // It is invoked only after stop_all has started.
    DataCheckService::Check check = DataCheckService(admin_).background_check();
    std::atomic<bool> stop_returned = false;
    // stop_all is called on its own thread because it blocks until the earlier check's connection
    // is closed.
    std::thread stopper([&stop_returned] {
        DataCheckService::stop_all();
        stop_returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // After 150 ms the stop is still waiting, because the check made before it is still open.
    EXPECT_FALSE(stop_returned);  // the check made before the stop is still open
    // Running the stopped check throws OperationCancelled, which lets the waiting stop return.
    EXPECT_THROW(check(), OperationCancelled);
    stopper.join();
    EXPECT_TRUE(stop_returned);
    // A check made after the stop runs as usual and finds nothing.
    EXPECT_TRUE(DataCheckService(admin_).background_check()().empty());

    // The section ends quietly either way: stopped, or done before the stop came.
    auto* section = new DataCheckSection(admin_);
    const std::unique_ptr<DataCheckSection> owner(section);
    QSignalSpy finished(section, &DataCheckSection::check_finished);
    ASSERT_TRUE(section->run_check());
    // This stop may arrive before or after the check ends, so the label may read either outcome
    // below; neither may raise a dialog.
    DataCheckService::stop_all();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(responder_.count(), 0);
    EXPECT_TRUE(section->check_button()->isEnabled());
    EXPECT_TRUE(section->result_label()->text() == u"Pemeriksaan data dihentikan."_s ||
                section->result_label()->text().startsWith(u"Tidak ada selisih"_s))
        << section->result_label()->text().toStdString();
}

TEST_F(DataCheckTest, OnlyAnAdministratorMayRunTheCheck) {
    const UserRef cashier = talvor::testing::session_for(users_.kasir(u"kasir1"_s));
    // A cashier is refused with the permission service's denied message before any checking
    // happens.
    EXPECT_EQ(talvor::testing::refusal_message([&] { DataCheckService(cashier).check_ledgers(); }),
              PermissionService::kDeniedMessage);
    EXPECT_TRUE(DataCheckService(admin_).check_ledgers().empty());
    // A cashier's page builds no check at all.
    SettingsPage page(PageContext{cashier, nullptr});
    // For a cashier, the settings page builds no data check section at all.
    EXPECT_EQ(page.findChild<DataCheckSection*>(), nullptr);
}

}  // namespace
}  // namespace talvor::ui
