/*
 * Seeds suppliers and weekly purchasing through the purchasing services. The clock is pinned to
 * each step. A fixed-name supplier list is created first, and the active products are dealt out to
 * the suppliers in turn. Each week one supplier, in rotation, gets a Monday order of distinct
 * products from its share. The order is received on Tuesday, sometimes short, damaged or at a
 * higher price. A Thursday receipt then delivers what is still owed. seed_purchases wraps this
 * with database setup, an admin session and cleanup.
 */
#include "demo_seed/demo_purchase_seeder.h"

#include <algorithm>
#include <map>
#include <vector>

#include "database/database.h"
#include "demo_seed/seed_random.h"
#include "models/product.h"
#include "services/product_service.h"
#include "services/purchasing_service.h"
#include "utils/clock.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {
namespace {

const char* const kSupplierNames[] = {"CV Sumber Rejeki", "PT Maju Bersama", "UD Sinar Jaya", "CV Berkah Abadi",
                                      "PT Cahaya Niaga", "UD Makmur Sentosa", "CV Mitra Pangan", "PT Sari Distribusi",
                                      "UD Tiga Saudara", "CV Harapan Baru", "PT Nusantara Grosir", "UD Karya Mandiri"};

// What the shop agrees to pay per purchase unit this week: the current cost, now and then a few percent off.
Rupiah weekly_price(const Product& product, std::int64_t conversion, SeedRandom& random) {
    // Base units are priced at no less than 100 per unit; a pack multiplies this by its pack
    // quantity.
    const Rupiah price = std::max<Rupiah>(product.whole_unit_cost(), 100) * conversion;
    if (!random.chance(150)) return price;
    // 15% of the time the price moves by -3% to +5%. For example, 24_000 at -3% becomes 24_000 -
    // 720 = 23_280. The result never drops below 1.
    return std::max<Rupiah>(price + price * random.between(-3, 5) / 100, 1);
}

}  // namespace

DemoPurchaseSeeder::DemoPurchaseSeeder(DemoPurchaseOptions options, UserRef admin)
    : options_(options), admin_(std::move(admin)) {}

