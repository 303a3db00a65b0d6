#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <utility>

#include "database/connection.h"
#include "utils/money.h"

// Sales written straight into the ledger tables with their pricing snapshots, as checkout leaves
// them, for tests of the readers that rebuild a sale.
namespace talvor::testing {

// One sold line. Money columns are QVariant so a test can store a REAL or a fraction on purpose.
struct StoredLine {
    StoredLine(std::int64_t product, QString product_name)
        : product_id(product), name(std::move(product_name)) {}

    std::int64_t product_id = 0;
    QString name;
    QString sale_unit = QStringLiteral("pcs");
    QString unit_key = QStringLiteral("BASE");
    std::int64_t qty = 1;
    QVariant qty_base;  // null: the line keeps only its qty
    QVariant price;     // effective unit price
    QVariant cost_price = 0;
    QVariant purchase_price_base_snapshot = 0;
    // A member price snapshot with this regular price (needs the sale's member).
    std::optional<Rupiah> regular_price;
    // A promotion snapshot with this unit discount.
    std::optional<Rupiah> unit_promo_discount;
    // A manual discount allocation of this amount.
    std::optional<Rupiah> allocated_discount;
};

class StoredSaleWriter {
  public:
    // `user_id` is the creator of the rules the snapshots point at.
    StoredSaleWriter(Cursor& cursor, std::int64_t user_id) : cursor_(cursor), user_id_(user_id) {}

    std::int64_t add_sale(std::optional<std::int64_t> member_id, Rupiah total, Rupiah gross_profit = 0);
    std::int64_t add_line(std::int64_t sale_id, const StoredLine& line);

  private:
    std::int64_t member_price_rule(std::int64_t product_id, const QString& unit_key, Rupiah regular,
                                   Rupiah member_price);
    std::int64_t promotion_rule(std::int64_t product_id, const QString& unit_key);
    std::int64_t next_number(const QString& table);

    Cursor& cursor_;
    std::int64_t user_id_ = 0;
};

}  // namespace talvor::testing
