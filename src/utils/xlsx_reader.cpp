/*
 * Reads an .xlsx workbook, which is a zip of XML parts, through libzip and QXmlStreamReader. The
 * constructor opens the archive after checking file size and entry count, and follows the package
 * relationships to the workbook. It records sheet names, sheet paths, the active tab and the
 * shared-string and style parts, and loads the shared strings. read_sheet streams one sheet's XML
 * through SheetBuilder into dense rows, and cell_styles turns the style part into a list indexed
 * by a cell's "s" attribute. Every read goes through State::read, which bounds each entry and the
 * running total inflated over the reader's whole life.
 */
#include "utils/xlsx_reader.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <map>
#include <tuple>

#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Size of each zip_fread call in State::read.
constexpr qsizetype kChunk = 64 * 1024;
// Dense cells a sheet may expand to: far more than any price list, far less than memory.
constexpr qint64 kMaxCells = 4'000'000;

[[noreturn]] void invalid() {
    throw ValueError(XlsxReader::kInvalidMessage);
}
[[noreturn]] void too_large() {
    throw ValueError(XlsxReader::kTooLargeMessage);
}

// Part names inside the package are absolute without the leading slash.
QString resolve_target(const QString& source_part, const QString& target) {
    // A target starting with "/" is taken from the package root.
    if (target.startsWith(u'/')) return QDir::cleanPath(target.mid(1));
    const qsizetype slash = source_part.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : source_part.left(slash + 1);
    // Relative targets resolve against the source part's folder, so "worksheets/sheet1.xml" from
    // "xl/workbook.xml" gives "xl/worksheets/sheet1.xml". A path climbing above the root is
    // refused.
    const QString path = QDir::cleanPath(folder + target);
    if (path.startsWith(u"../"_s) || path == u".."_s) invalid();
    return path;
}

QString rels_path_of(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    // "xl/workbook.xml" maps to "xl/_rels/workbook.xml.rels", and the empty root part maps to
    // "_rels/.rels".
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

// Refuses a document type declaration: OOXML has none, and entities are the classic way to blow up
// a parser's memory.
bool next_token(QXmlStreamReader& xml) {
    if (xml.atEnd()) return false;
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) invalid();
    // An unfinished or malformed document throws; any other reader error just ends the caller's
    // loop by returning false.
    if (token == QXmlStreamReader::Invalid) {
        if (xml.error() == QXmlStreamReader::NotWellFormedError ||
            xml.error() == QXmlStreamReader::CustomError ||
            xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            invalid();
        }
        return false;
    }
    return !xml.atEnd();
}

// The text of a string item (<si> or <is>): every <t>, also inside rich-text runs, except the
// phonetic hints of <rPh>.
QString read_string_item(QXmlStreamReader& xml) {
    // The element's own name is remembered so reading stops at its matching end tag.
    const QString end_name = xml.name().toString();
    QString text;
    int phonetic_depth = 0;
    while (next_token(xml)) {
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh") {
                ++phonetic_depth;
            } else if (xml.name() == u"t" && phonetic_depth == 0) {
                // Reading with IncludeChildElements leaves the reader on </t>, so the loop goes on
                // with the next sibling.
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh") --phonetic_depth;
            if (xml.name() == end_name) break;
        }
    }
    return text;
}

// "BC12" -> column 55 (1-based) and row 12; 0 for a part that is missing.
std::pair<int, int> parse_reference(QStringView reference) {
    qint64 column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i) {
        // Letters count in base 26 with A as 1: B is 2, and 2*26 + 3 for C gives 55. The bound
        // stops a long run of letters from overflowing.
        column = column * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
        if (column > 1'000'000) invalid();
    }
    bool ok = true;
    // A reference with no digits gives row 0, which callers read as "keep the current row".
    const qint64 row = i < reference.size() ? reference.mid(i).toLongLong(&ok) : 0;
    if (!ok || row < 0 || row > 100'000'000) invalid();
    return {static_cast<int>(column), static_cast<int>(row)};
}

QVariant number_value(const QString& text) {
    bool ok = false;
    // Integer text is tried first so "3" stays an exact integer. "2.5" becomes a double, and
    // anything else is kept as text.
    const qlonglong integer = text.toLongLong(&ok);
    if (ok) return integer;
    const double real = text.toDouble(&ok);
    if (ok) return real;
    return text;
}

