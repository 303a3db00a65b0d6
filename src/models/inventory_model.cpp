/*
 * Reads the newest rows of the stock ledger, each joined to its product's name, into
 * InventoryMovement values for the stock screen. One query fills every row, and the stock value is
 * derived only for rows that stored a unit cost snapshot.
 */
#include "models/inventory_model.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace talvor {

std::vector<InventoryMovement> InventoryModel::get_recent_movements(int limit) const {
    std::vector<InventoryMovement> movements;
    Cursor& cursor = this->cursor();
    // Clamping to zero keeps a negative limit out of the query, so it yields an empty list. The
    // LEFT JOIN keeps movements whose product row no longer exists.
    cursor.execute(
        u"SELECT m.id, m.product_id, m.movement_type, m.qty_display, m.unit, m.qty_base, m.purchase_price, "
        u"m.unit_cost_snapshot, m.supplier, m.note, m.created_at, p.name "
        u"FROM inventory_movements m LEFT JOIN products p ON p.id = m.product_id "
        u"ORDER BY m.created_at DESC, m.id DESC LIMIT ?"_s,
        std::max(limit, 0));
    while (std::optional<Row> row = cursor.fetchone()) {
        InventoryMovement movement;
        movement.id = row->at(0).toLongLong();
        movement.product_id = row->at(1).toLongLong();
        movement.movement_type = row->at(2).toString();
        movement.qty_display = row->at(3).toDouble();
        movement.unit = row->at(4).toString();
        movement.qty_base = row->at(5).toDouble();
        movement.purchase_price = row->at(6).toDouble();
        // Example: a snapshot of 1200 with qty_base 5 gives inventory_value 6000.0. A null
        // snapshot leaves both fields absent.
        if (!row->at(7).isNull()) {
            movement.unit_cost_snapshot = row->at(7).toLongLong();
            movement.inventory_value = static_cast<double>(*movement.unit_cost_snapshot) * movement.qty_base;
        }
        movement.supplier = row->at(8).toString();
        movement.note = row->at(9).toString();
        movement.created_at = row->at(10).toString();
        movement.product_name = row->at(11).toString();
        movements.push_back(std::move(movement));
    }
    return movements;
}

}  // namespace talvor
