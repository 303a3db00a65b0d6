/*
 * Tests the product import from end to end. Each case writes a table into the fixture's temporary
 * folder and passes its path to ProductService::import_products as an admin or a cashier. It then
 * checks the ProductImportResult counters, the per-row details and message, and what the database
 * holds afterwards. ImportTest runs its cases once per Format, so the same rows go through both
 * the CSV reader and the XLSX reader. ImportFileTest covers behaviour that does not depend on the
 * format: refused file types and permissions, blank sheet rows, unreadable workbooks, and a row
 * that fails during its own write while the rows around it are kept.
 */
#include <QFile>
#include <algorithm>

#include "support/catalogue_test_fixture.h"
#include "utils/csv.h"
#include "utils/errors.h"
#include "utils/xlsx_writer.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Selects the writer that write_table uses; the suite instantiation below runs every ImportTest
// case once for each value.
enum class Format { Csv, Xlsx };

// One table written either as CSV text or as an XLSX sheet (numbers as number cells, an absent
// QVariant as a missing cell).
QString write_table(const QString& path, Format format, const QStringList& headers,
                    const std::vector<QVariantList>& rows, QChar delimiter = u',') {
    // In the CSV branch a null QVariant becomes an empty field, so both an empty text cell and an
    // absent cell reach the import as empty text.
    if (format == Format::Csv) {
        std::vector<QStringList> records = {headers};
        for (const QVariantList& row : rows) {
            QStringList record;
            for (const QVariant& cell : row)
                record.append(cell.isNull() ? QString() : cell.toString());
            records.push_back(record);
        }
        csv::WriteOptions options;
        options.delimiter = delimiter;
        // Formula neutralization is off, so cells such as the name starting with "=" reach the
        // file exactly as written, and only the import decides what to store.
        options.neutralize_formulas = false;
        csv::write_file(path + u".csv"_s, records, options);
        // The returned path carries the extension because import_products chooses its reader by
        // extension, as the .txt refusal further down shows.
        return path + u".csv"_s;
    }
    XlsxWriter writer(path + u".xlsx"_s);
    writer.add_sheet(u"Data"_s);
    for (int column = 0; column < headers.size(); ++column)
        writer.write_text(0, column, headers.at(column));
    // Sheet row 0 holds the headers, so data starts at row 1; the details number the header as row
    // 1, which makes the first data row "Baris 2".
    int r = 1;
    for (const QVariantList& row : rows) {
        for (int column = 0; column < row.size(); ++column) {
            const QVariant& cell = row.at(column);
            // Only double QVariants become number cells. Strings such as "Rp12.500" or "2,5" stay
            // text in both formats, so text parsing is exercised by either reader.
            if (cell.typeId() == QMetaType::Double) {
                writer.write_number(r, column, cell.toDouble());
            } else if (!cell.isNull()) {
                writer.write_text(r, column, cell.toString());
            }
        }
        ++r;
    }
    writer.close();
    return path + u".xlsx"_s;
}

// Format-parameterized fixture: file() writes the table under files_ in the format chosen by
// GetParam() and returns the full path with its extension.
class ImportTest : public CatalogueTest, public ::testing::WithParamInterface<Format> {
  protected:
    QString file(const QString& name, const QStringList& headers, const std::vector<QVariantList>& rows,
                 QChar delimiter = u',') {
        return write_table(files_.filePath(name), GetParam(), headers, rows, delimiter);
    }
};

// Null QVariant for the cells a row leaves blank: an empty field in CSV, no cell at all in XLSX.
const QVariant kNone;

