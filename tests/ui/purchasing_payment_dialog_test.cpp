/*
 * Checks the supplier payment dialog from the keyboard. The amount field has focus on opening, and
 * an empty amount is refused with a message. A typed partial cash payment is saved once, draws
 * cash from the open shift and leaves the invoice partly paid. The fixture's invoice() helper
 * builds the billed invoice through the order, receipt and payable services. ScopedDialogResponder
 * records every message box the dialog raises so the test can count them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QtTest/QTest>

#include "services/purchasing_service.h"
#include "services/shift_service.h"
#include "services/supplier_ledger_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/purchasing/payables_dialogs.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class SupplierPaymentDialogTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    testing::TestDatabase db_;
    testing::TestClock clock_;
    testing::UserBuilder users_;
    UserRef admin_ = testing::session_for(users_.admin(u"pemilik"_s));

    // An invoice of 50,000 over one receipt of five pieces at 10,000.
    SupplierInvoice invoice() {
        const Product soap = testing::ProductBuilder(admin_).add(u"Sabun"_s, 12000, 9000);
        const Supplier supplier = SupplierService(admin_).create({u"CV Sumber"_s, {}, {}, {}});
        PurchaseOrderDraft draft;
        draft.supplier_id = supplier.id;
        draft.order_date = u"2025-05-05"_s;
        draft.lines = {{soap.id, 5, 10000, u"base"_s, std::nullopt}};
        const PurchaseOrderService orders(admin_);
        // Goods can only be received against an order that has been marked ordered, so the draft
        // is saved and marked before the receipt.
        const PurchaseOrder po = orders.mark_ordered(orders.save_draft(draft).id);
        PurchaseReceiptRequest receipt;
        receipt.po_id = po.id;
        receipt.lines = {{po.lines[0].id, 5, 0, 0, 10000}};
        const PurchaseReceipt received = PurchaseReceiptService(admin_).create_receipt(receipt);
        SupplierInvoiceRequest request;
        request.supplier_id = supplier.id;
        request.receipt_ids = {received.id};
        request.invoice_date = u"2025-05-05"_s;
        return SupplierPayableService(admin_).create_invoice(request);
    }
};

// A partial cash payment typed and saved from the keyboard leaves the payer's own drawer once.
TEST_F(SupplierPaymentDialogTest, PaysInCashByKeyboardOnce) {
    const SupplierInvoice billed = invoice();
    // A shift opened with 200,000 gives the cash payment a drawer, which the final check expects
    // to hold 170,000 after paying 30,000.
    ShiftService(admin_).open_shift(200000);
    const SupplierPayableService payables(admin_);
    SupplierPaymentDialog dialog(payables, billed);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(dialog.amount_edit()->hasFocus());
    EXPECT_EQ(dialog.impact_label()->text(), u"Tunai mengurangi kas fisik shift aktif."_s);

    ScopedDialogResponder answers;
    // Ctrl+Return with the amount still empty is refused with one message box and saves nothing.
    QTest::keyClick(&dialog, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, u"Nominal harus integer rupiah."_s);

    QTest::keyClicks(dialog.amount_edit(), u"30000"_s);
    // The remainder updates while typing: 50,000 less 30,000 leaves 20,000.
    EXPECT_EQ(dialog.remaining_label()->text(), u"Sisa setelah pembayaran: "_s + rupiah(Rupiah{20000}));
    // Return in the amount field followed by Ctrl+Return must together raise no new message and
    // store a single payment row.
    QTest::keyClick(dialog.amount_edit(), Qt::Key_Return);
    QTest::keyClick(&dialog, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(answers.count(), 1);
    ASSERT_TRUE(dialog.payment());
    // The stored payment carries the same request key the dialog holds.
    EXPECT_EQ(dialog.payment()->request_key, dialog.request_key());
    EXPECT_EQ(dialog.payment()->outstanding_amount, 20000);
    EXPECT_TRUE(dialog.payment()->cash_movement_id.has_value());
    EXPECT_EQ(db_.cursor().scalar(u"SELECT COUNT(*) FROM supplier_payments"_s).toLongLong(), 1);
    EXPECT_EQ(ShiftService(admin_).get_active_summary().expected_cash, 200000 - 30000);
    EXPECT_EQ(payables.get_invoice(billed.id)->status, invoice_status::kPartial);
}

}  // namespace
}  // namespace talvor::ui
