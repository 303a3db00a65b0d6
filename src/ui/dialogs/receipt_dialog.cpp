/*
 * Shows a receipt text as a paper-style preview and offers reprinting, saving as PDF, an optional
 * return request and closing. The preview, printing and the PDF each ask presentation() afresh for
 * the shop's current receipt settings and profile. When the document is not a sale, the profile
 * title is removed. Each renders the same text to HTML at the font size its output needs. Printing
 * and saving catch their own errors and report success in a status line below the preview, so a
 * failure leaves the dialog open. The return button records return_requested_, emits return_asked
 * and accepts, while the close button rejects.
 */
#include "ui/dialogs/receipt_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "services/receipt_profiles.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/print_dialog.h"
#include "ui/utils/receipt_document.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/receipt_paper_view.h"
#include "utils/app_paths.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

// The public constructor always keeps the sale heading; only the protected one, for derived
// dialogs, can drop it.
ReceiptDialog::ReceiptDialog(const QString& receipt_text, bool show_return, QWidget* parent)
    : ReceiptDialog(receipt_text, show_return, true, parent) {}

ReceiptDialog::ReceiptDialog(const QString& receipt_text, bool show_return, bool sale_heading, QWidget* parent)
    : BaseDialog(kTitle, parent), receipt_text_(receipt_text), sale_heading_(sale_heading) {
    setObjectName(u"receiptDialog"_s);
    setModal(true);
    set_responsive_size(520, 520);

    preview_ = new ReceiptPaperView(this);
    preview_->setObjectName(u"receiptPreview"_s);
    preview_->setMinimumHeight(320);
    // The preview is rendered while the dialog is being constructed. A settings or rendering
    // failure is therefore reported before the dialog is shown.
    try {
        const ReceiptPresentation presentation = this->presentation();
        preview_->show_receipt(present_receipt_html(receipt_text_, presentation, kReceiptPreviewPointSize),
                               receipt_width_chars(presentation.settings, presentation.profile),
                               kReceiptPreviewPointSize);
    } catch (const std::exception& error) {
        // Without readable settings the text itself is still the receipt.
        preview_->show_plain(receipt_text_, 32, kReceiptPreviewPointSize);
        // The failure is still reported after the plain fallback is shown. The fallback passes 32
        // where the profile's character width would go.
        report_failure(this, {kTitle, u"receipt_preview"_s}, error);
    }
    // Stretch factor 1 lets the preview take the spare height while it stays centred horizontally.
    body_layout()->addWidget(preview_, 1, Qt::AlignHCenter);

    status_label_ = new QLabel(this);
    status_label_->setObjectName(u"receiptStatusLabel"_s);
    status_label_->setTextFormat(Qt::PlainText);
    status_label_->setWordWrap(true);
    // Hidden until a print or a PDF save succeeds.
    status_label_->hide();
    body_layout()->addWidget(status_label_);

    auto* buttons = new QHBoxLayout();
    auto* print_button = new BaseButton(u"Cetak Ulang"_s, u"primary"_s, {}, this);
    print_button->setObjectName(u"receiptPrintButton"_s);
    print_button->setToolTip(u"Cetak ulang struk"_s);
    print_button->setAutoDefault(false);
    connect(print_button, &QPushButton::clicked, this, [this] { print_receipt(); });
    buttons->addWidget(print_button);

    auto* pdf_button = new BaseButton(u"Simpan PDF"_s, u"secondary"_s, {}, this);
    pdf_button->setObjectName(u"receiptPdfButton"_s);
    pdf_button->setToolTip(u"Simpan struk sebagai file PDF"_s);
    pdf_button->setAutoDefault(false);
    connect(pdf_button, &QPushButton::clicked, this, [this] { save_pdf(); });
    buttons->addWidget(pdf_button);
    buttons->addStretch(1);

    if (show_return) {
        auto* return_button = new BaseButton(u"Retur"_s, u"secondary"_s, {}, this);
        return_button->setObjectName(u"receiptReturnButton"_s);
        return_button->setToolTip(u"Proses retur transaksi"_s);
        return_button->setAutoDefault(false);
        // The flag is set and the signal emitted before accept(). A caller can learn of the
        // request either from return_asked or from return_requested() after exec().
        connect(return_button, &QPushButton::clicked, this, [this] {
            return_requested_ = true;
            emit return_asked();
            accept();
        });
        buttons->addWidget(return_button);
    }

    auto* close_button = new BaseButton(u"Tutup"_s, u"secondary"_s, {}, this);
    close_button->setObjectName(u"receiptCloseButton"_s);
    close_button->setToolTip(u"Tutup struk (Enter atau Esc)"_s);
    // Close is the only default button, and the others have auto-default off. Enter therefore
    // closes the dialog even when focus is on another button, as the tooltip says.
    close_button->setDefault(true);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close_button);
    add_action_bar(buttons);
    close_button->setFocus();
}

