/*
 * Values each product's stock at its purchase cost and tracks how that cost moved across completed
 * goods receipts. Receipt lines are read once as cost events, ordered by product and time.
 * list_products groups the events per product, filters the products, and row_for derives the
 * latest and previous cost, the trend, a scoped weighted average and an estimated stock value.
 * summarize aggregates those rows into totals and top-ten lists, and history lists one product's
 * events newest first with the change from the event before each. A date and supplier Scope limits
 * the period figures but not the latest cost.
 */
#include "models/purchase_cost_valuation_model.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "database/statement.h"
#include "models/purchasing_rules.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Only lines of COMPLETED receipts with some accepted quantity (received minus damaged) and a
// positive base quantity count as cost events. Column 5 is that accepted quantity. The text ends
// inside its WHERE clause so that events() can append its own filter and ordering.
const QString kEvents =
    u"SELECT i.id, i.product_id, i.product_name_snapshot, i.purchase_unit, i.conversion_qty, "
    u"i.received_qty - i.damaged_qty, i.received_qty_base, i.actual_unit_cost, i.unit_cost_base_snapshot, "
    u"i.subtotal_received, r.id, r.receipt_number, r.received_at, r.purchase_order_id, po.po_number, "
    u"r.supplier_id, s.name "
    u"FROM purchase_receipt_items i JOIN purchase_receipts r ON r.id = i.purchase_receipt_id "
    u"JOIN purchase_orders po ON po.id = r.purchase_order_id JOIN suppliers s ON s.id = r.supplier_id "
    u"WHERE r.status = 'COMPLETED' AND i.received_qty - i.damaged_qty > 0 AND i.received_qty_base > 0"_s;

CostEvent event_from(const Statement& row) {
    CostEvent event;
    event.receipt_item_id = row.integer(0);
    event.product_id = row.integer(1);
    event.product_name_snapshot = row.text(2);
    event.purchase_unit = row.text(3);
    event.conversion_qty = row.integer(4);
    event.accepted_qty = row.integer(5);
    event.received_qty_base = row.integer(6);
    event.actual_unit_cost = row.money(7);
    event.unit_cost_base_snapshot = row.money(8);
    event.subtotal_received = row.money(9);
    event.receipt_id = row.integer(10);
    event.receipt_number = row.text(11);
    event.received_at = row.text(12);
    event.po_id = row.integer(13);
    event.po_number = row.text(14);
    event.supplier_id = row.integer(15);
    event.supplier_name = row.text(16);
    return event;
}

struct Scope {
    std::optional<QString> date_from;
    std::optional<QString> date_to;
    std::optional<std::int64_t> supplier_id;

    // Compares the first ten characters of received_at, as text, against the bounds; both bounds
    // are inclusive. An unset bound or supplier matches every event.
    bool contains(const CostEvent& event) const {
        const QString date = event.received_at.left(10);
        if (date_from && date < *date_from) return false;
        if (date_to && date > *date_to) return false;
        return !supplier_id || event.supplier_id == *supplier_id;
    }
};

// A missing or blank bound means no limit. A non-blank bound goes through purchasing::require_date
// with its label.
Scope scope_of(const std::optional<QString>& from, const std::optional<QString>& to,
               std::optional<std::int64_t> supplier_id) {
    Scope scope;
    if (from && !from->trimmed().isEmpty()) scope.date_from = purchasing::require_date(*from, u"Tanggal awal"_s);
    if (to && !to->trimmed().isEmpty()) scope.date_to = purchasing::require_date(*to, u"Tanggal akhir"_s);
    scope.supplier_id = supplier_id;
    return scope;
}

// Halves away from zero; an unreadable value counts as 0.
Rupiah half_up(double value) {
    return round_real(value, RoundingMode::HalfUp).value_or(0);
}

