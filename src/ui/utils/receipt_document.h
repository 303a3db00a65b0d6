#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "models/settings_model.h"
#include "services/receipt_profiles.h"

class QPainter;
class QPrinter;
class QTextDocument;

namespace talvor::ui {

inline constexpr double kPointsPerMm = 2.834645669291339;
inline constexpr double kReceiptMinHeightMm = 30.0;
inline constexpr double kReceiptMaxHeightMm = 3000.0;
inline constexpr double kReceiptExtraHeightMm = 3.0;
inline constexpr double kReceiptPreviewPointSize = 10.0;

// Where a printed receipt ended up.
struct ReceiptGeometry {
    double paper_width_mm = 0;
    double paper_height_mm = 0;
    ReceiptMargins margins;
    double printable_width_pt = 0;
    double printable_height_pt = 0;
    double document_width_pt = 0;
    double document_height_pt = 0;
};

struct PreparedReceipt {
    std::unique_ptr<QTextDocument> document;
    ReceiptGeometry geometry;
};

struct PrinterChoice {
    bool ready = false;
    QString status;
};

// The settings, active profile and logo file a receipt is presented with.
struct ReceiptPresentation {
    SettingsMap settings;
    ReceiptProfile profile;
    QString logo_path;  // empty: no logo
};

// The receipt font: Consolas when installed, else the system's monospaced font. Only the look changes,
// never the characters per line.
QString receipt_font_family();

// Each line longer than `width` broken after blanks where possible (blanks stay, tabs expanded), words
// longer than the width cut; hyphens are no break points; empty lines stay.
QStringList wrap_receipt_text(const QString& text, int width);

// The receipt text as a small HTML document in the receipt font: rules for separator lines, aligned
// tables for label rows, right-aligned money. Every text is escaped, so names print as typed.
QString build_receipt_html(const QString& receipt_text, const SettingsMap& settings, const QString& logo_path,
                           double font_point_size, const std::optional<ReceiptProfile>& profile);

// The settings read with system rights, their active profile and the logo when one is switched on.
ReceiptPresentation current_receipt_presentation();
QString present_receipt_html(const QString& receipt_text, const ReceiptPresentation& presentation,
                             double font_point_size);

// Lays the HTML out on a roll page of `paper_width_mm` whose height fits the content.
PreparedReceipt prepare_receipt_document(const QString& html, QPrinter& printer, double paper_width_mm,
                                         const ReceiptMargins& margins);
// Paints the laid-out receipt: black ink on white paper whatever the screen's theme (the document's
// default text colour would otherwise come from the application's palette).
void draw_receipt(QTextDocument& document, QPainter& painter);
// Prints on one page and returns its geometry. Throws RuntimeError when the printer cannot start.
ReceiptGeometry print_receipt_html(const QString& html, QPrinter& printer, double paper_width_mm,
                                   const ReceiptMargins& margins);
// The same layout written to a PDF file.
ReceiptGeometry write_receipt_pdf(const QString& path, const QString& html, double paper_width_mm,
                                  const ReceiptMargins& margins);
// Points the printer at the profile's printer, or at the system default; never changes the default.
PrinterChoice configure_printer_from_profile(QPrinter& printer, const ReceiptProfile& profile);

}  // namespace talvor::ui
