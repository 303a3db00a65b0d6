#include "services/product_export.h"

#include <QStringList>
#include <charconv>

#include "utils/xlsx_writer.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr int kCostColumn = 3;
constexpr int kStockColumn = 5;

// A number as its shortest plain text ("1000", "8.333333333333334"): what the column widths measure.
QString plain_number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc()) return {};
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

qsizetype characters(const QString& text) {
    return text.toUcs4().size();
}

}  // namespace

void ExportExcel::export_products(const std::vector<Product>& products, const QString& filename,
                                  const Progress& progress) {
    const QStringList headers = {u"Barcode"_s,    u"Nama Produk"_s, u"Kategori"_s,    u"Harga Beli"_s,
                                 u"Harga Jual"_s, u"Stok"_s,        u"Nilai Modal"_s, u"Potensi Profit"_s};
    XlsxFormat header_format;
    header_format.bold = true;
    header_format.font_color = 0xFFFFFF;
    header_format.fill_color = 0x34495E;
    header_format.center = true;
    XlsxFormat money_format;
    money_format.number_format = u"#,##0"_s;

    XlsxWriter writer(filename);
    writer.add_sheet(kSheetName);
    std::vector<qsizetype> widths(headers.size(), 0);
    for (int column = 0; column < headers.size(); ++column) {
        writer.write_text(0, column, headers.at(column), header_format);
        widths[column] = characters(headers.at(column));
    }

    const int total = static_cast<int>(products.size());
    int row = 1;
    for (const Product& product : products) {
        auto text = [&](int column, const QString& value) {
            writer.write_text(row, column, value);
            widths[column] = std::max(widths[column], characters(value));
        };
        auto number = [&](int column, double value, const XlsxFormat& format) {
            writer.write_number(row, column, value, format);
            widths[column] = std::max(widths[column], characters(plain_number(value)));
        };
        text(0, product.barcode.value_or(QString()));
        text(1, product.name);
        text(2, product.category.value_or(QString()));
        const double stock = static_cast<double>(product.stock);
        const double price = static_cast<double>(product.price);
        if (product.cost_price) number(kCostColumn, *product.cost_price, money_format);
        number(4, price, money_format);
        number(kStockColumn, stock, {});
        if (product.cost_price) {
            number(6, *product.cost_price * stock, money_format);
            number(7, (price - *product.cost_price) * stock, money_format);
        }
        ++row;
        if (progress) progress(row - 1, total);
    }
    for (int column = 0; column < headers.size(); ++column) {
        writer.set_column_width(column, static_cast<double>(widths[column] + 5));
    }
    writer.close();
}

}  // namespace talvor
