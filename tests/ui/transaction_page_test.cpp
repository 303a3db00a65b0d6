#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>

#include "support/return_fixtures.h"
#include "support/ui_application.h"
#include "ui/pages/transactions/transaction_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

// The Transaksi page lists the period's sales from the query, shows a sale's pricing breakdown and hands
// a sale with something left to the returns page.
namespace talvor::testing {
namespace {

class TransactionPageTest : public ReturnTest {
  protected:
    TransactionPageTest() { ensure_application(); }
};

TEST_F(TransactionPageTest, ListsTheSalesShowsTheDetailAndAsksForAReturn) {
    open_shift(admin_);
    const std::int64_t sale = sell(admin_, {{beras_, 2}, {minyak_, 1}}, cash(50000));
    const std::int64_t returned = sell(admin_, {{minyak_, 1}}, cash(10000));
    ASSERT_TRUE(ReturnService(admin_)
                    .process_return(request(returned, {{line_ids(returned).at(minyak_.id), 1}}, u"Cash"_s))
                    .ok());
    ui::ScopedDialogResponder dialogs;
    ui::TransactionPage page({admin_, nullptr});
    page.load_page_data();
    ASSERT_EQ(page.rows().size(), 2u);
    EXPECT_EQ(page.rows()[0].id, returned);
    EXPECT_EQ(page.table()->model()->index(0, 6).data().toString(), u"RETUR PENUH · LUNAS"_s);

    // The fully returned sale offers no return; the other does, and asks the returns page for it.
    page.table()->selectRow(0);
    EXPECT_TRUE(page.return_button()->isHidden());
    page.table()->selectRow(1);
    EXPECT_FALSE(page.return_button()->isHidden());
    QSignalSpy asked(&page, &ui::BasePage::return_requested);
    page.return_selected();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().first().toString(), page.rows()[1].invoice);

    std::map<QString, QString> detail;
    for (const auto& [label, value] : page.detail_rows(sale))
        detail[label] = value;
    EXPECT_EQ(detail[u"Item"_s], u"Beras · 2 pcs\nRp20.000 → Rp40.000\n\nMinyak · 1 pcs\nRp10.000 → Rp10.000"_s);
    EXPECT_EQ(detail[u"Total"_s], u"Rp50.000"_s);
    EXPECT_EQ(detail[u"Pembayaran"_s], u"Tunai: Rp50.000"_s);
    EXPECT_EQ(detail[u"Status retur"_s], u"Masih dapat diretur"_s);

    // A status filter is applied by the query.
    page.status_combo()->setCurrentIndex(3);  // Retur Penuh
    page.load_data();
    ASSERT_EQ(page.rows().size(), 1u);
    EXPECT_EQ(page.rows()[0].id, returned);
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(TransactionPageTest, ThePeriodWritesMonthsAsEveryScreenDoes) {
    ui::TransactionPage page({admin_, nullptr});
    for (const QString& name : {u"transactionFromEdit"_s, u"transactionToEdit"_s}) {
        auto* edit = page.findChild<QDateEdit*>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setDate(QDate(2026, 12, 18));
        EXPECT_EQ(edit->text(), u"18 Des 2026"_s);
        edit->setDate(QDate(2026, 8, 5));
        EXPECT_EQ(edit->text(), u"05 Agu 2026"_s);
    }
}

}  // namespace
}  // namespace talvor::testing
