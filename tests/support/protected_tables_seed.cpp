/*
 * Supplies one SQL script that fills the tables with a small set of linked rows. It holds an admin
 * and a kasir, an open shift, a member, and three products of which one is deactivated. Around a
 * single sale it adds the sale's item, return, debt payment, stock movement, points, discounts,
 * member price, promotion and held-cart records, plus two stock counts. The string is built once
 * and shared by reference.
 */
#include "support/protected_tables_seed.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {

const QString& protected_tables_seed() {
    // A function-local static is initialized on the first call, once even across threads, and
    // lives until exit, so the returned reference never dangles. The rows point at one another by
    // fixed ids: transaction 1 belongs to member 1 and shift 1, its item 1 sells product 1, and
    // return 1 and debt payment 1 refer to transaction 1. Held cart 1 sits in shift 1 and holds
    // product 1, and both stock counts count product 1. The amounts agree with each other: the
    // discount summary takes 1000 off a gross 11000 for a net 10000. The member price of 10000 is
    // 2000 under the regular 12000, and return 1 refunds 4000 in cash with debt staying at 0.
    // Several INSERTs give no column list, so their VALUES follow each table's column order and
    // must change whenever that order or count does. Stock count 2 is marked completed by the last
    // UPDATE, after its item exists. Count 1 keeps the status the table gives by default.
    static const QString seed =
        uR"sql(
INSERT INTO users (id, username, password_hash, role) VALUES (1, 'admin', 'x', 'admin'), (2, 'kasir', 'x', 'kasir');
INSERT INTO cashier_shifts (id, user_id, username_snapshot, role_snapshot, opening_cash, opened_at, status, opened_by)
    VALUES (1, 1, 'admin', 'admin', 0, '2025-01-01 01:00:00', 'OPEN', 1);
INSERT INTO members (id, name) VALUES (1, 'Budi');
INSERT INTO products (id, barcode, name, price) VALUES (1, '8991001', 'Kopi', 12000), (2, NULL, 'Teh', 5000);
INSERT INTO products (id, name, price, is_active, deactivated_at, deactivated_by, deactivation_reason)
    VALUES (3, 'Gula', 8000, 0, '2025-01-01 02:00:00', 1, 'Tidak dijual');
INSERT INTO transactions (id, invoice, total, cash, change_amount, member_id, member_name, shift_id, created_at)
    VALUES (1, 'INV-20250101-000001', 10000, 10000, 0, 1, 'Budi', 1, '2025-01-01 03:00:00');
INSERT INTO transaction_items (id, transaction_id, product_id, product_name, price, qty, qty_base, subtotal)
    VALUES (1, 1, 1, 'Kopi', 10000, 1, 1, 10000);
INSERT INTO returns (id, return_number, transaction_id, invoice, reason, refund_method, total_return_amount, debt_reduction_amount,
                     actual_refund_amount, actual_refund_method, debt_before, debt_after)
    VALUES (1, 'RET-00000001', 1, 'INV-20250101-000001', 'Rusak', 'Cash', 4000, 0, 4000, 'Cash', 0, 0);
INSERT INTO return_items (id, return_id, product_id, transaction_item_id, product_name, qty, qty_base, subtotal)
    VALUES (1, 1, 1, 1, 'Kopi', 1, 1, 5000);
INSERT INTO debt_payments (id, transaction_id, amount, payment_method, request_key)
    VALUES (1, 1, 1000, 'Cash', 'DEBT-1');
INSERT INTO inventory_movements (id, product_id, movement_type, qty_base, request_key)
    VALUES (1, 1, 'SALE_OUT', 1, 'SALE-1:SALE:1');
INSERT INTO member_point_ledger (id, member_id, event_type, points_delta, transaction_id, source_type, source_id,
                                 policy_version, request_key, created_at)
    VALUES (1, 1, 'SALE_EARN', 100, 1, 'transaction', 1, 'POINTS_POLICY_V1', 'SALE-1:EARN', '2025-01-01 03:00:00');
INSERT INTO transaction_point_summaries
    VALUES (1, 1, 0, 0, 1000, 0, 1000, 100, 100, 'POINTS_POLICY_V1', 'SALE-1', 'COMPLETE', '2025-01-01 03:00:00');
INSERT INTO return_point_summaries
    VALUES (1, 1, 1, 40, 0, 4000, 4000, 4000, 400, 100, 60, 'POINTS_POLICY_V1', 'COMPLETE', '2025-01-02 03:00:00');
INSERT INTO transaction_discount_summaries (transaction_id, discount_mode, requested_value, resolved_discount_amount,
        gross_subtotal, net_total, gross_profit_before_discount, gross_profit_after_discount, reason, policy_version,
        created_by, created_at)
    VALUES (1, 'NOMINAL', 1000, 1000, 11000, 10000, 2000, 1000, 'Pelanggan tetap', 'MANUAL_DISCOUNT_POLICY_V1', 1,
            '2025-01-01 03:00:00');
INSERT INTO transaction_item_discount_allocations VALUES (1, 1, 11000, 1000, 10000, 1, '2025-01-01 03:00:00');
INSERT INTO return_item_discount_allocations VALUES (1, 1, 1, 4000, 0, 4000, 0, '2025-01-02 03:00:00');
INSERT INTO held_carts (id, shift_id, user_id, label, total_item_snapshot, total_snapshot, created_at)
    VALUES (1, 1, 1, 'Antrean #001', 1, 0, '2025-01-01 04:00:00');
INSERT INTO held_cart_items (id, held_cart_id, product_id, product_name_snapshot, sale_unit, conversion_qty, qty,
                             qty_base, unit_price_snapshot, subtotal_snapshot)
    VALUES (1, 1, 1, 'Kopi', 'pcs', 1, 1, 1, 10000, 10000);
INSERT INTO held_cart_discount_summaries
    VALUES (1, 'NOMINAL', 9000, 9000, 9000, 0, 'Hadiah', 'MANUAL_DISCOUNT_POLICY_V1', '2025-01-01 04:00:00');
INSERT INTO product_member_prices (id, product_id, sale_unit, regular_price_snapshot, member_price, created_by,
                                   created_at)
    VALUES (1, 1, 'BASE', 12000, 10000, 1, '2025-01-01 00:00:00');
INSERT INTO transaction_item_member_price_snapshots
    VALUES (1, 1, 1, 1, 'BASE', 12000, 10000, 2000, 1, 2000, 'MEMBER_PRICE_POLICY_V1', '2025-01-01 03:00:00');
INSERT INTO held_cart_item_member_price_snapshots
    VALUES (1, 1, 1, 1, 'BASE', 12000, 10000, 2000, 1, 2000, 'MEMBER_PRICE_POLICY_V1', '2025-01-01 04:00:00');
INSERT INTO product_promotion_rules (id, promo_code, name, product_id, sale_unit, customer_scope, discount_mode,
        requested_value, minimum_qty, starts_at, ends_at, priority, created_by, created_at)
    VALUES (1, 'KOPI1000', 'Diskon Kopi', 1, 'BASE', 'ALL', 'NOMINAL', 1000, 1, '2025-01-01 00:00:00',
            '2025-02-01 00:00:00', 0, 1, '2025-01-01 00:00:00');
INSERT INTO transaction_item_promotion_snapshots
    VALUES (1, 1, 1, 'KOPI1000', 'Diskon Kopi', 'ALL', 'BASE', 0, 'NOMINAL', 1000, 1, 10000, 1000, 1, 1000, 9000,
            'AUTOMATIC_PROMOTION_POLICY_V1', '2025-01-01 03:00:00');
INSERT INTO held_cart_item_promotion_snapshots
    VALUES (1, 1, 1, 'KOPI1000', 'Diskon Kopi', 10000, 1000, 1, 1000, 9000, 'ELIGIBLE_AT_HOLD',
            'AUTOMATIC_PROMOTION_POLICY_V1', '2025-01-01 04:00:00');
INSERT INTO return_item_promotion_allocations VALUES (1, 1, 1, 1000, 1000, 1000, 4000, '2025-01-02 03:00:00');
INSERT INTO stock_counts (id, user_id, username_snapshot, created_at)
    VALUES (1, 1, 'admin', '2025-01-03 00:00:00'), (2, 1, 'admin', '2025-01-03 00:00:00');
INSERT INTO stock_count_items (id, stock_count_id, product_id, product_name_snapshot, system_qty_base,
        physical_qty_base, variance_qty_base, unit_cost_snapshot, value_delta, reason, created_at, updated_at)
    VALUES (1, 1, 1, 'Kopi', 5, 4, -1, 100, -100, 'Hilang', '2025-01-03 00:00:00', '2025-01-03 00:00:00'),
           (2, 2, 1, 'Kopi', 5, 5, 0, 100, 0, NULL, '2025-01-03 00:00:00', '2025-01-03 00:00:00');
UPDATE stock_counts SET status = 'COMPLETED', completed_at = '2025-01-03 01:00:00' WHERE id = 2;
)sql"_s;
    // Every call returns the same object.
    return seed;
}

}  // namespace talvor::testing
