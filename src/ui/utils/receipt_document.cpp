/*
 * Turns plain receipt text into HTML for Qt's rich text engine, then prints it or exports it on a
 * roll page. build_receipt_html splits the text into lines, lets the profile filter them and feeds
 * each line to HtmlWriter. The writer buffers consecutive label rows into one aligned table and
 * writes rules, totals, centred lines and wrapped lines as paragraphs; a logo and a title go in
 * front. prepare_receipt_document lays the HTML out against a QPrinter and fits the page height to
 * the content, and draw_receipt paints it black on white. print_receipt_html and write_receipt_pdf
 * chain these steps for a printer or a PDF file.
 */
#include "ui/utils/receipt_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "services/receipt_service.h"
#include "services/settings_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Scales the font size of TOTAL lines and total rows, so 10pt becomes 11.80pt; the profile title
// uses the next factor and becomes 11.20pt.
constexpr double kTotalScale = 1.18;
constexpr double kTitleScale = 1.12;

// Any density other than compact or detail, including an empty one, gets the normal 122%.
QString line_height_of(const QString& density) {
    if (density == u"compact"_s) return u"108%"_s;
    if (density == u"detail"_s) return u"138%"_s;
    return u"122%"_s;
}

// The box the logo is fitted into, in HTML pixels; any size other than small or large gets 60.
int logo_box_of(const QString& size) {
    if (size == u"small"_s) return 42;
    if (size == u"large"_s) return 80;
    return 60;
}

// Matches a line of only '=' and '-' after trimming, such as "-----" or "=="; an empty or blank
// line is no rule, since the pattern needs at least one character.
bool is_rule(const QString& line) {
    static const QRegularExpression rule(u"^[=-]+$"_s);
    return rule.match(line.trimmed()).hasMatch();
}

bool is_money(const QString& value) {
    // Matches "Rp12.000" and "- Rp5.000", which need a digit or dot right after Rp; text with Rp
    // further in does not match.
    static const QRegularExpression money(u"^(-\\s*)?Rp[0-9.]"_s);
    return money.match(value).hasMatch();
}

// Blanks on both sides, as many on the left as on the right give or take one.
bool is_centred(const QString& line) {
    const QString trimmed = line.trimmed();
    // The line needs at least two blanks in all, and left and right must each be positive. For
    // example, "  TOKO  " gives left 2 and right 2 and is centred; "   TOKO " gives 3 and 1 and is
    // not.
    if (trimmed.isEmpty() || trimmed.size() > line.size() - 2) return false;
    // The first occurrence of the first non-blank character is its leading position, because every
    // character before it is a blank.
    const qsizetype left = line.indexOf(trimmed.front());
    const qsizetype right = line.size() - left - trimmed.size();
    return left > 0 && right > 0 && std::abs(left - right) <= 1;
}

// Each line is escaped before joining, so the <br> separators are the only markup.
QString escaped_lines(const QStringList& lines) {
    QStringList parts;
    for (const QString& line : lines)
        parts << line.toHtmlEscaped();
    return parts.join(u"<br>"_s);
}

// Always two decimals, so 11.8 becomes "11.80pt".
QString point_size(double size) {
    return QString::number(size, 'f', 2) + u"pt"_s;
}

// Writes the body of the receipt document block by block.
class HtmlWriter {
  public:
    // chars sets the wrap width and the length of dashed rules; short_labels switches row labels
    // to short_receipt_label.
    HtmlWriter(int chars, double font_size, QString line_height, QString separator, bool short_labels)
        : chars_(chars),
          font_size_(font_size),
          line_height_(std::move(line_height)),
          separator_(std::move(separator)),
          short_labels_(short_labels) {}

    // Handles the lines receipt_item_lines flagged. The text is only wrapped, never parsed as a
    // row, rule or total. It still ends any pending table first, so the output keeps the order of
    // the lines.
    void add_item_line(const QString& line) {
        close_table();
        html_ += u"<p style=\"margin:0; white-space:pre; line-height:%1;\">%2</p>\n"_s.arg(
            line_height_, line.isEmpty() ? u"&nbsp;"_s : escaped_lines(wrap_receipt_text(line, chars_)));
    }

