/*
 * Checks that the purchasing page shows each order's received progress and status, sums a
 * supplier's receipts in its detail line, and filters the loaded orders by search text. The
 * fixture supplies a test database, a clock and an admin session. The test first records two
 * ordered purchase orders with partial receipts through the services. It then builds the page,
 * which reads them, and inspects its tabs, table model cells and labels.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <QtTest/QTest>

#include "services/purchasing_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/purchasing/purchasing_page.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class PurchasingPageTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    testing::TestDatabase db_;
    testing::TestClock clock_;
    testing::UserBuilder users_;
    // Declared after users_, so it is initialised after the builder it uses, because members are
    // built in declaration order.
    UserRef admin_ = testing::session_for(users_.admin(u"pemilik"_s));
};

// Three of ten received reads 3/10 · 30%, one of three 1/3 · 33%; the supplier line sums its receipts.
TEST_F(PurchasingPageTest, ListsShowProgressAndTheSupplierSummary) {
    const Product rice = testing::ProductBuilder(admin_).add(u"Beras"_s, 14000, 12000);
    const Supplier supplier = SupplierService(admin_).create({u"CV Sumber"_s, {}, {}, {}});
    const PurchaseOrderService orders(admin_);
    const PurchaseReceiptService receipts(admin_);
    // Two orders of rice at 12,000 each: ten ordered with three received, and three ordered with
    // one received. That makes four pieces worth 48,000 received in all, as the supplier line
    // expects.
    for (const auto& [ordered, received] : {std::pair{10, 3}, std::pair{3, 1}}) {
        PurchaseOrderDraft draft;
        draft.supplier_id = supplier.id;
        draft.order_date = u"2025-05-05"_s;
        draft.lines = {{rice.id, ordered, 12000, u"base"_s, std::nullopt}};
        // Receipts are taken against an ordered purchase order, so each draft is saved and then
        // marked ordered first.
        const PurchaseOrder po = orders.mark_ordered(orders.save_draft(draft).id);
        receipts.create_receipt({po.id, {{po.lines[0].id, received, 0, 0, 12000}}, {}, {}, {}});
    }

    PurchasingPage page({admin_, nullptr});
    ASSERT_EQ(page.tabs()->count(), 4);
    EXPECT_EQ(page.tabs()->tabText(3), u"Hutang Supplier"_s);
    ASSERT_EQ(page.shown_orders().size(), 2u);
    const QAbstractItemModel* model = page.order_table()->model();
    // Row 0 holds the second order: 1 of 3 is 33.3%, shown rounded to 33%.
    EXPECT_EQ(model->index(0, 5).data().toString(), u"1/3 · 33%"_s);
    EXPECT_EQ(model->index(1, 5).data().toString(), u"3/10 · 30%"_s);
    EXPECT_EQ(model->index(1, 4).data().toString(), u"Diterima Sebagian"_s);
    EXPECT_EQ(page.receivable_orders().size(), 2u);
    EXPECT_EQ(page.shown_receipts().size(), 2u);

    // Selecting the supplier row fills the detail label read next.
    page.supplier_table()->setCurrentIndex(page.supplier_table()->model()->index(0, 0));
    const QLabel* detail = page.findChild<QLabel*>(u"supplierDetailLabel"_s);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), u"SUP-000001 · CV Sumber · Pembelian diterima "_s + rupiah(Rupiah{48000}) +
                                  u" · Hutang aktif "_s + rupiah(Rupiah{0}) +
                                  u" · Tagihan belum lunas 0 · Jatuh tempo dekat 0"_s);

    // The search narrows the loaded rows only.
    QTest::keyClicks(page.order_search(), u"0002"_s);
    // Only the second order's number contains 0002, so one row remains.
    ASSERT_EQ(page.shown_orders().size(), 1u);
    EXPECT_EQ(page.shown_orders().front().po_number, u"PO-20250505-0002"_s);
    EXPECT_EQ(page.order_chip()->text(), u"Pencarian aktif"_s);
}

}  // namespace
}  // namespace talvor::ui
