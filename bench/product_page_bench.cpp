// The product page itself on the seeded shop, offscreen: opening it (the reads, filling the table
// and one paint) and reloading it, which the page does after every change to a product. The "bare"
// variant is the page's three reads with SQLite's C API and no widgets at all.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <memory>

#include "support/bare_sqlite.h"
#include "support/bench_shop.h"
#include "support/catalogue_sql.h"
#include "ui/page_factory.h"
#include "ui/pages/product_page.h"

namespace talvor::bench {
namespace {

QApplication& application() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    static int argc = 1;
    static char name[] = "talvor_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* created = new QApplication(argc, argv);
    return *created;
}

std::unique_ptr<ui::ProductPage> open_page() {
    auto page = std::make_unique<ui::ProductPage>(ui::PageContext{BenchShop::instance().admin(), nullptr});
    page->resize(1280, 720);
    page->show();
    page->load_page_data();
    return page;
}

void close_page(std::unique_ptr<ui::ProductPage>& page) {
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// From nothing to a painted page: construction, the reads, the table and one render of the widget.
void first_paint_page(benchmark::State& state) {
    application();
    BenchShop::instance().open();
    for (auto _ : state) {
        std::unique_ptr<ui::ProductPage> page = open_page();
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        close_page(page);
        state.ResumeTiming();
    }
}

// An open page reloading after a change elsewhere (an edit, a stock-in, an import).
void reload_page(benchmark::State& state) {
    application();
    BenchShop::instance().open();
    std::unique_ptr<ui::ProductPage> page = open_page();
    for (auto _ : state) {
        page->reload(ui::PageData::ProductList);
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
    close_page(page);
}

void page_reads_bare(benchmark::State& state) {
    const BareDatabase db(BenchShop::instance().path());
    BareStatement summary(db, catalogue_sql::kSummary);
    BareStatement categories(db, catalogue_sql::kCategories);
    BareStatement all(db, catalogue_sql::kAll);
    for (auto _ : state) {
        benchmark::DoNotOptimize(summary.read_all());
        benchmark::DoNotOptimize(categories.read_all());
        benchmark::DoNotOptimize(all.read_all());
    }
}

const bool registered = [] {
    using benchmark::kMillisecond;
    benchmark::RegisterBenchmark("ProductPageWidget/open/page", first_paint_page)
        ->Unit(kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ProductPageWidget/open/bare", page_reads_bare)
        ->Unit(kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ProductPageWidget/reload/page", reload_page)
        ->Unit(kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ProductPageWidget/reload/bare", page_reads_bare)
        ->Unit(kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace
}  // namespace talvor::bench