// Gives the percent change against the previous cost. Returns nullopt when that cost is 0 or
// below, so there is no division by zero. Example: a cost moving from 8000 to 8400 is a change of
// 400, or 5.0.
std::optional<double> percent_of(Rupiah change, Rupiah previous) {
    if (previous <= 0) return std::nullopt;
    return static_cast<double>(change) * 100.0 / static_cast<double>(previous);
}

// Holds the product columns as read from the database; stock and prices arrive as reals.
struct StoredProduct {
    std::int64_t id = 0;
    QString name;
    QString barcode;
    QString category;
    bool is_active = true;
    double stock = 0;
    QString base_unit;
    double purchase_price_base = 0;
    double cost_price = 0;
};

// The latest and previous costs come from all of the product's events, whatever the scope, relying
// on the events being in time order. Only the period figures further down are limited by scope.
CostValuationRow row_for(const StoredProduct& product, const std::vector<CostEvent>& events, const Scope& scope) {
    CostValuationRow row;
    row.product_id = product.id;
    row.product_name = product.name;
    row.barcode = product.barcode;
    row.is_active = product.is_active;
    row.category = product.category.trimmed().isEmpty() ? u"-"_s : product.category;
    // Stock within 1e-6 of a whole number is snapped to it, so 11.9999996 reads as 12. Negative
    // stock is flagged as an anomaly.
    const double whole = std::round(product.stock);
    row.stock = std::fabs(product.stock - whole) <= 1e-6 ? whole : product.stock;
    row.stock_anomaly = row.stock < 0;
    row.base_unit = product.base_unit.trimmed().isEmpty() ? u"pcs"_s : product.base_unit;

    // With receipts, the cost basis is the latest base-unit cost. Without any, the legacy
    // purchase_price_base is used, then cost_price when the first rounds to 0. If both round to 0
    // there is no cost basis and the status is MISSING.
    if (!events.empty()) {
        const CostEvent& latest = events.back();
        row.latest_cost = latest.unit_cost_base_snapshot;
        row.latest_date = latest.received_at;
        row.latest_supplier = latest.supplier_name;
        if (events.size() > 1) row.previous_cost = events[events.size() - 2].unit_cost_base_snapshot;
        row.cost_basis = row.latest_cost;
        row.cost_status = cost_status::kReceipt;
    } else {
        Rupiah legacy = half_up(product.purchase_price_base);
        if (legacy == 0) legacy = half_up(product.cost_price);
        if (legacy != 0) row.cost_basis = legacy;
        row.cost_status = row.cost_basis ? cost_status::kLegacy : cost_status::kMissing;
    }
    // A trend needs two receipts; a product with one receipt is STABLE and one with none is
    // LEGACY.
    if (row.latest_cost && row.previous_cost) {
        row.change_amount = *row.latest_cost - *row.previous_cost;
        row.change_percent = percent_of(*row.change_amount, *row.previous_cost);
        row.trend = *row.change_amount > 0 ? u"UP"_s : *row.change_amount < 0 ? u"DOWN"_s : u"STABLE"_s;
    } else {
        row.trend = events.empty() ? u"LEGACY"_s : u"STABLE"_s;
    }

    // Weighted by base units, in exact integers: sum(qty × cost) / sum(qty), halves up.
    Rupiah weighted = 0;
    // Example: 10 units at 1000 and 30 units at 1200 give 46000 / 40 = 1150. The period minimum
    // and maximum are taken over the same in-scope events.
    for (const CostEvent& event : events) {
        if (!scope.contains(event)) continue;
        ++row.receipt_count;
        row.total_received_qty_base = checked_add(row.total_received_qty_base, event.received_qty_base);
        weighted = checked_add(weighted, checked_mul(event.received_qty_base, event.unit_cost_base_snapshot));
        const Rupiah cost = event.unit_cost_base_snapshot;
        row.period_min = row.period_min ? std::min(*row.period_min, cost) : cost;
        row.period_max = row.period_max ? std::max(*row.period_max, cost) : cost;
    }
    if (row.total_received_qty_base > 0)
        row.weighted_average = round_rupiah(weighted, row.total_received_qty_base, RoundingMode::HalfUp);
    // The value is stock × cost basis, rounded half up, so negative stock gives a negative value.
    // Without a cost basis the value stays empty.
    if (row.cost_basis) row.estimated_stock_value = half_up(row.stock * static_cast<double>(*row.cost_basis));
    return row;
}