TEST_P(ImportTest, ReportsEveryRowOfATable) {
    // Two existing products with stock 5. The file updates barcode 100 and gives barcode 200 a
    // different stock.
    create(fields(u"Lama"_s, u"100"_s, 1000, 800), 5);
    create(fields(u"Stok Lima"_s, u"200"_s, 1000, 800), 5);
    // The header " Nama Produk " has surrounding spaces and still maps to the name column, so
    // headers are matched after trimming.
    const QStringList headers = {
        u"Barcode"_s, u" Nama Produk "_s, u"Kategori"_s,     u"Harga Jual"_s, u"Harga Beli"_s,
        u"Stok"_s,    u"Satuan Dasar"_s,  u"Satuan Besar"_s, u"Isi"_s,        u"Harga Beli Karton"_s};
    // Outcomes by file row: 2 is created with opening stock 10; 3 to 6 carry bad numbers (a text
    // price, a negative price, a "nan" cost, a fractional price); 7 has a blank name; 8 gives
    // stock 7 against a stored 5, which is a conflict; 9 is created without a barcode and with
    // stock 0, so there is no opening stock; 10 updates barcode 100 with the same stock 5; 11 has
    // fractional stock; 12 has a pack unit equal to the base unit ignoring case; 13 is created.
    const std::vector<QVariantList> rows = {
        {u"300"_s, u"Kopi Bubuk"_s, u"Minuman"_s, u"Rp12.500"_s, 10000.0, 10.0, u"pcs"_s, u"dus"_s, 12.0,
         u"110.000"_s},
        {u"301"_s, u"Harga Kata"_s, kNone, u"abc"_s, kNone, kNone, kNone, kNone, kNone, kNone},
        {u"302"_s, u"Harga Negatif"_s, kNone, u"-5"_s, kNone, kNone, kNone, kNone, kNone, kNone},
        {u"303"_s, u"Modal NaN"_s, kNone, 500.0, u"nan"_s, kNone, kNone, kNone, kNone, kNone},
        {u"304"_s, u"Harga Pecahan"_s, kNone, u"2,5"_s, kNone, kNone, kNone, kNone, kNone, kNone},
        {u"400"_s, u"  "_s, kNone, 1000.0, kNone, 1.0, kNone, kNone, kNone, kNone},
        {u"200"_s, u"Konflik"_s, kNone, 1000.0, kNone, 7.0, kNone, kNone, kNone, kNone},
        {kNone, u"Tanpa Barcode"_s, kNone, 2000.0, kNone, 0.0, kNone, kNone, kNone, kNone},
        {u"100"_s, u"Lama Baru"_s, u"Sembako"_s, 1500.0, 900.0, 5.0, kNone, kNone, kNone, kNone},
        {u"305"_s, u"Stok Pecahan"_s, kNone, 1000.0, kNone, u"2,5"_s, kNone, kNone, kNone, kNone},
        {u"306"_s, u"Dus Dus"_s, kNone, 1000.0, kNone, kNone, u"dus"_s, u"DUS"_s, 6.0, kNone},
        {u"500"_s, u"=cmd|' /C calc'!A0"_s, kNone, 1000.0, kNone, kNone, kNone, kNone, kNone, kNone},
    };
    // Every progress call is recorded so that the last report can be checked to reach total/total.
    std::vector<std::pair<int, int>> progress;
    const ProductImportResult result = ProductService(admin_).import_products(
        file(u"tabel"_s, headers, rows), [&](int done, int total) { progress.emplace_back(done, total); });

    EXPECT_EQ(result.total, 12);
    EXPECT_EQ(result.inserted, 3);
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(result.opening_stock, 1);
    EXPECT_EQ(result.stock_conflicts, 1);
    EXPECT_EQ(result.invalid, 7);
    // Skipped is the seven invalid rows plus the one stock conflict. The conflicting row is
    // neither updated nor counted as invalid.
    EXPECT_EQ(result.skipped, 8);
    // Details follow file order, with one line per skipped row (the conflict included), each
    // prefixed with its file row number.
    EXPECT_EQ(
        result.details,
        (QStringList{
            u"Baris 3: Data angka produk tidak valid."_s,
            u"Baris 4: Data angka produk tidak valid."_s,
            u"Baris 5: Data angka produk tidak valid."_s,
            u"Baris 6: Data angka produk tidak valid."_s,
            u"Baris 7: Nama produk wajib diisi."_s,
            u"Baris 8: Stok produk lama tidak dapat diubah melalui Import Produk. Gunakan Stok Opname atau "
            u"Penyesuaian Stok."_s,
            u"Baris 11: Stok harus integer unit dasar dan tidak boleh negatif."_s,
            u"Baris 12: Satuan besar tidak boleh sama dengan satuan dasar."_s,
        }));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(12, 12));
    // The message lists the counters in this fixed order, then the details after "Rincian:".
    EXPECT_TRUE(
        result.message().startsWith(u"Impor selesai.\nBerhasil dibuat: 3\nBerhasil diperbarui: 1\nStok awal "
                                    u"tercatat: 1\nKonflik stok: 1\n"
                                    u"Baris invalid: 7\nDilewati: 8\nRincian:\nBaris 3: "_s));

    const ProductService service(admin_);
    // "Rp12.500" is read as 12500. The pack price "110.000" (110000) over content 12 sets the base
    // cost to 110000 / 12 ≈ 9166.67, which replaces the 10000 given in the cost column.
    const Product coffee = service.get_by_barcode(u"300"_s).value();
    EXPECT_EQ(coffee.price, 12500);
    EXPECT_EQ(coffee.stock, 10);
    EXPECT_EQ(coffee.pack_unit, u"dus"_s);
    EXPECT_EQ(coffee.pack_qty, 12);
    EXPECT_DOUBLE_EQ(coffee.purchase_price_pack.value(), 110000);
    EXPECT_DOUBLE_EQ(coffee.purchase_price_base.value(), 110000.0 / 12.0);
    EXPECT_EQ(coffee.category, u"Minuman"_s);
    // The opening stock of 10 is recorded as exactly one inventory movement.
    EXPECT_EQ(movement_count(coffee.id), 1);
    // The name that begins with "=" is stored unchanged.
    EXPECT_EQ(service.get_by_barcode(u"500"_s)->name, u"=cmd|' /C calc'!A0"_s);
    // The product without a barcode can only be found by name.
    EXPECT_EQ(service.search(u"Tanpa Barcode"_s).size(), 1u);
    const Product updated = service.get_by_barcode(u"100"_s).value();
    EXPECT_EQ(updated.name, u"Lama Baru"_s);
    EXPECT_EQ(updated.price, 1500);
    EXPECT_DOUBLE_EQ(updated.purchase_price_base.value(), 900);
    // The file's stock 5 equals the stored stock, so name, price, category and cost change without
    // a conflict.
    EXPECT_EQ(updated.stock, 5);
    // The conflicting row leaves product 200 at its stored stock of 5, not the file's 7.
    EXPECT_EQ(service.get_by_barcode(u"200"_s)->stock, 5);
    // One audit row is written per created and per updated product; skipped rows write none.
    EXPECT_EQ(audit_rows(u"PRODUCT_IMPORT_CREATE"_s).size(), 3u);
    EXPECT_EQ(audit_rows(u"PRODUCT_IMPORT_UPDATE"_s).size(), 1u);
    // None of the refused rows created a product.
    for (const QString& barcode : {u"301"_s, u"302"_s, u"303"_s, u"304"_s, u"305"_s, u"306"_s, u"400"_s}) {
        EXPECT_FALSE(service.get_by_barcode(barcode).has_value()) << barcode.toStdString();
    }
}

