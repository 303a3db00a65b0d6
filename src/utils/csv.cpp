/*
 * Reads, writes and formats delimited text records. One Parser walks a QStringView a character at
 * a time, builds each record's fields and hands every finished record to a sink callback. parse()
 * keeps all records, while parse_each() lets the caller stop early and caps the total field count.
 * read_utf8_file() and sniff_delimiter() produce the text and delimiter those functions take. On
 * the writing side, format_field() neutralises and quotes one field, format() joins records into
 * UTF-8 bytes, and write_file() saves them through QSaveFile.
 */
#include "utils/csv.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <limits>

#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::csv {
namespace {

// Stripped from the start of files that are read, and put before output when WriteOptions asks for
// a byte-order mark.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Meant for a single run(): pos_, line_ and the buffers are never reset. has_content_ tells a real
// record from a blank line, so an empty line yields nothing while a line holding only a delimiter
// yields two empty fields.
class Parser {
  public:
    using Sink = std::function<bool(QStringList&)>;

    Parser(QStringView text, QChar delimiter, qint64 max_fields, Sink take)
        : text_(text), delimiter_(delimiter), max_fields_(max_fields), take_(std::move(take)) {}

    void run() {
        while (pos_ < text_.size() && !stopped_) {
            const QChar c = text_[pos_];
            // Only a quote at the very start of a field opens quoting; in ab"c the quote stays
            // plain text.
            if (c == u'"' && field_.isEmpty() && !field_quoted_) {
                ++pos_;
                read_quoted();
            } else if (c == delimiter_) {
                ++pos_;
                end_field();
                // Set after end_field so a line of only delimiters still counts as a record: ",,"
                // gives three empty fields.
                has_content_ = true;
            } else if (c == u'\r' || c == u'\n') {
                ++pos_;
                // CRLF is consumed as one break, so line_ is counted once and no extra blank line
                // is seen.
                if (c == u'\r' && pos_ < text_.size() && text_[pos_] == u'\n') ++pos_;
                end_record();
                ++line_;
            } else {
                // A quote inside an unquoted field is kept as it is, as spreadsheets do.
                field_ += c;
                has_content_ = true;
                ++pos_;
            }
        }
        // Text that does not end in a line break still delivers its last record; after a trailing
        // break has_content_ is false, so no empty record is added.
        if (has_content_ && !stopped_) end_record();
    }

  private:
    void read_quoted() {
        // Kept so the error for an unclosed quote names the line where the quote opened, not the
        // last line reached.
        const int opened_on = line_;
        field_quoted_ = true;
        has_content_ = true;
        while (pos_ < text_.size()) {
            const QChar c = text_[pos_++];
            if (c == u'"') {
                // A doubled quote inside a quoted field stands for one literal quote: "a""b"
                // yields a"b.
                if (pos_ < text_.size() && text_[pos_] == u'"') {
                    field_ += u'"';
                    ++pos_;
                    continue;
                }
                // After the closing quote only a delimiter, a line break or the end of text may
                // follow; "a"b throws.
                if (pos_ < text_.size()) {
                    const QChar next = text_[pos_];
                    if (next != delimiter_ && next != u'\r' && next != u'\n') {
                        throw ValueError(u"Format CSV tidak valid pada baris %1."_s.arg(line_));
                    }
                }
                return;
            }
            // Counts breaks inside the field so later error messages name the right line; a CR
            // followed by LF is left for the LF to count.
            if (c == u'\n' || (c == u'\r' && (pos_ >= text_.size() || text_[pos_] != u'\n'))) ++line_;
            field_ += c;
        }
        throw ValueError(
            u"Format CSV tidak valid: tanda kutip pada baris %1 tidak ditutup."_s.arg(opened_on));
    }

    void end_field() {
        // The limit counts fields across the whole text, not per record, and is checked before the
        // field is stored.
        if (++fields_ > max_fields_) throw ValueError(u"File terlalu besar untuk dibaca."_s);
        record_.append(field_);
        field_.clear();
        field_quoted_ = false;
    }

    void end_record() {
        if (has_content_) {
            end_field();
            // A false from the sink stops run() before anything more is read. The sink gets
            // record_ by reference and may move it out, because the record is reset right after.
            if (!take_(record_)) stopped_ = true;
        }
        record_ = {};
        field_.clear();
        field_quoted_ = false;
        has_content_ = false;
    }

