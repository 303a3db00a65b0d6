#include "ui/utils/print_dialog.h"

#include <QPrintDialog>
#include <QPrinter>

#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

bool confirm_print(QWidget* parent, QPrinter& printer, const QString& title) {
    if (has_responder()) {
        return question(parent, title, u"Cetak ke printer %1?"_s.arg(printer.printerName()),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    // One receipt on its own roll page: ranges and copies of pages mean nothing here.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace talvor::ui
