#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/inventory_model.h"
#include "models/product_model.h"
#include "models/stock_mutation_model.h"
#include "utils/outcome.h"

namespace talvor {

// Product lookup, stock-in by base unit or pack, and the latest movements for the stock screen.
class InventoryService {
  public:
    explicit InventoryService(UserRef current_user, std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }

    // Exact barcode (active or not), else the only search hit, else the newest product whose name
    // equals the keyword ignoring case. Costs are dropped for users without `inventory_cost.view`.
    std::optional<Product> find_product(const QString& keyword) const;

    // `unit_type` "pack" books packs when the product has a pack unit holding more than one base
    // unit; anything else books base units. Refusals come back as (false, message); a missing
    // permission is thrown.
    Outcome record_stock_in(const Product& product, std::int64_t qty_display,
                            const QString& unit_type = QStringLiteral("base"), Rupiah purchase_price = 0,
                            const QString& supplier = {}, const QString& note = {},
                            const std::optional<QString>& request_key = std::nullopt) const;

    // Costs are dropped for users without `inventory_cost.view`.
    std::vector<InventoryMovement> get_recent_movements(int limit = 50) const;

  private:
    UserRef current_user_;
    InventoryModel inventory_model_;
    ProductModel product_model_;
    StockMutationModel stock_mutations_;
};

}  // namespace talvor
