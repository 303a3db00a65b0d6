#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "utils/money.h"

// The product records that screens and services pass around; ProductModel reads and writes them.
namespace talvor {

// Who took a product off sale or back on, when, and why. The last deactivation stays on record
// after a reactivation.
struct ProductLifecycle {
    std::optional<QString> deactivated_at;
    std::optional<std::int64_t> deactivated_by;
    std::optional<QString> deactivation_reason;
    std::optional<QString> reactivated_at;
    std::optional<std::int64_t> reactivated_by;

    bool empty() const {
        return !deactivated_at && !deactivated_by && !deactivation_reason && !reactivated_at &&
               !reactivated_by;
    }
};

// The product record every read returns. Selling prices are whole rupiah. Purchase costs stay
// fractional (a pack price divided by its content keeps its fraction until a ledger row snapshots
// it), and they are absent in a view for a user who may not see costs.
struct Product {
    std::int64_t id = 0;
    std::optional<QString> barcode;
    QString name;
    std::optional<QString> category;
    std::optional<double> cost_price;
    Rupiah price = 0;
    std::int64_t stock = 0;
    QString base_unit = QStringLiteral("pcs");
    QString pack_unit;
    std::int64_t pack_qty = 1;
    std::optional<double> purchase_price_pack;
    // The stored value, else the cost price when that is null or 0.
    std::optional<double> purchase_price_base;
    Rupiah sell_price_pack = 0;
    double minimum_stock = 0;
    bool is_active = true;

    // Base purchase price, else cost price, 0 when hidden: what the screens show as "Harga beli".
    double unit_cost() const;
    // unit_cost() in whole rupiah, fraction dropped: the one cost every price, snapshot and profit uses.
    Rupiah whole_unit_cost() const;
    bool low_stock() const { return minimum_stock > 0 && static_cast<double>(stock) <= minimum_stock; }
    bool out_of_stock() const { return stock <= 0; }

    // Empty for a product never taken off sale.
    const ProductLifecycle& lifecycle() const;
    void set_lifecycle(ProductLifecycle lifecycle);

  private:
    // Shared and immutable, null when empty: a record of a loaded catalogue stays small (the
    // product page keeps 100,000 of them), and copies share it.
    std::shared_ptr<const ProductLifecycle> lifecycle_;
};

// The metadata a product write takes. The stock never travels here: it moves only through the
// stock ledger (StockMutationModel).
struct ProductFields {
    QString barcode;  // empty is stored as null
    QString name;
    QString category;
    // Only the fallback of the base purchase price: every write stores cost_price equal to it.
    double cost_price = 0;
    Rupiah price = 0;
    QString base_unit = QStringLiteral("pcs");
    QString pack_unit;
    std::int64_t pack_qty = 1;
    double purchase_price_pack = 0;
    // Absent: the pack price divided by the content when a pack price is given, else cost_price.
    std::optional<double> purchase_price_base;
    Rupiah sell_price_pack = 0;
    double minimum_stock = 0;
};

// Unit and price fields after normalisation, as they are stored.
struct NormalizedUnitFields {
    double cost_price = 0;
    QString base_unit;
    QString pack_unit;
    std::int64_t pack_qty = 1;
    double purchase_price_pack = 0;
    double purchase_price_base = 0;
    Rupiah sell_price_pack = 0;
};

struct ProductSummary {
    std::int64_t total_products = 0;
    std::int64_t total_stock = 0;
    // Cost figures: absent for a user who may not see inventory costs.
    std::optional<Rupiah> inventory = 0;
    std::optional<Rupiah> potential_profit = 0;
    std::int64_t low_stock = 0;
    std::int64_t out_of_stock = 0;
    std::int64_t margin_problem = 0;
};

// The figures the product page shows above its table, counted from records already read instead
// of two more passes over the table. Over every product they are get_summary's counts and
// get_categories' list; a legacy fractional stock counts the way the record's low_stock() and
// out_of_stock() show it.
struct ProductOverview {
    std::int64_t total_products = 0;
    std::int64_t low_stock = 0;
    std::int64_t out_of_stock = 0;
    QStringList categories;  // distinct and not blank, ordered like get_categories
};
ProductOverview overview_of(const std::vector<Product>& products);

}  // namespace talvor
