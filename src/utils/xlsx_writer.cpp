/*
 * Builds an XLSX workbook with libxlsxwriter in a temporary file beside the target, and moves it
 * over the target only after workbook_close succeeds. The constructor picks the temporary path and
 * creates the workbook. add_sheet selects the sheet that write_text, write_number and
 * set_column_width write to, and format_for turns each XlsxFormat into a cached lxw_format.
 * close() finishes the file and swaps it in, while the destructor discards the temporary file when
 * close() never ran. Every failure ends in an OSError built by write_failed.
 */
#include "utils/xlsx_writer.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cmath>

#include "utils/csv.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The most a cell holds; longer text is cut rather than failing a whole export.
constexpr qsizetype kMaxCellText = 32767;

// Prefixes the detail with a fixed sentence for the user. It is [[noreturn]], so each guard can
// call it without a following return.
[[noreturn]] void write_failed(const QString& detail) {
    throw OSError(u"File XLSX tidak dapat disimpan: %1"_s.arg(detail));
}

}  // namespace

XlsxWriter::XlsxWriter(const QString& filename, bool stream_rows)
    : filename_(QFileInfo(filename).absoluteFilePath()) {
    // The temporary file sits in the target's own folder, so the final rename stays inside one
    // directory; a missing folder fails here, before any work is done.
    const QFileInfo target(filename_);
    if (!target.absoluteDir().exists()) write_failed(u"folder tidak ditemukan"_s);
    // For example, "laporan.xlsx" gets ".laporan.xlsx.<uuid>.tmp"; the random UUID keeps two
    // writers aiming at the same target from sharing one temporary file.
    temporary_ = target.absoluteDir().filePath(u"."_s + target.fileName() + u"."_s +
                                               QUuid::createUuid().toString(QUuid::Id128) + u".tmp"_s);
    lxw_workbook_options options{};
    // Constant-memory mode is what lets rows be flushed as later ones start, which is why streamed
    // rows must come in order.
    options.constant_memory = stream_rows ? LXW_TRUE : LXW_FALSE;
    workbook_ = workbook_new_opt(QFile::encodeName(temporary_).constData(), &options);
    if (!workbook_) write_failed(u"workbook tidak dapat dibuat"_s);
}

XlsxWriter::~XlsxWriter() {
    // workbook_ is null once close() has started, so this runs only for a writer never closed,
    // which leaves no file behind.
    if (!workbook_) return;
    lxw_workbook_free(workbook_);
    QFile::remove(temporary_);
}

// Turns a libxlsxwriter status into an OSError naming the operation, e.g. "write_string: <library
// message>".
void XlsxWriter::check(int error, const char* operation) const {
    if (error == LXW_NO_ERROR) return;
    write_failed(QString::fromUtf8(operation) + u": "_s +
                 QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error))));
}

void XlsxWriter::add_sheet(const QString& name) {
    if (!workbook_) write_failed(u"workbook sudah ditutup"_s);
    sheet_ = workbook_add_worksheet(workbook_, name.toUtf8().constData());
    if (!sheet_) write_failed(u"nama sheet tidak valid"_s);
}

lxw_format* XlsxWriter::format_for(const XlsxFormat& format) {
    // An all-default format maps to nullptr, so the cell takes the workbook's default style and no
    // format record is added.
    if (!format.bold && format.font_color == XlsxFormat::kNoColor &&
        format.fill_color == XlsxFormat::kNoColor && !format.center && format.number_format.isEmpty()) {
        return nullptr;
    }
    // Looked up through XlsxFormat::operator<, so formats with equal fields share the one
    // lxw_format created first.
    if (const auto found = formats_.find(format); found != formats_.end()) return found->second;
    lxw_format* created = workbook_add_format(workbook_);
    if (!created) write_failed(u"format tidak dapat dibuat"_s);
    if (format.bold) format_set_bold(created);
    if (format.font_color != XlsxFormat::kNoColor) format_set_font_color(created, format.font_color);
    if (format.fill_color != XlsxFormat::kNoColor) {
        format_set_pattern(created, LXW_PATTERN_SOLID);
        format_set_bg_color(created, format.fill_color);
    }
    if (format.center) format_set_align(created, LXW_ALIGN_CENTER);
    if (!format.number_format.isEmpty())
        format_set_num_format(created, format.number_format.toUtf8().constData());
    formats_.emplace(format, created);
    return created;
}

void XlsxWriter::write_text(int row, int column, const QString& text, const XlsxFormat& format) {
    if (!sheet_) write_failed(u"belum ada sheet"_s);
    // The limit counts UTF-16 code units, because that is what QString::size measures.
    const QString cell = text.size() > kMaxCellText ? text.left(kMaxCellText) : text;
    XlsxFormat applied = format;
    // A string cell is never evaluated on opening; the text format keeps it so after an edit too.
    if (csv::looks_like_formula(cell) && applied.number_format.isEmpty()) applied.number_format = u"@"_s;
    check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                 cell.toUtf8().constData(), format_for(applied)),
          "write_string");
}

void XlsxWriter::write_number(int row, int column, double value, const XlsxFormat& format) {
    if (!sheet_) write_failed(u"belum ada sheet"_s);
    // A workbook cannot hold NaN or infinity; the cell stays empty instead.
    if (!std::isfinite(value)) return;
    check(worksheet_write_number(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value,
                                 format_for(format)),
          "write_number");
}

void XlsxWriter::set_column_width(int column, double width) {
    if (!sheet_) write_failed(u"belum ada sheet"_s);
    // The column range is a single column, and no column format is given.
    check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width,
                               nullptr),
          "set_column");
}

void XlsxWriter::close() {
    if (!workbook_) write_failed(u"workbook sudah ditutup"_s);
    // workbook_close frees the workbook whatever its outcome.
    const lxw_error error = workbook_close(workbook_);
    // Cleared at once, because the workbook is already freed even if an error follows, and the
    // destructor must not free it again.
    workbook_ = nullptr;
    if (error != LXW_NO_ERROR) {
        QFile::remove(temporary_);
        write_failed(QString::fromUtf8(lxw_strerror(error)));
    }
    // QFile::rename refuses to overwrite an existing file, so an old target has to be removed
    // first.
    if (QFile::exists(filename_) && !QFile::remove(filename_)) {
        QFile::remove(temporary_);
        write_failed(u"file lama tidak dapat diganti"_s);
    }
    if (!QFile::rename(temporary_, filename_)) {
        QFile::remove(temporary_);
        write_failed(u"file tidak dapat dipindahkan"_s);
    }
}

}  // namespace talvor
