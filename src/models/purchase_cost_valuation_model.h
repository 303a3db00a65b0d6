#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "database/base_model.h"
#include "models/purchasing.h"

namespace talvor {

// What the shop pays for its goods, read back from the goods receipts: per product the latest and
// previous cost of one base unit, the trend, the weighted average in a period and the stock valued
// at the latest known cost. It writes nothing; every call recomputes.
class PurchaseCostValuationModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    // One row per product, ordered by name then id.
    std::vector<CostValuationRow> list_products(const CostValuationFilter& filter = {}) const;
    CostValuationSummary summary(const CostValuationFilter& filter = {}) const;
    // The product's events in scope with the change from the event before each, newest first.
    std::vector<CostHistoryEntry> history(std::int64_t product_id, const std::optional<QString>& date_from = {},
                                          const std::optional<QString>& date_to = {},
                                          std::optional<std::int64_t> supplier_id = {}) const;
    // Every supplier, active or not, by name then id.
    std::vector<std::pair<std::int64_t, QString>> suppliers() const;
    QStringList categories() const;

    static CostValuationSummary summarize(const std::vector<CostValuationRow>& rows);

  private:
    std::vector<CostEvent> events(std::optional<std::int64_t> product_id) const;
};

}  // namespace talvor
