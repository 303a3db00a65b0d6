// The cashier page on the seeded shop, offscreen, with an open shift on a copy of the shop.
//
// "scan": a 50-line cart; the time runs from the scanner's Enter (the burst already typed into the
// cart table, as a wedge scanner does) to the repainted cart and payment rail with the 51st line. The
// line is removed again outside the timing. "bare" is the same product's lookup by barcode alone,
// the part of the scan that reads the database.
//
// "open": from nothing to a painted page with its active products loaded and the shift read.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTableView>
#include <QtTest/QTest>
#include <memory>

#include "services/shift_service.h"
#include "support/bench_application.h"
#include "support/bench_shop.h"
#include "support/registration.h"
#include "ui/page_factory.h"
#include "ui/pages/cashier/cart_panel.h"
#include "ui/pages/cashier/payment_panel.h"
#include "ui/pages/cashier/cashier_page.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::bench {
namespace {

constexpr int kCartLines = 50;

// A copy of the shop with the administrator's shift open, so the page shows its sales area.
void open_shop_with_shift() {
    BenchShop& shop = BenchShop::instance();
    static const QString copy = [&shop] { return shop.fresh_copy(u"cashier.db"_s); }();
    Database::configure_path(copy, std::nullopt);
    const ShiftService shifts(shop.admin());
    if (const auto open = shifts.get_active_shift(); open && open->user_id != shop.admin()->id)
        shifts.close_shift(0, u"bench"_s);
    if (!shifts.get_active_shift()) shifts.open_shift(100000);
}

// Products that sell in their base unit only, with a barcode and stock: a scan adds them at once.
std::vector<Product> scannable(std::size_t count) {
    std::vector<Product> found;
    for (const Product& product : ProductService(BenchShop::instance().admin()).get_all(true)) {
        if (!product.barcode || product.barcode->size() < 3 || product.stock < 5) continue;
        if (!product.pack_unit.isEmpty() && product.pack_qty > 1) continue;
        found.push_back(product);
        if (found.size() == count) break;
    }
    if (found.size() < count) qFatal("the shop has too few scannable products");
    return found;
}

std::unique_ptr<ui::CashierPage> open_page() {
    auto page = std::make_unique<ui::CashierPage>(ui::PageContext{BenchShop::instance().admin(), nullptr});
    page->resize(1280, 800);
    page->show();
    page->activateWindow();
    if (!QTest::qWaitForWindowActive(page.get())) qWarning("the cashier page did not become active");
    return page;
}

void scan_to_repaint(benchmark::State& state) {
    application();
    open_shop_with_shift();
    const std::vector<Product> products = scannable(kCartLines + 1);
    auto page = open_page();
    for (int i = 0; i < kCartLines; ++i)
        page->add_product(products[static_cast<std::size_t>(i)]);
    const QString scanned = *products.back().barcode;
    QTableView* table = page->cart_panel()->table();
    for (auto _ : state) {
        state.PauseTiming();
        table->setFocus();
        for (const QChar character : scanned)
            QTest::keyClick(table, character.toLatin1());
        state.ResumeTiming();
        QTest::keyClick(table, Qt::Key_Return);
        table->repaint();
        page->payment_panel()->repaint();
        state.PauseTiming();
        if (page->cart().get_items().size() != kCartLines + 1) qFatal("the scan did not add its line");
        page->cart().remove_product(page->cart().get_items().back().cart_key());
        page->cart_panel()->show_items(page->cart().get_items());
        state.ResumeTiming();
    }
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void scan_lookup_bare(benchmark::State& state) {
    application();
    open_shop_with_shift();
    const QString scanned = *scannable(kCartLines + 1).back().barcode;
    const ProductService products(BenchShop::instance().admin());
    for (auto _ : state)
        benchmark::DoNotOptimize(products.get_by_barcode(scanned));
}

void open_to_paint(benchmark::State& state) {
    application();
    open_shop_with_shift();
    for (auto _ : state) {
        auto page =
            std::make_unique<ui::CashierPage>(ui::PageContext{BenchShop::instance().admin(), nullptr});
        page->resize(1280, 800);
        page->show();
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

const bool registered = [] {
    using benchmark::kMillisecond;
    register_real_time("CashierPage/scan/page_50_lines", kMillisecond, scan_to_repaint);
    register_real_time("CashierPage/scan/bare_lookup", kMillisecond, scan_lookup_bare);
    register_real_time("CashierPage/open/page", kMillisecond, open_to_paint);
    return true;
}();

}  // namespace
}  // namespace talvor::bench
