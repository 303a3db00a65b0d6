/*
 * Wraps the inventory, product and stock-mutation models for the stock screen and checks the
 * session's permissions before each read or write. Lookups and movement lists remove cost figures
 * for users without the cost-view permission. Stock-in turns the quantity shown on screen into
 * base units and passes the request to the mutation model. A PermissionError or ValueError from
 * that model comes back as a refusal.
 */
#include "services/inventory_service.h"

#include "access/permission_service.h"
#include "models/product_model.h"
#include "models/refusals.h"
#include "utils/errors.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr QStringView kView = u"stock_count.view";
constexpr QStringView kCostView = u"inventory_cost.view";

}  // namespace

// The inventory model is built first and hands its database to the other two models. This works
// because `inventory_model_` is declared before them, so its `db()` exists when they are
// constructed.
InventoryService::InventoryService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)),
      inventory_model_(db),
      product_model_(inventory_model_.db()),
      stock_mutations_(inventory_model_.db()) {}

// The lookup order is an exact barcode, then a single search hit, then the first hit in search
// order whose case-folded name equals the keyword. A keyword that is blank after trimming returns
// nothing without running any query.
std::optional<Product> InventoryService::find_product(const QString& keyword) const {
    PermissionService::require(current_user_, kView);
    const QString text = keyword.trimmed();
    if (text.isEmpty()) return std::nullopt;
    std::optional<Product> found = product_model_.get_by_barcode(text);
    if (!found) {
        const std::vector<Product> hits = product_model_.search(text);
        // When the search finds several products, the name must match the whole keyword. For
        // example, "gula" with hits "Gula Aren" and "Gula" picks "Gula". When the search finds
        // none, the loop does nothing and the result stays empty.
        if (hits.size() == 1) {
            found = hits.front();
        } else {
            const QString folded = text.toCaseFolded();
            for (const Product& product : hits) {
                if (product.name.toCaseFolded() == folded) {
                    found = product;
                    break;
                }
            }
        }
    }
    // A product that was not found, or one seen by a user with cost access, is returned as it is;
    // everyone else gets a copy without costs.
    if (!found || PermissionService::has_permission(current_user_, kCostView)) return found;
    return ProductModel::without_costs(std::move(*found));
}

Outcome InventoryService::record_stock_in(const Product& product, std::int64_t qty_display,
                                          const QString& unit_type, Rupiah purchase_price,
                                          const QString& supplier, const QString& note,
                                          const std::optional<QString>& request_key) const {
    PermissionService::require(current_user_, u"inventory.manage");
    // These checks return refusals instead of throwing; only the permission check above throws.
    if (qty_display <= 0) return Outcome::refused(u"Qty masuk harus bilangan bulat lebih dari 0."_s);
    if (purchase_price < 0) return Outcome::refused(u"Harga beli tidak boleh negatif."_s);

    // A blank base unit is recorded as "pcs".
    const QString base_unit = product.base_unit.trimmed().isEmpty() ? u"pcs"_s : product.base_unit;
    const std::int64_t pack_qty = product.pack_qty;
    // Pack mode needs all three conditions; otherwise the quantity counts as base units. For
    // example, "pack" on a product whose pack holds 1 unit still books base units.
    const bool pack_mode = unit_type == u"pack"_s && !product.pack_unit.isEmpty() && pack_qty > 1;
    const QString reason = note.trimmed();
    // The reason is checked only after the quantity and price checks, so those refusals come
    // first.
    if (reason.isEmpty()) return Outcome::refused(refusals::kStockInReason);

    try {
        ManualStockIn request;
        request.product_id = product.id;
        // For example, 3 packs of 12 are recorded as 36 base units, with a display quantity of 3
        // in the pack unit.
        request.qty_base = pack_mode ? checked_mul(qty_display, pack_qty) : qty_display;
        request.qty_display = qty_display;
        request.unit = pack_mode ? product.pack_unit : base_unit;
        request.purchase_price = purchase_price;
        // A price of zero leaves `unit_cost` unset. In pack mode the cost is derived from the pack
        // price and the pack size.
        if (purchase_price > 0)
            request.unit_cost = pack_mode ? pack_unit_cost(purchase_price, pack_qty) : purchase_price;
        request.supplier = supplier;
        request.reason = reason;
        request.request_key = request_key;
        stock_mutations_.manual_stock_in(request, current_user_);
    } catch (const PermissionError& error) {
        return Outcome::refused(error.message());
    } catch (const ValueError& error) {
        return Outcome::refused(error.message());
    }
    return Outcome::success();
}

std::vector<InventoryMovement> InventoryService::get_recent_movements(int limit) const {
    PermissionService::require(current_user_, kView);
    std::vector<InventoryMovement> movements = inventory_model_.get_recent_movements(limit);
    if (!PermissionService::has_permission(current_user_, kCostView)) {
        // Each movement loses all three money fields, so no cost can be worked out from the ones
        // that remain.
        for (InventoryMovement& movement : movements) {
            movement.purchase_price.reset();
            movement.unit_cost_snapshot.reset();
            movement.inventory_value.reset();
        }
    }
    return movements;
}

}  // namespace talvor