// The needle must already be lowercased. A product matches on its name, barcode, id or category,
// or on the supplier, receipt number or purchase order number of any of its events, in scope or
// not.
bool matches_search(const StoredProduct& product, const std::vector<CostEvent>& events, const QString& needle) {
    const QString text = (product.name + u' ' + product.barcode + u' ' + QString::number(product.id) + u' ' +
                          product.category)
                             .toLower();
    if (text.contains(needle)) return true;
    return std::any_of(events.begin(), events.end(), [&needle](const CostEvent& event) {
        return event.supplier_name.toLower().contains(needle) || event.receipt_number.toLower().contains(needle) ||
               event.po_number.toLower().contains(needle);
    });
}

}  // namespace

// Events are ordered by product, then receipt time, receipt id and line id. Within a product the
// last event is therefore the latest receipt, which row_for and history rely on. ?1 binds the
// optional product filter.
std::vector<CostEvent> PurchaseCostValuationModel::events(std::optional<std::int64_t> product_id) const {
    Statement statement(cursor(), kEvents + (product_id ? u" AND i.product_id = ?1"_s : QString()) +
                                      u" ORDER BY i.product_id, r.received_at, r.id, i.id"_s);
    if (product_id) statement.bind(1, *product_id);
    std::vector<CostEvent> found;
    while (statement.step()) found.push_back(event_from(statement));
    return found;
}

