#include "services/product_import.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "utils/csv.h"
#include "utils/errors.h"
#include "utils/money.h"
#include "utils/number_reader.h"
#include "utils/xlsx_reader.h"
#include "models/product_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::product_import {
namespace {

constexpr qint64 kMaxCsvBytes = 64LL * 1024 * 1024;
constexpr int kDetailsShown = 10;
// Rows share one commit per batch: a commit per row would take most of an import's time.
constexpr int kBatchRows = 500;
constexpr qint64 kBatchMilliseconds = 100;

const QString& invalid_number() {
    return ProductModel::kInvalidNumberMessage;
}

QString cell_text(const QVariant& cell) {
    if (cell.isNull()) return {};
    switch (cell.typeId()) {
        case QMetaType::Bool:
            return cell.toBool() ? u"TRUE"_s : u"FALSE"_s;
        case QMetaType::Double: {
            // A barcode typed into a spreadsheet arrives as a number; 8991234567890 must not become 8.99e12.
            const double value = cell.toDouble();
            if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
                return QString::number(static_cast<qint64>(value));
            }
            char buffer[64];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
            return QString::fromLatin1(buffer, result.ptr - buffer);
        }
        default:
            return cell.toString();
    }
}

bool is_number_cell(const QVariant& cell) {
    const int type = cell.typeId();
    return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int;
}

bool is_empty(const QVariant& cell) {
    return cell.isNull() || (cell.typeId() == QMetaType::QString && cell.toString().isEmpty());
}

// Where each field's column sits, resolved once per file from the headers by their matching form
// (trimmed, lower case): the first listed name the file has; a repeated header names its last column.
struct ImportColumns {
    std::optional<qsizetype> name, barcode, category, price, cost, stock, base_unit, pack_unit, pack_qty,
        purchase_price_pack, sell_price_pack, minimum_stock;

    explicit ImportColumns(const QStringList& headers) {
        QHash<QString, qsizetype> index;
        for (qsizetype i = 0; i < headers.size(); ++i)
            index.insert(headers.at(i).trimmed().toLower(), i);
        const auto find = [&index](std::initializer_list<QStringView> names) -> std::optional<qsizetype> {
            for (const QStringView name : names) {
                const auto found = index.constFind(name.toString());
                if (found != index.constEnd()) return found.value();
            }
            return std::nullopt;
        };
        name = find({u"nama", u"nama produk", u"name", u"produk"});
        barcode = find({u"barcode", u"kode", u"kode barang"});
        category = find({u"kategori", u"category"});
        price = find({u"harga jual", u"harga", u"price", u"sell price"});
        cost = find({u"harga beli", u"modal", u"hpp", u"cost", u"cost price"});
        stock = find({u"stok", u"stock"});
        base_unit = find({u"satuan dasar", u"base_unit", u"base unit"});
        pack_unit = find({u"satuan besar", u"pack_unit", u"pack unit"});
        pack_qty = find({u"isi", u"isi karton", u"pack_qty", u"pack qty"});
        purchase_price_pack = find({u"harga beli satuan besar", u"harga beli karton", u"purchase_price_pack",
                                    u"purchase price pack"});
        sell_price_pack =
            find({u"harga jual satuan besar", u"harga jual karton", u"sell_price_pack", u"sell price pack"});
        minimum_stock = find({u"minimum_stock", u"stok minimum", u"minimum stok"});
    }
};

