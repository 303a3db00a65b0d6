#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

#include "ui/utils/receipt_document.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/receipt_paper_view.h"

namespace talvor::ui {

// The receipt preview after a sale or for a reprint: printed only when "Cetak Ulang" is pressed,
// saved as a PDF of the same roll layout with "Simpan PDF".
class ReceiptDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Detail Transaksi");
    static inline const QString kPrinterMissingTitle = QStringLiteral("Printer Tidak Tersedia");
    static inline const QString kPrinterHint =
        QStringLiteral("Pilih printer di Pengaturan > Operasional > Printer & Struk.");

    explicit ReceiptDialog(const QString& receipt_text, bool show_return = false, QWidget* parent = nullptr);

    const QString& receipt_text() const { return receipt_text_; }
    bool return_requested() const { return return_requested_; }
    ReceiptPaperView* preview() const { return preview_; }

    // Sends the receipt to the profile's printer; false when nothing was printed.
    bool print_receipt();
    // Asks for a file and writes the receipt there; the path written, empty when cancelled or failed.
    QString save_pdf();

  signals:
    void return_asked();

  protected:
    // `sale_heading` false: the document names itself (a return slip says "BUKTI RETUR"), so the profile's
    // heading, written for sales, is left off.
    ReceiptDialog(const QString& receipt_text, bool show_return, bool sale_heading, QWidget* parent);

    void showEvent(QShowEvent* event) override;

  private:
    // The shop's receipt settings and profile as this document is presented with them.
    ReceiptPresentation presentation() const;
    // "struk-INV-….pdf" from the receipt's invoice line, else "struk.pdf".
    QString suggested_file_name() const;

    QString receipt_text_;
    bool sale_heading_ = true;
    bool return_requested_ = false;
    QPointer<ReceiptPaperView> preview_;
    QPointer<QLabel> status_label_;
};

}  // namespace talvor::ui
