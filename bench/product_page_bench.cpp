// The product page itself on the seeded shop, offscreen: opening it (the reads, filling the table
// and one paint) and reloading it, which the page does after every change to a product. The "bare"
// variant is the page's reads (the count and the whole catalogue) with SQLite's C API and no
// widgets at all. Opening also reports how its time splits: building the widgets, loading the data
// and painting.
//
// "window" opens the page as the user does: the main window is up on its first page, and the time
// runs from the click on "Produk" in the sidebar to the first paint of the product table in that
// window, so it includes the click's own path, the style polish of a page seen for the first time
// and the layout of the whole window.
//
// The first open in a process is the one a cashier waits for after the program starts; later
// iterations reuse memory the earlier ones gave back. bench/first_paint_cold.sh measures the first
// open alone, one process per measurement.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QStackedWidget>
#include <QtTest/QTest>
#include <memory>

#include "services/auth_service.h"
#include "support/bare_sqlite.h"
#include "support/bench_application.h"
#include "support/bench_shop.h"
#include "support/registration.h"
#include "ui/main_window.h"
#include "ui/page_factory.h"
#include "ui/pages/products/product_page.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::bench {
namespace {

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

// Notes the first paint of one widget.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    bool painted() const { return painted_; }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == watched_ && event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

  private:
    QWidget* watched_;
    bool painted_ = false;
};

// Runs the event loop until `done`, at most a few seconds.
template <class Done>
void spin_until(Done&& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// From the click on "Produk" in a shown main window to the first paint of the product table.
void click_to_paint_window(benchmark::State& state) {
    application();
    BenchShop::instance().open();
    const AuthService auth;
    double load = 0;   // click to the page switch: the page's reads and table
    double paint = 0;  // page switch to the first paint: polish, layout, painting
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<ui::MainWindow>(BenchShop::instance().admin(), auth);
        window->resize(1366, 768);
        window->show();
        spin_until([&] { return window->isVisible(); });
        QCoreApplication::processEvents();
        auto* button = window->findChild<QAbstractButton*>(u"sidebar_button_%1"_s.arg(ui::kProductsPage));
        auto* page = qobject_cast<ui::ProductPage*>(window->page(ui::kProductsPage));
        if (!button || !page) {
            state.SkipWithError("the main window has no products page");
            break;
        }
        PaintWatch watch(page->table()->viewport());
        // The window switches pages once the page has loaded its data.
        auto* stack = window->findChild<QStackedWidget*>(u"page_stack"_s);
        QElapsedTimer timer;
        qint64 switched = -1;
        const QMetaObject::Connection on_switch = QObject::connect(stack, &QStackedWidget::currentChanged,
                                                                   [&] { switched = timer.nsecsElapsed(); });
        state.ResumeTiming();

        timer.start();
        QTest::mouseClick(button, Qt::LeftButton);
        spin_until([&] { return watch.painted(); });
        const qint64 painted = timer.nsecsElapsed();

        QObject::disconnect(on_switch);
        load += double(switched) / 1e9;
        paint += double(painted - switched) / 1e9;

        state.PauseTiming();
        // Not a logout: the session serves the next iteration.
        window->mark_handed_off();
        window->close();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["load_ms"] = milliseconds_per_iteration(load);
    state.counters["paint_ms"] = milliseconds_per_iteration(paint);
}

const bool registered = [] {
    using benchmark::kMillisecond;
    register_real_time("ProductPageWidget/open/page", kMillisecond, first_paint_page);
    register_real_time("ProductPageWidget/open/bare", kMillisecond, page_reads_bare);
    register_real_time("ProductPageWidget/open/window_click", kMillisecond, click_to_paint_window);
    register_real_time("ProductPageWidget/reload/page", kMillisecond, reload_page);
    register_real_time("ProductPageWidget/reload/bare", kMillisecond, page_reads_bare);
    return true;
}();

}  // namespace
}  // namespace talvor::bench
