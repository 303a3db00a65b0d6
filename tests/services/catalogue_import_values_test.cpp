/*
 * Tests how the import reads single values and how far it reads a file.
 * product_import::normalize_import_row is called on a one-row table, and its value or its
 * ValueError message is compared per column. This shows that the same cell can be valid as a cost
 * yet refused as stock or as price. The fixture cases write CSV or XLSX files and read them with
 * product_import::read_import_file. They check the resulting ImportTable's headers, rows and
 * stopped_at_limit, and some tables then go through ProductService::import_rows. Together they
 * cover the limits on rows, on result details, and on very wide, very sparse or delimiter-only
 * files.
 */
#include <QFile>
#include <variant>

#include "support/catalogue_test_fixture.h"
#include "utils/csv.h"
#include "utils/errors.h"
#include "utils/xlsx_writer.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Expected refusals: any unreadable price or cost, stock that parses but is fractional or
// negative, and stock that does not parse as a number at all.
const QString kInvalidNumber = u"Data angka produk tidak valid."_s;
const QString kStockNotWhole = u"Stok harus integer unit dasar dan tidak boleh negatif."_s;
const QString kStockUnreadable = u"Stok harus integer unit dasar."_s;

// What a cell becomes: the number read, or the refusal.
using Outcome = std::variant<double, QString>;

// One input cell and what it must become when read as stock, as price and as cost.
struct CellCase {
    QVariant cell;
    Outcome stock;
    Outcome price;
    Outcome cost;
};

// The cell in one column of an otherwise valid row, read as that column.
Outcome read_as(const QString& header, const QVariant& cell) {
    try {
        // The row always carries the name "Teh", so any refusal comes from the tested column.
        const auto row = product_import::normalize_import_row({u"Nama"_s, header}, {u"Teh"_s, cell});
        // Stock and price are cast to double so that all three columns compare through the same
        // Outcome.
        if (header == u"Stok"_s) return static_cast<double>(row->stock.value());
        if (header == u"Harga"_s) return static_cast<double>(row->price.value());
        // Any other header, here "Harga Beli", is read as the cost.
        return row->cost.value();
    } catch (const ValueError& error) {
        return error.message();
    }
}

// Renders the actual outcome for failure messages.
std::string show(const Outcome& outcome) {
    if (const auto* number = std::get_if<double>(&outcome)) return std::to_string(*number);
    return std::get<QString>(outcome).toStdString();
}

TEST(ImportNumbers, ReadStockPriceAndCostAsTheFileWroteThem) {
    // "8.500,00" has a zero fraction, so stock and price accept it as 8500. "nan" parses but is
    // refused as not whole, while "dua", "1e3", a misgrouped "12.50.000" and the bool true are
    // unreadable. "12,5" and "12.5" show that either mark can be the decimal separator.
    const std::vector<CellCase> cases = {
        // Indonesian grouping.
        {u"1.500"_s, 1500.0, 1500.0, 1500.0},
        {u"12.500.000"_s, 12500000.0, 12500000.0, 12500000.0},
        {u"Rp 8.500"_s, 8500.0, 8500.0, 8500.0},
        {u"8.500,00"_s, 8500.0, 8500.0, 8500.0},
        // Decimals: a fraction of a base unit or of a rupiah price is refused, a cost keeps it.
        {u"12,5"_s, kStockNotWhole, kInvalidNumber, 12.5},
        {u"12.5"_s, kStockNotWhole, kInvalidNumber, 12.5},
        {u"8500.50"_s, kStockNotWhole, kInvalidNumber, 8500.5},
        {u"8.500,75"_s, kStockNotWhole, kInvalidNumber, 8500.75},
        // Plain forms and English grouping.
        {u"750"_s, 750.0, 750.0, 750.0},
        {u"1,250,000"_s, 1250000.0, 1250000.0, 1250000.0},
        {u"1,234.5"_s, kStockNotWhole, kInvalidNumber, 1234.5},
        // Number cells are used as they are.
        {12.0, 12.0, 12.0, 12.0},
        {2.5, kStockNotWhole, kInvalidNumber, 2.5},
        // Negatives.
        {u"-4"_s, kStockNotWhole, kInvalidNumber, kInvalidNumber},
        {-4.0, kStockNotWhole, kInvalidNumber, kInvalidNumber},
        // Junk.
        {u"dua"_s, kStockUnreadable, kInvalidNumber, kInvalidNumber},
        {u"1.2.3"_s, kStockUnreadable, kInvalidNumber, kInvalidNumber},
        {u"12.50.000"_s, kStockUnreadable, kInvalidNumber, kInvalidNumber},
        {u"1e3"_s, kStockUnreadable, kInvalidNumber, kInvalidNumber},
        {u"nan"_s, kStockNotWhole, kInvalidNumber, kInvalidNumber},
        {true, kStockUnreadable, kInvalidNumber, kInvalidNumber},
    };
    // The extra read_as call in each message only runs when that expectation fails, since gtest
    // evaluates streamed text on failure.
    for (const CellCase& c : cases) {
        const std::string input = c.cell.toString().toStdString();
        EXPECT_EQ(read_as(u"Stok"_s, c.cell), c.stock)
            << "stock " << input << ": " << show(read_as(u"Stok"_s, c.cell));
        EXPECT_EQ(read_as(u"Harga"_s, c.cell), c.price)
            << "price " << input << ": " << show(read_as(u"Harga"_s, c.cell));
        EXPECT_EQ(read_as(u"Harga Beli"_s, c.cell), c.cost)
            << "cost " << input << ": " << show(read_as(u"Harga Beli"_s, c.cell));
    }
}

