/*
 * Writes products to a single XLSX sheet one row at a time, either from a vector in memory or
 * streamed from the catalogue database. ProductSheet writes the header row when it is built. Each
 * add call writes one product row and widens that column's recorded width to its longest text.
 * finish then sets the column widths, saves the file and reports the last progress step.
 * export_catalogue counts the rows first to size the progress, then writes every row the cursor
 * visits.
 */
#include "services/product_export.h"

#include <QStringList>
#include <charconv>

#include "database/connection.h"
#include "utils/memory_hints.h"
#include "utils/xlsx_writer.h"
#include "models/product_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr int kCostColumn = 3;
constexpr int kStockColumn = 5;
// Progress is reported this often; a call per row would cost more than the row.
constexpr int kProgressRows = 500;

// A number as its shortest plain text ("1000", "8.333333333333334"): what the column widths measure.
QString plain_number(double value) {
    // Sixty-four bytes is more than the shortest form of any double needs.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // If conversion fails, the result is empty and the cell adds nothing to its column's width.
    if (result.ec != std::errc()) return {};
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

qsizetype characters(const QString& text) {
    // Counts code points rather than UTF-16 units, so a character outside the BMP counts as one
    // character.
    return text.toUcs4().size();
}

// The sheet written row by row, top to bottom, measuring the column widths on the way.
class ProductSheet {
  public:
    ProductSheet(const QString& filename, int total, const ExportExcel::Progress& progress)
        : writer_(filename, true), total_steps_(total + 1), progress_(progress) {
        writer_.add_sheet(ExportExcel::kSheetName);
        XlsxFormat header_format;
        header_format.bold = true;
        header_format.font_color = 0xFFFFFF;
        header_format.fill_color = 0x34495E;
        header_format.center = true;
        money_format_.number_format = u"#,##0"_s;
        // Each width starts at its header's length, so a column is never narrower than its title.
        widths_.assign(kHeaders.size(), 0);
        for (int column = 0; column < kHeaders.size(); ++column) {
            writer_.write_text(0, column, kHeaders.at(column), header_format);
            widths_[column] = characters(kHeaders.at(column));
        }
    }

    void add(const Product& product) {
        text(0, product.barcode.value_or(QString()));
        text(1, product.name);
        text(2, product.category.value_or(QString()));
        const double stock = static_cast<double>(product.stock);
        const double price = static_cast<double>(product.price);
        // Without a cost price, the cost, capital and profit cells stay empty.
        if (product.cost_price) number(kCostColumn, *product.cost_price, money_format_);
        number(4, price, money_format_);
        number(kStockColumn, stock, {});
        if (product.cost_price) {
            // Capital is cost times stock, and profit is price minus cost times stock. For
            // example, price 12000, cost 10000 and stock 5 give 50000 and 10000.
            number(6, *product.cost_price * stock, money_format_);
            number(7, (price - *product.cost_price) * stock, money_format_);
        }
        // After the 500th product, row_ is 501 and 500 is reported. With a total of 300, the 500
        // is capped at 300 of 301.
        ++row_;
        // A catalogue that grew since it was counted still ends below the total until the file is saved.
        if (progress_ && (row_ - 1) % kProgressRows == 0)
            progress_(std::min(row_ - 1, total_steps_ - 1), total_steps_);
    }

    void finish() {
        // Five characters of padding are added to each width. For example, the header "Nama
        // Produk" has 11 characters and gets a width of 16.
        for (int column = 0; column < kHeaders.size(); ++column)
            writer_.set_column_width(column, static_cast<double>(widths_[column] + 5));
        writer_.close();
        if (progress_) progress_(total_steps_, total_steps_);
    }

  private:
    // The header order matches the column indexes that add writes to.
    static inline const QStringList kHeaders = {u"Barcode"_s,     u"Nama Produk"_s,   u"Kategori"_s,
                                                u"Harga Beli"_s,  u"Harga Jual"_s,    u"Stok"_s,
                                                u"Nilai Modal"_s, u"Potensi Profit"_s};

    void text(int column, const QString& value) {
        writer_.write_text(row_, column, value);
        widths_[column] = std::max(widths_[column], characters(value));
    }
    void number(int column, double value, const XlsxFormat& format) {
        writer_.write_number(row_, column, value, format);
        // The width is measured on the plain text of the number. For example, 1000 counts as 4
        // characters even though it shows as "1,000".
        widths_[column] = std::max(widths_[column], characters(plain_number(value)));
    }

    XlsxWriter writer_;
    XlsxFormat money_format_;
    std::vector<qsizetype> widths_;
    // Row 0 holds the headers, so data starts at row 1.
    int row_ = 1;
    const int total_steps_;
    // The callback is held by reference, so it must outlive the sheet. Both exports pass in their
    // own parameter.
    const ExportExcel::Progress& progress_;
};

}  // namespace

void ExportExcel::export_products(const std::vector<Product>& products, const QString& filename,
                                  const Progress& progress) {
    ProductSheet sheet(filename, static_cast<int>(products.size()), progress);
    for (const Product& product : products)
        sheet.add(product);
    sheet.finish();
}

void ExportExcel::export_catalogue(const ProductExportSource& source, const QString& filename,
                                   const Progress& progress) {
    {
        OpenOptions options;
        options.read_only = true;
        options.create = false;
        const std::shared_ptr<Connection> connection = Connection::open(source.database_path, options);
        Cursor cursor(connection);
        // The count sizes the progress only; rows added meanwhile are written too.
        cursor.execute(u"SELECT COUNT(*) FROM products"_s);
        // COUNT(*) always yields exactly one row, so value() has a row to read.
        const int total = cursor.fetchone().value().at(0).toInt();
        // The cursor is reset so the same cursor can be reused for the product walk.
        cursor.reset();
        ProductSheet sheet(filename, total, progress);
        ProductModel::visit_all_with_cursor(cursor, [&](Product&& product) {
            // Unless with_costs is set, each product passes through without_costs before it is
            // written.
            sheet.add(source.with_costs ? product : ProductModel::without_costs(std::move(product)));
        });
        sheet.finish();
        connection->close();
    }
    // The writer's and SQLite's buffers are freed by now; hand the pages back.
    release_free_memory();
}

}  // namespace talvor