QString builtin_number_format(int id) {
    // The built-in format ids this reader knows; any other id falls back to "General".
    static const std::map<int, QString> formats = {
        {0, u"General"_s},  {1, u"0"_s},          {2, u"0.00"_s},         {3, u"#,##0"_s},
        {4, u"#,##0.00"_s}, {9, u"0%"_s},         {10, u"0.00%"_s},       {11, u"0.00E+00"_s},
        {12, u"# ?/?"_s},   {13, u"# ?\?/?\?"_s}, {14, u"mm-dd-yy"_s},    {15, u"d-mmm-yy"_s},
        {16, u"d-mmm"_s},   {17, u"mmm-yy"_s},    {18, u"h:mm AM/PM"_s},  {19, u"h:mm:ss AM/PM"_s},
        {20, u"h:mm"_s},    {21, u"h:mm:ss"_s},   {22, u"m/d/yy h:mm"_s}, {49, u"@"_s},
    };
    const auto found = formats.find(id);
    return found == formats.end() ? u"General"_s : found->second;
}

QString rgb_of(const QXmlStreamAttributes& attributes) {
    const QString rgb = attributes.value(u"rgb"_s).toString();
    // The ARGB value "FFFF0000" keeps its last six digits, "FF0000", and shorter values give an
    // empty colour.
    return rgb.size() >= 6 ? rgb.right(6).toUpper() : QString();
}

bool flag_on(const QXmlStreamAttributes& attributes) {
    const QStringView value = attributes.value(u"val"_s);
    // An element with no "val", such as <b/>, means on.
    return value.isEmpty() || (value != u"0" && value != u"false");
}

// Dense rows from sparse cells, within kMaxCells.
class SheetBuilder {
  public:
    explicit SheetBuilder(bool with_styles) : with_styles_(with_styles) {}

    // Cells without a value are skipped unless styles are wanted and the cell has a non-zero
    // style.
    void put(int row_number, int column_number, const QVariant& value, int style) {
        const bool has_value =
            !value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty());
        if (!has_value && !(with_styles_ && style != 0)) return;
        const auto row_index = static_cast<std::size_t>(row_number - 1);
        if (sheet_.rows.size() <= row_index) {
            // Each row up to this one costs its place, empty or not.
            cells_ += static_cast<qint64>(row_index + 1 - sheet_.rows.size());
            if (cells_ > kMaxCells) too_large();
            sheet_.rows.resize(row_index + 1);
        }
        QVariantList& row = sheet_.rows[row_index];
        if (row.size() < column_number) {
            // Columns are charged only for the growth of this row.
            cells_ += column_number - row.size();
            if (cells_ > kMaxCells) too_large();
            row.resize(column_number);
        }
        // Empty text is stored as a null QVariant, so style-only cells and empty cells look the
        // same.
        row[column_number - 1] = has_value ? value : QVariant();
        // Only cells with a value move the last data row.
        if (has_value) used_rows_ = std::max(used_rows_, row_index + 1);
        if (!with_styles_) return;
        if (sheet_.style_ids.size() <= row_index) sheet_.style_ids.resize(row_index + 1);
        std::vector<int>& styles = sheet_.style_ids[row_index];
        if (styles.size() < static_cast<std::size_t>(column_number)) styles.resize(column_number, 0);
        styles[column_number - 1] = style;
    }

    void mark_rows_dropped() { sheet_.rows_dropped = true; }

    XlsxSheetData finish() {
        // Rows after the last value (formatting only) are not data.
        if (!with_styles_) sheet_.rows.resize(used_rows_);
        sheet_.style_ids.resize(with_styles_ ? sheet_.rows.size() : 0);
        return std::move(sheet_);
    }

  private:
    const bool with_styles_;
    XlsxSheetData sheet_;
    qint64 cells_ = 0;
    std::size_t used_rows_ = 0;
};

}  // namespace

// Shared by all the const methods through state_; total_read is never reset, so the total bound
// covers every read the reader makes.
struct XlsxReader::State {
    zip_t* archive = nullptr;
    XlsxLimits limits;
    qint64 total_read = 0;
    QStringList sheet_names;
    QStringList sheet_paths;
    int active = 0;
    QString shared_strings_path;
    QString styles_path;
    QStringList shared_strings;