    QStringView text_;
    QChar delimiter_;
    qsizetype pos_ = 0;
    int line_ = 1;
    QString field_;
    bool field_quoted_ = false;
    bool has_content_ = false;
    QStringList record_;
    const qint64 max_fields_;
    qint64 fields_ = 0;
    Sink take_;
    bool stopped_ = false;
};

// Accepts an optional sign, then digits with at most one '.' or ',' that has digits on both sides.
// "-12,5" passes; "-", "-.5", "12." and "1.2.3" fail.
bool is_plain_number(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    bool digits = false;
    bool separator = false;
    for (; i < text.size(); ++i) {
        if (text[i].isDigit()) {
            digits = true;
        } else if ((text[i] == u'.' || text[i] == u',') && !separator && digits) {
            separator = true;
        } else {
            return false;
        }
    }
    return digits && text.back().isDigit();
}

}  // namespace

std::vector<QStringList> parse(QStringView text, QChar delimiter) {
    std::vector<QStringList> records;
    // No field cap and a sink that never stops, so every record is kept.
    Parser(text, delimiter, std::numeric_limits<qint64>::max(), [&records](QStringList& record) {
        records.push_back(std::move(record));
        return true;
    }).run();
    return records;
}

void parse_each(QStringView text, QChar delimiter, qint64 max_fields,
                const std::function<bool(QStringList&)>& take) {
    Parser(text, delimiter, max_fields, take).run();
}

QString read_utf8_file(const QString& path, qint64 max_bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw OSError(u"File tidak dapat dibuka: %1"_s.arg(file.errorString()));
    }
    if (file.size() > max_bytes) throw ValueError(u"File terlalu besar untuk dibaca."_s);
    // Reads one byte past the limit, so a file that grew after size() was checked is still
    // refused.
    QByteArray bytes = file.read(max_bytes + 1);
    if (bytes.size() > max_bytes) throw ValueError(u"File terlalu besar untuk dibaca."_s);
    if (bytes.startsWith(kUtf8Bom)) bytes.remove(0, kUtf8Bom.size());
    // Decodes the whole buffer in one call; hasError() then reports any invalid byte sequence in
    // it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) throw ValueError(u"File CSV harus berformat UTF-8."_s);
    return text;
}

// Scans only the first record. A quote toggles the quoted state, so separators inside quoted
// headers are ignored and a line break inside quotes does not end the scan. "a;b;c" gives ';' and
// "a;b,c" gives ','.
QChar sniff_delimiter(QStringView text) {
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            break;
        } else if (!quoted && c == u',') {
            ++commas;
        } else if (!quoted && c == u';') {
            ++semicolons;
        }
    }
    return commas == 0 && semicolons > 0 ? u';' : u',';
}

bool looks_like_formula(QStringView text) {
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
           first == u'\r';
}

QString format_field(const QString& field, const WriteOptions& options) {
    QString text = field;
    // Numbers such as -5 stay unchanged so they remain numeric, while "=SUM(A1)" becomes
    // "'=SUM(A1)". The apostrophe is added before the quoting check, so it ends up inside any
    // quotes.
    if (options.neutralize_formulas && looks_like_formula(text) && !is_plain_number(text))
        text.prepend(u'\'');
    const bool needs_quotes = text.contains(options.delimiter) || text.contains(u'"') ||
                              text.contains(u'\n') || text.contains(u'\r');
    if (!needs_quotes) return text;
    // Doubling mirrors what the parser undoes: a"b is written as "a""b".
    text.replace(u"\""_s, u"\"\""_s);
    return u'"' + text + u'"';
}

QByteArray format(const std::vector<QStringList>& records, const WriteOptions& options) {
    QString text;
    for (const QStringList& record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0) text += options.delimiter;
            text += format_field(record.at(i), options);
        }
        text += u"\r\n"_s;
    }
    QByteArray bytes = options.byte_order_mark ? kUtf8Bom : QByteArray();
    bytes += text.toUtf8();
    return bytes;
}

void write_file(const QString& path, const std::vector<QStringList>& records, const WriteOptions& options) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw OSError(u"File tidak dapat disimpan: %1"_s.arg(file.errorString()));
    }
    const QByteArray bytes = format(records, options);
    // QSaveFile writes to a temporary file and replaces the target only on commit(); a short write
    // or a failed commit throws, and the old file is kept.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw OSError(u"File tidak dapat disimpan: %1"_s.arg(file.errorString()));
    }
}

}  // namespace talvor::csv