TEST(ImportNumbers, APackContentOfZeroOrLessHoldsOneUnit) {
    // Content of 0, negative content and 0.5 are all read as 1.
    for (const QVariant& content : {QVariant(u"0"_s), QVariant(u"-3"_s), QVariant(-2.0), QVariant(0.5)}) {
        const auto row = product_import::normalize_import_row({u"Nama"_s, u"Isi"_s}, {u"Teh"_s, content});
        EXPECT_EQ(row->pack_qty, 1) << content.toString().toStdString();
    }
    const auto dozen = product_import::normalize_import_row({u"Nama"_s, u"Isi"_s}, {u"Teh"_s, u"12"_s});
    EXPECT_EQ(dozen->pack_qty, 12);
    // Content that is not a number is refused rather than defaulted.
    EXPECT_THROW(product_import::normalize_import_row({u"Nama"_s, u"Isi"_s}, {u"Teh"_s, u"lusin"_s}),
                 ValueError);
}

using ImportFileBoundsTest = CatalogueTest;

TEST_F(ImportFileBoundsTest, ABarcodeRepeatedInTheFileNamesItsFirstRow) {
    const QString path = files_.filePath(u"ganda.csv"_s);
    // Barcode 111 appears at file rows 2, 4 and 5. The later two are refused as duplicates
    // pointing at row 2, even row 5, whose values match row 2 exactly.
    csv::write_file(path, {{u"Barcode"_s, u"Nama"_s, u"Stok"_s},
                           {u"111"_s, u"Teh Celup"_s, u"5"_s},
                           {u"222"_s, u"Kopi"_s, u"1"_s},
                           {u"111"_s, u"Teh Celup Besar"_s, u"8"_s},
                           {u"111"_s, u"Teh Celup"_s, u"5"_s}});
    const ProductImportResult result = ProductService(admin_).import_products(path);
    EXPECT_EQ(result.inserted, 2);
    // The duplicates count as invalid, not as stock conflicts, even though row 4's stock differs.
    EXPECT_EQ(result.stock_conflicts, 0);
    EXPECT_EQ(result.invalid, 2);
    EXPECT_EQ(result.details,
              (QStringList{u"Baris 4: Barcode 111 ganda dalam file ini; sudah dipakai di baris 2."_s,
                           u"Baris 5: Barcode 111 ganda dalam file ini; sudah dipakai di baris 2."_s}));
    // The first row's name and stock are the ones kept.
    const Product tea = ProductService(admin_).get_by_barcode(u"111"_s).value();
    EXPECT_EQ(tea.name, u"Teh Celup"_s);
    EXPECT_EQ(tea.stock, 5);
}