    ~State() {
        // Closes the archive without writing anything back to it.
        if (archive) zip_discard(archive);
    }

    // nullopt when the archive has no such member.
    std::optional<QByteArray> read(const QString& name) {
        const QByteArray encoded = name.toUtf8();
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Part names are matched case-insensitively.
        if (zip_stat(archive, encoded.constData(), ZIP_FL_NOCASE, &stat) != 0) return std::nullopt;
        // The declared size only allows an early refusal; the loop below checks the bytes actually
        // read.
        if ((stat.valid & ZIP_STAT_SIZE) && static_cast<qint64>(stat.size) > limits.max_entry_bytes)
            too_large();
        zip_file_t* file = zip_fopen(archive, encoded.constData(), ZIP_FL_NOCASE);
        if (!file) invalid();
        QByteArray bytes;
        QByteArray chunk(kChunk, Qt::Uninitialized);
        bool failed = false;
        bool exceeded = false;
        // The declared size is not trusted: the bound holds on what actually inflates.
        while (true) {
            const zip_int64_t got = zip_fread(file, chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0) break;
            total_read += got;
            // The check runs before appending, so neither bound is ever exceeded in memory.
            if (bytes.size() + got > limits.max_entry_bytes || total_read > limits.max_total_bytes) {
                exceeded = true;
                break;
            }
            bytes.append(chunk.constData(), static_cast<qsizetype>(got));
        }
        // The member is closed before any throw, so the open file handle is never left behind.
        zip_fclose(file);
        if (exceeded) too_large();
        if (failed) invalid();
        return bytes;
    }

    QByteArray require(const QString& name) {
        std::optional<QByteArray> bytes = read(name);
        if (!bytes) invalid();
        return *bytes;
    }

    // Relationship id -> (type, resolved target) of a part's .rels.
    QHash<QString, std::pair<QString, QString>> relationships(const QString& part) {
        QHash<QString, std::pair<QString, QString>> found;
        const std::optional<QByteArray> bytes = read(rels_path_of(part));
        if (!bytes) return found;
        QXmlStreamReader xml(*bytes);
        while (next_token(xml)) {
            if (!xml.isStartElement() || xml.name() != u"Relationship") continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            // External targets are not parts of the package and are never resolved.
            if (attributes.value(u"TargetMode"_s) == u"External") continue;
            found.insert(attributes.value(u"Id"_s).toString(),
                         {attributes.value(u"Type"_s).toString(),
                          resolve_target(part, attributes.value(u"Target"_s).toString())});
        }
        return found;
    }

    void load_workbook() {
        QString workbook_path = u"xl/workbook.xml"_s;
        // The empty part name reads the root "_rels/.rels"; the office-document relation overrides
        // the default workbook path.
        for (const auto& [type, target] : relationships(QString()).values()) {
            if (type.endsWith(u"/officeDocument"_s)) workbook_path = target;
        }
        const auto workbook_rels = relationships(workbook_path);
        for (const auto& [type, target] : workbook_rels.values()) {
            if (type.endsWith(u"/sharedStrings"_s)) shared_strings_path = target;
            if (type.endsWith(u"/styles"_s)) styles_path = target;
        }
        QXmlStreamReader xml(require(workbook_path));
        while (next_token(xml)) {
            if (!xml.isStartElement()) continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (xml.name() == u"workbookView") {
                active = attributes.value(u"activeTab"_s).toInt();
            } else if (xml.name() == u"sheet") {
                QString relation;
                // The "id" attribute is matched by its local name, whatever prefix the
                // relationships namespace uses.
                for (const QXmlStreamAttribute& attribute : attributes) {
                    if (attribute.name() == u"id") relation = attribute.value().toString();
                }
                const auto target = workbook_rels.find(relation);
                if (target == workbook_rels.end()) invalid();
                sheet_names.append(attributes.value(u"name"_s).toString());
                sheet_paths.append(target->second);
            }
        }
        // A workbook with no sheets is refused, and an out-of-range active tab falls back to the
        // first sheet.
        if (sheet_paths.isEmpty()) invalid();
        if (active < 0 || active >= sheet_paths.size()) active = 0;
    }

