/*
 * Tests ExportExcel's catalogue export by reading the written .xlsx back with XlsxReader. The
 * tests check the header and the cell values, fractional cost per piece, cell styles and number
 * formats, that formula-like text is not written as a formula, column widths, progress reporting,
 * cost columns left empty for a cashier, and failure on a folder that does not exist.
 */
#include <QFile>
#include <QXmlStreamReader>
#include <map>
#include <tuple>

#include "support/catalogue_test_fixture.h"
#include "services/product_export.h"
#include "utils/errors.h"
#include "utils/xlsx_reader.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

using ExportTest = CatalogueTest;

// Column widths as the sheet declares them (0-based column -> width).
std::map<int, double> column_widths(const QByteArray& sheet_xml) {
    // Each col element covers a 1-based min..max range, and every column in it gets the same
    // width; min=2, max=3 fills keys 1 and 2.
    std::map<int, double> widths;
    QXmlStreamReader xml(sheet_xml);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"col") {
            const int first = xml.attributes().value(u"min"_s).toInt();
            const int last = xml.attributes().value(u"max"_s).toInt();
            for (int column = first; column <= last; ++column) {
                widths[column - 1] = xml.attributes().value(u"width"_s).toDouble();
            }
        }
    }
    return widths;
}

TEST_F(ExportTest, WritesOneFormattedSheetThatReadsBack) {
    ProductFields biscuit = fields(u"Biskuit Kelapa"_s, u"8991234567890"_s, 12);
    biscuit.category = u"Makanan Ringan"_s;
    biscuit.pack_unit = u"karton"_s;
    biscuit.pack_qty = 12;
    biscuit.purchase_price_pack = 100;  // 8.333… per piece
    create(biscuit, 24);
    // No barcode, sale price 1500, cost 1000, stock 2: worth 2 × 1000 = 2000 at cost, with a
    // profit of (1500 − 1000) × 2 = 1000.
    create(fields(u"=HYPERLINK(\"http://x\")"_s, QString(), 1500, 1000), 2);

    const QString path = files_.filePath(u"produk_2025-05-05.xlsx"_s);
    // Read on a connection of the export's own; the progress is full only once the file is there.
    std::vector<std::tuple<int, int, bool>> progress;
    // The callback records done, total and whether the file exists yet; the final report must be
    // (3, 3, true), and every earlier one must be below 3.
    ExportExcel::export_catalogue(ProductService(admin_).export_source(), path, [&](int done, int total) {
        progress.emplace_back(done, total, QFile::exists(path));
    });
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_tuple(3, 3, true));
    for (std::size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LT(std::get<0>(progress[i]), 3);

    const XlsxReader reader(path);
    EXPECT_EQ(reader.sheet_names(), QStringList{u"Products"_s});
    const XlsxSheetData sheet = reader.read_sheet(0, true);
    ASSERT_EQ(sheet.rows.size(), 3u);
    const QStringList headers = {u"Barcode"_s,    u"Nama Produk"_s, u"Kategori"_s,    u"Harga Beli"_s,
                                 u"Harga Jual"_s, u"Stok"_s,        u"Nilai Modal"_s, u"Potensi Profit"_s};
    EXPECT_EQ(sheet.rows[0], QVariantList(headers.begin(), headers.end()));
    // Newest first, as get_all gives them; a product without barcode or category leaves those cells empty.
    EXPECT_EQ(sheet.rows[1],
              (QVariantList{QVariant(), u"=HYPERLINK(\"http://x\")"_s, QVariant(), qlonglong{1000},
                            qlonglong{1500}, qlonglong{2}, qlonglong{2000}, qlonglong{1000}}));
    ASSERT_EQ(sheet.rows[2].size(), 8);
    EXPECT_EQ(sheet.rows[2].mid(0, 3),
              (QVariantList{u"8991234567890"_s, u"Biskuit Kelapa"_s, u"Makanan Ringan"_s}));
    // Cost per piece stays fractional (100 / 12), so the value and profit columns are fractional
    // too: 8.333… × 24 = 200.
    EXPECT_DOUBLE_EQ(sheet.rows[2][3].toDouble(), 100.0 / 12.0);
    EXPECT_EQ(sheet.rows[2][5], qlonglong{24});
    EXPECT_DOUBLE_EQ(sheet.rows[2][6].toDouble(), 200);
    EXPECT_DOUBLE_EQ(sheet.rows[2][7].toDouble(), (12 - 100.0 / 12.0) * 24);

    const std::vector<XlsxCellStyle> styles = reader.cell_styles();
    // Maps a row and column through the sheet's style ids into the workbook's style table.
    auto style = [&](int row, int column) { return styles.at(sheet.style_ids.at(row).at(column)); };
    for (int column = 0; column < 8; ++column) {
        SCOPED_TRACE(column);
        const XlsxCellStyle header = style(0, column);
        EXPECT_TRUE(header.bold);
        EXPECT_EQ(header.font_color, u"FFFFFF"_s);
        EXPECT_EQ(header.fill_color, u"34495E"_s);
        EXPECT_EQ(header.horizontal_alignment, u"center"_s);
        // Only the two price columns and the two value columns get the thousands format; the text
        // and stock columns stay General.
        const bool money = column == 3 || column == 4 || column == 6 || column == 7;
        EXPECT_EQ(style(2, column).number_format, money ? u"#,##0"_s : u"General"_s);
    }
    EXPECT_EQ(style(1, 1).number_format, u"@"_s);  // formula-looking text stays text
    const QByteArray sheet_xml = reader.read_entry(reader.sheet_entry(0));
    // No <f> element anywhere, so no cell was stored as a formula.
    EXPECT_FALSE(sheet_xml.contains("<f>"));

    // Longest plain text of each column plus 5: the barcode, the name with its quotes, "Makanan Ringan",
    // 8.333333333333334, "Harga Jual", "Stok", "Nilai Modal", and the fractional profit.
    const std::vector<int> expected = {13, 22, 14, 17, 10, 4, 11, 17};
    const std::map<int, double> widths = column_widths(sheet_xml);
    for (int column = 0; column < 8; ++column) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(widths.contains(column));
        // The writer adds its own sub-character padding to what it is given.
        EXPECT_GE(widths.at(column), expected[column] + 5);
        EXPECT_LT(widths.at(column), expected[column] + 6);
    }
}

TEST_F(ExportTest, RecordsWithoutCostsLeaveTheCostColumnsEmptyAndFailuresLeaveNoFile) {
    create(fields(u"Teh"_s, u"1"_s, 3000, 2000), 1);
    const QString path = files_.filePath(u"kasir.xlsx"_s);
    // Exported through a cashier's service: the row has only six cells, with cost empty and the
    // value and profit columns absent.
    ExportExcel::export_catalogue(ProductService(kasir_).export_source(), path);
    const XlsxSheetData sheet = XlsxReader(path).read_sheet(0);
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[1],
              (QVariantList{u"1"_s, u"Teh"_s, QVariant(), QVariant(), qlonglong{3000}, qlonglong{1}}));

    // An empty product list still fails with OSError when the target folder does not exist.
    EXPECT_THROW(ExportExcel::export_products({}, files_.filePath(u"tidak/ada/x.xlsx"_s)), OSError);
}

}  // namespace
}  // namespace talvor::testing