TEST_P(ImportTest, ColumnsTheFileLacksKeepTheStoredValues) {
    // Pack "karton" of 12 at 180000 makes the stored base cost 180000 / 12 = 15000, which is
    // checked after the first import.
    ProductFields values = fields(u"Minyak 1L"_s, u"8990"_s, 18000);
    values.category = u"Dapur"_s;
    values.pack_unit = u"karton"_s;
    values.pack_qty = 12;
    values.purchase_price_pack = 180000;
    values.sell_price_pack = 210000;
    values.minimum_stock = 6;
    const Product oil = create(values, 5);
    const Product sugar = create(fields(u"Gula"_s, u"8991"_s, 15000, 13000), 5);
    ProductService(admin_).deactivate(sugar.id, u"Pemasok berhenti"_s);

    // A three-column price list, semicolon-separated as a spreadsheet in a decimal-comma locale saves it.
    const ProductImportResult prices = ProductService(admin_).import_products(
        file(u"harga"_s, {u"Kode"_s, u"Nama"_s, u"Harga"_s},
             {{u"8990"_s, u"Minyak Goreng 1L"_s, 19500.0}, {u"8991"_s, u"Gula Pasir"_s, 16000.0}}, u';'));
    // "Kode" is read as the barcode column. Both rows update by barcode, the deactivated sugar
    // included.
    EXPECT_EQ(prices.updated, 2);
    EXPECT_TRUE(prices.details.isEmpty()) << prices.details.join(u'\n').toStdString();
    // Columns absent from the file (category, pack unit, content, pack prices, minimum stock) keep
    // their stored values; only name and price change.
    const Product repriced = ProductService(admin_).get_by_id(oil.id).value();
    EXPECT_EQ(repriced.name, u"Minyak Goreng 1L"_s);
    EXPECT_EQ(repriced.price, 19500);
    EXPECT_EQ(repriced.category, u"Dapur"_s);
    EXPECT_EQ(repriced.pack_unit, u"karton"_s);
    EXPECT_EQ(repriced.pack_qty, 12);
    EXPECT_DOUBLE_EQ(repriced.purchase_price_pack.value(), 180000);
    EXPECT_DOUBLE_EQ(repriced.purchase_price_base.value(), 15000);
    EXPECT_EQ(repriced.sell_price_pack, 210000);
    EXPECT_DOUBLE_EQ(repriced.minimum_stock, 6);
    const Product sugar_after = ProductService(admin_).get_by_id(sugar.id).value();
    EXPECT_EQ(sugar_after.price, 16000);
    // The price changes but the product stays inactive.
    EXPECT_FALSE(sugar_after.is_active);
    EXPECT_DOUBLE_EQ(sugar_after.purchase_price_base.value(), 13000);

    // A new cost without a pack price column derives the pack price from the kept content.
    // An empty stock cell reads as 0, which differs from the stock of 5: a conflict.
    const ProductImportResult costs = ProductService(admin_).import_products(file(
        u"modal"_s, {u"barcode"_s, u"nama"_s, u"harga beli"_s, u"stok"_s},
        {{u"8990"_s, u"Minyak Goreng 1L"_s, 16000.0, 5.0}, {u"8991"_s, u"Gula Pasir"_s, 13500.0, kNone}}));
    // Only oil updates. Sugar's row is skipped as a stock conflict, whereas the price list above
    // had no stock column at all and so raised none.
    EXPECT_EQ(costs.updated, 1);
    EXPECT_EQ(costs.stock_conflicts, 1);
    const Product recosted = ProductService(admin_).get_by_id(oil.id).value();
    EXPECT_DOUBLE_EQ(recosted.purchase_price_base.value(), 16000);
    // With content 12 kept, the new base cost of 16000 gives a pack price of 16000 × 12 = 192000.
    EXPECT_DOUBLE_EQ(recosted.purchase_price_pack.value(), 192000);
    EXPECT_EQ(recosted.price, 19500);
    EXPECT_EQ(recosted.stock, 5);
}

