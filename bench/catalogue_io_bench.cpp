// Import and export of the catalogue on the seeded shop: a 10,000-row CSV of new products, a
// 10,000-row price list for products already in the shop, and the XLSX export of every product.
// Each iteration of an import works on a fresh copy of the seeded shop (the copy is not timed).

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "demo_seed/catalogue_generator.h"
#include "demo_seed/demo_import_file.h"
#include "services/product_export.h"
#include "services/product_service.h"
#include "support/bare_sqlite.h"
#include "support/bench_shop.h"
#include "support/registration.h"
#include "models/product_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::bench {
namespace {

// Row count for both import files and the cap for each article list; the group names registered
// below carry the same 10,000.
constexpr std::int64_t kImportRows = 10'000;
constexpr int kImportRounds = 3;
constexpr int kExportRounds = 3;
// One fixed timestamp for every updated_at and created_at the bare import writes, so its rows
// never depend on the clock.
const std::string kNow = "2026-12-15 03:00:00";

// The articles that follow the seeded ones in the seeder's stream: all new to the shop.
const std::vector<demo_seed::DemoProduct>& new_articles() {
    // Built once per process, on first use, from the shop's seed and product count; later calls
    // return the same vector.
    static const std::vector<demo_seed::DemoProduct> articles = demo_seed::articles_after(
        BenchShop::instance().seed(), BenchShop::instance().products(), kImportRows);
    return articles;
}

// The first seeded articles that have a barcode, each 5 % dearer: a supplier's new price list.
const std::vector<demo_seed::DemoProduct>& price_list() {
    // Replays the seeder's stream from the start, so the same seed yields the seeded shop's own
    // articles in order; the loop stops after as many articles as the shop holds, or earlier once
    // kImportRows rows are kept.
    static const std::vector<demo_seed::DemoProduct> articles = [] {
        demo_seed::CatalogueGenerator generator(BenchShop::instance().seed());
        std::vector<demo_seed::DemoProduct> rows;
        for (std::int64_t i = 0; i < BenchShop::instance().products() && std::ssize(rows) < kImportRows;
             ++i) {
            demo_seed::DemoProduct article = generator.next();
            // Articles without a barcode are left out, since the bare update finds each product by
            // barcode.
            if (article.fields.barcode.isEmpty()) continue;
            // With integer prices this raises by 5 % and rounds up to a multiple of 100: 12,345
            // gives 12,345 × 105 / 100 = 12,962, then (12,962 + 99) / 100 × 100 = 13,000.
            article.fields.price = (article.fields.price * 105 / 100 + 99) / 100 * 100;
            rows.push_back(std::move(article));
        }
        return rows;
    }();
    return articles;
}

// One import scenario: the label names both the benchmark group and the CSV file, the function
// pointer defers building the article list until a benchmark needs it, and the columns choose the
// CSV layout.
struct ImportCase {
    const char* label;
    const std::vector<demo_seed::DemoProduct>& (*articles)();
    demo_seed::ImportColumns columns;
};

const ImportCase kNewProducts{"new_products", new_articles, demo_seed::ImportColumns::Full};
const ImportCase kPriceList{"price_list", price_list, demo_seed::ImportColumns::PriceList};

// Written once per run: a kept shop may have been seeded again since the last one.
QString import_file(const ImportCase& import) {
    // Paths already written in this process, so each CSV is written at most once per run even
    // though several benchmarks ask for it.
    static QSet<QString> written;
    const QString path = BenchShop::instance().scratch_path(QString::fromLatin1(import.label) + u".csv"_s);
    if (!written.contains(path)) {
        demo_seed::write_import_csv(path, import.articles(), import.columns);
        written.insert(path);
    }
    return path;
}

// Each round gets an untimed fresh copy of the shop and a connection configured on it; only
// import_products is timed.
void import_service(benchmark::State& state, const ImportCase& import) {
    const BenchShop& shop = BenchShop::instance();
    const QString csv = import_file(import);
    ProductImportResult result;
    qint64 wal_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = shop.fresh_copy(u"import.db"_s);
        Database::configure_path(copy, std::nullopt);
        const ProductService products(shop.admin(), Database());
        state.ResumeTiming();
        // Only the last round's result survives the loop, and only that one is checked after it.
        result = products.import_products(csv);
        state.PauseTiming();
        // The WAL size is read before the connection closes, while the log still holds what the
        // import wrote.
        wal_bytes = QFileInfo(copy + u"-wal"_s).size();
        Database::close_connection();
        state.ResumeTiming();
    }
    // Any skipped row fails the benchmark with the first detail line, or an empty message if there
    // is none.
    if (result.skipped > 0) {
        state.SkipWithError(result.details.value(0).toStdString().c_str());
        return;
    }
    // A kept shop from another seeder would turn the price list into new products.
    const bool updates = import.columns == demo_seed::ImportColumns::PriceList;
    // A new-products run must insert every row and a price-list run must update every row; any
    // other split means the CSV and the shop disagree.
    if ((updates ? result.updated : result.inserted) != result.total) {
        state.SkipWithError("the import file does not match the seeded shop");
        return;
    }
    state.counters["rows"] = result.total;
    state.counters["wal_MiB"] = static_cast<double>(wal_bytes) / (1024.0 * 1024.0);
    state.counters["inserted"] = result.inserted;
    state.counters["updated"] = result.updated;
}