    void load_shared_strings() {
        if (shared_strings_path.isEmpty()) return;
        const std::optional<QByteArray> bytes = read(shared_strings_path);
        if (!bytes) return;
        QXmlStreamReader xml(*bytes);
        while (next_token(xml)) {
            // Strings are appended in document order, so a cell's "s" index is its position in
            // this list.
            if (xml.isStartElement() && xml.name() == u"si") shared_strings.append(read_string_item(xml));
        }
    }

    // The value of the <c> element the reader stands on; leaves the reader on its end.
    QVariant read_cell(QXmlStreamReader& xml, const QString& type) const {
        QString raw;
        std::optional<QString> inline_text;
        while (next_token(xml)) {
            if (xml.isEndElement() && xml.name() == u"c") break;
            if (!xml.isStartElement()) continue;
            if (xml.name() == u"v") {
                raw = xml.readElementText();
            } else if (xml.name() == u"is") {
                inline_text = read_string_item(xml);
            }
        }
        return cell_value(type, raw, inline_text);
    }

    QVariant cell_value(const QString& type, const QString& raw,
                        const std::optional<QString>& inline_text) const {
        // inlineStr takes its text from <is>. Other types without a <v> are empty.
        if (type == u"inlineStr") return inline_text.value_or(QString());
        if (raw.isNull()) return {};
        if (type == u"s") {
            bool ok = false;
            const int index = raw.trimmed().toInt(&ok);
            // A shared-string index that is not a number or is out of range throws rather than
            // giving empty text.
            if (!ok || index < 0 || index >= shared_strings.size()) invalid();
            return shared_strings.at(index);
        }
        // Boolean cells become a bool; formula strings, errors and ISO dates stay as raw text.
        if (type == u"b") return raw.trimmed() == u"1" || raw.trimmed() == u"true";
        if (type == u"str" || type == u"e" || type == u"d") return raw;
        // The remaining cells are numbers: blank gives null, and other text goes through
        // number_value.
        return raw.trimmed().isEmpty() ? QVariant() : number_value(raw.trimmed());
    }
};

// Checks run in order of cost: existence, file size, opening, entry count, and only then parsing
// the workbook and shared strings.
XlsxReader::XlsxReader(const QString& path, const XlsxLimits& limits) : state_(std::make_unique<State>()) {
    state_->limits = limits;
    const QFileInfo file(path);
    if (!file.exists()) throw OSError(u"File tidak ditemukan: %1"_s.arg(path));
    // The archive's directory is read whole on opening; its size is bounded by the file's.
    if (file.size() > limits.max_total_bytes) too_large();
    int error = 0;
    state_->archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!state_->archive) invalid();
    if (zip_get_num_entries(state_->archive, 0) > limits.max_entries) too_large();
    state_->load_workbook();
    state_->load_shared_strings();
}

XlsxReader::~XlsxReader() = default;

const QStringList& XlsxReader::sheet_names() const {
    return state_->sheet_names;
}

int XlsxReader::active_sheet() const {
    return state_->active;
}

QString XlsxReader::sheet_entry(int index) const {
    if (index < 0 || index >= state_->sheet_paths.size()) invalid();
    return state_->sheet_paths.at(index);
}

QByteArray XlsxReader::read_entry(const QString& name) const {
    return state_->require(name);
}

