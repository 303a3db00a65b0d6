// Reads of the catalogue on the seeded shop: opening the database, barcode lookup, name search and
// the data the product page needs for its first paint. Each group has a "bare" variant: SQLite's C
// API doing the same read with one prepared statement.

#include <benchmark/benchmark.h>

#include <QString>
#include <string>
#include <vector>

#include "models/product_model.h"
#include "demo_seed/seed_random.h"
#include "services/product_service.h"
#include "support/bare_sqlite.h"
#include "support/bench_shop.h"
#include "support/catalogue_sql.h"
#include "support/registration.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::bench {
namespace {

constexpr std::size_t kLookupCodes = 4096;

// Barcodes of the seeded shop in a shuffled order, so lookups do not walk the index in sequence.
const std::vector<QString>& lookup_codes() {
    static const std::vector<QString> codes = [] {
        BareDatabase db(BenchShop::instance().path());
        BareStatement all(db, "SELECT barcode FROM products WHERE barcode IS NOT NULL ORDER BY id");
        std::vector<QString> every;
        while (all.step()) {
            every.push_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(all.handle(), 0))));
        }
        demo_seed::SeedRandom random(BenchShop::instance().seed());
        std::vector<QString> picked;
        for (std::size_t i = 0; i < kLookupCodes; ++i)
            picked.push_back(every[static_cast<std::size_t>(random.below(every.size()))]);
        return picked;
    }();
    return codes;
}

const std::vector<std::string>& lookup_codes_utf8() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> utf8;
        for (const QString& code : lookup_codes())
            utf8.push_back(code.toStdString());
        return utf8;
    }();
    return codes;
}

// ----------------------------------------------------------------------------------------------
// Opening a database already at the current version.

void open_database_talvor(benchmark::State& state) {
    const QString path = BenchShop::instance().path();
    Database::close_connection();
    for (auto _ : state) {
        Database::configure_path(path, std::nullopt);  // closes the connection of the last round
        const Database db;
        benchmark::DoNotOptimize(db.connection().get());
    }
    Database::close_connection();
}

void open_database_bare(benchmark::State& state) {
    const QString path = BenchShop::instance().path();
    Database::close_connection();
    for (auto _ : state) {
        const BareDatabase db(path);
        BareStatement version(db, "SELECT MAX(version) FROM schema_migrations");
        benchmark::DoNotOptimize(version.read_all());
    }
}

// ----------------------------------------------------------------------------------------------
// Barcode lookup: the cashier's scan.

void barcode_lookup_service(benchmark::State& state) {
    const ProductService products = BenchShop::instance().product_service();
    const std::vector<QString>& codes = lookup_codes();
    std::size_t next = 0;
    for (auto _ : state) {
        const std::optional<Product> found = products.get_by_barcode(codes[next++ % codes.size()]);
        if (!found) state.SkipWithError("a seeded barcode was not found");
        benchmark::DoNotOptimize(found);
    }
}

void barcode_lookup_model(benchmark::State& state) {
    const BenchShop& shop = BenchShop::instance();
    const ProductModel model(shop.open());
    const std::vector<QString>& codes = lookup_codes();
    std::size_t next = 0;
    for (auto _ : state) {
        const std::optional<Product> found = model.get_by_barcode(codes[next++ % codes.size()]);
        if (!found) state.SkipWithError("a seeded barcode was not found");
        benchmark::DoNotOptimize(found);
    }
}

// The program leaves SQLite's page cache at its default of 2 MiB; the "larger_cache" variants show
// what a bigger one would buy on a catalogue of this size.
constexpr const char* kLargerCache = "PRAGMA cache_size = -65536";

void barcode_lookup_bare(benchmark::State& state, bool larger_cache) {
    const BareDatabase db(BenchShop::instance().path());
    if (larger_cache) db.exec(kLargerCache);
    BareStatement lookup(db, catalogue_sql::kByBarcode);
    const std::vector<std::string>& codes = lookup_codes_utf8();
    std::size_t next = 0;
    for (auto _ : state) {
        lookup.bind(1, codes[next++ % codes.size()]);
        if (!lookup.step()) state.SkipWithError("a seeded barcode was not found");
        benchmark::DoNotOptimize(lookup.read_row());
        lookup.reset();
    }
}

// ----------------------------------------------------------------------------------------------
// Name search: the product page's search field and the stock screen's lookup. LIKE '%…%' cannot use
// an index, so every search reads the whole table; what differs is how many rows come back.

struct SearchCase {
    const char* label;
    QString (*keyword)();
};

const SearchCase kSearches[] = {
    {"common_word", [] { return u"Kopi"_s; }},
    {"two_words", [] { return u"Ayam Bawang"_s; }},
    {"full_barcode", [] { return lookup_codes().front(); }},
    {"no_match", [] { return u"tidak ada"_s; }},
};

