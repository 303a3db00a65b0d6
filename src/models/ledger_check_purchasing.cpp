/*
 * Checks purchasing records against what they should have moved, using one UNION ALL query. The
 * query's six branches each tag their rows with a kind: receipt stock, receipt value, PO received
 * quantity, receipt total, supplier invoice balance and supplier return stock. Rows come back
 * sorted by kind, then id. The loop reads each row and picks the message that matches its kind.
 */
#include "database/statement.h"
#include "models/ledger_check_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

// Rows of (kind, id, expected, actual) wherever a receipt, a supplier invoice or a supplier return and
// what it should have moved disagree.
std::vector<LedgerDisagreement> LedgerCheckModel::check_purchase_receipts(const Cursor& cursor) {
    // RECEIPT_STOCK counts only PURCHASE_RECEIPT movements that point back to the item's own
    // receipt. RECEIPT_VALUE counts value_delta from any movement of the item. Example:
    // received_qty_base 12 at unit cost 500 expects a value of 6000. PO_RECEIVED leaves damaged
    // quantity out of the received total. RETURN_STOCK covers only COMPLETED returns, and
    // returning 3 base units expects a stock change of -3.
    Statement statement(cursor, uR"sql(
SELECT 'RECEIPT_STOCK', i.id, i.received_qty_base, COALESCE(SUM(m.qty_after - m.qty_before), 0)
FROM purchase_receipt_items i
LEFT JOIN inventory_movements m
    ON m.purchase_receipt_item_id = i.id AND m.movement_type = 'PURCHASE_RECEIPT'
    AND m.reference_type = 'purchase_receipt' AND m.reference_id = i.purchase_receipt_id
GROUP BY i.id
HAVING COALESCE(SUM(m.qty_after - m.qty_before), 0) <> i.received_qty_base
UNION ALL
SELECT 'RECEIPT_VALUE', i.id, i.received_qty_base * i.unit_cost_base_snapshot, COALESCE(SUM(m.value_delta), 0)
FROM purchase_receipt_items i
LEFT JOIN inventory_movements m ON m.purchase_receipt_item_id = i.id
GROUP BY i.id
HAVING COALESCE(SUM(m.value_delta), 0) <> i.received_qty_base * i.unit_cost_base_snapshot
UNION ALL
SELECT 'PO_RECEIVED', o.id, COALESCE(SUM(i.received_qty - i.damaged_qty), 0), o.received_qty
FROM purchase_order_items o
LEFT JOIN purchase_receipt_items i ON i.purchase_order_item_id = o.id
GROUP BY o.id
HAVING COALESCE(SUM(i.received_qty - i.damaged_qty), 0) <> o.received_qty
UNION ALL
SELECT 'RECEIPT_TOTAL', r.id, COALESCE(SUM(i.subtotal_received), 0), r.total_received_value
FROM purchase_receipts r
LEFT JOIN purchase_receipt_items i ON i.purchase_receipt_id = r.id
GROUP BY r.id
HAVING COALESCE(SUM(i.subtotal_received), 0) <> r.total_received_value
UNION ALL
SELECT 'INVOICE_BALANCE', v.id,
       v.original_amount
       - COALESCE((SELECT SUM(p.amount) FROM supplier_payments p WHERE p.supplier_invoice_id = v.id), 0)
       - COALESCE((SELECT SUM(a.amount) FROM supplier_credit_allocations a WHERE a.supplier_invoice_id = v.id), 0)
       AS expected,
       v.outstanding_amount
FROM supplier_invoices v
WHERE expected <> v.outstanding_amount
UNION ALL
SELECT 'RETURN_STOCK', i.id, -i.return_qty_base, COALESCE(SUM(m.qty_after - m.qty_before), 0)
FROM supplier_return_items i
JOIN supplier_returns r ON r.id = i.supplier_return_id AND r.status = 'COMPLETED'
LEFT JOIN inventory_movements m
    ON m.supplier_return_item_id = i.id AND m.movement_type = 'SUPPLIER_RETURN'
    AND m.reference_type = 'supplier_return' AND m.reference_id = r.id
GROUP BY i.id
HAVING COALESCE(SUM(m.qty_after - m.qty_before), 0) <> -i.return_qty_base
ORDER BY 1, 2)sql"_s);
    std::vector<LedgerDisagreement> found;
    while (statement.step()) {
        LedgerDisagreement row;
        row.kind = statement.text(0);
        row.id = statement.integer(1);
        row.expected = statement.integer(2);
        row.actual = statement.integer(3);
        // The final fallback message is used for RECEIPT_TOTAL, the only kind the query produces
        // that is not named in the chain.
        const QString what = row.kind == u"RECEIPT_STOCK"_s   ? u"Stok penerimaan item %1: seharusnya %2, mutasi %3"_s
                             : row.kind == u"RECEIPT_VALUE"_s ? u"Nilai penerimaan item %1: seharusnya %2, mutasi %3"_s
                             : row.kind == u"PO_RECEIVED"_s   ? u"Item PO %1: penerimaan %2, tercatat %3"_s
                             : row.kind == u"INVOICE_BALANCE"_s ? u"Tagihan supplier %1: ledger %2, sisa %3"_s
                             : row.kind == u"RETURN_STOCK"_s  ? u"Retur supplier item %1: seharusnya %2, mutasi %3"_s
                                                              : u"Penerimaan %1: item %2, total %3"_s;
        // %1 takes the id, %2 the expected figure and %3 the actual figure, in the same way as
        // collect.
        row.text = what.arg(row.id).arg(row.expected).arg(row.actual);
        found.push_back(std::move(row));
    }
    return found;
}

}  // namespace talvor
