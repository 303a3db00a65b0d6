/*
 * Gives the purchasing tests an administrator's supplier, order and receipt services and one
 * supplier, all made in SetUp. The helpers build on each other: line makes an order line, draft
 * saves lines as a draft for that supplier, ordered saves a draft and marks it ordered, arrival
 * turns an order line into a receipt line, receive posts those against an order, and
 * receipt_movements reads back what the receipt wrote to inventory_movements.
 */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "access/permission_service.h"
#include "models/purchasing.h"
#include "services/purchasing_service.h"
#include "support/catalogue_test_fixture.h"

// Shared by the purchasing tests: an administrator's purchasing services, a supplier, and helpers that
// write ordered purchase orders and read back the rows a receipt leaves.
namespace talvor::testing {

class PurchasingTest : public CatalogueTest {
  protected:
    // The base SetUp runs before the services are emplaced, and the std::optional members let them
    // be built here rather than when the fixture object is constructed.
    void SetUp() override {
        CatalogueTest::SetUp();
        suppliers_.emplace(admin_);
        orders_.emplace(admin_);
        receipts_.emplace(admin_);
        SupplierFields fields;
        fields.name = QStringLiteral("CV Sumber Makmur");
        fields.phone = QStringLiteral("0812 1111 2222");
        supplier_ = suppliers_->create(fields);
    }

    // purchase_unit defaults to "base", and the cost is stored as the line's unit cost snapshot.
    static PurchaseOrderLineRequest line(std::int64_t product_id, std::int64_t qty, Rupiah cost,
                                         const QString& unit = QStringLiteral("base")) {
        PurchaseOrderLineRequest request;
        request.product_id = product_id;
        request.ordered_qty = qty;
        request.unit_cost_snapshot = cost;
        request.purchase_unit = unit;
        return request;
    }

    PurchaseOrder draft(const std::vector<PurchaseOrderLineRequest>& lines,
                        const QString& date = QStringLiteral("2025-05-05")) {
        PurchaseOrderDraft request;
        request.supplier_id = supplier_.id;
        request.lines = lines;
        request.order_date = date;
        return orders_->save_draft(request);
    }

    // Returns the order as mark_ordered gives it back, not the draft.
    PurchaseOrder ordered(const std::vector<PurchaseOrderLineRequest>& lines) {
        return orders_->mark_ordered(draft(lines).id);
    }

    // Damaged and shortage quantities default to 0, so a plain arrival reports only what came in.
    static ReceiptLineRequest arrival(const PurchaseOrderLine& po_line, std::int64_t arrived, Rupiah cost,
                                      std::int64_t damaged = 0, std::int64_t shortage = 0) {
        ReceiptLineRequest request;
        request.purchase_order_item_id = po_line.id;
        request.qty_arrived = arrived;
        request.damaged_qty = damaged;
        request.shortage_qty = shortage;
        request.actual_unit_cost = cost;
        return request;
    }

    PurchaseReceipt receive(const PurchaseOrder& po, const std::vector<ReceiptLineRequest>& lines) {
        PurchaseReceiptRequest request;
        request.po_id = po.id;
        request.lines = lines;
        return receipts_->create_receipt(request);
    }

    // Selects movements by reference type 'purchase_receipt' and the receipt id, ordered by id for
    // a stable order.
    std::vector<Row> receipt_movements(std::int64_t receipt_id) {
        return cursor()
            .execute(QStringLiteral("SELECT * FROM inventory_movements WHERE reference_type = 'purchase_receipt' "
                                    "AND reference_id = ? ORDER BY id"),
                     {QVariant::fromValue(receipt_id)})
            .fetchall();
    }

    std::optional<SupplierService> suppliers_;
    std::optional<PurchaseOrderService> orders_;
    std::optional<PurchaseReceiptService> receipts_;
    Supplier supplier_;
};

}  // namespace talvor::testing
