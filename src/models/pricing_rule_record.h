#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/statement.h"
#include "utils/money.h"

namespace talvor {

// The product columns a rule list shows beside each rule.
struct RuleProduct {
    QString name;
    Rupiah price = 0;
    Rupiah sell_price_pack = 0;
    QString base_unit;
    QString pack_unit;
    std::int64_t pack_qty = 1;
    bool is_active = true;
};

// Who made a pricing rule, who changed it last and who took it out of force, with the product it
// belongs to when the read joined it. Member prices and promotions keep the same record.
struct PricingRuleRecord {
    bool is_active = true;
    std::int64_t created_by = 0;
    QString created_at;
    std::optional<std::int64_t> updated_by;
    std::optional<QString> updated_at;
    std::optional<std::int64_t> deactivated_by;
    std::optional<QString> deactivated_at;
    std::optional<QString> deactivation_reason;
    std::optional<RuleProduct> product;
};

namespace pricing_rule_record {

// The record's columns of rule table alias `r`, then the product's of alias `p`, in reading order.
const QString& record_columns();
const QString& product_columns();

// Reads the record from `first` on, and the product after it when `with_product`.
void read(const Statement& row, int first, bool with_product, PricingRuleRecord& record);

// The rules read by `select_from` (a SELECT over rule alias `r` joined with product alias `p`, without
// WHERE), optionally of one product and only the active ones, in `order_by` order.
template <class Rule, class ReadRow>
std::vector<Rule> list(const Cursor& cursor, const QString& select_from,
                       std::optional<std::int64_t> product_id, bool include_inactive, const QString& order_by,
                       ReadRow read_row) {
    QString sql = select_from + QStringLiteral(" WHERE 1 = 1");
    if (product_id) sql += QStringLiteral(" AND r.product_id = ?1");
    if (!include_inactive) sql += QStringLiteral(" AND r.is_active = 1");
    Statement statement(cursor, sql + QStringLiteral(" ORDER BY ") + order_by);
    if (product_id) statement.bind(1, *product_id);
    std::vector<Rule> rules;
    while (statement.step())
        rules.push_back(read_row(statement));
    return rules;
}

// The acting user's id for created_by/updated_by/deactivated_by; PermissionError without one.
std::int64_t require_actor_id(const UserRef& actor);

}  // namespace pricing_rule_record
}  // namespace talvor
