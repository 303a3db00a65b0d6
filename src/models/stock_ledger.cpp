/*
 * Turns stock-movement enums into their stored codes and writes stock changes. move_with_cursor
 * changes a product's stock only if it still sits at the level the caller expects, then calls
 * append_with_cursor to add the matching inventory_movements row. append_with_cursor checks the
 * costs and inserts that row, filling the level and value columns only when the movement asks for
 * them. Both run on the caller's cursor inside its open transaction.
 */
#include "models/stock_ledger.h"

#include <QVariant>

#include "database/connection.h"
#include "database/write_transaction.h"
#include "models/refusals.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The stored direction; absent for a movement that does not record one.
std::optional<QString> direction_code(StockDirection direction) {
    // Unset falls out of the switch so that the movement stores no direction.
    switch (direction) {
        case StockDirection::In:
            return u"IN"_s;
        case StockDirection::Out:
            return u"OUT"_s;
        case StockDirection::Unset:
            break;
    }
    return std::nullopt;
}

}  // namespace

// None maps to an empty code, which append_with_cursor stores as null along with a null reference
// id. Some codes differ from the enum names: Sale is "transaction" and CustomerReturn is "return".
QString stock_reference_code(StockReference reference) {
    switch (reference) {
        case StockReference::None:
            return {};
        case StockReference::ProductOpeningStock:
            return u"product_opening_stock"_s;
        case StockReference::ManualStockIn:
            return u"manual_stock_in"_s;
        case StockReference::Sale:
            return u"transaction"_s;
        case StockReference::StockAdjustment:
            return u"stock_adjustment"_s;
        case StockReference::PurchaseReceipt:
            return u"purchase_receipt"_s;
        case StockReference::SupplierReturn:
            return u"supplier_return"_s;
        case StockReference::CustomerReturn:
            return u"return"_s;
        case StockReference::StockCount:
            return u"stock_count"_s;
    }
    return {};
}

StockMoved StockLedger::move_with_cursor(Cursor& cursor, const StockMovement& movement,
                                         std::int64_t expected_before, const QString& changed_message) {
    // Refuses any cursor outside a transaction, so the stock update and its ledger row commit or
    // fail together.
    require_transaction(cursor, "StockLedger::move_with_cursor");
    const std::int64_t after = checked_add(expected_before, movement.stock_delta);
    // A move that would leave the stock below zero gets the same refusal as a level that changed.
    if (after < 0) throw ValueError(changed_message);
    // The level read is the whole part of the stored stock; a fraction an older version left moves
    // along with it instead of making the level look changed.
    cursor.execute(u"UPDATE products SET stock = COALESCE(stock, 0) + ?1, updated_at = ?2 WHERE id = ?3 "
                   u"AND COALESCE(stock, 0) >= ?4 AND COALESCE(stock, 0) < ?4 + 1"_s,
                   movement.stock_delta, movement.created_at, movement.product_id, expected_before);
    // No matching row means the level moved since it was read. For example, with expected_before 5
    // and delta -3, the row matches when the stored stock is anywhere from 5 up to but not
    // including 6. A stored 5.4 becomes 2.4, while a stored 4 matches nothing and throws.
    if (cursor.rowcount() != 1) throw ValueError(changed_message);
    StockMoved moved;
    moved.movement_id = append_with_cursor(cursor, movement, expected_before);
    moved.qty_before = expected_before;
    moved.qty_after = after;
    // The value is the quantity delta times the unit cost. For example, -3 × 1000 gives -3000. It
    // is 0 when the movement records no value.
    moved.value_delta = movement.records_value ? checked_mul(movement.stock_delta, movement.unit_cost) : 0;
    return moved;
}

std::int64_t StockLedger::append_with_cursor(Cursor& cursor, const StockMovement& movement,
                                             std::int64_t qty_before) {
    require_transaction(cursor, "StockLedger::append_with_cursor");
    // Refuses any unit cost or purchase price that falls outside the range from 0 to
    // kMaxRupiahAmount before anything is written.
    if (movement.unit_cost < 0 || movement.unit_cost > kMaxRupiahAmount || movement.purchase_price < 0 ||
        movement.purchase_price > kMaxRupiahAmount) {
        throw ValueError(refusals::kInventoryCost);
    }
    const std::int64_t after = checked_add(qty_before, movement.stock_delta);
    const QString reference = stock_reference_code(movement.reference);
    const std::optional<std::int64_t> reference_id =
        reference.isEmpty() ? std::nullopt : movement.reference_id;
    // Before and after levels are stored only for movements that record levels; otherwise both
    // columns are null.
    const std::optional<std::int64_t> before_value =
        movement.records_levels ? std::optional(qty_before) : std::nullopt;
    const std::optional<std::int64_t> after_value =
        movement.records_levels ? std::optional(after) : std::nullopt;
    const std::optional<Rupiah> value_delta =
        movement.records_value ? std::optional(checked_mul(movement.stock_delta, movement.unit_cost))
                               : std::nullopt;
    // The username snapshot is kept only when there is a user_id; a zero user_id stores null.
    cursor.execute(
        u"INSERT INTO inventory_movements (product_id, movement_type, qty_display, unit, qty_base, "
        u"purchase_price, unit_cost_snapshot, supplier, note, created_at, user_id, username_snapshot, "
        u"reference_type, reference_id, adjustment_type, qty_before, qty_after, value_delta, direction, "
        u"supplier_id, purchase_receipt_item_id, supplier_return_item_id, request_key) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        movement.product_id, movement.movement_type, movement.qty_display, movement.unit, movement.qty_base,
        movement.purchase_price, movement.unit_cost, movement.supplier, movement.note, movement.created_at,
        movement.user_id, movement.user_id ? std::optional(movement.username) : std::nullopt,
        null_if_empty(reference), reference_id, movement.adjustment_type, before_value, after_value,
        value_delta, direction_code(movement.direction), movement.supplier_id,
        movement.purchase_receipt_item_id, movement.supplier_return_item_id, movement.request_key);
    // Returns the id of the new ledger row, which move_with_cursor reports as movement_id.
    return cursor.lastrowid();
}

}  // namespace talvor
