#include "models/stock_ledger.h"

#include <QVariant>

#include "database/connection.h"
#include "database/write_transaction.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

QVariant optional_value(const std::optional<std::int64_t>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant optional_text(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant direction_value(StockDirection direction) {
    switch (direction) {
        case StockDirection::In:
            return u"IN"_s;
        case StockDirection::Out:
            return u"OUT"_s;
        case StockDirection::Unset:
            break;
    }
    return {};
}

}  // namespace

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
        case StockReference::StockCount:
            return u"stock_count"_s;
    }
    return {};
}

StockMoved StockLedger::move_with_cursor(Cursor& cursor, const StockMovement& movement,
                                         std::int64_t expected_before, const QString& changed_message) {
    require_transaction(cursor, "StockLedger::move_with_cursor");
    const std::int64_t after = checked_add(expected_before, movement.stock_delta);
    if (after < 0) throw ValueError(changed_message);
    cursor.execute(u"UPDATE products SET stock = ?, updated_at = ? WHERE id = ? AND COALESCE(stock, 0) = ?"_s,
                   {QVariant::fromValue(after), movement.created_at, QVariant::fromValue(movement.product_id),
                    QVariant::fromValue(expected_before)});
    if (cursor.rowcount() != 1) throw ValueError(changed_message);
    StockMoved moved;
    moved.movement_id = append_with_cursor(cursor, movement, expected_before);
    moved.qty_before = expected_before;
    moved.qty_after = after;
    moved.value_delta = movement.records_value ? checked_mul(movement.stock_delta, movement.unit_cost) : 0;
    return moved;
}

std::int64_t StockLedger::append_with_cursor(Cursor& cursor, const StockMovement& movement,
                                             std::int64_t qty_before) {
    require_transaction(cursor, "StockLedger::append_with_cursor");
    if (movement.unit_cost < 0 || movement.unit_cost > kMaxRupiahAmount || movement.purchase_price < 0 ||
        movement.purchase_price > kMaxRupiahAmount) {
        throw ValueError(u"Biaya persediaan harus berupa rupiah yang valid."_s);
    }
    const std::int64_t after = checked_add(qty_before, movement.stock_delta);
    const QString reference = stock_reference_code(movement.reference);
    const QVariant reference_type = reference.isEmpty() ? QVariant() : QVariant(reference);
    const QVariant reference_id = reference.isEmpty() ? QVariant() : optional_value(movement.reference_id);
    const QVariant before_value = movement.records_levels ? QVariant::fromValue(qty_before) : QVariant();
    const QVariant after_value = movement.records_levels ? QVariant::fromValue(after) : QVariant();
    const QVariant value_delta =
        movement.records_value ? QVariant::fromValue(checked_mul(movement.stock_delta, movement.unit_cost))
                               : QVariant();
    cursor.execute(
        u"INSERT INTO inventory_movements (product_id, movement_type, qty_display, unit, qty_base, "
        u"purchase_price, unit_cost_snapshot, supplier, note, created_at, user_id, username_snapshot, "
        u"reference_type, reference_id, adjustment_type, qty_before, qty_after, value_delta, direction, "
        u"supplier_id, purchase_receipt_item_id, supplier_return_item_id, request_key) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {QVariant::fromValue(movement.product_id),
         movement.movement_type,
         QVariant::fromValue(movement.qty_display),
         movement.unit,
         QVariant::fromValue(movement.qty_base),
         QVariant::fromValue(movement.purchase_price),
         QVariant::fromValue(movement.unit_cost),
         movement.supplier,
         movement.note,
         movement.created_at,
         optional_value(movement.user_id),
         movement.user_id ? QVariant(movement.username) : QVariant(),
         reference_type,
         reference_id,
         optional_text(movement.adjustment_type),
         before_value,
         after_value,
         value_delta,
         direction_value(movement.direction),
         optional_value(movement.supplier_id),
         optional_value(movement.purchase_receipt_item_id),
         optional_value(movement.supplier_return_item_id),
         optional_text(movement.request_key)});
    return cursor.lastrowid();
}

}  // namespace talvor
