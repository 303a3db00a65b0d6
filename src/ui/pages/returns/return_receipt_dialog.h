#pragma once

#include "ui/dialogs/receipt_dialog.h"

namespace talvor::ui {

// The return receipt's preview after a completed return, printed with "Cetak" or saved as a PDF on the
// same roll layout as the sales receipt.
class ReturnReceiptDialog : public ReceiptDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Bukti Retur");

    explicit ReturnReceiptDialog(const QString& receipt_text, QWidget* parent = nullptr);
};

}  // namespace talvor::ui
