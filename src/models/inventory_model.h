#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "database/base_model.h"

namespace talvor {

// One stock ledger row as the stock screen lists it. The cost fields are absent in a view for a
// user who may not see costs.
struct InventoryMovement {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    QString movement_type;
    double qty_display = 0;
    QString unit;
    double qty_base = 0;
    std::optional<double> purchase_price;
    std::optional<std::int64_t> unit_cost_snapshot;
    // unit_cost_snapshot × qty_base; absent without a snapshot.
    std::optional<double> inventory_value;
    QString supplier;
    QString note;
    QString created_at;
    QString product_name;
};

// Reads of the stock ledger.
class InventoryModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    // Newest created_at first, then highest id.
    std::vector<InventoryMovement> get_recent_movements(int limit = 50) const;
};

}  // namespace talvor