    // A parsed label row is only buffered. The table is written when a non-row line or finish()
    // arrives, so consecutive rows share one set of column widths.
    void add_line(const QString& line) {
        if (const std::optional<ReceiptRow> row = parse_receipt_row(line)) {
            rows_.push_back(*row);
            return;
        }
        // Flushing before any other output keeps the buffered rows above this line.
        close_table();
        if (is_rule(line)) {
            rule();
            return;
        }
        // Any line that begins with TOTAL in any case, such as "Total Bayar", is bold and larger.
        // Rows get the same treatment only for the exact labels total and total retur.
        const bool total = line.trimmed().startsWith(u"TOTAL"_s, Qt::CaseInsensitive);
        QString style = u"margin:0; white-space:pre; line-height:%1;"_s.arg(line_height_);
        if (total) style += u" font-weight:bold; font-size:%1;"_s.arg(point_size(font_size_ * kTotalScale));
        // A line the text centred with blanks is centred on the paper, which may hold more characters
        // than the text's width.
        if (is_centred(line)) {
            // A centred line loses its blanks and is not wrapped.
            html_ +=
                u"<p align=\"center\" style=\"%1\">%2</p>\n"_s.arg(style, line.trimmed().toHtmlEscaped());
            return;
        }
        // A non-breaking blank keeps an empty line one line high.
        const QString content = line.isEmpty() ? u"&nbsp;"_s : escaped_lines(wrap_receipt_text(line, chars_));
        html_ += u"<p style=\"%1\">%2</p>\n"_s.arg(style, content);
    }

    // Must be the last call. It writes the rows still buffered, which would otherwise never reach
    // the HTML.
    QString finish() {
        close_table();
        return html_;
    }

  private:
    // Follows the profile's separator: "none" writes nothing, "dashed" writes a paragraph of
    // chars_ dashes at 60% size, and any other value writes a 1px grey horizontal rule.
    void rule() {
        if (separator_ == u"none"_s) return;
        if (separator_ == u"dashed"_s) {
            // The rich text engine draws rules solid only; a row of short dashes reads as a dashed rule.
            html_ +=
                u"<p style=\"margin-top:5px; margin-bottom:4px; color:#777; white-space:pre; "
                u"font-size:%1;\">%2</p>\n"_s.arg(point_size(font_size_ * 0.6), QString(chars_, u'-'));
            return;
        }
        html_ +=
            u"<hr style=\"margin-top:5px; margin-bottom:4px; height:1px; background-color:#777; "
            u"color:#777; border:none;\">\n"_s;
    }

    void close_table() {
        if (rows_.empty()) return;
        std::vector<QString> labels;
        qsizetype longest = 0;
        for (const ReceiptRow& row : rows_) {
            // The short form is only for display; the bold test below reads the full label.
            labels.push_back(short_labels_ ? short_receipt_label(row.label) : row.label);
            longest = std::max(longest, labels.back().size());
        }
        // As wide as the longest label, capped at the width less 11 (a cap never below 10).
        const int label_chars = std::min(static_cast<int>(longest), std::max(10, chars_ - 11));
        // Worked example with chars_ 32 and a longest label of 12: label_chars is 12, label_share
        // is 1200/32 = 37 plus 2 = 39, value_share is 55, and value_chars is 17. The label share
        // stays within 28..58 percent, and values wrap at no fewer than 8 characters.
        const int label_share = std::clamp(label_chars * 100 / chars_ + 2, 28, 58);
        const int value_share = 100 - label_share - 6;
        const int value_chars = std::max(8, chars_ - label_chars - 3);

        html_ += u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin:0;\">\n"_s;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const QString folded = rows_[i].label.trimmed().toCaseFolded();
            QString style = u"line-height:%1;"_s.arg(line_height_);
            if (folded == u"total"_s || folded == u"total retur"_s)
                style += u" font-weight:bold; font-size:%1;"_s.arg(point_size(font_size_ * kTotalScale));
            // Money values align right so amounts line up; other values stay left.
            const QString align = is_money(rows_[i].value) ? u"right"_s : u"left"_s;
            // Three columns: the label (kept on one line by white-space:pre), a 6% colon column,
            // and the value wrapped at value_chars.
            html_ +=
                u"<tr>"
                u"<td width=\"%1%\" style=\"white-space:pre; %4\">%5</td>"
                u"<td width=\"6%\" style=\"%4\">:</td>"
                u"<td width=\"%2%\" align=\"%3\" style=\"%4\">%6</td>"
                u"</tr>\n"_s.arg(QString::number(label_share), QString::number(value_share), align, style,
                                 labels[i].toHtmlEscaped(),
                                 escaped_lines(wrap_receipt_text(rows_[i].value, value_chars)));
        }
        html_ += u"</table>\n"_s;
        // Clearing the rows lets the next run of rows start a new table.
        rows_.clear();
    }

    const int chars_;
    const double font_size_;
    const QString line_height_;
    const QString separator_;
    const bool short_labels_;
    std::vector<ReceiptRow> rows_;
    QString html_;
};

