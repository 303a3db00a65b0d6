// The product page itself on the seeded shop, offscreen: opening it (the reads, filling the table
// and one paint) and reloading it, which the page does after every change to a product. The "bare"
// variant is the page's reads (the count and the whole catalogue) with SQLite's C API and no
// widgets at all. Opening also reports how its time splits: building the widgets, loading the data
// and painting.
//
// The first open in a process is the one a cashier waits for after the program starts; later
// iterations reuse memory the earlier ones gave back. bench/first_paint_cold.sh measures the first
// open alone, one process per measurement.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <memory>

#include "support/bare_sqlite.h"
#include "support/bench_shop.h"
#include "support/registration.h"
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

struct OpenTimes {
    double construct = 0;  // seconds, summed over the iterations
    double load = 0;
};

std::unique_ptr<ui::ProductPage> open_page(OpenTimes* times = nullptr) {
    QElapsedTimer timer;
    timer.start();
    auto page = std::make_unique<ui::ProductPage>(ui::PageContext{BenchShop::instance().admin(), nullptr});
    page->resize(1280, 720);
    page->show();
    const qint64 built = timer.nsecsElapsed();
    page->load_page_data();
    if (times) {
        times->construct += double(built) / 1e9;
        times->load += double(timer.nsecsElapsed() - built) / 1e9;
    }
    return page;
}

benchmark::Counter milliseconds_per_iteration(double seconds) {
    return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations);
}

void close_page(std::unique_ptr<ui::ProductPage>& page) {
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// From nothing to a painted page: construction, the reads, the table and one render of the widget.
void first_paint_page(benchmark::State& state) {
    application();
    BenchShop::instance().open();
    OpenTimes times;
    double paint = 0;
    for (auto _ : state) {
        std::unique_ptr<ui::ProductPage> page = open_page(&times);
        QElapsedTimer timer;
        timer.start();
        const QPixmap painted = page->grab();
        paint += double(timer.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        close_page(page);
        state.ResumeTiming();
    }
    state.counters["construct_ms"] = milliseconds_per_iteration(times.construct);
    state.counters["load_ms"] = milliseconds_per_iteration(times.load);
    state.counters["paint_ms"] = milliseconds_per_iteration(paint);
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

const bool registered = [] {
    using benchmark::kMillisecond;
    register_real_time("ProductPageWidget/open/page", kMillisecond, first_paint_page);
    register_real_time("ProductPageWidget/open/bare", kMillisecond, page_reads_bare);
    register_real_time("ProductPageWidget/reload/page", kMillisecond, reload_page);
    register_real_time("ProductPageWidget/reload/bare", kMillisecond, page_reads_bare);
    return true;
}();

}  // namespace
}  // namespace talvor::bench
