#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

namespace talvor::csv {

// RFC 4180 text: fields separated by the delimiter, records by CRLF or LF, quoted fields may hold
// delimiters, doubled quotes and line breaks. Records that are entirely empty lines are skipped.
// Throws ValueError for a quote left open or text after a closing quote.
std::vector<QStringList> parse(QStringView text, QChar delimiter = u',');

// The same records one at a time, for a reader that keeps only part of each: `take` gets every
// record in order and returns false to stop. More than `max_fields` fields in all (empty ones count
// too) is refused with ValueError, so a file of nothing but delimiters cannot fill memory.
void parse_each(QStringView text, QChar delimiter, qint64 max_fields,
                const std::function<bool(QStringList&)>& take);

// Bytes of a UTF-8 file (a leading byte-order mark dropped) as text. Throws ValueError for invalid
// UTF-8 and for a file above `max_bytes`, OSError when it cannot be read.
QString read_utf8_file(const QString& path, qint64 max_bytes);

// ";" when the first line has semicolons and no commas outside quotes (spreadsheets set to a
// decimal-comma locale save that way), else ",".
QChar sniff_delimiter(QStringView text);

struct WriteOptions {
    QChar delimiter = u',';
    bool byte_order_mark = true;  // spreadsheet programs need it to read the file as UTF-8
    // Text starting with "=", "+", "-", "@", a tab or a carriage return (and not a plain number)
    // gets a leading apostrophe, so a spreadsheet never runs it as a formula.
    bool neutralize_formulas = true;
};

// One field as written: quoted when it holds the delimiter, a quote or a line break.
QString format_field(const QString& field, const WriteOptions& options = {});
// Records joined with CRLF (one after the last record too), as UTF-8.
QByteArray format(const std::vector<QStringList>& records, const WriteOptions& options = {});
// Writes atomically; throws OSError.
void write_file(const QString& path, const std::vector<QStringList>& records,
                const WriteOptions& options = {});

// Whether a spreadsheet would read the text as a formula.
bool looks_like_formula(QStringView text);

}  // namespace talvor::csv