// Caps the maximum size at 900x540 without raising any smaller maximum already set, then shrinks a
// window that is already too large: a 1000x600 dialog becomes 900x540.
void ReceiptDialog::showEvent(QShowEvent* event) {
    BaseDialog::showEvent(event);
    setMaximumSize(maximumSize().boundedTo(QSize(900, 540)));
    if (width() > maximumWidth() || height() > maximumHeight()) resize(size().boundedTo(maximumSize()));
}

bool ReceiptDialog::print_receipt() {
    try {
        const ReceiptPresentation presentation = this->presentation();
        QPrinter printer(QPrinter::HighResolution);
        // A profile without a usable printer stops here, before any print dialog, and shows the
        // status text together with the settings hint.
        const PrinterChoice choice = configure_printer_from_profile(printer, presentation.profile);
        if (!choice.ready) {
            warning(this, kPrinterMissingTitle, choice.status + u'\n' + kPrinterHint);
            return false;
        }
        // Cancelling the print dialog returns false and leaves the status line unchanged.
        if (!confirm_print(this, printer, u"Cetak Struk"_s)) return false;
        // Rendered at the print font size, not the preview's, so the paper output follows the
        // receipt settings.
        const QString html =
            present_receipt_html(receipt_text_, presentation,
                                 receipt_print_font_point_size(presentation.settings, presentation.profile));
        print_receipt_html(html, printer, receipt_paper_width_mm(presentation.settings, presentation.profile),
                           receipt_margins_mm(presentation.profile));
        status_label_->setText(u"Struk dikirim ke printer "_s + printer.printerName() + u'.');
        status_label_->show();
        return true;
    } catch (const std::exception& error) {
        report_failure(this, {u"Cetak Struk"_s, u"receipt_print"_s, u"Struk gagal dicetak."_s}, error);
        return false;
    }
}

QString ReceiptDialog::save_pdf() {
    const QString folder = AppPaths::current().exports_dir();
    // The file dialog starts elsewhere when the folder is missing.
    if (!folder.isEmpty()) QDir().mkpath(folder);
    const QString suggested = QDir(folder).filePath(suggested_file_name());
    QString path = save_file_name(this, u"Simpan Struk PDF"_s, suggested, u"PDF (*.pdf)"_s);
    // An empty path means the user cancelled; nothing is written and nothing is reported.
    if (path.isEmpty()) return {};
    // The extension check ignores case, so "struk" becomes "struk.pdf" and "A.PDF" is kept as it
    // is.
    if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive)) path += u".pdf"_s;
    try {
        const ReceiptPresentation presentation = this->presentation();
        const QString html =
            present_receipt_html(receipt_text_, presentation,
                                 receipt_print_font_point_size(presentation.settings, presentation.profile));
        write_receipt_pdf(path, html, receipt_paper_width_mm(presentation.settings, presentation.profile),
                          receipt_margins_mm(presentation.profile));
    } catch (const std::exception& error) {
        report_failure(this, {u"Simpan PDF"_s, u"receipt_pdf"_s, u"PDF struk gagal disimpan."_s}, error);
        return {};
    }
    // The status shows the path with the platform's own separators.
    status_label_->setText(u"PDF tersimpan: "_s + QDir::toNativeSeparators(path));
    status_label_->show();
    return path;
}

ReceiptPresentation ReceiptDialog::presentation() const {
    ReceiptPresentation presentation = current_receipt_presentation();
    // Clearing the title on this local copy leaves the shop's profile itself unchanged.
    if (!sale_heading_) presentation.profile.title.clear();
    return presentation;
}

QString ReceiptDialog::suggested_file_name() const {
    // Scans the lines in order for a row whose label, case-folded, is "invoice". The first such
    // row that gives a non-empty name wins.
    for (const QString& line : receipt_text_.split(u'\n')) {
        const std::optional<ReceiptRow> row = parse_receipt_row(line);
        if (!row || row->label.toCaseFolded() != u"invoice"_s) continue;
        QString invoice = row->value;
        // Only characters every file system takes.
        invoice.replace(QRegularExpression(u"[^A-Za-z0-9._-]"_s), u"_"_s);
        if (!invoice.isEmpty()) return u"struk-"_s + invoice + u".pdf"_s;
    }
    // Used when no invoice row gives a usable name.
    return u"struk.pdf"_s;
}

}  // namespace talvor::ui
