/*
 * Supplies the audit columns every pricing rule table shares and the joined product columns as
 * SELECT fragments, and reads them back from a row at a given offset into a PricingRuleRecord. The
 * two column lists and read() must keep the same order: read takes eight record columns from
 * `first`, then seven product columns straight after. require_actor_id turns the acting user into
 * the id written to the created, updated and deactivated fields.
 */
#include "models/pricing_rule_record.h"

#include "access/permission_service.h"
#include "database/statement.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::pricing_rule_record {

const QString& record_columns() {
    static const QString columns =
        u"r.is_active, r.created_by, r.created_at, r.updated_by, r.updated_at, r.deactivated_by, "
        "r.deactivated_at, r.deactivation_reason"_s;
    return columns;
}
const QString& product_columns() {
    static const QString columns =
        u"p.name, p.price, p.sell_price_pack, p.base_unit, p.pack_unit, p.pack_qty, p.is_active"_s;
    return columns;
}

// `first` is where the record columns start in the row; a member price rule reads its five own
// columns first, so it passes 5 and any product columns begin at 13.
void read(const Statement& row, int first, bool with_product, PricingRuleRecord& record) {
    record.is_active = row.integer(first) != 0;
    record.created_by = row.integer(first + 1);
    record.created_at = row.text(first + 2);
    record.updated_by = row.optional_integer(first + 3);
    record.updated_at = row.optional_text(first + 4);
    record.deactivated_by = row.optional_integer(first + 5);
    record.deactivated_at = row.optional_text(first + 6);
    record.deactivation_reason = row.optional_text(first + 7);
    if (!with_product) return;
    const int at = first + 8;
    RuleProduct product;
    product.name = row.text(at);
    product.price = row.money(at + 1);
    product.sell_price_pack = row.money(at + 2);
    product.base_unit = row.text(at + 3);
    product.pack_unit = row.text(at + 4);
    // A NULL pack content counts as 1 and a NULL product is_active as active.
    product.pack_qty = row.optional_integer(at + 5).value_or(1);
    product.is_active = row.optional_integer(at + 6).value_or(1) != 0;
    record.product = std::move(product);
}

std::int64_t require_actor_id(const UserRef& actor) {
    const NormalizedUser user = PermissionService::normalize_user(actor);
    // A missing, zero or negative id is refused, so 0 never lands in an actor column.
    if (!user.id || *user.id <= 0) throw PermissionError(SessionRegistry::kInvalidUserMessage);
    return *user.id;
}

}  // namespace talvor::pricing_rule_record
