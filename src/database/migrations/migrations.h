#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "database/connection.h"

namespace talvor {

// One numbered schema step. `apply` issues its statements on the runner's cursor inside the
// runner's transaction and never commits or rolls back itself. A step that rebuilds tables sets
// `rebuilds_tables`: the runner then switches foreign-key enforcement off before its transaction
// and back on afterwards, and the step runs the foreign-key check itself before returning.
struct Migration {
    int version = 0;
    QString name;
    std::function<void(Cursor&)> apply;
    bool rebuilds_tables = false;
};

// The ordered list, each migration kept only when its guard tables exist on `cursor`'s database.
std::vector<Migration> default_migrations(Cursor& cursor);

namespace migrations {
void m01_create_basic_audit_log(Cursor& cursor);
void m02_create_cashier_shifts(Cursor& cursor);
void m03_create_cash_movements(Cursor& cursor);
void m04_link_returns_and_debt_payments_to_cash(Cursor& cursor);
void m05_protect_closed_cashier_shifts(Cursor& cursor);
void m06_stabilize_returns_debts_and_cash_book(Cursor& cursor);
void m07_add_return_inventory_cost_snapshot(Cursor& cursor);
void m08_add_debt_return_breakdown_snapshot(Cursor& cursor);
void m09_add_supervisor_pin_foundation(Cursor& cursor);
void m10_create_held_carts(Cursor& cursor);
void m11_create_transaction_payments(Cursor& cursor);
void m12_create_structured_stock_adjustments(Cursor& cursor);
void m13_create_suppliers_and_purchase_orders(Cursor& cursor);
void m14_create_purchase_receipts(Cursor& cursor);
void m15_create_supplier_payables(Cursor& cursor);
void m16_create_supplier_returns_and_credits(Cursor& cursor);
void m17_create_structured_operating_expenses(Cursor& cursor);
void m18_add_product_lifecycle(Cursor& cursor);
void m19_close_stock_mutation_integrity(Cursor& cursor);
void m20_harden_legacy_sales_ledgers(Cursor& cursor);
void m21_create_member_point_ledger(Cursor& cursor);
void m22_create_manual_discount_snapshots(Cursor& cursor);
void m23_create_product_member_prices(Cursor& cursor);
void m24_create_automatic_product_promotions(Cursor& cursor);
void m25_allow_draft_stock_count_item_correction(Cursor& cursor);
}  // namespace migrations

}  // namespace talvor
