#include "models/ledger_check_model.h"
#include "models/ledger_check_rows.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

// Returns written by this version carry a return number; older ones stored their figures per product
// and are left to the stock and sale checks.
std::vector<LedgerDisagreement> LedgerCheckModel::check_returns(const Cursor& cursor) {
    using ledger_check::append;
    using ledger_check::collect;
    // The return's value is its lines' net values.
    std::vector<LedgerDisagreement> found = collect(cursor, u"RETURN_VALUE"_s, uR"sql(
SELECT r.id, COALESCE((SELECT SUM(CAST(ri.refund_amount AS INTEGER)) FROM return_items ri WHERE ri.return_id = r.id), 0)
       AS expected, r.total_return_amount
FROM returns r
WHERE r.return_number IS NOT NULL AND expected <> r.total_return_amount
ORDER BY r.id)sql"_s,
                                                    u"Retur %1: nilai baris %2, nilai retur %3"_s);
    // Goods back in stock: one RETURN_IN row per line of a restocked return, none otherwise.
    append(found, collect(cursor, u"RETURN_STOCK"_s, uR"sql(
SELECT r.id,
       CASE WHEN COALESCE(r.restock, 1) <> 0
            THEN COALESCE((SELECT SUM(CAST(ri.qty_base AS INTEGER)) FROM return_items ri WHERE ri.return_id = r.id), 0)
            ELSE 0 END AS expected,
       COALESCE((SELECT SUM(CAST(m.qty_base AS INTEGER)) FROM inventory_movements m
                 WHERE m.reference_type = 'return' AND m.reference_id = r.id AND m.movement_type = 'RETURN_IN'), 0)
           AS actual
FROM returns r
WHERE r.return_number IS NOT NULL AND expected <> actual
ORDER BY r.id)sql"_s,
                          u"Retur %1: barang kembali %2, mutasi stok %3"_s));
    // Points given back: the return's share, its point summary and its ledger rows agree.
    append(found, collect(cursor, u"RETURN_POINTS"_s, uR"sql(
SELECT r.id, COALESCE(ps.restored_redeemed_points - ps.reversed_earned_points, 0) AS expected,
       COALESCE((SELECT SUM(l.points_delta) FROM member_point_ledger l WHERE l.return_id = r.id), 0) AS actual
FROM returns r LEFT JOIN return_point_summaries ps ON ps.return_id = r.id
WHERE r.return_number IS NOT NULL AND expected <> actual
ORDER BY r.id)sql"_s,
                          u"Retur %1: ringkasan poin %2, ledger poin %3"_s));
    append(found, collect(cursor, u"RETURN_POINTS_RESTORED"_s, uR"sql(
SELECT r.id, COALESCE(ps.restored_redeemed_points, 0) AS expected, COALESCE(r.points_restored_amount, 0)
FROM returns r LEFT JOIN return_point_summaries ps ON ps.return_id = r.id
WHERE r.return_number IS NOT NULL AND expected <> COALESCE(r.points_restored_amount, 0)
ORDER BY r.id)sql"_s,
                          u"Retur %1: poin dipulihkan menurut ringkasan %2, tercatat %3"_s));
    // Cash refunds left the drawer once, for their amount; other refunds moved no cash.
    append(found, collect(cursor, u"RETURN_CASH"_s, uR"sql(
SELECT r.id,
       CASE WHEN r.actual_refund_method = 'Cash' THEN COALESCE(r.actual_refund_amount, 0) ELSE 0 END AS expected,
       COALESCE((SELECT SUM(c.amount) FROM cash_movements c
                 WHERE c.movement_type = 'RETURN_CASH' AND c.reference_type = 'return' AND c.reference_id = r.id), 0)
           AS actual
FROM returns r
WHERE r.return_number IS NOT NULL AND expected <> actual
ORDER BY r.id)sql"_s,
                          u"Retur %1: refund tunai %2, kas keluar %3"_s));
    // No sale line gives back more than it sold.
    append(found, collect(cursor, u"RETURN_QTY"_s, uR"sql(
SELECT ti.id, CAST(ti.qty AS INTEGER) AS expected,
       (SELECT CAST(SUM(CASE WHEN ri.qty_display > 0 THEN ri.qty_display ELSE ri.qty END) AS INTEGER)
        FROM return_items ri WHERE ri.transaction_item_id = ti.id) AS actual
FROM transaction_items ti
WHERE ti.id IN (SELECT transaction_item_id FROM return_items) AND actual > expected
ORDER BY ti.id)sql"_s,
                          u"Item transaksi %1: terjual %2, diretur %3"_s));
    return found;
}

}  // namespace talvor