// The columns some field reads, in file order: a sheet may be thousands of empty columns wide, and
// only these are kept. The kept headers resolve to the same fields as the full list did.
std::vector<qsizetype> mapped_columns(const QStringList& headers) {
    const ImportColumns columns(headers);
    std::vector<qsizetype> kept;
    for (const auto& column : {columns.name, columns.barcode, columns.category, columns.price, columns.cost,
                               columns.stock, columns.base_unit, columns.pack_unit, columns.pack_qty,
                               columns.purchase_price_pack, columns.sell_price_pack, columns.minimum_stock}) {
        if (column) kept.push_back(*column);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

// Builds the table from the header row and then each data row, keeping the mapped columns only.
class TableBuilder {
  public:
    void set_headers(const QStringList& headers) {
        columns_ = mapped_columns(headers);
        for (const qsizetype column : columns_)
            table_.headers.append(headers.at(column));
    }

    // False once the table holds the most rows an import takes and this one is past them.
    template <typename Cells>
    bool add_row(const Cells& cells) {
        if (table_.rows.size() >= static_cast<std::size_t>(kMaxRows)) {
            table_.stopped_at_limit = true;
            return false;
        }
        QVariantList row;
        row.reserve(static_cast<qsizetype>(columns_.size()));
        // A short row leaves its last columns empty.
        for (const qsizetype column : columns_)
            row.append(column < cells.size() ? QVariant(cells.at(column)) : QVariant());
        table_.rows.push_back(std::move(row));
        return true;
    }

    ImportTable finish() { return std::move(table_); }

  private:
    std::vector<qsizetype> columns_;
    ImportTable table_;
};

// Fields across the whole file, empty ones included: far more than any price list.
constexpr qint64 kMaxCsvFields = 4'000'000;

ImportTable read_csv(const QString& filename) {
    const QString text = csv::read_utf8_file(filename, kMaxCsvBytes);
    TableBuilder builder;
    bool header_read = false;
    csv::parse_each(text, csv::sniff_delimiter(text), kMaxCsvFields, [&](QStringList& record) {
        if (!header_read) {
            QStringList headers;
            headers.reserve(record.size());
            for (const QString& header : record)
                headers.append(header.trimmed());
            builder.set_headers(headers);
            header_read = true;
            return true;
        }
        return builder.add_row(record);
    });
    return builder.finish();
}

ImportTable read_xlsx(const QString& filename) {
    XlsxLimits limits;
    limits.max_rows = kMaxRows + 1;  // the header row too
    limits.stop_after_max_rows = true;
    const XlsxReader reader(filename, limits);
    XlsxSheetData sheet = reader.read_sheet(reader.active_sheet());
    TableBuilder builder;
    if (sheet.rows.empty()) return builder.finish();
    QStringList headers;
    for (const QVariant& cell : sheet.rows.front())
        headers.append(cell_text(cell).trimmed());
    builder.set_headers(headers);
    for (std::size_t i = 1; i < sheet.rows.size(); ++i) {
        builder.add_row(sheet.rows[i]);
        sheet.rows[i] = {};
    }
    ImportTable table = builder.finish();
    table.stopped_at_limit = table.stopped_at_limit || sheet.rows_dropped;
    return table;
}

// The cell of a column the file has, even when empty (a short row reads as null); nullopt without it.
std::optional<QVariant> cell_at(const QVariantList& row, std::optional<qsizetype> column) {
    if (!column) return std::nullopt;
    return *column < row.size() ? row.at(*column) : QVariant();
}

// A text cell as the file's writer meant it ("Rp12.500" is twelve thousand five hundred, "2,5" two and
// a half, "8500.50" eight thousand five hundred and a half); nullopt when it is no number.
std::optional<Decimal> read_text_number(const QVariant& cell, bool allow_negative) {
    return read_written_number(cell_text(cell), allow_negative);
}

// Negative values only where the field allows them; non-finite and absurdly large values are refused.
double read_number(const QVariant& cell, double default_value, bool allow_negative = false) {
    double value = default_value;
    if (cell.typeId() == QMetaType::Bool) throw ValueError(invalid_number());
    if (is_number_cell(cell)) {
        value = cell.toDouble();
    } else if (!is_empty(cell)) {
        const std::optional<Decimal> parsed = read_text_number(cell, allow_negative);
        if (!parsed) throw ValueError(invalid_number());
        value = to_double(*parsed);
    }
    if (!std::isfinite(value) || (value < 0 && !allow_negative) ||
        std::fabs(value) > static_cast<double>(kMaxRupiahAmount))
        throw ValueError(invalid_number());
    return value;
}

// Selling prices are whole rupiah: a fraction here would break every cart the product enters.
Rupiah read_rupiah(const QVariant& cell) {
    const double value = read_number(cell, 0.0);
    if (value != std::floor(value)) throw ValueError(invalid_number());
    return static_cast<Rupiah>(value);
}

// Stock is counted in whole base units: "12,5" or "12.5" is refused rather than read as 125.
std::int64_t read_stock(const QVariant& cell) {
    const QString unreadable = u"Stok harus integer unit dasar."_s;
    const QString not_whole = u"Stok harus integer unit dasar dan tidak boleh negatif."_s;
    if (cell.typeId() == QMetaType::Bool) throw ValueError(unreadable);
    double value = 0.0;
    if (is_number_cell(cell)) {
        value = cell.toDouble();
    } else if (!is_empty(cell)) {
        static const QRegularExpression non_finite(u"^[+-]?(nan|inf|infinity)$"_s,
                                                   QRegularExpression::CaseInsensitiveOption);
        if (non_finite.match(cell_text(cell).trimmed()).hasMatch()) throw ValueError(not_whole);
        const std::optional<Decimal> parsed = read_text_number(cell, true);
        if (!parsed) throw ValueError(unreadable);
        if (parsed->units < 0 || !parsed->is_whole()) throw ValueError(not_whole);
        value = to_double(*parsed);
    }
    if (!std::isfinite(value) || value < 0 || value != std::floor(value)) throw ValueError(not_whole);
    if (value > static_cast<double>(kMaxRupiahAmount)) throw ValueError(unreadable);
    return static_cast<std::int64_t>(value);
}

std::optional<QString> read_text(const std::optional<QVariant>& cell) {
    if (!cell) return std::nullopt;
    return cell_text(*cell).trimmed();
}

void add_detail(ProductImportResult& result, const QString& line) {
    if (result.details.size() < kMaxDetails) {
        result.details.append(line);
    } else {
        ++result.details_omitted;
    }
}

void add_detail(ProductImportResult& result, int row_number, const QString& message) {
    add_detail(result, u"Baris %1: %2"_s.arg(row_number).arg(message));
}

std::optional<ProductImportRow> normalize_row(const ImportColumns& columns, const QVariantList& row) {
    ProductImportRow values;
    // A cell may hold line breaks; the product is stored and matched by the name on one line.
    values.name = read_text(cell_at(row, columns.name)).value_or(QString()).simplified();
    if (values.name.isEmpty()) return std::nullopt;
    values.barcode = read_text(cell_at(row, columns.barcode)).value_or(QString());
    values.category = read_text(cell_at(row, columns.category));

    if (const auto cell = cell_at(row, columns.price)) values.price = read_rupiah(*cell);
    if (const auto cell = cell_at(row, columns.cost)) {
        values.has_cost_column = true;
        if (!is_empty(*cell)) values.cost = read_number(*cell, 0.0);
    }
    if (const auto cell = cell_at(row, columns.stock)) values.stock = read_stock(*cell);
    if (const auto unit = read_text(cell_at(row, columns.base_unit))) {
        values.base_unit = unit->isEmpty() ? u"pcs"_s : *unit;
    }
    values.pack_unit = read_text(cell_at(row, columns.pack_unit));
    if (const auto cell = cell_at(row, columns.pack_qty)) {
        // The content is a count; 0 or less means the product has no real pack, so it holds itself.
        const auto content = static_cast<std::int64_t>(std::trunc(read_number(*cell, 1.0, true)));
        values.pack_qty = content > 0 ? content : 1;
    }
    if (const auto cell = cell_at(row, columns.purchase_price_pack)) {
        values.has_pack_price_column = true;
        if (!is_empty(*cell)) values.purchase_price_pack = read_number(*cell, 0.0);
    }
    if (const auto cell = cell_at(row, columns.sell_price_pack)) values.sell_price_pack = read_rupiah(*cell);
    if (const auto cell = cell_at(row, columns.minimum_stock)) values.minimum_stock = read_number(*cell, 0.0);
    return values;
}

// For each row whose barcode an earlier row of the file already has, the number of that first row.
// Without this the second row would update the product the first one made, or clash with its stock.
std::unordered_map<std::size_t, int> repeated_barcodes(const ImportTable& table, const ImportColumns& columns,
                                                       int (*row_number)(std::size_t)) {
    std::unordered_map<std::size_t, int> repeats;
    if (!columns.barcode) return repeats;
    QHash<QString, int> first_row;
    for (std::size_t index = 0; index < table.rows.size(); ++index) {
        const QString barcode = read_text(cell_at(table.rows[index], columns.barcode)).value_or(QString());
        if (barcode.isEmpty()) continue;
        const auto found = first_row.constFind(barcode);
        if (found == first_row.constEnd()) {
            first_row.insert(barcode, row_number(index));
        } else {
            repeats.emplace(index, found.value());
        }
    }
    return repeats;
}

// One row into its own savepoint; refusals of the row are counted here, anything else is thrown.
void import_row(ProductImportResult& result, int row_number, const ImportColumns& columns,
                const QVariantList& row, std::optional<int> barcode_first_row,
                const StockMutationModel& mutations, const UserRef& current_user) {
    try {
        const std::optional<ProductImportRow> values = normalize_row(columns, row);
        if (!values) {
            ++result.invalid;
            ++result.skipped;
            add_detail(result, row_number, ProductModel::kNameRequiredMessage);
            return;
        }
        if (barcode_first_row) {
            ++result.invalid;
            ++result.skipped;
            add_detail(result, row_number,
                       u"Barcode %1 ganda dalam file ini; sudah dipakai di baris %2."_s.arg(values->barcode)
                           .arg(*barcode_first_row));
            return;
        }
        const auto [status, product] = mutations.import_product(*values, current_user);
        if (status == ImportStatus::Inserted) {
            ++result.inserted;
            if (values->stock.value_or(0) > 0) ++result.opening_stock;
        } else {
            ++result.updated;
        }
    } catch (const StockImportConflict& error) {
        ++result.stock_conflicts;
        ++result.skipped;
        add_detail(result, row_number, error.message());
    }
}

void count_failed_row(ProductImportResult& result, int row_number, const std::exception& error) {
    ++result.invalid;
    ++result.skipped;
    add_detail(result, row_number, error_message(error));
}

// Counts of a batch join the report only once the batch is committed.
void merge_committed(ProductImportResult& result, const ProductImportResult& batch) {
    result.inserted += batch.inserted;
    result.updated += batch.updated;
    result.opening_stock += batch.opening_stock;
    result.stock_conflicts += batch.stock_conflicts;
    result.invalid += batch.invalid;
    result.skipped += batch.skipped;
    for (const QString& line : batch.details)
        add_detail(result, line);
    result.details_omitted += batch.details_omitted;
}

class RowImporter {
  public:
    RowImporter(const ImportTable& table, const StockMutationModel& mutations, const UserRef& current_user)
        : table_(table),
          columns_(table.headers),
          repeats_(repeated_barcodes(table, columns_, &RowImporter::row_number)),
          mutations_(mutations),
          current_user_(current_user) {}

    static int row_number(std::size_t index) { return static_cast<int>(index) + 2; }  // the header is row 1

    // Rows from `first` on, into one transaction, until the batch is full. Returns the index after the
    // last row handled; `lost` tells whether SQLite ended the transaction (a full disk, for one), or the
    // commit failed, so that nothing of the batch is in the database.
    std::size_t run_batch(std::size_t first, ProductImportResult& counted, bool& lost) const {
        lost = false;
        StockMutationBatch batch(mutations_);
        QElapsedTimer age;
        age.start();
        std::size_t index = first;
        while (index < table_.rows.size()) {
            try {
                import_row(counted, row_number(index), columns_, table_.rows[index], first_row_of(index),
                           mutations_, current_user_);
            } catch (const PermissionError&) {
                // An ended session or a missing right fails every later row the same way.
                batch.commit();
                throw;
            } catch (const std::exception& error) {
                if (!batch.active()) {
                    lost = true;
                    return index + 1;
                }
                count_failed_row(counted, row_number(index), error);
            }
            ++index;
            if (index - first >= static_cast<std::size_t>(kBatchRows) || age.elapsed() >= kBatchMilliseconds)
                break;
        }
        try {
            batch.commit();
        } catch (const std::exception&) {
            lost = true;
        }
        return index;
    }

    // One row in a transaction of its own, counted once committed; a row that cannot be committed is
    // reported with the error.
    void run_single(std::size_t index, ProductImportResult& result) const {
        ProductImportResult counted;
        try {
            StockMutationBatch batch(mutations_);
            try {
                import_row(counted, row_number(index), columns_, table_.rows[index], first_row_of(index),
                           mutations_, current_user_);
            } catch (const PermissionError&) {
                throw;
            } catch (const std::exception& error) {
                if (!batch.active()) throw;
                count_failed_row(counted, row_number(index), error);
            }
            batch.commit();
        } catch (const PermissionError&) {
            throw;
        } catch (const std::exception& error) {
            count_failed_row(result, row_number(index), error);
            return;
        }
        merge_committed(result, counted);
    }

  private:
    std::optional<int> first_row_of(std::size_t index) const {
        const auto found = repeats_.find(index);
        if (found == repeats_.end()) return std::nullopt;
        return found->second;
    }

    const ImportTable& table_;
    const ImportColumns columns_;
    const std::unordered_map<std::size_t, int> repeats_;
    const StockMutationModel& mutations_;
    const UserRef& current_user_;
};

}  // namespace

ImportTable read_import_file(const QString& filename) {
    const QString lower = filename.toLower();
    if (lower.endsWith(u".csv"_s)) return read_csv(filename);
    if (lower.endsWith(u".xlsx"_s) || lower.endsWith(u".xlsm"_s)) return read_xlsx(filename);
    throw ValueError(kFormatMessage);
}

std::optional<ProductImportRow> normalize_import_row(const QStringList& headers, const QVariantList& row) {
    return normalize_row(ImportColumns(headers), row);
}

ProductImportResult import_rows(const ImportTable& table, const StockMutationModel& mutations,
                                const UserRef& current_user, const ImportProgress& progress) {
    ProductImportResult result;
    result.total = static_cast<int>(table.rows.size());
    result.stopped_at_limit = table.stopped_at_limit;
    const RowImporter importer(table, mutations, current_user);
    std::size_t done = 0;
    while (done < table.rows.size()) {
        ProductImportResult counted;
        bool lost = false;
        const std::size_t end = importer.run_batch(done, counted, lost);
        if (lost) {
            // The batch's rows are gone with its transaction, counted or not: each gets a second chance in
            // a transaction of its own, so that the report claims exactly what was committed.
            for (std::size_t index = done; index < end; ++index)
                importer.run_single(index, result);
        } else {
            merge_committed(result, counted);
        }
        done = end;
        // Reported between batches only: a screen that keeps its events flowing here must not find the
        // connection inside the import's transaction.
        if (progress) progress(static_cast<int>(done), result.total);
    }
    return result;
}

}  // namespace talvor::product_import

namespace talvor {

QString ProductImportResult::message() const {
    QStringList lines = {u"Impor selesai."_s,
                         u"Berhasil dibuat: %1"_s.arg(inserted),
                         u"Berhasil diperbarui: %1"_s.arg(updated),
                         u"Stok awal tercatat: %1"_s.arg(opening_stock),
                         u"Konflik stok: %1"_s.arg(stock_conflicts),
                         u"Baris invalid: %1"_s.arg(invalid),
                         u"Dilewati: %1"_s.arg(skipped)};
    if (stopped_at_limit) {
        lines.append(u"Impor berhenti setelah %1 baris data; baris berikutnya dalam file tidak dibaca."_s.arg(
            talvor::number(Rupiah{product_import::kMaxRows})));
    }
    if (!details.isEmpty()) {
        lines.append(u"Rincian:"_s);
        lines.append(details.mid(0, product_import::kDetailsShown));
    }
    return lines.join(u'\n');
}

}  // namespace talvor
