/*
 * Settles a product whose stored stock is fractional or negative onto a whole level, inside the
 * caller's transaction. A guarded UPDATE first sets the stock, but only if it still equals the
 * value the caller read. Then one ledger row records the exact fractional change, both levels as
 * stored, and the value change. The returned StockMoved reports the before level truncated to a
 * whole number, while the row keeps it exactly.
 */
#include <QVariant>
#include <cmath>

#include "database/connection.h"
#include "database/write_transaction.h"
#include "models/stock_ledger.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

StockMoved StockLedger::settle_with_cursor(Cursor& cursor, const StockMovement& movement,
                                           double recorded_before, std::int64_t whole_after,
                                           const QString& changed_message) {
    // The product update and the ledger row below must commit or roll back together with the
    // caller's work, so this refuses to run outside a transaction.
    require_transaction(cursor, "StockLedger::settle_with_cursor");
    // A NaN or infinite level could never match the stored stock, and a negative target would
    // break the at-or-above-zero rule, so both are refused with the caller's message.
    if (!std::isfinite(recorded_before) || whole_after < 0) throw ValueError(changed_message);
    // The cost per base unit must lie between 0 and kMaxRupiahAmount inclusive before anything is
    // written.
    if (movement.unit_cost < 0 || movement.unit_cost > kMaxRupiahAmount) {
        throw ValueError(u"Biaya persediaan harus berupa rupiah yang valid."_s);
    }
    // The stored value is compared as it was read: a REAL bound back compares equal to itself.
    cursor.execute(u"UPDATE products SET stock = ?, updated_at = ? WHERE id = ? AND stock = ?"_s,
                   {QVariant::fromValue(whole_after), movement.created_at,
                    QVariant::fromValue(movement.product_id), recorded_before});
    // Zero rows means the product is gone or its stock no longer equals recorded_before. Since the
    // guarded update changed nothing, refusing here leaves the database as it was.
    if (cursor.rowcount() != 1) throw ValueError(changed_message);

    // Example: a stock of -0.5 settled to 0 gives a change of 0.5. With unit_cost 3001 that is
    // 1500.5, which rounds half up to 1501.
    const double change = static_cast<double>(whole_after) - recorded_before;
    const std::optional<Rupiah> value =
        round_real(change * static_cast<double>(movement.unit_cost), RoundingMode::HalfUp);
    // When round_real cannot produce a Rupiah for the product, the settlement is refused and the
    // stock update is left for the caller's transaction to undo.
    if (!value) throw ValueError(u"Biaya persediaan harus berupa rupiah yang valid."_s);
    // An empty reference code is stored as NULL, and reference_id is then NULL as well, even if
    // the movement carries one.
    const QString reference = stock_reference_code(movement.reference);
    // qty_display and qty_base both receive the fractional change as a REAL. purchase_price is
    // fixed at 0 and supplier is empty. qty_before is the stored level unrounded, so that
    // qty_before plus the change equals qty_after.
    cursor.execute(
        u"INSERT INTO inventory_movements (product_id, movement_type, qty_display, unit, qty_base, "
        u"purchase_price, unit_cost_snapshot, supplier, note, created_at, user_id, username_snapshot, "
        u"reference_type, reference_id, adjustment_type, qty_before, qty_after, value_delta) "
        u"VALUES (?, ?, ?, ?, ?, 0, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {QVariant::fromValue(movement.product_id), movement.movement_type, change, movement.unit, change,
         QVariant::fromValue(movement.unit_cost), movement.note, movement.created_at,
         movement.user_id ? QVariant::fromValue(*movement.user_id) : QVariant(),
         movement.user_id ? QVariant(movement.username) : QVariant(),
         reference.isEmpty() ? QVariant() : QVariant(reference),
         reference.isEmpty() || !movement.reference_id ? QVariant() : QVariant::fromValue(*movement.reference_id),
         movement.adjustment_type ? QVariant(*movement.adjustment_type) : QVariant(), recorded_before,
         QVariant::fromValue(whole_after), QVariant::fromValue(*value)});
    StockMoved moved;
    moved.movement_id = cursor.lastrowid();
    // trunc moves toward zero: 2.7 becomes 2 and -0.5 becomes 0. Only the returned value is whole;
    // the ledger row keeps the exact level.
    moved.qty_before = static_cast<std::int64_t>(std::trunc(recorded_before));
    moved.qty_after = whole_after;
    moved.value_delta = *value;
    return moved;
}

}  // namespace talvor