// What one import row writes, with SQLite's C API: the existence check, then in its transaction
// the product, its opening stock and ledger row and both audit rows, then the record read back.
class BareImport {
  public:
    // Prepares every statement once; the import loop then only binds and runs them. The new
    // product is inserted with stock 0 and set_stock_ raises it only while it is still 0.
    BareImport(const BareDatabase& db, std::string username)
        : db_(db),
          username_(std::move(username)),
          find_(db, "SELECT id, stock FROM products WHERE barcode = ?"),
          insert_product_(
              db,
              "INSERT INTO products (barcode, name, category, cost_price, price, base_unit, "
              "pack_unit, pack_qty, purchase_price_pack, purchase_price_base, sell_price_pack, "
              "minimum_stock, updated_at, stock) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
          update_product_(
              db,
              "UPDATE products SET barcode = ?, name = ?, category = ?, cost_price = ?, price = ?, "
              "base_unit = ?, pack_unit = ?, pack_qty = ?, purchase_price_pack = ?, "
              "purchase_price_base = ?, sell_price_pack = ?, minimum_stock = ?, updated_at = ? "
              "WHERE id = ?"),
          set_stock_(db, "UPDATE products SET stock = ?, updated_at = ? WHERE id = ? AND stock = 0"),
          insert_movement_(
              db,
              "INSERT INTO inventory_movements (product_id, movement_type, qty_display, unit, "
              "qty_base, purchase_price, unit_cost_snapshot, supplier, note, created_at, user_id, "
              "username_snapshot, reference_type, reference_id, qty_before, qty_after, "
              "value_delta, direction, request_key) VALUES (?, 'OPENING_STOCK', ?, ?, ?, ?, ?, "
              "'', 'Pembukaan stok produk', ?, ?, ?, 'product_opening_stock', ?, 0, ?, ?, 'IN', ?)"),
          insert_audit_(db,
                        "INSERT INTO audit_logs (user_id, username_snapshot, role_snapshot, action, module, "
                        "record_type, record_id, old_value, new_value, reason, created_at) "
                        "VALUES (?, ?, 'admin', ?, ?, 'product', ?, ?, ?, ?, ?)"),
          read_back_(db, "SELECT * FROM products WHERE id = ?") {}

    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
    void begin() { db_.exec("BEGIN IMMEDIATE"); }
    void commit() { db_.exec("COMMIT"); }

    // Inserts one new product, its audit row, and, when it has opening stock, the stock update,
    // the ledger row and a second audit row; row is the caller's 1-based counter that makes each
    // request_key distinct.
    void insert(const demo_seed::DemoProduct& article, std::int64_t user_id, std::int64_t row) {
        const ProductFields& f = article.fields;
        const NormalizedUnitFields units = ProductModel::normalize_unit_fields(f);
        const std::string barcode = f.barcode.toStdString();
        const std::string name = f.name.toStdString();
        std::int64_t product_id = 0;
        // An empty barcode is stored as NULL rather than an empty string.
        if (barcode.empty()) {
            insert_product_.bind_null(1);
        } else {
            insert_product_.bind(1, barcode);
        }
        bind_fields(insert_product_, f, units, name).run();
        product_id = sqlite3_last_insert_rowid(db_.handle());
        audit(user_id, "PRODUCT_IMPORT_CREATE", "product", product_id, std::string(),
              R"({"barcode":")" + barcode + R"(","name":")" + name + R"(","opening_stock_qty_base":)" +
                  std::to_string(article.opening_stock) + R"(,"product_id":)" + std::to_string(product_id) +
                  "}",
              std::string());
        if (article.opening_stock > 0) {
            const std::int64_t qty = article.opening_stock;
            // The base purchase price is rounded half up to whole money: 1,234.5 becomes 1,235,
            // and 10 units give a value_delta of 12,350.
            const auto unit_cost = static_cast<std::int64_t>(units.purchase_price_base + 0.5);
            set_stock_.bind(1, qty).bind(2, kNow).bind(3, product_id).run();
            insert_movement_.bind(1, product_id)
                .bind(2, qty)
                .bind(3, units.base_unit.toStdString())
                .bind(4, qty)
                .bind(5, unit_cost)
                .bind(6, unit_cost)
                .bind(7, kNow)
                .bind(8, user_id)
                .bind(9, username_)
                .bind(10, product_id)
                .bind(11, qty)
                .bind(12, qty * unit_cost)
                .bind(13, "bench-import:" + std::to_string(row))
                .run();
            // Read right after the ledger insert, because the audit insert that follows changes
            // the last insert rowid.
            const std::int64_t movement_id = sqlite3_last_insert_rowid(db_.handle());
            audit(user_id, "STOCK_OPENING_CREATE", "inventory", product_id, R"({"qty_base":0})",
                  R"({"inventory_movement_id":)" + std::to_string(movement_id) + R"(,"qty_base":)" +
                      std::to_string(qty) + R"(,"unit_cost_snapshot":)" + std::to_string(unit_cost) +
                      R"(,"value_delta":)" + std::to_string(qty * unit_cost) + "}",
                  "Pembukaan stok produk");
        }
        // Remembered for read_back, which fetches this record after the row.
        last_id_ = product_id;
    }

    // The price list's row: the product read by barcode, its metadata written back, one audit row.
    void update(const demo_seed::DemoProduct& article, std::int64_t user_id) {
        // Looks the product up by barcode; a barcode absent from the shop goes to bare_failure.
        find_.bind(1, article.fields.barcode.toStdString());
        if (!find_.step()) bare_failure(db_.handle(), "price list barcode not found");
        const std::int64_t product_id = sqlite3_column_int64(find_.handle(), 0);
        const std::int64_t stock = sqlite3_column_int64(find_.handle(), 1);
        // Reset before the update runs, so the lookup statement is not left mid-step while the row
        // is written.
        find_.reset();
        const ProductFields& f = article.fields;
        const NormalizedUnitFields units = ProductModel::normalize_unit_fields(f);
        const std::string name = f.name.toStdString();
        update_product_.bind(1, f.barcode.toStdString());
        bind_fields(update_product_, f, units, name).bind(14, product_id).run();
        // The same snapshot serves as both old and new value in the audit row; the stock read
        // above is used only here.
        const std::string snapshot = R"({"barcode":")" + f.barcode.toStdString() + R"(","name":")" + name +
                                     R"(","stock":)" + std::to_string(stock) + "}";
        audit(user_id, "PRODUCT_IMPORT_UPDATE", "product", product_id, snapshot, snapshot, std::string());
        last_id_ = product_id;
    }

    // Existence check before a row, and the record read back after it, as the import does.
    bool exists(const demo_seed::DemoProduct& article) {
        find_.bind(1, article.fields.barcode.toStdString());
        const bool found = find_.step();
        find_.reset();
        return found;
    }
    // Reads back whichever product the last insert or update touched.
    void read_back() {
        read_back_.bind(1, last_id_);
        benchmark::DoNotOptimize(read_back_.read_all());
    }

  private:
    // Parameters 2 to 13, alike in the insert and the update: the name through updated_at.
    static BareStatement& bind_fields(BareStatement& statement, const ProductFields& f,
                                      const NormalizedUnitFields& units, const std::string& name) {
        // Returns the statement it was given so the caller can chain the last bind and run.
        return statement.bind(2, name)
            .bind(3, f.category.toStdString())
            .bind(4, units.cost_price)
            .bind(5, f.price)
            .bind(6, units.base_unit.toStdString())
            .bind(7, units.pack_unit.toStdString())
            .bind(8, units.pack_qty)
            .bind(9, units.purchase_price_pack)
            .bind(10, units.purchase_price_base)
            .bind(11, units.sell_price_pack)
            .bind(12, f.minimum_stock)
            .bind(13, kNow);
    }

    // Writes one audit row; the product id is bound as text, and an empty old value or reason
    // becomes NULL rather than an empty string.
    void audit(std::int64_t user_id, const char* action, const char* module, std::int64_t product_id,
               const std::string& old_value, const std::string& new_value, const std::string& reason) {
        insert_audit_.bind(1, user_id).bind(2, username_).bind(3, std::string(action));
        insert_audit_.bind(4, std::string(module)).bind(5, std::to_string(product_id));
        if (old_value.empty()) {
            insert_audit_.bind_null(6);
        } else {
            insert_audit_.bind(6, old_value);
        }
        insert_audit_.bind(7, new_value);
        if (reason.empty()) {
            insert_audit_.bind_null(8);
        } else {
            insert_audit_.bind(8, reason);
        }
        insert_audit_.bind(9, kNow).run();
    }

    // Held by reference: the BareDatabase must outlive the writer, as it does in import_bare where
    // both live in the same block and the database is declared first.
    const BareDatabase& db_;
    std::string username_;
    BareStatement find_;
    BareStatement insert_product_;
    BareStatement update_product_;
    BareStatement set_stock_;
    BareStatement insert_movement_;
    BareStatement insert_audit_;
    BareStatement read_back_;
    // Zero until the first insert or update.
    std::int64_t last_id_ = 0;
};

