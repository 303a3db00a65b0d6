/*
 * Builds the ordered list of schema migrations, pairing each step with the tables that must
 * already exist for it to apply. Only entries whose guard tables are all present on the given
 * database are returned, in version order. A database that lacks a guard table simply skips every
 * step that guard covers.
 */
#include <QStringList>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor {

// The cursor is used here only for table_exists, called once per guard table up to the first
// missing one.
std::vector<Migration> default_migrations(Cursor& cursor) {
    using namespace migrations;
    // These guard lists are shared. `ledgers` is `carts` plus inventory_movements, so each of
    // steps 12 to 25 needs six tables.
    const QStringList returns_debts{QStringLiteral("returns"), QStringLiteral("debt_payments")};
    const QStringList carts{QStringLiteral("transactions"), QStringLiteral("transaction_items"),
                            QStringLiteral("users"), QStringLiteral("products"), QStringLiteral("members")};
    const QStringList ledgers = carts + QStringList{QStringLiteral("inventory_movements")};

    // A migration with its guard; an empty guard, as for step 1, always passes.
    struct Entry {
        Migration migration;
        QStringList guard;
    };
    // Rebuilding steps (14, 16, 24) replace tables that other tables refer to.
    const std::vector<Entry> entries{
        {{1, QStringLiteral("create_basic_audit_log"), m01_create_basic_audit_log}, {}},
        {{2, QStringLiteral("create_cashier_shifts"), m02_create_cashier_shifts},
         {QStringLiteral("transactions")}},
        {{3, QStringLiteral("create_cash_movements"), m03_create_cash_movements},
         {QStringLiteral("transactions"), QStringLiteral("transaction_items")}},
        {{4, QStringLiteral("link_returns_and_debt_payments_to_cash"),
          m04_link_returns_and_debt_payments_to_cash},
         returns_debts},
        {{5, QStringLiteral("protect_closed_cashier_shifts"), m05_protect_closed_cashier_shifts},
         returns_debts},
        {{6, QStringLiteral("stabilize_returns_debts_and_cash_book"),
          m06_stabilize_returns_debts_and_cash_book},
         returns_debts},
        {{7, QStringLiteral("add_return_inventory_cost_snapshot"), m07_add_return_inventory_cost_snapshot},
         returns_debts},
        {{8, QStringLiteral("add_debt_return_breakdown_snapshot"), m08_add_debt_return_breakdown_snapshot},
         returns_debts},
        {{9, QStringLiteral("add_supervisor_pin_foundation"), m09_add_supervisor_pin_foundation},
         returns_debts + QStringList{QStringLiteral("users")}},
        {{10, QStringLiteral("create_held_carts"), m10_create_held_carts}, carts},
        {{11, QStringLiteral("create_transaction_payments"), m11_create_transaction_payments}, carts},
        {{12, QStringLiteral("create_structured_stock_adjustments"), m12_create_structured_stock_adjustments},
         ledgers},
        {{13, QStringLiteral("create_suppliers_and_purchase_orders"),
          m13_create_suppliers_and_purchase_orders},
         ledgers},
        {{14, QStringLiteral("create_purchase_receipts"), m14_create_purchase_receipts, true}, ledgers},
        {{15, QStringLiteral("create_supplier_payables"), m15_create_supplier_payables}, ledgers},
        {{16, QStringLiteral("create_supplier_returns_and_credits"), m16_create_supplier_returns_and_credits,
          true},
         ledgers},
        {{17, QStringLiteral("create_structured_operating_expenses"),
          m17_create_structured_operating_expenses},
         ledgers},
        {{18, QStringLiteral("add_product_lifecycle"), m18_add_product_lifecycle}, ledgers},
        {{19, QStringLiteral("close_stock_mutation_integrity"), m19_close_stock_mutation_integrity}, ledgers},
        {{20, QStringLiteral("harden_legacy_sales_ledgers"), m20_harden_legacy_sales_ledgers}, ledgers},
        {{21, QStringLiteral("create_member_point_ledger"), m21_create_member_point_ledger}, ledgers},
        {{22, QStringLiteral("create_manual_discount_snapshots"), m22_create_manual_discount_snapshots},
         ledgers},
        {{23, QStringLiteral("create_product_member_prices"), m23_create_product_member_prices}, ledgers},
        {{24, QStringLiteral("create_automatic_product_promotions"), m24_create_automatic_product_promotions,
          true},
         ledgers},
        {{25, QStringLiteral("allow_draft_stock_count_item_correction"),
          m25_allow_draft_stock_count_item_correction},
         ledgers},
    };

    // Entries keep their order, so a skipped entry leaves a gap in the versions instead of
    // renumbering the rest. For example, a database with transactions, transaction_items, users,
    // products and members, but without returns, debt_payments or inventory_movements, keeps steps
    // 1, 2, 3, 10 and 11.
    std::vector<Migration> result;
    for (const Entry& entry : entries) {
        bool guard_holds = true;
        for (const QString& table : entry.guard) {
            // The first missing table settles the entry, so the remaining guard tables are not
            // checked.
            if (!schema::table_exists(cursor, table)) {
                guard_holds = false;
                break;
            }
        }
        if (guard_holds) result.push_back(entry.migration);
    }
    return result;
}

}  // namespace talvor