// Only the image size is read. An image whose size cannot be read, or is empty, gives no logo. For
// example, a 300x150 image in a 60 box is sized 60x30.
QString logo_html(const QString& path, int box) {
    QImageReader reader(path);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    size.scale(box, box, Qt::KeepAspectRatio);
    // The src is a file URL built from the absolute path, so a relative setting still points at
    // the same file.
    return u"<p align=\"center\" style=\"margin:0; margin-bottom:7px;\"><img src=\"%1\" width=\"%2\" height=\"%3\"></p>\n"_s
        .arg(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString().toHtmlEscaped(),
             QString::number(size.width()), QString::number(size.height()));
}

void set_roll_page(QPrinter& printer, double width_mm, double height_mm, const ReceiptMargins& margins) {
    // The page size is named after its width, so 58 gives "TALVOR Receipt 58mm"; ExactMatch keeps
    // the exact millimetre size.
    const QString name = u"TALVOR Receipt "_s + QString::number(width_mm, 'g', 6) + u"mm"_s;
    const QPageSize size(QSizeF(width_mm, height_mm), QPageSize::Millimeter, name, QPageSize::ExactMatch);
    const QPageLayout layout(size, QPageLayout::Portrait,
                             QMarginsF(margins.left, margins.top, margins.right, margins.bottom),
                             QPageLayout::Millimeter);
    // Without full page, the margins stay in force and paintRect excludes them.
    printer.setFullPage(false);
    printer.setPageLayout(layout);
}

}  // namespace

QString receipt_font_family() {
    static const QString consolas = u"Consolas"_s;
    // Consolas is used whenever the font database lists it.
    if (QFontDatabase::families().contains(consolas)) return consolas;
    // The system's monospaced font by its real name, since a generic alias may not resolve to a fixed
    // pitch everywhere (and a PDF then names what it embedded).
    const QFontInfo system_fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (system_fixed.fixedPitch()) return system_fixed.family();
    // Otherwise the first installed fixed-pitch family is used; if there is none, the system fixed
    // font's family is returned regardless of pitch.
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family)) return family;
    return system_fixed.family();
}

QStringList wrap_receipt_text(const QString& text, int width) {
    // A width below 1 counts as 1.
    width = std::max(width, 1);
    QStringList result;
    for (QString line : text.split(u'\n')) {
        // Tabs to the next multiple of eight, as a terminal shows them.
        QString expanded;
        for (const QChar c : line) {
            if (c == u'\t')
                expanded += QString(8 - expanded.size() % 8, u' ');
            else
                expanded += c;
        }
        line = expanded;
        // Lines that fit, empty ones included, pass through unchanged.
        if (line.size() <= width) {
            result << line;
            continue;
        }
        // Runs of blanks and runs of other characters; a line may break only after a run of blanks.
        QStringList chunks;
        for (const QChar c : line) {
            // For example, "HARGA  SATUAN" becomes the runs "HARGA", "  " and "SATUAN".
            if (chunks.isEmpty() || (chunks.last().back() == u' ') != (c == u' '))
                chunks << QString(c);
            else
                chunks.last() += c;
        }
        QString current;
        for (QString chunk : chunks) {
            // current is always shorter than width here, because a full line is pushed at once. So
            // room is at least 1 and each pass makes progress.
            while (!chunk.isEmpty()) {
                const qsizetype room = width - current.size();
                if (chunk.size() <= room) {
                    current += chunk;
                    chunk.clear();
                } else if (chunk.front() == u' ' || chunk.size() > width || current.isEmpty()) {
                    current += chunk.left(room);
                    chunk = chunk.mid(room);
                } else {
                    result << current;
                    current.clear();
                    continue;
                }
                if (current.size() >= width) {
                    result << current;
                    current.clear();
                }
            }
        }
        if (!current.isEmpty()) result << current;
    }
    return result;
}