DemoPurchaseReport DemoPurchaseSeeder::run(const QDateTime& first_monday) {
    DemoPurchaseReport report;
    if (options_.weeks <= 0) return report;
    // This seeder's own random stream from the shared seed.
    SeedRandom random(options_.seed ^ 0x50555243ULL);
    PinnedClock clock(first_monday);

    const SupplierService suppliers(admin_);
    const PurchaseOrderService orders(admin_);
    const PurchaseReceiptService receipts(admin_);
    std::vector<std::int64_t> supplier_ids;
    // Between one supplier and the twelve names available.
    const std::int64_t supplier_count = std::clamp<std::int64_t>(options_.suppliers, 1, std::size(kSupplierNames));
    for (std::int64_t i = 0; i < supplier_count; ++i) {
        SupplierFields fields;
        fields.name = QString::fromUtf8(kSupplierNames[i]);
        // A mobile-style number: "08" followed by nine digits.
        fields.phone = u"08%1"_s.arg(random.between(100000000, 999999999));
        supplier_ids.push_back(suppliers.create(fields).id);
    }
    report.suppliers = supplier_count;

    std::vector<Product> products = ProductService(admin_).get_all(true);
    // Suppliers are created even when there are no products to order.
    if (products.empty()) return report;
    // Each supplier delivers its own share of the catalogue.
    std::map<std::int64_t, std::vector<std::size_t>> range;
    // Round robin: product i goes to supplier i modulo the supplier count. A supplier's share is
    // empty when there are fewer products than suppliers.
    for (std::size_t i = 0; i < products.size(); ++i)
        range[supplier_ids[i % supplier_ids.size()]].push_back(i);

    for (std::int64_t week = 0; week < options_.weeks; ++week) {
        const QDateTime monday = first_monday.addDays(7 * week);
        Clock::pin(monday);
        // Suppliers take turns week by week. A week whose supplier has an empty share places no
        // order.
        const std::int64_t supplier_id = supplier_ids[static_cast<std::size_t>(week) % supplier_ids.size()];
        const std::vector<std::size_t>& share = range[supplier_id];
        if (share.empty()) continue;

        PurchaseOrderDraft draft;
        draft.supplier_id = supplier_id;
        // The Monday pin is 02:00 UTC, so adding 7 hours gives the WIB local date.
        draft.order_date = monday.addSecs(7 * 3600).date().toString(Qt::ISODate);
        std::map<std::int64_t, bool> chosen;
        const std::int64_t wanted = std::min<std::int64_t>(options_.lines_per_order, share.size());
        // Repeated picks are skipped, so tries are capped at four times the wanted count. An order
        // can therefore end up with fewer lines than wanted.
        for (std::int64_t tries = 0; static_cast<std::int64_t>(draft.lines.size()) < wanted && tries < wanted * 4;
             ++tries) {
            const Product& product = products[share[random.below(share.size())]];
            if (chosen.contains(product.id)) continue;
            chosen[product.id] = true;
            const bool by_pack = product.pack_qty > 1 && !product.pack_unit.trimmed().isEmpty();
            const std::int64_t conversion = by_pack ? product.pack_qty : 1;
            PurchaseOrderLineRequest line;
            line.product_id = product.id;
            // Pack products are ordered by the pack, and the cost is multiplied by the pack
            // quantity to match.
            line.purchase_unit = by_pack ? u"pack"_s : u"base"_s;
            line.ordered_qty = by_pack ? random.between(1, 6) : random.between(12, 60);
            line.unit_cost_snapshot = weekly_price(product, conversion, random);
            draft.lines.push_back(line);
        }
        if (draft.lines.empty()) continue;
        // The draft is saved first, then marked ordered. The receipt loop reads the lines from the
        // returned order because it needs their item ids.
        const PurchaseOrder po = orders.mark_ordered(orders.save_draft(draft).id);
        ++report.orders;

        // Tuesday: most lines arrive whole; some short, a few units damaged, some at another price.
        Clock::pin(monday.addDays(1));
        PurchaseReceiptRequest first;
        first.po_id = po.id;
        std::vector<ReceiptLineRequest> rest;
        for (const PurchaseOrderLine& line : po.lines) {
            ReceiptLineRequest arrived;
            arrived.purchase_order_item_id = line.id;
            // 15% of lines arrive half short, with at least one unit.
            arrived.qty_arrived = random.chance(150) ? std::max<std::int64_t>(line.ordered_qty / 2, 1) : line.ordered_qty;
            // 8% of lines have one damaged unit.
            arrived.damaged_qty = random.chance(80) ? 1 : 0;
            arrived.actual_unit_cost = line.unit_cost_snapshot;
            // 10% of lines arrive 1 to 4 percent dearer than ordered.
            if (random.chance(100)) {
                arrived.actual_unit_cost = std::max<Rupiah>(1, line.unit_cost_snapshot +
                                                                   line.unit_cost_snapshot * random.between(1, 4) / 100);
                ++report.price_changes;
            }
            if (arrived.damaged_qty > 0) ++report.damaged_lines;
            first.lines.push_back(arrived);
            ++report.lines;
            // Damaged units are owed again. For example, ordered 6, arrived 3 and damaged 1 leaves
            // 4 for Thursday.
            const std::int64_t left = line.ordered_qty - arrived.qty_arrived + arrived.damaged_qty;
            if (left > 0) {
                ReceiptLineRequest later;
                later.purchase_order_item_id = line.id;
                later.qty_arrived = left;
                // The follow-up delivery keeps the price the first delivery actually charged.
                later.actual_unit_cost = arrived.actual_unit_cost;
                rest.push_back(later);
            }
        }
        receipts.create_receipt(first);
        ++report.receipts;
        // Thursday: the rest, which closes the order.
        if (!rest.empty()) {
            // Two days after Tuesday.
            Clock::pin(monday.addDays(3));
            PurchaseReceiptRequest second;
            second.po_id = po.id;
            second.lines = rest;
            receipts.create_receipt(second);
            ++report.receipts;
        }
    }
    return report;
}

DemoPurchaseReport seed_purchases(const QString& database_path, std::int64_t admin_id, const QString& admin_username,
                                  std::int64_t weeks, std::uint64_t seed) {
    // Sets up the shared connection and an admin session before the seeder runs. Both are released
    // on success and on failure.
    Database::configure_path(database_path, std::nullopt);
    const UserRef admin = SessionRegistry::issue({admin_id, admin_username, u"admin"_s, false});
    DemoPurchaseOptions options;
    options.weeks = weeks;
    options.seed = seed;
    try {
        // Monday 12 January 2026, 09:00 WIB: the week after the catalogue was entered.
        const DemoPurchaseReport report =
            DemoPurchaseSeeder(options, admin).run(QDateTime(QDate(2026, 1, 12), QTime(2, 0), Qt::UTC));
        SessionRegistry::revoke(admin);
        Database::close_connection();
        return report;
    } catch (...) {
        SessionRegistry::revoke(admin);
        Database::close_connection();
        throw;
    }
}

}  // namespace talvor::demo_seed