void search_service(benchmark::State& state, const SearchCase& search) {
    const ProductService products = BenchShop::instance().product_service();
    const QString keyword = search.keyword();
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::vector<Product> found = products.search(keyword);
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void search_bare(benchmark::State& state, const SearchCase& search) {
    const BareDatabase db(BenchShop::instance().path());
    BareStatement query(db, catalogue_sql::kSearch);
    const std::string pattern = (u"%"_s + search.keyword() + u"%"_s).toStdString();
    std::int64_t hits = 0;
    for (auto _ : state) {
        query.bind(1, pattern);
        hits = query.read_all();
    }
    state.counters["hits"] = static_cast<double>(hits);
}

// ----------------------------------------------------------------------------------------------
// The product page: what it loads before its first paint (the whole catalogue for the table, with
// the summary cards and the category filter counted from it), the summary and category queries the
// page used to run beside it, and each read on its own.

void first_paint_service(benchmark::State& state) {
    const ProductService products = BenchShop::instance().product_service();
    for (auto _ : state) {
        const std::vector<Product> all = products.get_all();
        const ProductOverview overview = overview_of(all);
        benchmark::DoNotOptimize(overview.total_products + overview.categories.size());
        benchmark::DoNotOptimize(all.data());
    }
}

void first_paint_three_reads(benchmark::State& state) {
    const ProductService products = BenchShop::instance().product_service();
    for (auto _ : state) {
        const ProductSummary summary = products.get_summary();
        const QStringList categories = products.get_categories();
        const std::vector<Product> all = products.get_all();
        benchmark::DoNotOptimize(summary.total_products + categories.size());
        benchmark::DoNotOptimize(all.data());
    }
}

void get_all_service(benchmark::State& state) {
    const ProductService products = BenchShop::instance().product_service();
    for (auto _ : state) {
        const std::vector<Product> all = products.get_all();
        benchmark::DoNotOptimize(all.data());
    }
}

void get_all_model(benchmark::State& state) {
    const ProductModel model(BenchShop::instance().open());
    for (auto _ : state) {
        const std::vector<Product> all = model.get_all();
        benchmark::DoNotOptimize(all.data());
    }
}

// The streaming read: each record handed over as it is read. "keep" collects them as a table would,
// "drop" shows what the read costs when nothing is kept.
void visit_all_service(benchmark::State& state, bool keep) {
    const ProductService products = BenchShop::instance().product_service();
    for (auto _ : state) {
        std::vector<Product> kept;
        std::size_t seen = 0;
        products.visit_all(false, [&](Product&& product) {
            ++seen;
            if (keep) kept.push_back(std::move(product));
        });
        benchmark::DoNotOptimize(seen);
        benchmark::DoNotOptimize(kept.data());
    }
}

void get_all_bare(benchmark::State& state, bool larger_cache) {
    const BareDatabase db(BenchShop::instance().path());
    if (larger_cache) db.exec(kLargerCache);
    BareStatement all(db, catalogue_sql::kAll);
    for (auto _ : state)
        benchmark::DoNotOptimize(all.read_all());
}

void summary_service(benchmark::State& state) {
    const ProductService products = BenchShop::instance().product_service();
    for (auto _ : state)
        benchmark::DoNotOptimize(products.get_summary().total_products);
}

void summary_bare(benchmark::State& state) {
    const BareDatabase db(BenchShop::instance().path());
    BareStatement summary(db, catalogue_sql::kSummary);
    for (auto _ : state)
        benchmark::DoNotOptimize(summary.read_all());
}

void categories_service(benchmark::State& state) {
    const ProductService products = BenchShop::instance().product_service();
    for (auto _ : state)
        benchmark::DoNotOptimize(products.get_categories().size());
}

void categories_bare(benchmark::State& state) {
    const BareDatabase db(BenchShop::instance().path());
    BareStatement categories(db, catalogue_sql::kCategories);
    for (auto _ : state)
        benchmark::DoNotOptimize(categories.read_all());
}

const bool registered = [] {
    using benchmark::kMicrosecond;
    using benchmark::kMillisecond;
    register_real_time("OpenDatabase/talvor", kMicrosecond, open_database_talvor);
    register_real_time("OpenDatabase/bare", kMicrosecond, open_database_bare);

    register_real_time("BarcodeLookup/service", kMicrosecond, barcode_lookup_service);
    register_real_time("BarcodeLookup/model", kMicrosecond, barcode_lookup_model);
    register_real_time("BarcodeLookup/bare", kMicrosecond, barcode_lookup_bare, false);
    register_real_time("BarcodeLookup/bare_larger_cache", kMicrosecond, barcode_lookup_bare, true);

    for (const SearchCase& search : kSearches) {
        const std::string group = std::string("NameSearch/") + search.label;
        register_real_time(group + "/service", kMillisecond, search_service, search);
        register_real_time(group + "/bare", kMillisecond, search_bare, search);
    }

    register_real_time("ProductPage/first_paint/service", kMillisecond, first_paint_service);
    register_real_time("ProductPage/first_paint/service_three_reads", kMillisecond, first_paint_three_reads);
    register_real_time("ProductPage/first_paint/bare", kMillisecond, page_reads_bare);
    register_real_time("ProductPage/get_all/service", kMillisecond, get_all_service);
    register_real_time("ProductPage/get_all/model", kMillisecond, get_all_model);
    register_real_time("ProductPage/get_all/service_visit_all_keep", kMillisecond, visit_all_service, true);
    register_real_time("ProductPage/get_all/service_visit_all_drop", kMillisecond, visit_all_service, false);
    register_real_time("ProductPage/get_all/bare", kMillisecond, get_all_bare, false);
    register_real_time("ProductPage/get_all/bare_larger_cache", kMillisecond, get_all_bare, true);
    register_real_time("ProductPage/summary/service", kMillisecond, summary_service);
    register_real_time("ProductPage/summary/bare", kMillisecond, summary_bare);
    register_real_time("ProductPage/categories/service", kMillisecond, categories_service);
    register_real_time("ProductPage/categories/bare", kMillisecond, categories_bare);
    return true;
}();

}  // namespace
}  // namespace talvor::bench