QString build_receipt_html(const QString& receipt_text, const SettingsMap& settings, const QString& logo_path,
                           double font_point_size, const std::optional<ReceiptProfile>& profile) {
    QStringList lines = receipt_text.split(u'\n');
    // Lines are filtered only when a profile is given.
    if (profile) lines = filter_receipt_lines(lines, settings, *profile);

    const int chars = receipt_width_chars(settings, profile);
    // Without a profile the receipt uses normal density, thin rules and full labels.
    const QString density = profile ? profile->density : u"normal"_s;
    const QString separator = profile ? profile->separator : u"thin"_s;
    // Paper narrower than kReceiptNarrowPaperMm switches row labels to their short form.
    const bool narrow = profile && receipt_paper_width_mm(settings, profile) < kReceiptNarrowPaperMm;
    const QString line_height = line_height_of(density);

    QString head;
    // The profile's flag decides; without a profile, the setting must be exactly "1".
    const bool show_logo = profile ? profile->show_logo : settings.value(u"receipt_show_logo"_s) == u"1"_s;
    // A path that is not an existing file is skipped without an error.
    if (show_logo && !logo_path.isEmpty() && QFileInfo(logo_path).isFile())
        head += logo_html(logo_path, logo_box_of(profile ? profile->logo_size : u"medium"_s));
    if (profile && !profile->title.trimmed().isEmpty()) {
        head +=
            u"<p align=\"center\" style=\"margin:0; margin-bottom:6px; font-weight:bold; font-size:%1;\">%2</p>\n"_s
                .arg(point_size(font_point_size * kTitleScale), profile->title.trimmed().toHtmlEscaped());
    }

    HtmlWriter writer(chars, font_point_size, line_height, separator, narrow);
    // One flag per line, indexed in step with lines.
    const std::vector<bool> items = receipt_item_lines(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (items[static_cast<std::size_t>(i)])
            writer.add_item_line(lines[i]);
        else
            writer.add_line(lines[i]);
    }

    // The body carries the font family, size and line height, and the head (logo and title) comes
    // before the written lines.
    return u"<html><head><meta charset=\"utf-8\"></head>"
           u"<body style=\"font-family:'%1'; font-size:%2; line-height:%3;\">\n%4%5</body></html>"_s.arg(
               receipt_font_family().toHtmlEscaped(), point_size(font_point_size), line_height, head,
               writer.finish());
}

ReceiptPresentation current_receipt_presentation() {
    const SettingsService settings_service = SettingsService::with_system_rights();
    ReceiptPresentation presentation;
    presentation.settings = settings_service.get_receipt_settings();
    presentation.profile = active_receipt_profile(presentation.settings);
    // A logo path is resolved only when receipt_show_logo, trimmed, is "1" and a path is set.
    // Otherwise logo_path stays empty and no logo is drawn.
    const QString logo = presentation.settings.value(u"receipt_logo_path"_s).trimmed();
    if (presentation.settings.value(u"receipt_show_logo"_s).trimmed() == u"1"_s && !logo.isEmpty())
        presentation.logo_path = settings_service.resolve_logo_path(logo);
    return presentation;
}

QString present_receipt_html(const QString& receipt_text, const ReceiptPresentation& presentation,
                             double font_point_size) {
    // The stored profile is always passed, so build_receipt_html always takes its profile branch.
    return build_receipt_html(receipt_text, presentation.settings, presentation.logo_path, font_point_size,
                              presentation.profile);
}

