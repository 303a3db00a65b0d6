/*
 * Tests the cash page against a test database. The fixture writes cash sales the way checkout does
 * and opens and closes shifts through ShiftService. Each test then builds a CashPage for the kasir
 * or admin session, calls load_page_data and reads the widgets and shown rows. The tests cover who
 * sees which shift and which movements, how search, the direction filter and the filter chip
 * narrow and restore the cash book, and the month format in both date filters.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include "models/cash_movement_model.h"
#include "database/write_transaction.h"
#include "services/cash_movement_service.h"
#include "services/shift_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/cash/cash_page.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Members are set up in declaration order, so admin_ and kasir_ can be built from the test users
// declared above them. Reordering these fields would read users before they exist.
class CashPageTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    testing::TestDatabase db_;
    // Holds the test time for the fixture's lifetime; the shift start shown in the admin position
    // label depends on it.
    testing::TestClock clock_;
    testing::UserBuilder users_;
    testing::TestUser admin_user_ = users_.admin();
    testing::TestUser kasir_user_ = users_.kasir();
    UserRef admin_ = testing::session_for(admin_user_);
    UserRef kasir_ = testing::session_for(kasir_user_);

    // A cash sale as checkout writes it: the sale row and its cash movement in one transaction.
    void cash_sale(std::int64_t shift_id, std::int64_t user_id, Rupiah amount, const QString& invoice) {
        // Both inserts go through one cursor inside one WriteTransaction, so the sale row and its
        // movement are committed together or not at all.
        Cursor cursor(Database().connection());
        WriteTransaction checkout(cursor);
        cursor.execute(
            u"INSERT INTO transactions (invoice, total, cash, change_amount, payment_method, shift_id) "
            u"VALUES (?, ?, ?, 0, 'Cash', ?)"_s,
            {invoice, QVariant::fromValue(amount), QVariant::fromValue(amount),
             QVariant::fromValue(shift_id)});
        // lastrowid() is read right after the INSERT on the same cursor, so the movement points at
        // the sale row just written.
        CashMovementModel::create_sale_cash(cursor, shift_id, user_id, amount, cursor.lastrowid());
        checkout.commit();
    }

    // Shown rows with a reference label give that label, and the others fall back to their
    // movement type. Manual movements therefore still appear in the list and can be compared.
    static QStringList references(const CashPage& page) {
        QStringList labels;
        for (const CashBookRow& row : page.shown_movements())
            labels << row.reference_label.value_or(row.movement_type);
        return labels;
    }
};

// The kasir's shift is closed before the admin opens one, so the kasir has no active shift while
// the admin's shift with its 9.000 sale is live.
TEST_F(CashPageTest, ACashierSeesNoOtherUsersShiftAndOnlyTheirOwnCashBook) {
    const Shift own = ShiftService(kasir_).open_shift(10000);
    cash_sale(own.id, kasir_user_.id, 12000, u"INV-KASIR-1"_s);
    ShiftService(kasir_).close_shift(22000);
    const Shift admins = ShiftService(admin_).open_shift(50000);
    cash_sale(admins.id, admin_user_.id, 9000, u"INV-ADMIN-1"_s);

    // Without an own active shift, the kasir page opens on its second tab, hides the overview
    // cards and lists only the kasir's own sale.
    CashPage page({kasir_, nullptr});
    page.load_page_data();
    EXPECT_EQ(page.tabs()->currentIndex(), 1);
    EXPECT_EQ(page.position_label()->text(),
              u"Tidak ada shift aktif. Pergerakan manual memerlukan shift aktif."_s);
    EXPECT_TRUE(page.overview_cards().row->isHidden());
    EXPECT_EQ(references(page), QStringList{u"INV-KASIR-1"_s});
    EXPECT_EQ(page.history_table()->model()->rowCount(), 1);

    CashPage admin_page({admin_, nullptr});
    admin_page.load_page_data();
    EXPECT_FALSE(admin_page.overview_cards().row->isHidden());
    // 50.000 opening cash plus the 9.000 cash sale gives the expected 59.000. The kasir's 12.000
    // belongs to a closed shift and is not counted.
    EXPECT_EQ(admin_page.overview_cards().expected->value(), u"Rp59.000"_s);
    EXPECT_EQ(admin_page.position_label()->text(),
              u"Shift #%1 aktif · admin · mulai 05 Mei 2025 14:30 WIB"_s.arg(admins.id));
    // The admin sees movements from both users, with the later sale first.
    EXPECT_EQ(references(admin_page), (QStringList{u"INV-ADMIN-1"_s, u"INV-KASIR-1"_s}));
}

TEST_F(CashPageTest, SearchAndDirectionNarrowTheCashBookAndTheChipRestoresIt) {
    const Shift shift = ShiftService(kasir_).open_shift(0);
    cash_sale(shift.id, kasir_user_.id, 12000, u"INV-20250505-0001"_s);
    cash_sale(shift.id, kasir_user_.id, 8000, u"INV-20250505-0002"_s);
    // Two cash-in sales and one manual cash-out give three rows, so the OUT filter below must
    // leave exactly one.
    CashMovementService(kasir_).create_manual(u"CASH_OUT_MANUAL"_s, 3000, u"Beli plastik"_s);

    CashPage page({kasir_, nullptr});
    page.load_page_data();
    ASSERT_EQ(page.shown_movements().size(), 3u);

    // Lower-case text still matches the upper-case invoice, and Return applies the search.
    QTest::keyClicks(page.search_edit(), u"inv-20250505-0002"_s);
    QTest::keyClick(page.search_edit(), Qt::Key_Return);
    EXPECT_EQ(references(page), QStringList{u"INV-20250505-0002"_s});
    page.search_edit()->clear();

    // Setting the combo only changes the widget; apply_filters is what narrows the shown rows and
    // raises the chip.
    page.direction_combo()->setCurrentIndex(page.direction_combo()->findData(u"OUT"_s));
    page.apply_filters();
    ASSERT_EQ(page.shown_movements().size(), 1u);
    EXPECT_EQ(page.shown_movements().front().direction, u"OUT"_s);
    EXPECT_FALSE(page.filter_chip()->isHidden());
    EXPECT_EQ(page.filter_chip()->text(), u"Hapus filter: Semua jenis · Kas Keluar"_s);

    // Clicking the chip drops every filter, so all three rows come back and the chip hides again.
    QTest::mouseClick(page.filter_chip(), Qt::LeftButton);
    EXPECT_EQ(page.shown_movements().size(), 3u);
    EXPECT_TRUE(page.filter_chip()->isHidden());
}

}  // namespace
}  // namespace talvor::ui

namespace talvor::ui {
namespace {

// Both date filters are checked, because each QDateEdit could format months on its own.
TEST_F(CashPageTest, TheDateFilterWritesMonthsAsEveryScreenDoes) {
    CashPage page({admin_, nullptr});
    // The cash book's filter and the expenses tab's.
    for (const QString& name : {u"cashDateFrom"_s, u"expenseDateFrom"_s}) {
        auto* from = page.findChild<QDateEdit*>(name);
        ASSERT_NE(from, nullptr) << name.toStdString();
        // The months are chosen so their abbreviations differ from English ones; each date is set
        // on the widget and its display text is read back.
        for (const auto& [month, shown] : {std::pair{5, u"05 Mei 2025"_s}, std::pair{8, u"05 Agu 2025"_s},
                                           std::pair{10, u"05 Okt 2025"_s}, std::pair{12, u"05 Des 2025"_s}}) {
            from->setDate(QDate(2025, month, 5));
            EXPECT_EQ(from->text(), shown);
        }
    }
}

}  // namespace
}  // namespace talvor::ui