// The name generator gives the Csv or Xlsx suffix to each generated test name.
INSTANTIATE_TEST_SUITE_P(Formats, ImportTest, ::testing::Values(Format::Csv, Format::Xlsx),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return info.param == Format::Csv ? std::string("Csv") : std::string("Xlsx");
                         });

using ImportFileTest = CatalogueTest;

TEST_F(ImportFileTest, RefusesOtherTypesAndCountsAnEmptySheetRow) {
    // data.txt is never written, so the extension alone decides the refusal.
    EXPECT_EQ(refusal_message<ValueError>(
                  [&] { ProductService(admin_).import_products(files_.filePath(u"data.txt"_s)); }),
              u"Format file harus CSV atau XLSX."_s);
    // data.csv is never written either, so the cashier's PermissionError must come before any
    // read.
    EXPECT_THROW(ProductService(kasir_).import_products(files_.filePath(u"data.csv"_s)), PermissionError);

    // The upper-case extension is still accepted, so extensions are compared ignoring case.
    const QString path = files_.filePath(u"kosong.XLSX"_s);
    {
        XlsxWriter writer(path);
        writer.add_sheet(u"Produk"_s);
        writer.write_text(0, 0, u"Nama"_s);
        writer.write_text(0, 1, u"Harga"_s);
        writer.write_text(1, 0, u"Teh"_s);
        writer.write_number(1, 1, 3000);
        writer.write_text(3, 0, u"Kopi"_s);  // row 3 stays empty
        writer.close();
    }
    // Teh is file row 2, the blank sheet row is file row 3 and Kopi is file row 4. The blank row
    // counts toward total as a row without a name, and Kopi is created without a price.
    const ProductImportResult result = ProductService(admin_).import_products(path);
    EXPECT_EQ(result.total, 3);
    EXPECT_EQ(result.inserted, 2);
    EXPECT_EQ(result.invalid, 1);
    EXPECT_EQ(result.details, QStringList{u"Baris 3: Nama produk wajib diisi."_s});

    QFile broken(files_.filePath(u"rusak.xlsx"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a workbook");
    broken.close();
    // A file named .xlsx that is not a workbook is refused as a whole with ValueError.
    EXPECT_THROW(ProductService(admin_).import_products(broken.fileName()), ValueError);
    // The two products from the earlier import remain, and the broken file added none.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 2);
}

TEST_F(ImportFileTest, ARowFailingHalfwayLeavesNothingOfItselfAndKeepsItsNeighbours) {
    // The ledger refuses one row after its product and audit row were already written.
    cursor().execute(
        u"CREATE TRIGGER test_refuse_thirteen BEFORE INSERT ON inventory_movements WHEN NEW.qty_base = 13 "
        u"BEGIN SELECT RAISE(ABORT, 'Uji: ledger menolak'); END"_s);
    // 1200 rows with stock 2 each, except index 700 with stock 13, which the trigger rejects;
    // index 700 is file row 702 because the header is row 1.
    std::vector<QStringList> records = {{u"barcode"_s, u"nama"_s, u"stok"_s}};
    for (int i = 0; i < 1200; ++i) {
        records.push_back({u"B%1"_s.arg(i), u"Barang %1"_s.arg(i), i == 700 ? u"13"_s : u"2"_s});
    }
    const QString path = files_.filePath(u"besar.csv"_s);
    csv::write_file(path, records);
    std::vector<int> reported;
    const ProductImportResult result = ProductService(admin_).import_products(path, [&](int done, int total) {
        EXPECT_EQ(total, 1200);
        // Asserting that no transaction is open shows that the rows are committed in batches, with
        // the reports falling between them.
        EXPECT_FALSE(cursor().in_transaction()) << "progress is reported between batches";
        reported.push_back(done);
    });
    // Only B700 is missing. Its product and audit row are rolled back together with the refused
    // movement, while the rest of its batch stays.
    EXPECT_EQ(result.inserted, 1199);
    EXPECT_EQ(result.details, QStringList{u"Baris 702: Uji: ledger menolak"_s});
    EXPECT_GE(reported.size(), 3u);  // at least one report per 500 rows
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), 1200);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 1199);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products WHERE barcode = 'B700'"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM inventory_movements"_s), 1199);
    EXPECT_EQ(audit_rows(u"PRODUCT_IMPORT_CREATE"_s).size(), 1199u);
    // 1199 products at stock 2 each give 2398.
    EXPECT_EQ(count(u"SELECT SUM(stock) FROM products"_s), 2398);
}

}  // namespace
}  // namespace talvor::testing