PreparedReceipt prepare_receipt_document(const QString& html, QPrinter& printer, double paper_width_mm,
                                         const ReceiptMargins& margins) {
    // The first pass uses the largest height, only to learn the printable width.
    set_roll_page(printer, paper_width_mm, kReceiptMaxHeightMm, margins);

    auto document = std::make_unique<QTextDocument>();
    // The layout measures against the printer, so every size below is in the printer's dots.
    document->documentLayout()->setPaintDevice(&printer);
    // There is no document margin; margins come from the page layout alone.
    document->setDocumentMargin(0);
    QFont font(receipt_font_family());
    // The default font applies only where the HTML sets none, since the body sets its own family
    // and size.
    font.setPointSizeF(kReceiptPreviewPointSize);
    document->setDefaultFont(font);
    document->setHtml(html);

    // For example, at 1200 dpi one millimetre is about 47.24 dots.
    const double dots_per_mm = printer.resolution() / 25.4;
    const double printable_px = printer.pageLayout().paintRect(QPageLayout::Millimeter).width() * dots_per_mm;
    document->setTextWidth(printable_px);
    const double content_mm = document->size().height() / dots_per_mm;
    // For example, 120 mm of content with 2 mm top and bottom margins gives 127 mm. The result is
    // clamped to 30..3000 mm.
    const double height_mm = std::clamp(content_mm + margins.top + margins.bottom + kReceiptExtraHeightMm,
                                        kReceiptMinHeightMm, kReceiptMaxHeightMm);

    // The second pass sets the fitted height. Text width and page size then match the new paint
    // rect, so the whole receipt lays out as one page.
    set_roll_page(printer, paper_width_mm, height_mm, margins);
    const QRectF paint = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    document->setTextWidth(paint.width() * dots_per_mm);
    document->setPageSize(QSizeF(paint.width() * dots_per_mm, paint.height() * dots_per_mm));

    const double points_per_dot = 72.0 / printer.resolution();
    ReceiptGeometry geometry;
    geometry.paper_width_mm = paper_width_mm;
    geometry.paper_height_mm = height_mm;
    geometry.margins = margins;
    // Printable sizes convert from millimetres; document sizes convert from dots through 72 points
    // per inch.
    geometry.printable_width_pt = paint.width() * kPointsPerMm;
    geometry.printable_height_pt = paint.height() * kPointsPerMm;
    geometry.document_width_pt = document->textWidth() * points_per_dot;
    geometry.document_height_pt = document->size().height() * points_per_dot;
    return PreparedReceipt{std::move(document), geometry};
}

void draw_receipt(QTextDocument& document, QPainter& painter) {
    QAbstractTextDocumentLayout::PaintContext context;
    QPalette paper;
    // Black and white are set in all three colour groups, so the colours hold whichever group the
    // layout draws with.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        paper.setColor(group, QPalette::Text, Qt::black);
        paper.setColor(group, QPalette::WindowText, Qt::black);
        paper.setColor(group, QPalette::Base, Qt::white);
        paper.setColor(group, QPalette::Window, Qt::white);
        paper.setColor(group, QPalette::Link, Qt::black);
    }
    context.palette = paper;
    // The clip is limited to the document, and save and restore keep it from staying on the
    // caller's painter.
    context.clip = QRectF(QPointF(0, 0), document.size());
    painter.save();
    painter.setClipRect(context.clip);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

ReceiptGeometry print_receipt_html(const QString& html, QPrinter& printer, double paper_width_mm,
                                   const ReceiptMargins& margins) {
    PreparedReceipt prepared = prepare_receipt_document(html, printer, paper_width_mm, margins);
    QPainter painter;
    // If begin fails, it throws with an Indonesian message and nothing is drawn.
    if (!painter.begin(&printer)) throw RuntimeError(u"Printer tidak dapat mulai mencetak."_s);
    // One page: the page height was fitted to the content, so nothing is cut or paginated.
    draw_receipt(*prepared.document, painter);
    // end() finishes the job, sending the page to the printer or completing the file.
    painter.end();
    return prepared.geometry;
}

ReceiptGeometry write_receipt_pdf(const QString& path, const QString& html, double paper_width_mm,
                                  const ReceiptMargins& margins) {
    // High resolution gives fine dots for the layout, and the output goes to a PDF at path.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setCreator(u"TALVOR POS"_s);
    return print_receipt_html(html, printer, paper_width_mm, margins);
}

PrinterChoice configure_printer_from_profile(QPrinter& printer, const ReceiptProfile& profile) {
    if (profile.use_default_printer) {
        const QPrinterInfo system_default = QPrinterInfo::defaultPrinter();
        if (system_default.isNull()) {
            // Tells apart having no printer at all from having printers but no default; ready is
            // false in both cases.
            if (QPrinterInfo::availablePrinterNames().isEmpty())
                return {false, u"Tidak ada printer yang terpasang di komputer ini."_s};
            return {false, u"Belum ada printer default di komputer ini."_s};
        }
        printer.setPrinterName(system_default.printerName());
        return {true, u"Menggunakan printer default Windows"_s};
    }
    const QString name = profile.printer_name.trimmed();
    // A stored name is used only when, trimmed, it exactly matches an installed printer; an empty
    // name is reported as "-".
    if (!name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name)) {
        printer.setPrinterName(name);
        return {true, u"Printer tersedia: "_s + name};
    }
    return {false, u"Printer tersimpan tidak tersedia: "_s + (name.isEmpty() ? u"-"_s : name)};
}

}  // namespace talvor::ui