// All events are loaded once and grouped per product, then products are walked in name and id
// order.
std::vector<CostValuationRow> PurchaseCostValuationModel::list_products(const CostValuationFilter& filter) const {
    const Scope scope = scope_of(filter.date_from, filter.date_to, filter.supplier_id);
    std::map<std::int64_t, std::vector<CostEvent>> by_product;
    for (CostEvent& event : events(std::nullopt)) by_product[event.product_id].push_back(std::move(event));
    const QString needle = filter.search.trimmed().toLower();
    const std::vector<CostEvent> none;

    std::vector<CostValuationRow> rows;
    Statement statement(cursor(),
                        u"SELECT id, name, barcode, category, is_active, stock, base_unit, purchase_price_base, "
                        u"cost_price FROM products ORDER BY name, id"_s);
    while (statement.step()) {
        StoredProduct product;
        product.id = statement.integer(0);
        product.name = statement.text(1);
        product.barcode = statement.text(2);
        product.category = statement.text(3);
        // A NULL is_active counts as active.
        product.is_active = statement.optional_integer(4).value_or(1) != 0;
        product.stock = statement.real(5);
        product.base_unit = statement.text(6);
        product.purchase_price_base = statement.real(7);
        product.cost_price = statement.real(8);

        // An active_status other than active or inactive shows both kinds. The category must match
        // exactly.
        if (filter.active_status == u"active"_s && !product.is_active) continue;
        if (filter.active_status == u"inactive"_s && product.is_active) continue;
        if (filter.category && product.category != *filter.category) continue;
        const auto found = by_product.find(product.id);
        const std::vector<CostEvent>& events = found == by_product.end() ? none : found->second;
        // With a supplier filter, a product needs at least one event inside the whole scope, dates
        // included. Without one, products with no receipts still appear.
        if (scope.supplier_id &&
            std::none_of(events.begin(), events.end(), [&scope](const CostEvent& e) { return scope.contains(e); }))
            continue;
        if (!needle.isEmpty() && !matches_search(product, events, needle)) continue;
        CostValuationRow row = row_for(product, events, scope);
        // missing_cost is checked only after the row is built, because the status depends on the
        // cost fallback.
        if (filter.missing_cost && row.cost_status != cost_status::kMissing) continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

// products_with_stock counts any non-zero stock, negative stock included. by_category comes out in
// the map's key order.
CostValuationSummary PurchaseCostValuationModel::summarize(const std::vector<CostValuationRow>& rows) {
    CostValuationSummary summary;
    std::map<QString, Rupiah> by_category;
    for (const CostValuationRow& row : rows) {
        if (row.estimated_stock_value) {
            summary.total_estimated_value = checked_add(summary.total_estimated_value, *row.estimated_stock_value);
            by_category[row.category] = checked_add(by_category[row.category], *row.estimated_stock_value);
        }
        if (row.stock != 0) ++summary.products_with_stock;
        if (row.cost_status == cost_status::kMissing) ++summary.products_without_cost;
        if (row.stock_anomaly) ++summary.negative_stock_products;
    }
    summary.by_category.assign(by_category.begin(), by_category.end());

    std::vector<CostValuationRow> valued;
    std::vector<CostValuationRow> changed;
    for (const CostValuationRow& row : rows) {
        if (row.estimated_stock_value) valued.push_back(row);
        if (row.change_amount) changed.push_back(row);
    }
    // stable_sort keeps the incoming name order among ties. Both lists are cut to the top ten:
    // values highest first, price changes by largest absolute amount.
    std::stable_sort(valued.begin(), valued.end(), [](const CostValuationRow& a, const CostValuationRow& b) {
        return *a.estimated_stock_value > *b.estimated_stock_value;
    });
    std::stable_sort(changed.begin(), changed.end(), [](const CostValuationRow& a, const CostValuationRow& b) {
        return std::llabs(*a.change_amount) > std::llabs(*b.change_amount);
    });
    if (valued.size() > 10) valued.resize(10);
    if (changed.size() > 10) changed.resize(10);
    summary.highest_stock_value = std::move(valued);
    summary.largest_price_changes = std::move(changed);
    return summary;
}

CostValuationSummary PurchaseCostValuationModel::summary(const CostValuationFilter& filter) const {
    return summarize(list_products(filter));
}

// The previous cost is tracked over every event, in scope or not. The first entry inside a date
// range therefore still shows its change from the receipt before the range. Entries are reversed
// to put the newest first.
std::vector<CostHistoryEntry> PurchaseCostValuationModel::history(std::int64_t product_id,
                                                                  const std::optional<QString>& date_from,
                                                                  const std::optional<QString>& date_to,
                                                                  std::optional<std::int64_t> supplier_id) const {
    const Scope scope = scope_of(date_from, date_to, supplier_id);
    std::vector<CostHistoryEntry> entries;
    std::optional<Rupiah> previous;
    for (CostEvent& event : events(product_id)) {
        CostHistoryEntry entry;
        entry.previous_unit_cost = previous;
        if (previous) {
            entry.change_amount = event.unit_cost_base_snapshot - *previous;
            entry.change_percent = percent_of(*entry.change_amount, *previous);
        }
        previous = event.unit_cost_base_snapshot;
        if (!scope.contains(event)) continue;
        entry.event = std::move(event);
        entries.push_back(std::move(entry));
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

std::vector<std::pair<std::int64_t, QString>> PurchaseCostValuationModel::suppliers() const {
    std::vector<std::pair<std::int64_t, QString>> found;
    Statement statement(cursor(), u"SELECT id, name FROM suppliers ORDER BY name, id"_s);
    while (statement.step()) found.emplace_back(statement.integer(0), statement.text(1));
    return found;
}

// Blank and NULL categories are left out.
QStringList PurchaseCostValuationModel::categories() const {
    QStringList found;
    Statement statement(cursor(),
                        u"SELECT DISTINCT category FROM products WHERE TRIM(COALESCE(category, '')) <> '' "
                        u"ORDER BY category"_s);
    while (statement.step()) found << statement.text(0);
    return found;
}

}  // namespace talvor
