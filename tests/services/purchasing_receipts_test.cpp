/*
 * Covers the purchasing steps that feed payables: orders in cartons and loose pieces, receipts
 * that raise stock and reset a product's purchase price, the cost valuation read back from receipt
 * history, and supplier and order bookkeeping. Each scenario orders, drafts and receives through
 * the fixture's helpers, then reads raw inventory movements, product rows and audit logs to check
 * figures traced by hand. Refusal cases share one pattern: snapshot counts and sums over the
 * affected tables, run each refused call, and require the exact message and an unchanged snapshot.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>

#include "models/ledger_check_model.h"
#include "models/purchase_receipt_model.h"
#include "services/product_service.h"
#include "support/purchasing_fixture.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Parses a text column that holds JSON, as the audit old and new values do; text that is not a
// JSON object yields an empty object, so any lookup on it gives an empty value.
QJsonObject json_of(const Row& row, const QString& column) {
    return QJsonDocument::fromJson(row.text(column).toUtf8()).object();
}

// One PO for 10 cartons of 12 and 10 loose pieces of the same product, received in two deliveries:
// the first with a damaged carton, the second at a new carton price.
TEST_F(PurchasingTest, PoReceivedInTwoReceiptsWithDamageAndAPriceChange) {
    // Carton of 12; the starting stock of 5 shows up as the first movement's qty_before.
    const Product milk = ProductBuilder(admin_).add_with_pack(u"Susu Kotak"_s, u"dus"_s, 12, 9000, 1000, 5);
    // The carton line asks for pack and is stored with the product's own pack unit, dus.
    const PurchaseOrder po = ordered({line(milk.id, 10, 10000, u"pack"_s), line(milk.id, 10, 900, u"pcs"_s)});
    ASSERT_EQ(po.lines.size(), 2u);
    EXPECT_EQ(po.po_number, u"PO-20250505-0001"_s);
    EXPECT_EQ(po.status, po_status::kOrdered);
    // 10 × 10,000 + 10 × 900 = 109,000.
    EXPECT_EQ(po.subtotal_snapshot, 109000);
    const PurchaseOrderLine& cartons = po.lines[0];
    const PurchaseOrderLine& pieces = po.lines[1];
    EXPECT_EQ(cartons.purchase_unit, u"dus"_s);
    EXPECT_EQ(cartons.conversion_qty, 12);
    EXPECT_EQ(cartons.ordered_qty_base, 120);
    EXPECT_EQ(pieces.purchase_unit, u"pcs"_s);

    // First delivery: 4 cartons with 1 damaged, 5 pieces. Both lines raise the same product's stock.
    const PurchaseReceipt first = receive(po, {arrival(cartons, 4, 10000, 1), arrival(pieces, 5, 900)});
    EXPECT_EQ(first.receipt_number, u"GR-20250505-0001"_s);
    EXPECT_EQ(first.received_at, u"2025-05-05 07:30:00"_s);
    // Only accepted goods count: (4 - 1) × 10,000 for the cartons plus 5 × 900 for the pieces.
    EXPECT_EQ(first.total_received_value, 30000 + 4500);
    EXPECT_EQ(first.received_by_name, u"admin"_s);
    ASSERT_EQ(first.lines.size(), 2u);
    EXPECT_EQ(first.lines[0].received_qty, 4);
    EXPECT_EQ(first.lines[0].damaged_qty, 1);
    // The damaged carton stays in received_qty but not in base pieces: 3 × 12 = 36.
    EXPECT_EQ(first.lines[0].received_qty_base, 36);
    // 10,000 / 12 = 833.33, kept as the whole-rupiah 833.
    EXPECT_EQ(first.lines[0].unit_cost_base_snapshot, 833);
    EXPECT_EQ(first.lines[0].subtotal_received, 30000);
    EXPECT_EQ(first.lines[0].previously_received_qty, 0);
    EXPECT_EQ(first.lines[1].received_qty_base, 5);
    EXPECT_EQ(first.lines[1].unit_cost_base_snapshot, 900);

    std::vector<Row> moves = receipt_movements(first.id);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].text(u"movement_type"_s), u"PURCHASE_RECEIPT"_s);
    // The movement shows only the 3 accepted cartons, while purchase_price keeps the carton price
    // paid.
    EXPECT_EQ(moves[0].integer(u"qty_display"_s), 3);
    EXPECT_EQ(moves[0].text(u"unit"_s), u"dus"_s);
    EXPECT_EQ(moves[0].integer(u"qty_base"_s), 36);
    EXPECT_EQ(moves[0].integer(u"purchase_price"_s), 10000);
    EXPECT_EQ(moves[0].integer(u"unit_cost_snapshot"_s), 833);
    // Valued at the rounded unit cost, 36 × 833 = 29,988, not the 30,000 paid.
    EXPECT_EQ(moves[0].integer(u"value_delta"_s), 36 * 833);
    EXPECT_EQ(moves[0].integer(u"qty_before"_s), 5);
    EXPECT_EQ(moves[0].integer(u"qty_after"_s), 41);
    EXPECT_EQ(moves[0].text(u"direction"_s), u"IN"_s);
    EXPECT_EQ(moves[0].text(u"supplier"_s), u"CV Sumber Makmur"_s);
    EXPECT_EQ(moves[0].integer(u"supplier_id"_s), supplier_.id);
    EXPECT_EQ(moves[0].integer(u"purchase_receipt_item_id"_s), first.lines[0].id);
    EXPECT_EQ(moves[0].text(u"note"_s), u"Penerimaan GR-20250505-0001"_s);
    // The second line builds on the stock the first left.
    EXPECT_EQ(moves[1].integer(u"qty_before"_s), 41);
    EXPECT_EQ(moves[1].integer(u"qty_after"_s), 46);
    EXPECT_EQ(moves[1].integer(u"value_delta"_s), 5 * 900);

    // The last accepted line sets the price: 900 a piece, so 10,800 a carton.
    Row product = raw_product(milk.id);
    EXPECT_EQ(product.integer(u"stock"_s), 46);
    // The pieces line came last, so its 900 sets the price; the pack price is derived as 900 × 12
    // = 10,800, not taken from the carton line.
    EXPECT_EQ(product.real(u"purchase_price_base"_s), 900.0);
    EXPECT_EQ(product.real(u"cost_price"_s), 900.0);
    EXPECT_EQ(product.real(u"purchase_price_pack"_s), 10800.0);

    PurchaseOrder after_first = orders_->get_by_id(po.id).value();
    EXPECT_EQ(after_first.status, po_status::kPartiallyReceived);
    // The order counts accepted cartons, so the damaged one is still owed: 10 - 3 = 7 remain.
    EXPECT_EQ(after_first.lines[0].received_qty, 3);
    EXPECT_EQ(after_first.lines[0].received_qty_base, 36);
    EXPECT_EQ(after_first.lines[0].remaining_qty(), 7);
    EXPECT_EQ(after_first.lines[1].received_qty, 5);
    // Stays empty until the order is fully received.
    EXPECT_TRUE(after_first.received_at.isEmpty());

    // Second delivery a day later, pieces first and then the cartons at 10,200.
    Clock::advance_ms(24LL * 3600 * 1000);
    // The order as fetched before the first receipt is passed again; the previously received
    // figures below show progress is taken from what is stored.
    const PurchaseReceipt second = receive(po, {arrival(pieces, 5, 900), arrival(cartons, 7, 10200)});
    EXPECT_EQ(second.receipt_number, u"GR-20250506-0001"_s);
    EXPECT_EQ(second.lines[0].previously_received_qty, 5);
    EXPECT_EQ(second.lines[1].previously_received_qty, 3);
    // 10,200 / 12 = 850.
    EXPECT_EQ(second.lines[1].unit_cost_base_snapshot, 850);
    moves = receipt_movements(second.id);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].integer(u"qty_before"_s), 46);
    EXPECT_EQ(moves[1].integer(u"qty_before"_s), 51);
    // The pieces take stock from 46 to 51, then 7 × 12 = 84 pieces take it to 135.
    EXPECT_EQ(moves[1].integer(u"qty_after"_s), 135);
    EXPECT_EQ(moves[1].integer(u"value_delta"_s), 84 * 850);

    product = raw_product(milk.id);
    EXPECT_EQ(product.integer(u"stock"_s), 135);
    // The cartons are the last accepted line this time, so they set both prices.
    EXPECT_EQ(product.real(u"purchase_price_base"_s), 850.0);
    EXPECT_EQ(product.real(u"purchase_price_pack"_s), 10200.0);

    const PurchaseOrder done = orders_->get_by_id(po.id).value();
    EXPECT_EQ(done.status, po_status::kReceived);
    EXPECT_EQ(done.received_at, u"2025-05-06 07:30:00"_s);
    EXPECT_EQ(done.remaining_qty_total(), 0);
    // A fully received order drops out of the orders awaiting goods.
    EXPECT_TRUE(receipts_->list_receivable_orders().empty());
    EXPECT_EQ(refusal_message([&] { receive(po, {arrival(pieces, 1, 900)}); }),
              u"PO tidak dapat menerima barang pada status saat ini."_s);

    // Audit: one row per receipt, one per PO state change.
    const std::vector<Row> created = audit_rows(u"PURCHASE_RECEIPT_CREATE"_s);
    ASSERT_EQ(created.size(), 2u);
    const QJsonObject first_audit = json_of(created[0], u"new_value"_s);
    EXPECT_EQ(first_audit[u"receipt_number"_s].toString(), u"GR-20250505-0001"_s);
    // The first receipt's audit value carries its total, 30,000 + 4,500, and one item per line.
    EXPECT_EQ(first_audit[u"total_received_value"_s].toInteger(), 34500);
    EXPECT_EQ(first_audit[u"items"_s].toArray().size(), 2);
    // Only the first receipt moved the order to partially received; the second moved it to
    // received.
    EXPECT_EQ(audit_rows(u"PURCHASE_ORDER_PARTIALLY_RECEIVED"_s).size(), 1u);
    const std::vector<Row> received = audit_rows(u"PURCHASE_ORDER_RECEIVED"_s);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(json_of(received[0], u"old_value"_s)[u"status"_s].toString(), u"PARTIALLY_RECEIVED"_s);
    EXPECT_EQ(json_of(received[0], u"new_value"_s)[u"receipt_id"_s].toInteger(), second.id);
    EXPECT_EQ(received[0].text(u"module"_s), u"purchasing"_s);
    EXPECT_EQ(audit_rows(u"PURCHASE_ORDER_CREATE"_s).size(), 1u);
    EXPECT_EQ(audit_rows(u"PURCHASE_ORDER_ORDERED"_s).size(), 1u);

    EXPECT_TRUE(LedgerCheckModel().run().empty());

    // What the product cost over time, read back from the receipts.
    const Product legacy = ProductBuilder(admin_).add(u"Gula Lama"_s, 15000, 12000, 3);
    const Product missing = ProductBuilder(admin_).add(u"Tanpa Harga"_s, 5000, 0, 0);
    const PurchaseCostValuationService valuation(admin_);
    CostValuationFilter all;
    const std::vector<CostValuationRow> rows = valuation.list_products(all);
    // Dereferences the find_if result directly, so each id looked up must be in the list.
    const auto row_of = [&rows](std::int64_t id) {
        return *std::find_if(rows.begin(), rows.end(), [id](const CostValuationRow& r) { return r.product_id == id; });
    };
    const CostValuationRow milk_row = row_of(milk.id);
    EXPECT_EQ(milk_row.latest_cost, 850);
    EXPECT_EQ(milk_row.previous_cost, 900);
    // 850 - 900 = -50, and -50 / 900 = -5.56 percent.
    EXPECT_EQ(milk_row.change_amount, -50);
    EXPECT_NEAR(milk_row.change_percent.value_or(0), -5.5556, 0.001);
    EXPECT_EQ(milk_row.trend, u"DOWN"_s);
    EXPECT_EQ(milk_row.cost_status, cost_status::kReceipt);
    // Counts receipt lines rather than receipts: two lines on each of the two receipts.
    EXPECT_EQ(milk_row.receipt_count, 4);
    // 36 + 5 + 5 + 84 = 130 accepted pieces.
    EXPECT_EQ(milk_row.total_received_qty_base, 130);
    // (36 × 833 + 5 × 900 + 5 × 900 + 84 × 850) / 130 = 849.14
    EXPECT_EQ(milk_row.weighted_average, 849);
    // The extremes over all four events are 833 and 900; the latest, 850, lies between them.
    EXPECT_EQ(milk_row.period_min, 833);
    EXPECT_EQ(milk_row.period_max, 900);
    // Current stock valued at the latest cost, 135 × 850.
    EXPECT_EQ(milk_row.estimated_stock_value, 135 * 850);
    EXPECT_EQ(milk_row.latest_supplier, u"CV Sumber Makmur"_s);
    EXPECT_EQ(row_of(legacy.id).cost_status, cost_status::kLegacy);
    EXPECT_EQ(row_of(legacy.id).cost_basis, 12000);
    // With no receipts the product's own cost is used: 3 × 12,000.
    EXPECT_EQ(row_of(legacy.id).estimated_stock_value, 36000);
    EXPECT_EQ(row_of(legacy.id).trend, u"LEGACY"_s);
    EXPECT_EQ(row_of(missing.id).cost_status, cost_status::kMissing);
    EXPECT_FALSE(row_of(missing.id).estimated_stock_value.has_value());

    const CostValuationSummary summary = valuation.summary(all);
    // 114,750 + 36,000; the product without a cost adds nothing.
    EXPECT_EQ(summary.total_estimated_value, 135 * 850 + 36000);
    EXPECT_EQ(summary.products_without_cost, 1);
    EXPECT_EQ(summary.products_with_stock, 2);
    // Only the milk has two costs to compare.
    ASSERT_EQ(summary.largest_price_changes.size(), 1u);

    // The period keeps only the second delivery for its figures; latest and previous ignore it.
    CostValuationFilter second_day;
    second_day.date_from = u"2025-05-06"_s;
    const std::vector<CostValuationRow> in_period = valuation.list_products(second_day);
    const CostValuationRow milk_period =
        *std::find_if(in_period.begin(), in_period.end(), [&](const auto& r) { return r.product_id == milk.id; });
    // The two lines of the second receipt fall within the period.
    EXPECT_EQ(milk_period.receipt_count, 2);
    EXPECT_EQ(milk_period.weighted_average, 853);  // (5 × 900 + 84 × 850) / 89 = 852.81
    EXPECT_EQ(milk_period.previous_cost, 900);

    const std::vector<CostHistoryEntry> history = valuation.history(milk.id, u"2025-05-06"_s);
    ASSERT_EQ(history.size(), 2u);
    // Newest first: the carton line at 850, down 50 from the 900 before it.
    EXPECT_EQ(history[0].event.unit_cost_base_snapshot, 850);
    EXPECT_EQ(history[0].change_amount, -50);
    // The first event of the period still compares with the one before it.
    EXPECT_EQ(history[1].previous_unit_cost, 900);
    EXPECT_EQ(history[1].change_amount, 0);

    EXPECT_EQ(refusal_message([&] { PurchaseCostValuationService(kasir_).list_products(all); }),
              PermissionService::kDeniedMessage);
}

// A carton of 24 at 50,000 costs 2,083.33 a piece: the product keeps the one whole-rupiah cost the
// movement carries, so later sales and counts meet no fraction.
TEST_F(PurchasingTest, PackPriceThatDoesNotDivideLeavesAWholeUnitCost) {
    // Carton of 24 with no starting stock: one carton brings stock to 24.
    const Product water = ProductBuilder(admin_).add_with_pack(u"Air Mineral"_s, u"karton"_s, 24, 48000, 2500);
    const PurchaseOrder po = ordered({line(water.id, 2, 50000, u"karton"_s)});
    // One carton arrives, none damaged, and one of the two ordered is reported short.
    const PurchaseReceipt receipt = receive(po, {arrival(po.lines[0], 1, 50000, 0, 1)});
    // 50,000 / 24 = 2,083.33, kept as 2,083.
    EXPECT_EQ(receipt.lines[0].unit_cost_base_snapshot, 2083);
    EXPECT_EQ(receipt.lines[0].shortage_qty, 1);
    EXPECT_EQ(receipt_movements(receipt.id)[0].integer(u"value_delta"_s), 24 * 2083);
    const Product stored = ProductService(admin_).get_by_id(water.id).value();
    EXPECT_EQ(stored.unit_cost(), 2083.0);
    EXPECT_EQ(stored.whole_unit_cost(), 2083);
    // The pack price stays as paid, 50,000, not 24 × 2,083 = 49,992.
    EXPECT_EQ(stored.purchase_price_pack, 50000.0);
    EXPECT_EQ(stored.stock, 24);
    EXPECT_TRUE(LedgerCheckModel().run().empty());
}

TEST_F(PurchasingTest, AllDamagedDeliveryChangesNoStockOrPriceAndLeavesThePoOrdered) {
    const Product soap = ProductBuilder(admin_).add(u"Sabun"_s, 5000, 3000, 2);
    const PurchaseOrder po = ordered({line(soap.id, 6, 3500)});
    // Both arriving units are damaged, so nothing is accepted.
    const PurchaseReceipt receipt = receive(po, {arrival(po.lines[0], 2, 3500, 2)});
    EXPECT_EQ(receipt.total_received_value, 0);
    EXPECT_TRUE(receipt_movements(receipt.id).empty());
    EXPECT_EQ(raw_product(soap.id).real(u"purchase_price_base"_s), 3000.0);
    EXPECT_EQ(raw_product(soap.id).integer(u"stock"_s), 2);
    // With nothing accepted the order makes no progress and stays ordered, yet the receipt is
    // still recorded and audited.
    EXPECT_EQ(orders_->get_by_id(po.id)->status, po_status::kOrdered);
    EXPECT_TRUE(audit_rows(u"PURCHASE_ORDER_PARTIALLY_RECEIVED"_s).empty());
    EXPECT_EQ(audit_rows(u"PURCHASE_RECEIPT_CREATE"_s).size(), 1u);
}

// Same shape as in the payables tests: a trace label, the exact message expected, and the refused
// call.
struct Refusal {
    const char* name;
    QString message;
    std::function<void()> action;
};

// Every refusal is a clear sentence and leaves the shop as it was.
TEST_F(PurchasingTest, RefusalsChangeNothing) {
    // Crate of 24 with stock 10; the salt has no pack and no stock.
    const Product tea = ProductBuilder(admin_).add_with_pack(u"Teh Botol"_s, u"krat"_s, 24, 72000, 4000, 10);
    const Product salt = ProductBuilder(admin_).add(u"Garam"_s, 3000, 2000, 0);
    const PurchaseOrder po = ordered({line(tea.id, 5, 72000, u"krat"_s), line(salt.id, 10, 2000)});
    // Orders in other states, for the another-PO, draft and cancelled cases.
    const PurchaseOrder other = ordered({line(salt.id, 1, 2000)});
    const PurchaseOrder draft_po = draft({line(salt.id, 1, 2000)});
    const PurchaseOrder cancelled = orders_->cancel(draft({line(salt.id, 1, 2000)}).id);
    const PurchaseOrderLine& crates = po.lines[0];
    const PurchaseOrderLine& pieces = po.lines[1];
    // Always receives against po; at and key fill received_at and request_key and stay unset when
    // omitted.
    const auto receive_with = [this, &po](std::vector<ReceiptLineRequest> lines, std::optional<QString> at = {},
                                          std::optional<QString> key = {}) {
        PurchaseReceiptRequest request;
        request.po_id = po.id;
        request.lines = std::move(lines);
        request.received_at = std::move(at);
        request.request_key = std::move(key);
        receipts_->create_receipt(request);
    };
    // One piece of salt is received under kunci-1 before the snapshot, leaving 9 of 10 pieces owed
    // and a key to replay.
    receive_with({arrival(pieces, 1, 2000)}, std::nullopt, u"kunci-1"_s);
    // Receipts, movements, stock, order progress, orders, suppliers and audit rows, which are all
    // the tables the cases below could write.
    const auto counts = [this] {
        return std::vector<std::int64_t>{count(u"SELECT COUNT(*) FROM purchase_receipts"_s),
                                         count(u"SELECT COUNT(*) FROM inventory_movements"_s),
                                         count(u"SELECT COALESCE(SUM(stock), 0) FROM products"_s),
                                         count(u"SELECT COALESCE(SUM(received_qty), 0) FROM purchase_order_items"_s),
                                         count(u"SELECT COUNT(*) FROM purchase_orders"_s),
                                         count(u"SELECT COUNT(*) FROM suppliers"_s),
                                         count(u"SELECT COUNT(*) FROM audit_logs"_s)};
    };
    const std::vector<std::int64_t> before = counts();

    // The tea crate holds 24, so a line claiming 12 must be refused.
    PurchaseOrderLineRequest wrong_conversion = line(tea.id, 1, 72000, u"krat"_s);
    wrong_conversion.conversion_qty = 12;
    PurchaseOrderDraft early;
    early.supplier_id = supplier_.id;
    early.order_date = u"2025-05-05"_s;
    // Expected four days before the order date.
    early.expected_date = u"2025-05-01"_s;
    // Ten pieces exceed the 9 still owed; 3 crates arriving plus 3 short exceed the 5 owed; a
    // shortage with nothing arriving is refused like an empty line. The replayed key has spaces
    // around it and still matches kunci-1, while a key of only spaces is refused. A T separator,
    // trailing words and 30 February each fail as a time. pcs and base count as the same unit.
    // sup-000001 collides with the fixture supplier's SUP-000001 despite the case.
    const std::vector<Refusal> cases = {
        {"damaged above arrived", u"Qty rusak tidak boleh melebihi Qty datang."_s,
         [&] { receive_with({arrival(crates, 1, 72000, 2)}); }},
        {"more than ordered", u"Qty datang melebihi sisa Purchase Order."_s,
         [&] { receive_with({arrival(pieces, 10, 2000)}); }},
        {"shortage above the rest", u"Qty kurang melebihi sisa yang belum datang."_s,
         [&] { receive_with({arrival(crates, 3, 72000, 0, 3)}); }},
        {"negative quantity", u"Qty datang tidak valid."_s, [&] { receive_with({arrival(crates, -1, 72000)}); }},
        {"negative price", u"Harga aktual tidak valid."_s, [&] { receive_with({arrival(crates, 1, -5)}); }},
        {"shortage only", u"Isi minimal satu Qty datang."_s, [&] { receive_with({arrival(crates, 0, 72000, 0, 2)}); }},
        {"nothing at all", u"Isi minimal satu Qty datang."_s, [&] { receive_with({arrival(crates, 0, 72000)}); }},
        {"no lines", u"Penerimaan harus memiliki minimal satu item."_s, [&] { receive_with({}); }},
        {"same line twice", u"Item PO tidak boleh dicatat dua kali dalam satu penerimaan."_s,
         [&] { receive_with({arrival(crates, 1, 72000), arrival(crates, 1, 72000)}); }},
        {"line of another PO", u"Item tidak berasal dari Purchase Order tersebut."_s,
         [&] { receive_with({arrival(other.lines[0], 1, 2000)}); }},
        {"a draft", u"PO tidak dapat menerima barang pada status saat ini."_s,
         [&] { receive(draft_po, {arrival(draft_po.lines[0], 1, 2000)}); }},
        {"a cancelled PO", u"PO tidak dapat menerima barang pada status saat ini."_s,
         [&] { receive(cancelled, {arrival(cancelled.lines[0], 1, 2000)}); }},
        {"replayed receipt", u"Penerimaan ini sudah diproses."_s,
         [&] { receive_with({arrival(pieces, 1, 2000)}, std::nullopt, u" kunci-1 "_s); }},
        {"blank request key", u"Identitas proses penerimaan tidak valid."_s,
         [&] { receive_with({arrival(pieces, 1, 2000)}, std::nullopt, u"  "_s); }},
        {"time with a T", u"Waktu penerimaan tidak valid."_s,
         [&] { receive_with({arrival(pieces, 1, 2000)}, u"2025-05-05T10:00:00"_s); }},
        {"date with trailing text", u"Waktu penerimaan tidak valid."_s,
         [&] { receive_with({arrival(pieces, 1, 2000)}, u"2025-05-05 besok"_s); }},
        {"impossible date", u"Waktu penerimaan tidak valid."_s,
         [&] { receive_with({arrival(pieces, 1, 2000)}, u"2025-02-30"_s); }},
        {"cashier receiving", PermissionService::kDeniedMessage,
         [&] { PurchaseReceiptService(kasir_).create_receipt({po.id, {arrival(pieces, 1, 2000)}, {}, {}, {}}); }},
        {"cashier past the service", PurchaseReceiptModel::kAdminOnlyMessage,
         [&] { PurchaseReceiptModel().create_receipt({po.id, {arrival(pieces, 1, 2000)}, {}, {}, {}}, kasir_); }},
        {"cashier writing a PO", PurchaseOrderModel::kAdminOnlyMessage,
         [&] { PurchaseOrderModel().mark_ordered(draft_po.id, kasir_); }},
        {"cashier adding a supplier", SupplierModel::kAdminOnlyMessage,
         [&] { SupplierModel().create({u"X"_s, {}, {}, {}}, std::nullopt, kasir_); }},
        {"conversion not the product's", u"Konversi satuan tidak sesuai produk."_s,
         [&] { draft({wrong_conversion}); }},
        {"pack of a product without one", u"Satuan pembelian tidak sesuai produk."_s,
         [&] { draft({line(salt.id, 1, 2000, u"pack"_s)}); }},
        {"same product and unit twice", u"Produk dan satuan yang sama tidak boleh ganda."_s,
         [&] { draft({line(salt.id, 1, 2000, u"pcs"_s), line(salt.id, 2, 2000, u"base"_s)}); }},
        {"zero quantity", u"Qty tidak valid."_s, [&] { draft({line(salt.id, 0, 2000)}); }},
        {"order date not a date", u"Tanggal PO harus berformat YYYY-MM-DD."_s,
         [&] { draft({}, u"05-05-2025"_s); }},
        {"expected before ordered", u"Tanggal perkiraan tidak boleh sebelum tanggal PO."_s,
         [&] { orders_->save_draft(early); }},
        {"editing an ordered PO", u"Hanya PO Draft yang dapat diubah."_s,
         [&] {
             PurchaseOrderDraft edit;
             edit.supplier_id = supplier_.id;
             edit.order_date = u"2025-05-05"_s;
             edit.po_id = po.id;
             orders_->save_draft(edit);
         }},
        {"cancelling ordered without a reason", u"Alasan wajib untuk membatalkan PO yang sudah dipesan."_s,
         [&] { orders_->cancel(po.id, u"  "_s); }},
        {"cancelling twice", u"PO tidak dapat dibatalkan."_s, [&] { orders_->cancel(cancelled.id); }},
        {"supplier without a name", u"Nama supplier wajib diisi."_s, [&] { suppliers_->create({u"  "_s, {}, {}, {}}); }},
        {"blank supplier code", u"Kode supplier wajib diisi."_s, [&] { suppliers_->create({u"PT A"_s, {}, {}, {}}, u" "_s); }},
        {"typed code taken", u"Kode supplier sudah digunakan."_s,
         [&] { suppliers_->create({u"PT A"_s, {}, {}, {}}, u"sup-000001"_s); }},
    };
    // Each case is compared with the single snapshot taken before the loop.
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(refusal_message(refusal.action), refusal.message);
        EXPECT_EQ(counts(), before);
    }
    // A draft with no lines can be saved, which changes the counts, so a fresh snapshot is taken
    // before checking that ordering it is refused.
    const PurchaseOrder empty = draft({});
    const std::vector<std::int64_t> with_empty = counts();
    EXPECT_EQ(refusal_message([&] { orders_->mark_ordered(empty.id); }), u"PO harus memiliki minimal satu item."_s);
    EXPECT_EQ(counts(), with_empty);
}

TEST_F(PurchasingTest, SupplierCodesAndDraftsFollowTheirRules) {
    // A typed code that the counter would reach next is skipped, never collided with.
    const Supplier typed = suppliers_->create({u"PT Ketik"_s, {}, {}, {}}, u"  sup-000003 "_s);
    EXPECT_EQ(typed.supplier_code, u"SUP-000003"_s);
    // The next generated code comes after the typed one instead of running into it.
    EXPECT_EQ(suppliers_->create({u"PT Dua"_s, {}, {}, {}}).supplier_code, u"SUP-000004"_s);
    EXPECT_EQ(supplier_.supplier_code, u"SUP-000001"_s);

    // The name is trimmed; an update leaves the code as it was.
    const Supplier edited = suppliers_->update(typed.id, {u" PT Ketik Baru "_s, u"0813"_s, {}, {}});
    EXPECT_EQ(edited.name, u"PT Ketik Baru"_s);
    EXPECT_EQ(edited.supplier_code, u"SUP-000003"_s);
    EXPECT_FALSE(suppliers_->deactivate(typed.id).is_active);
    EXPECT_EQ(refusal_message([&] { suppliers_->deactivate(typed.id); }), u"Supplier sudah nonaktif."_s);
    // The search ignores case and still finds the supplier just deactivated.
    EXPECT_EQ(suppliers_->list_filtered(u"ketik"_s).size(), 1u);
    EXPECT_EQ(suppliers_->list_filtered({}, true).size(), 2u);
    // A percent sign is matched literally, not as a wildcard, so it finds nothing.
    EXPECT_EQ(suppliers_->list_filtered(u"%"_s).size(), 0u);
    EXPECT_EQ(audit_rows(u"SUPPLIER_DEACTIVATE"_s).size(), 1u);

    // Two POs of one date are numbered in turn; a draft keeps its number when its date changes.
    const Product rice = ProductBuilder(admin_).add_with_pack(u"Beras"_s, u"karung"_s, 5, 60000, 14000);
    // The number carries the order date; the second draft of that date takes 0002.
    PurchaseOrder first = draft({line(rice.id, 1, 12000, u"pcs"_s), line(rice.id, 2, 60000, u"karung"_s)},
                                u"2025-01-31"_s);
    EXPECT_EQ(first.po_number, u"PO-20250131-0001"_s);
    EXPECT_EQ(draft({}, u"2025-01-31"_s).po_number, u"PO-20250131-0002"_s);
    PurchaseOrderDraft edit;
    edit.po_id = first.id;
    edit.supplier_id = supplier_.id;
    edit.order_date = u"2025-02-01"_s;
    edit.lines = {line(rice.id, 3, 61000, u"pack"_s)};
    // Saving with po_id replaces the draft's date and lines but keeps the number from the first
    // date.
    first = orders_->save_draft(edit);
    EXPECT_EQ(first.po_number, u"PO-20250131-0001"_s);
    ASSERT_EQ(first.lines.size(), 1u);
    // 3 packs of 5 = 15 base units, and 3 × 61,000 = 183,000.
    EXPECT_EQ(first.lines[0].ordered_qty_base, 15);
    EXPECT_EQ(first.subtotal_snapshot, 183000);
    EXPECT_EQ(audit_rows(u"PURCHASE_ORDER_UPDATE"_s).size(), 1u);
    EXPECT_EQ(orders_->cancel(first.id).status, po_status::kCancelled);
    // Cancelling a draft needs no reason; the audit row gets a default one.
    EXPECT_EQ(audit_rows(u"PURCHASE_ORDER_CANCEL"_s).back().text(u"reason"_s), u"Membatalkan PO Draft"_s);
    EXPECT_EQ(orders_->list_filtered({po_status::kCancelled, {}, {}, {}}).size(), 1u);
}

}  // namespace
}  // namespace talvor::testing
