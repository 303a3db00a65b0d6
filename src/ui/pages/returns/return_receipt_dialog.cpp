/*
 * Builds the return receipt on the shared receipt dialog, passing false for both of its flags. It
 * then retitles the dialog and relabels its print button, found by object name, when that button
 * exists.
 */
#include "ui/pages/returns/return_receipt_dialog.h"

#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

ReturnReceiptDialog::ReturnReceiptDialog(const QString& receipt_text, QWidget* parent)
    : ReceiptDialog(receipt_text, false, false, parent) {
    setObjectName(u"returnReceiptDialog"_s);
    setWindowTitle(kTitle);
    title_label()->setText(kTitle);
    set_responsive_size(500, 520);
    if (auto* print = findChild<BaseButton*>(u"receiptPrintButton"_s)) {
        print->setText(u"Cetak"_s);
        print->setToolTip(u"Cetak bukti retur"_s);
    }
}

}  // namespace talvor::ui
