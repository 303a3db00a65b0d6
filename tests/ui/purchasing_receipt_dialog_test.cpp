/*
 * Checks the goods receipt dialog for one purchase order line. Focus starts on the arrived
 * quantity and the price is prefilled from the order. Damaged above arrived is flagged and blocks
 * saving. A valid entry saved from the keyboard books stock once and leaves the order partly
 * received. The dialog works on the order as loaded for receipt and saves through the receipt
 * service; row counts in the tables verify what was written.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <QtTest/QTest>

#include "services/product_service.h"
#include "services/purchasing_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/purchasing/goods_receipt_dialog.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class GoodsReceiptDialogTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    testing::TestDatabase db_;
    testing::TestClock clock_;
    testing::UserBuilder users_;
    UserRef admin_ = testing::session_for(users_.admin(u"pemilik"_s));

    std::int64_t count(const QString& table) {
        return db_.cursor().scalar(u"SELECT COUNT(*) FROM "_s + table).toLongLong();
    }
    // Ctrl+A selects the spin box's text first, so the typed digits replace the value instead of
    // adding to it.
    static void type_into(QSpinBox* box, const QString& digits) {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, digits);
    }
};

// A delivery of 4 cartons, one damaged, typed and saved from the keyboard alone.
TEST_F(GoodsReceiptDialogTest, ReceivesByKeyboardAndRefusesDamagedAboveArrived) {
    const Product milk = testing::ProductBuilder(admin_).add_with_pack(u"Susu Kotak"_s, u"dus"_s, 12, 9000, 1000);
    const Supplier supplier = SupplierService(admin_).create({u"CV Sumber"_s, {}, {}, {}});
    PurchaseOrderDraft draft;
    draft.supplier_id = supplier.id;
    draft.order_date = u"2025-05-05"_s;
    // Ten cartons are ordered by pack at 10,000 each.
    draft.lines = {{milk.id, 10, 10000, u"pack"_s, std::nullopt}};
    const PurchaseOrderService orders(admin_);
    const PurchaseOrder po = orders.mark_ordered(orders.save_draft(draft).id);
    const PurchaseReceiptService receipts(admin_);

    GoodsReceiptDialog dialog(receipts, receipts.get_order_for_receipt(po.id).value());
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(dialog.lines().size(), 1u);
    const GoodsReceiptDialog::LineInputs& line = dialog.lines().front();
    EXPECT_TRUE(line.arrived->hasFocus());
    EXPECT_EQ(line.price->value(), 10000);

    type_into(line.arrived, u"4"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(line.damaged->hasFocus());
    // Five damaged against four arrived must show the problem and keep Ctrl+Return from writing a
    // receipt.
    type_into(line.damaged, u"5"_s);
    EXPECT_EQ(dialog.problem_label()->text(), u"Jumlah rusak tidak boleh melebihi jumlah datang."_s);
    EXPECT_TRUE(dialog.problem_label()->isVisibleTo(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(count(u"purchase_receipts"_s), 0);

    type_into(line.damaged, u"1"_s);
    EXPECT_FALSE(dialog.problem_label()->isVisibleTo(&dialog));
    // Accepted is arrived minus damaged, 4 − 1 = 3, worth 3 × 10,000 = 30,000.
    EXPECT_EQ(line.accepted->text(), u"3"_s);
    EXPECT_EQ(dialog.total_label()->text(), u"Nilai penerimaan: "_s + rupiah(Rupiah{30000}));

    ScopedDialogResponder answers;
    // Two Ctrl+Return presses must still store one receipt and ask nothing.
    QTest::keyClick(&dialog, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&dialog, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(answers.count(), 0);
    ASSERT_TRUE(dialog.receipt());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.receipt()->request_key, dialog.request_key());
    // Three accepted cartons give 36 base units, twelve per carton, and the product's stock rises
    // by the same 36.
    EXPECT_EQ(dialog.receipt()->lines.front().received_qty_base, 36);
    EXPECT_EQ(count(u"purchase_receipts"_s), 1);
    EXPECT_EQ(ProductService(admin_).get_by_id(milk.id)->stock, 36);
    // Three of ten cartons received leaves the order partly received.
    EXPECT_EQ(orders.get_by_id(po.id)->status, po_status::kPartiallyReceived);
}

}  // namespace
}  // namespace talvor::ui