// row_number and column_number carry over between elements, so rows and cells without an "r"
// attribute continue from the previous position.
XlsxSheetData XlsxReader::read_sheet(int index, bool with_styles) const {
    const XlsxLimits& limits = state_->limits;
    SheetBuilder sheet(with_styles);
    QXmlStreamReader xml(state_->require(sheet_entry(index)));
    int row_number = 0;
    int column_number = 0;
    while (next_token(xml)) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            const QStringView r = xml.attributes().value(u"r"_s);
            // A row without "r" is the next row after the previous one.
            row_number = r.isEmpty() ? row_number + 1 : parse_reference(r).second;
            if (row_number <= 0) invalid();
            // Past max_rows the read either throws or, when stop_after_max_rows is set, stops and
            // flags that rows were dropped.
            if (row_number > limits.max_rows) {
                if (!limits.stop_after_max_rows) too_large();
                sheet.mark_rows_dropped();
                break;
            }
            column_number = 0;
            continue;
        }
        if (xml.name() != u"c") continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView reference = attributes.value(u"r"_s);
        // A cell without "r" takes the next column, and a reference without digits keeps the row
        // that is open.
        if (reference.isEmpty()) {
            ++column_number;
        } else {
            const auto [column, row] = parse_reference(reference);
            column_number = column;
            if (row > 0) row_number = row;
        }
        // A cell before any row element is placed in row 1.
        if (row_number <= 0) row_number = 1;
        if (row_number > limits.max_rows && limits.stop_after_max_rows) {
            sheet.mark_rows_dropped();
            break;
        }
        // A cell reference can move past the limits on its own, so rows and columns are checked
        // again here.
        if (row_number > limits.max_rows || column_number > limits.max_columns) too_large();
        if (column_number <= 0) invalid();
        // A missing "s" reads as 0, the default style.
        const int style = attributes.value(u"s"_s).toInt();
        sheet.put(row_number, column_number, state_->read_cell(xml, attributes.value(u"t"_s).toString()),
                  style);
    }
    return sheet.finish();
}

std::vector<XlsxCellStyle> XlsxReader::cell_styles() const {
    std::vector<XlsxCellStyle> styles;
    if (state_->styles_path.isEmpty()) return styles;
    QXmlStreamReader xml(state_->require(state_->styles_path));
    std::map<int, QString> number_formats;
    std::vector<std::pair<bool, QString>> fonts;  // bold, colour
    std::vector<QString> fills;
    // section holds the open list element and is cleared at its end tag. Elements are interpreted
    // only inside the matching section.
    QString section;
    bool solid = false;
    while (next_token(xml)) {
        if (xml.isEndElement()) {
            if (xml.name() == section) section.clear();
            continue;
        }
        if (!xml.isStartElement()) continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == u"numFmts" || name == u"fonts" || name == u"fills" || name == u"cellXfs" ||
            name == u"cellStyleXfs") {
            section = name.toString();
        } else if (name == u"numFmt") {
            // Custom formats are collected first, keyed by id, and override the built-in ids when
            // an xf refers to them.
            number_formats[attributes.value(u"numFmtId"_s).toInt()] =
                attributes.value(u"formatCode"_s).toString();
        } else if (section == u"fonts" && name == u"font") {
            fonts.emplace_back(false, QString());
        } else if (section == u"fonts" && name == u"b" && !fonts.empty()) {
            fonts.back().first = flag_on(attributes);
        } else if (section == u"fonts" && name == u"color" && !fonts.empty()) {
            fonts.back().second = rgb_of(attributes);
        } else if (section == u"fills" && name == u"fill") {
            // Each fill starts with no colour, and only a solid pattern takes the colour of its
            // fgColor.
            fills.emplace_back();
            solid = false;
        } else if (section == u"fills" && name == u"patternFill") {
            solid = attributes.value(u"patternType"_s) == u"solid";
        } else if (section == u"fills" && name == u"fgColor" && solid && !fills.empty()) {
            fills.back() = rgb_of(attributes);
        } else if (section == u"cellXfs" && name == u"xf") {
            XlsxCellStyle style;
            const int format_id = attributes.value(u"numFmtId"_s).toInt();
            const auto custom = number_formats.find(format_id);
            style.number_format =
                custom != number_formats.end() ? custom->second : builtin_number_format(format_id);
            const auto font = static_cast<std::size_t>(attributes.value(u"fontId"_s).toInt());
            // Font and fill ids that point past the lists read so far leave the defaults in place.
            if (font < fonts.size()) std::tie(style.bold, style.font_color) = fonts[font];
            const auto fill = static_cast<std::size_t>(attributes.value(u"fillId"_s).toInt());
            if (fill < fills.size()) style.fill_color = fills[fill];
            styles.push_back(style);
        } else if (section == u"cellXfs" && name == u"alignment" && !styles.empty()) {
            // The alignment applies to the most recent xf, which is the one that contains it.
            styles.back().horizontal_alignment = attributes.value(u"horizontal"_s).toString();
        }
    }
    return styles;
}

}  // namespace talvor