TEST_F(ImportFileBoundsTest, AHeaderOfAHundredThousandEmptyColumnsKeepsOnlyWhatTheImportReads) {
    // The header line ends in 100000 commas, which is that many empty header cells after
    // "Nama,Harga"; each data row has two cells.
    QByteArray text = "Nama,Harga" + QByteArray(100000, ',') + "\n";
    for (int i = 0; i < 200; ++i)
        text += "Barang " + QByteArray::number(i) + ",1.500\n";
    const QString path = files_.filePath(u"lebar.csv"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    const ImportTable table = product_import::read_import_file(path);
    // Trailing empty columns are dropped from the headers and the rows.
    EXPECT_EQ(table.headers, (QStringList{u"Nama"_s, u"Harga"_s}));
    ASSERT_EQ(table.rows.size(), 200u);
    EXPECT_EQ(table.rows.front().size(), 2);
    EXPECT_FALSE(table.stopped_at_limit);

    // import_rows imports an already-read table; "1.500" becomes the price 1500.
    const ProductImportResult result = ProductService(admin_).import_rows(table);
    EXPECT_EQ(result.inserted, 200);
    EXPECT_EQ(ProductService(admin_).search(u"Barang 7"_s).front().price, 1500);
}

TEST_F(ImportFileBoundsTest, AFileOfNothingButDelimitersIsRefused) {
    const QString path = files_.filePath(u"koma.csv"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Nama,Harga\n");
    // Five million commas after the header form a single row of empty cells, which the reader
    // refuses by size.
    file.write(QByteArray(5'000'000, ','));
    file.close();
    EXPECT_EQ(refusal_message<ValueError>([&] { product_import::read_import_file(path); }),
              u"File terlalu besar untuk dibaca."_s);
}

// A 0-based sheet position and the text to put there.
struct TextCell {
    int row;
    int column;
    QString text;
};

// A one-sheet workbook with just these text cells (0-based), read as an import file.
ImportTable read_workbook(const QString& path, std::initializer_list<TextCell> cells) {
    XlsxWriter writer(path);
    writer.add_sheet(u"Data"_s);
    for (const TextCell& cell : cells)
        writer.write_text(cell.row, cell.column, cell.text);
    writer.close();
    return product_import::read_import_file(path);
}

TEST_F(ImportFileBoundsTest, FarAwayCellsInAWorkbookStayCheap) {
    // One cell in the last column of the header row and one in the last row of the sheet.
    const ImportTable cornered =
        read_workbook(files_.filePath(u"sudut.xlsx"_s),
                      {{0, 0, u"Nama"_s}, {0, 16383, u"catatan"_s}, {1048575, 16383, u"x"_s}});
    // The header far out in the last column is not kept, so only Nama remains.
    EXPECT_EQ(cornered.headers, QStringList{u"Nama"_s});
    EXPECT_TRUE(cornered.rows.empty());
    // The cell in the sheet's last row lies past the row limit, so reading stops with no data rows
    // kept.
    EXPECT_TRUE(cornered.stopped_at_limit);

    // One product and then a single cell far down: the gap rows are rows of the sheet up to the limit,
    // one kept cell each; past the limit the reading stops.
    const auto far_cell = [&](const QString& name, int row) {
        return read_workbook(files_.filePath(name),
                             {{0, 0, u"Nama"_s}, {0, 1, u"Kosong"_s}, {1, 0, u"Teh"_s}, {row, 0, u"Kopi"_s}});
    };
    const ImportTable gap = far_cell(u"jauh.xlsx"_s, 149999);
    // Kopi at sheet row 149999 yields 149999 data rows: Teh, 149997 empty gap rows, then Kopi.
    EXPECT_EQ(gap.rows.size(), 149999u);
    EXPECT_FALSE(gap.stopped_at_limit);
    // Every row, the gaps included, keeps a single cell even though the header has two columns.
    for (const QVariantList& row : gap.rows)
        ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(gap.rows.back().front(), u"Kopi"_s);
    // A row this far down is past the limit, so only Teh is read and the table is flagged.
    const ImportTable stopped = far_cell(u"terjauh.xlsx"_s, 712463);
    EXPECT_EQ(stopped.rows.size(), 1u);
    EXPECT_TRUE(stopped.stopped_at_limit);
}

TEST_F(ImportFileBoundsTest, TheResultSaysWhereTheImportStoppedAndBoundsItsDetails) {
    const QString path = files_.filePath(u"panjang.csv"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Nama\n");
    // With kMaxRows + 5 data lines, the reader keeps exactly kMaxRows and flags the rest as
    // unread.
    for (int i = 0; i < product_import::kMaxRows + 5; ++i)
        file.write("Teh\n");
    file.close();
    const ImportTable long_file = product_import::read_import_file(path);
    EXPECT_EQ(long_file.rows.size(), static_cast<std::size_t>(product_import::kMaxRows));
    EXPECT_TRUE(long_file.stopped_at_limit);

    // Built by hand: every price "murah" is unreadable, so each row is invalid. stopped_at_limit
    // is set directly to bring the stop line into the message.
    ImportTable table;
    table.headers = {u"Nama"_s, u"Harga"_s};
    for (int i = 0; i < product_import::kMaxDetails + 50; ++i)
        table.rows.push_back({u"Barang %1"_s.arg(i), u"murah"_s});
    table.stopped_at_limit = true;
    const ProductImportResult result = ProductService(admin_).import_rows(table);
    EXPECT_EQ(result.invalid, product_import::kMaxDetails + 50);
    // Details are capped at kMaxDetails, and the overflow is counted in details_omitted.
    EXPECT_EQ(result.details.size(), product_import::kMaxDetails);
    EXPECT_EQ(result.details_omitted, 50);
    // The stop line states the row limit written with Indonesian grouping.
    EXPECT_TRUE(result.message().contains(
        u"Impor berhenti setelah 200.000 baris data; baris berikutnya dalam file tidak dibaca."_s));
}

}  // namespace
}  // namespace talvor::testing