// PerRow wraps each row in its own BEGIN and COMMIT; One wraps the whole file in a single
// transaction.
enum class Transactions { PerRow, One };

// Mirrors import_service with BareImport: an untimed fresh copy per round, then every article
// written in the chosen transaction pattern.
void import_bare(benchmark::State& state, const ImportCase& import, Transactions transactions) {
    const BenchShop& shop = BenchShop::instance();
    const std::vector<demo_seed::DemoProduct>& articles = import.articles();
    const bool updates = import.columns == demo_seed::ImportColumns::PriceList;
    std::int64_t user_id = 0;
    qint64 wal_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = shop.fresh_copy(u"import_bare.db"_s);
        {
            // The inner block ends after timing pauses, so closing the database and destroying the
            // writer stay untimed.
            const BareDatabase db(copy);
            BareImport writer(db, shop.admin()->username.toStdString());
            user_id = shop.admin()->id;
            state.ResumeTiming();
            if (transactions == Transactions::One) writer.begin();
            std::int64_t row = 0;
            for (const demo_seed::DemoProduct& article : articles) {
                // The existence check runs only for new products that have a barcode; updates find
                // their product inside update.
                if (!updates && !article.fields.barcode.isEmpty())
                    benchmark::DoNotOptimize(writer.exists(article));
                if (transactions == Transactions::PerRow) writer.begin();
                if (updates) {
                    writer.update(article, user_id);
                } else {
                    // ++row numbers rows from 1 within each round.
                    writer.insert(article, user_id, ++row);
                }
                if (transactions == Transactions::PerRow) writer.commit();
                writer.read_back();
            }
            if (transactions == Transactions::One) writer.commit();
            state.PauseTiming();
            // Measured inside the block while the database is still open.
            wal_bytes = QFileInfo(copy + u"-wal"_s).size();
        }
        state.ResumeTiming();
    }
    // Rows come from the article list itself, not from a count of what was written.
    state.counters["rows"] = static_cast<double>(articles.size());
    state.counters["wal_MiB"] = static_cast<double>(wal_bytes) / (1024.0 * 1024.0);
}

