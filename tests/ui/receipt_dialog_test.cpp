/*
 * Checks the receipt dialog and the return slip dialog. The preview shows receipt text literally,
 * and a return button appears only when asked for. The paper fits its widest line under the dark
 * theme, and PDFs are saved where the file dialog points. Printing stops with a warning or a
 * question when no printer is available or no confirmation is given. Every message and file box
 * goes to a ScopedDialogResponder, which records each request and answers from the list it was
 * given; with no answers the box counts as cancelled.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest/QTest>

#include "models/settings_model.h"
#include "services/receipt_profiles.h"
#include "services/receipt_service.h"
#include "support/builders.h"
#include "support/sale_fixtures.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/dialogs/receipt_dialog.h"
#include "ui/pages/returns/return_receipt_dialog.h"
#include "ui/styles/theme.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class ReceiptDialogTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    ReceiptDialogTest() {
        // One item name holds HTML tags, so the preview can be checked for showing them as typed.
        ReceiptRequest request = testing::worked_receipt_request(990000);
        request.items[1].name = u"Mie <b>Goreng</b>"_s;
        text_ = ReceiptService().build(request);
    }

    static void click(const QWidget& dialog, const QString& name) {
        QTest::mouseClick(testing::named_child<QPushButton>(dialog, name), Qt::LeftButton);
    }

    testing::TestDatabase db_;
    testing::TestClock clock_;
    QString text_;
    QTemporaryDir dir_;
};

TEST_F(ReceiptDialogTest, PreviewShowsTheReceiptAndReturnIsOffered) {
    // Without the second argument the dialog has no return button.
    ReceiptDialog plain(text_);
    EXPECT_EQ(plain.findChild<QPushButton*>(u"receiptReturnButton"_s), nullptr);
    const QString preview = plain.preview()->toPlainText();
    EXPECT_TRUE(preview.contains(u"Mie <b>Goreng</b>"_s)) << preview.toStdString();
    EXPECT_TRUE(preview.contains(u"Rp127.585"_s));

    // Passing true adds the return button; clicking it accepts the dialog and sets
    // return_requested.
    ReceiptDialog with_return(text_, true);
    click(with_return, u"receiptReturnButton"_s);
    EXPECT_TRUE(with_return.return_requested());
    EXPECT_EQ(with_return.result(), QDialog::Accepted);
}

TEST_F(ReceiptDialogTest, AReturnSlipCarriesNoSalesHeading) {
    ReceiptDialog sale(text_);
    EXPECT_TRUE(sale.preview()->toPlainText().contains(u"STRUK PENJUALAN"_s));
    ReturnReceiptDialog slip(u"BUKTI RETUR\nNo Retur : RET-00000001"_s);
    const QString shown = slip.preview()->toPlainText();
    EXPECT_TRUE(shown.contains(u"BUKTI RETUR"_s)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"STRUK PENJUALAN"_s)) << shown.toStdString();
}

TEST_F(ReceiptDialogTest, ThePaperHoldsItsWidestLineUnderTheTheme) {
    // The theme pads input fields; the paper must still hold a full line without clipping it.
    QApplication& app = testing::ensure_application();
    // The style sheet is restored at the end so the dark theme does not leak into later tests.
    const QString before = app.styleSheet();
    apply_theme(app, kTalvorDark);
    ReceiptDialog dialog(text_);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTextBrowser* paper = dialog.preview();
    // The document's ideal width must fit the viewport and leave no horizontal scroll range.
    EXPECT_LE(paper->document()->idealWidth(), paper->viewport()->width());
    EXPECT_EQ(paper->horizontalScrollBar()->maximum(), 0);
    app.setStyleSheet(before);
}

TEST_F(ReceiptDialogTest, SavesAPdfWhereTheUserChose) {
    ReceiptDialog dialog(text_);
    const QString chosen = dir_.filePath(u"struk-kasir"_s);
    // The save box is answered with a path that has no extension; the dialog adds .pdf, as the
    // file opened below shows.
    ScopedDialogResponder answers({DialogAnswer::file(chosen)});
    click(dialog, u"receiptPdfButton"_s);

    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().kind, DialogKind::SaveFile);
    // The suggested file name is built from the invoice number in the receipt.
    EXPECT_TRUE(answers.last().directory.endsWith(u"struk-INV-20250505-000001.pdf"_s))
        << answers.last().directory.toStdString();
    QFile pdf(chosen + u".pdf"_s);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with the bytes %PDF-.
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));

    // Cancelling the file dialog writes nothing.
    ScopedDialogResponder cancel;
    EXPECT_TRUE(dialog.save_pdf().isEmpty());
}

TEST_F(ReceiptDialogTest, MissingPrinterIsSaidPlainlyAndNothingPrints) {
    ReceiptProfile profile;
    profile.id = u"gudang"_s;
    profile.use_default_printer = false;
    profile.printer_name = u"Printer Gudang"_s;
    // The stored profile turns off the default printer and names Printer Gudang, which
    // print_receipt reports as unavailable below.
    SettingsModel().set(u"receipt_profiles"_s, serialize_receipt_profiles({profile}));

    ReceiptDialog dialog(text_);
    ScopedDialogResponder answers;
    EXPECT_FALSE(dialog.print_receipt());
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().kind, DialogKind::Warning);
    EXPECT_EQ(answers.last().title, u"Printer Tidak Tersedia"_s);
    EXPECT_EQ(answers.last().text,
              u"Printer tersimpan tidak tersedia: Printer Gudang\n"
              u"Pilih printer di Pengaturan > Operasional > Printer & Struk."_s);
}

TEST_F(ReceiptDialogTest, AReadyPrinterPrintsOnlyAfterThePrintDialogIsConfirmed) {
    // Skipped on machines without a printer, since the profile must name an installed one.
    if (QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "no printer is installed";
    const QString name = QPrinterInfo::availablePrinters().front().printerName();
    ReceiptProfile profile;
    profile.id = u"kasir"_s;
    profile.use_default_printer = false;
    profile.printer_name = name;
    SettingsModel().set(u"receipt_profiles"_s, serialize_receipt_profiles({profile}));

    ReceiptDialog dialog(text_);
    ScopedDialogResponder answers;  // the print dialog is cancelled
    EXPECT_FALSE(dialog.print_receipt());
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().kind, DialogKind::Question);
    EXPECT_EQ(answers.last().title, u"Cetak Struk"_s);
    // The question names the chosen printer; leaving it unanswered makes print_receipt return
    // false.
    EXPECT_EQ(answers.last().text, u"Cetak ke printer %1?"_s.arg(name));
}

}  // namespace
}  // namespace talvor::ui