// ----------------------------------------------------------------------------------------------
// Export of the whole catalogue to XLSX, as the product page's "Ekspor Produk" does it.

void export_service(benchmark::State& state) {
    // Both reading every product and writing the workbook are timed, on the shop's own database
    // rather than a copy.
    const BenchShop& shop = BenchShop::instance();
    const ProductService products = shop.product_service();
    const QString target = shop.scratch_path(u"produk.xlsx"_s);
    std::size_t rows = 0;
    for (auto _ : state) {
        // The row counter below keeps the size from the last round.
        const std::vector<Product> all = products.get_all();
        ExportExcel::export_products(all, target);
        rows = all.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The same cells written with libxlsxwriter straight from a prepared statement.
void export_bare(benchmark::State& state) {
    const BenchShop& shop = BenchShop::instance();
    // The statement is prepared once outside the loop and reset after each pass, so every round
    // reads the table from its first row again.
    const BareDatabase db(shop.path());
    BareStatement all(
        db, "SELECT barcode, name, category, cost_price, price, stock FROM products ORDER BY id DESC");
    const QByteArray target = QFile::encodeName(shop.scratch_path(u"produk_bare.xlsx"_s));
    // Eight columns: three text columns from the query, three numbers from it, and two values
    // computed per row.
    const char* headers[] = {"Barcode",    "Nama Produk", "Kategori",    "Harga Beli",
                             "Harga Jual", "Stok",        "Nilai Modal", "Potensi Profit"};
    for (auto _ : state) {
        lxw_workbook* workbook = workbook_new(target.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Products");
        lxw_format* header = workbook_add_format(workbook);
        format_set_bold(header);
        format_set_font_color(header, 0xFFFFFF);
        format_set_pattern(header, LXW_PATTERN_SOLID);
        format_set_bg_color(header, 0x34495E);
        format_set_align(header, LXW_ALIGN_CENTER);
        lxw_format* money = workbook_add_format(workbook);
        format_set_num_format(money, "#,##0");
        // Width per column in bytes, starting at the header's length; only the three text columns
        // grow past it.
        std::size_t widths[8] = {};
        for (lxw_col_t column = 0; column < 8; ++column) {
            worksheet_write_string(sheet, 0, column, headers[column], header);
            widths[column] = std::strlen(headers[column]);
        }
        lxw_row_t row = 1;
        while (all.step()) {
            sqlite3_stmt* s = all.handle();
            for (int column = 0; column < 3; ++column) {
                // A NULL column, such as a product without a barcode, is written as an empty
                // string.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), text ? text : "", nullptr);
                // sqlite3_column_bytes after sqlite3_column_text gives the UTF-8 byte length, so
                // widths count bytes, not characters.
                widths[column] = std::max<std::size_t>(
                    widths[column], static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
            }
            const double cost = sqlite3_column_double(s, 3);
            const double price = sqlite3_column_double(s, 4);
            const double stock = sqlite3_column_double(s, 5);
            worksheet_write_number(sheet, row, 3, cost, money);
            worksheet_write_number(sheet, row, 4, price, money);
            worksheet_write_number(sheet, row, 5, stock, nullptr);
            // Stock value and potential profit: cost 8,000, price 10,000 and stock 5 give 40,000
            // and (10,000 − 8,000) × 5 = 10,000.
            worksheet_write_number(sheet, row, 6, cost * stock, money);
            worksheet_write_number(sheet, row, 7, (price - cost) * stock, money);
            ++row;
        }
        // Without this reset the next round's first step would find the statement already finished
        // and write no rows.
        all.reset();
        for (lxw_col_t column = 0; column < 8; ++column)
            worksheet_set_column(sheet, column, column, static_cast<double>(widths[column] + 5), nullptr);
        // workbook_close writes the file and frees the workbook; a failed write skips the
        // benchmark instead of reporting its time.
        if (workbook_close(workbook) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter could not write");
    }
}

// Runs at static initialisation, so the benchmarks exist before the benchmark main starts; the
// bool only gives the lambda something to initialise.
const bool registered = [] {
    using benchmark::kMillisecond;
    for (const ImportCase* import : {&kNewProducts, &kPriceList}) {
        // Groups like "ImportCsv10000/new_products" hold the service run and both bare runs of the
        // same file.
        const std::string group = std::string("ImportCsv10000/") + import->label;
        // Imports are capped at a fixed number of rounds because every round copies the whole shop
        // first.
        register_real_time(group + "/service", kMillisecond, import_service, *import)
            ->Iterations(kImportRounds);
        // The physical limit is every row in one transaction; a commit per row shows what that costs.
        register_real_time(group + "/bare", kMillisecond, import_bare, *import, Transactions::One)
            ->Iterations(kImportRounds);
        register_real_time(group + "/bare_commit_per_row", kMillisecond, import_bare, *import,
                           Transactions::PerRow)
            ->Iterations(kImportRounds);
    }
    // Exports share a fixed round count too; each round rewrites the whole workbook.
    register_real_time("ExportXlsx/all_products/service", kMillisecond, export_service)
        ->Iterations(kExportRounds);
    register_real_time("ExportXlsx/all_products/bare", kMillisecond, export_bare)->Iterations(kExportRounds);
    return true;
}();

}  // namespace
}  // namespace talvor::bench
