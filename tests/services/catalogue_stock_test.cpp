/*
 * Checks how stock enters the inventory ledger: opening stock written when a product is created,
 * manual stock-in through InventoryService and ProductService::add_stock, and the refusals that
 * guard both. Each test creates products through the CatalogueTest fixture as the administrator.
 * It then reads inventory_movements, products and audit rows back with raw SQL to compare the
 * ledger row, the product's new stock and cost, and the audit trail. Ledger quantities are
 * compared in base units, with pack quantities multiplied by the pack content. A repeated request
 * key must leave stock, ledger and audit unchanged.
 */
#include "models/stock_mutation_model.h"
#include "services/inventory_service.h"
#include "support/catalogue_test_fixture.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

using StockLedgerTest = CatalogueTest;

// Fails the test unless the product has exactly one ledger row, but still returns the last row, or
// an empty Row when there are none, so the caller's field checks report instead of indexing an
// empty vector.
Row only_movement(Cursor& cursor, std::int64_t product_id) {
    std::vector<Row> rows =
        cursor
            .execute(u"SELECT * FROM inventory_movements WHERE product_id = ? ORDER BY id"_s,
                     {QVariant::fromValue(product_id)})
            .fetchall();
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? Row{} : rows.back();
}

TEST_F(StockLedgerTest, OpeningStockWritesOneLedgerRowWithTheWholePartOfItsCost) {
    // Creating with the default stock of 0 writes no movement and no opening-stock audit, yet the
    // product creation itself is still audited.
    const Product none = create(fields(u"Tanpa Stok"_s, u"0"_s, 1500, 1000));
    EXPECT_EQ(movement_count(none.id), 0);
    EXPECT_EQ(audit_rows(u"STOCK_OPENING_CREATE"_s).size(), 0u);
    EXPECT_EQ(audit_rows(u"PRODUCT_CREATE"_s).size(), 1u);

    ProductFields values = fields(u"Mi Instan"_s, u"8991"_s, 1500);
    // A fractional base cost, so the ledger's whole-rupiah cost can be told apart from the stored
    // price.
    values.purchase_price_base = 1041.67;
    const Product product = create(values, 24);
    EXPECT_EQ(product.stock, 24);
    const Row row = only_movement(cursor(), product.id);
    EXPECT_EQ(row.text(u"movement_type"_s), u"OPENING_STOCK"_s);
    EXPECT_EQ(row.integer(u"qty_base"_s), 24);
    EXPECT_EQ(row.integer(u"qty_display"_s), 24);
    EXPECT_EQ(row.text(u"unit"_s), u"pcs"_s);
    // 1,041.67 keeps its whole part.
    EXPECT_EQ(row.integer(u"unit_cost_snapshot"_s), 1041);
    EXPECT_EQ(row.integer(u"purchase_price"_s), 1041);
    // The value delta uses the truncated cost: 24 × 1041 = 24,984, not 24 × 1041.67.
    EXPECT_EQ(row.integer(u"value_delta"_s), 24 * 1041);
    EXPECT_EQ(row.integer(u"qty_before"_s), 0);
    EXPECT_EQ(row.integer(u"qty_after"_s), 24);
    EXPECT_EQ(row.text(u"direction"_s), u"IN"_s);
    EXPECT_EQ(row.text(u"reference_type"_s), u"product_opening_stock"_s);
    EXPECT_EQ(row.integer(u"reference_id"_s), product.id);
    EXPECT_EQ(row.integer(u"user_id"_s), admin_id_);
    EXPECT_EQ(row.text(u"username_snapshot"_s), u"admin"_s);
    EXPECT_EQ(row.text(u"note"_s), u"Pembukaan stok produk"_s);
    EXPECT_EQ(row.text(u"created_at"_s), u"2025-05-05 07:30:00"_s);
    // The key is generated, so only its fixed length of 36 characters is checked.
    EXPECT_EQ(row.text(u"request_key"_s).size(), 36);
    EXPECT_EQ(audit_rows(u"STOCK_OPENING_CREATE"_s).size(), 1u);
    // PRODUCT_CREATE now counts both products created in this test.
    EXPECT_EQ(audit_rows(u"PRODUCT_CREATE"_s).size(), 2u);

    // The model is called directly so its own checks are exercised: a negative opening stock is
    // refused with a message, and a whitespace-only trailing argument also throws ValueError.
    const StockMutationModel model;
    EXPECT_EQ(refusal_message<ValueError>([&] { model.create_product(fields(u"Minus"_s), -1, admin_); }),
              u"Stok awal tidak valid."_s);
    EXPECT_THROW(model.create_product(fields(u"Kosong"_s), 1, admin_, u"  "_s), ValueError);
    // Neither refused call may leave a product behind; only the two earlier creations are counted.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 2);
}

TEST_F(StockLedgerTest, StockInByPackWritesTheLedgerRowAndTheNewCost) {
    ProductFields values = fields(u"Biskuit"_s, u"B1"_s, 12, 9);
    values.pack_unit = u"karton"_s;
    // Each karton holds 12 base units, so a stock-in counted in packs is multiplied by 12.
    values.pack_qty = 12;
    const Product product = create(values, 5);
    const InventoryService inventory(admin_);

    // Two packs at a pack price of 100; the supplier is padded with spaces, and the ledger row
    // must hold it trimmed.
    const Outcome outcome = inventory.record_stock_in(product, 2, u"pack"_s, 100, u" CV Maju "_s,
                                                      u"Kiriman pagi"_s, u"key-pack-1"_s);
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();

    const std::vector<Row> rows =
        cursor()
            .execute(u"SELECT * FROM inventory_movements WHERE request_key = ?"_s, {u"key-pack-1"_s})
            .fetchall();
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];
    EXPECT_EQ(row.text(u"movement_type"_s), u"MANUAL_STOCK_IN"_s);
    EXPECT_EQ(row.integer(u"qty_display"_s), 2);
    EXPECT_EQ(row.text(u"unit"_s), u"karton"_s);
    EXPECT_EQ(row.integer(u"qty_base"_s), 24);
    EXPECT_EQ(row.integer(u"purchase_price"_s), 100);
    EXPECT_EQ(row.integer(u"unit_cost_snapshot"_s), 8);  // 100 / 12 = 8.33
    // The value delta uses the truncated unit cost: 24 × 8 = 192.
    EXPECT_EQ(row.integer(u"value_delta"_s), 24 * 8);
    EXPECT_EQ(row.integer(u"qty_before"_s), 5);
    // 5 opening units plus 2 × 12 received gives 29.
    EXPECT_EQ(row.integer(u"qty_after"_s), 29);
    EXPECT_EQ(row.text(u"supplier"_s), u"CV Maju"_s);
    EXPECT_EQ(row.text(u"note"_s), u"Kiriman pagi"_s);
    EXPECT_EQ(row.text(u"reference_type"_s), u"manual_stock_in"_s);

    const Product after = ProductService(admin_).get_by_id(product.id).value();
    EXPECT_EQ(after.stock, 29);
    // The product keeps the unrounded cost 100 / 12, while the ledger row above stores the whole
    // part 8.
    EXPECT_DOUBLE_EQ(after.purchase_price_base.value(), 100.0 / 12.0);
    EXPECT_DOUBLE_EQ(after.cost_price.value(), 100.0 / 12.0);
    EXPECT_DOUBLE_EQ(after.purchase_price_pack.value(), 100);

    const std::vector<Row> audits = audit_rows(u"STOCK_MANUAL_IN"_s);
    ASSERT_EQ(audits.size(), 1u);
    // The audit's new_value text must contain the request key as a "request_key":"key-pack-1"
    // pair, tying the audit row to this stock-in.
    EXPECT_TRUE(audits[0].text(u"new_value"_s).contains(u"\"request_key\":\"key-pack-1\""_s));
}

TEST_F(StockLedgerTest, StockInWithoutPackOrPriceKeepsBaseUnitsAndTheCurrentCost) {
    const Product product = create(fields(u"Sabun"_s, u"S1"_s, 5000, 3500), 0);
    const InventoryService inventory(admin_);
    // A pack unit on a product without a pack, and a price of 0, falls back to base units and
    // keeps the current cost of 3500.
    ASSERT_TRUE(inventory.record_stock_in(product, 3, u"pack"_s, 0, {}, u"Retur gudang"_s).ok);
    const Row row = only_movement(cursor(), product.id);
    EXPECT_EQ(row.integer(u"qty_base"_s), 3);
    EXPECT_EQ(row.text(u"unit"_s), u"pcs"_s);
    EXPECT_EQ(row.integer(u"unit_cost_snapshot"_s), 3500);
    EXPECT_EQ(row.integer(u"purchase_price"_s), 0);
    const Product after = ProductService(admin_).get_by_id(product.id).value();
    EXPECT_DOUBLE_EQ(after.purchase_price_base.value(), 3500);
    EXPECT_EQ(after.stock, 3);

    // A price per base unit replaces the cost and sets the pack price from the content.
    ASSERT_TRUE(inventory.record_stock_in(after, 1, u"base"_s, 4000, {}, u"Beli eceran"_s).ok);
    const Product repriced = ProductService(admin_).get_by_id(product.id).value();
    EXPECT_DOUBLE_EQ(repriced.purchase_price_base.value(), 4000);
    // Here the pack price comes out equal to the new base price of 4000.
    EXPECT_DOUBLE_EQ(repriced.purchase_price_pack.value(), 4000);
}

TEST_F(StockLedgerTest, RepeatedRequestKeyIsRefusedAndStockRisesOnce) {
    const Product product = create(fields(u"Kecap"_s, u"K1"_s, 8000, 6000), 10);
    const ProductService service(admin_);
    const StockInResult first =
        service.add_stock(product.id, 4, std::nullopt, 0, u"Stok masuk"_s, {}, u"dialog-1"_s);
    EXPECT_EQ(first.qty_before, 10);
    EXPECT_EQ(first.qty_after, 14);
    EXPECT_EQ(first.request_key, u"dialog-1"_s);
    EXPECT_EQ(refusal_message<ValueError>([&] {
                  // The padded " dialog-1 " is refused as the same key as "dialog-1", so keys are
                  // compared after trimming.
                  service.add_stock(product.id, 4, std::nullopt, 0, u"Stok masuk"_s, {}, u" dialog-1 "_s);
              }),
              u"Stok masuk ini sudah diproses."_s);
    // Through InventoryService the same key comes back as a failed Outcome with the message
    // instead of a thrown ValueError.
    const Outcome again = InventoryService(admin_).record_stock_in(product, 4, u"base"_s, 0, {},
                                                                   u"Stok masuk"_s, u"dialog-1"_s);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, u"Stok masuk ini sudah diproses."_s);
    // Stock rose only once: 10 + 4 = 14.
    EXPECT_EQ(service.get_by_id(product.id)->stock, 14);
    EXPECT_EQ(movement_count(product.id), 2);  // opening stock and the one stock-in
    EXPECT_EQ(audit_rows(u"STOCK_MANUAL_IN"_s).size(), 1u);
}

TEST_F(StockLedgerTest, StockInRefusals) {
    const Product product = create(fields(u"Saos"_s, u"X1"_s, 8000, 6000), 2);
    const InventoryService inventory(admin_);
    struct Case {
        const char* name;
        std::int64_t qty;
        Rupiah price;
        QString note;
        QString message;
    };
    const std::vector<Case> cases = {
        {"zero quantity", 0, 0, u"x"_s, u"Qty masuk harus bilangan bulat lebih dari 0."_s},
        {"negative price", 1, -5, u"x"_s, u"Harga beli tidak boleh negatif."_s},
        {"blank reason", 1, 0, u"  "_s, u"Alasan stok masuk wajib diisi."_s},
    };
    // Each case must fail with its own message; SCOPED_TRACE names the case in any failure output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = inventory.record_stock_in(product, c.qty, u"base"_s, c.price, {}, c.note);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
    }
    // A copy of the product with an id absent from the table must be reported as not found.
    Product missing = product;
    missing.id = 999;
    EXPECT_EQ(inventory.record_stock_in(missing, 1, u"base"_s, 0, {}, u"x"_s).message,
              u"Produk tidak ditemukan."_s);
    // For the cashier, refusal is a thrown PermissionError rather than a failed Outcome, in both
    // services.
    EXPECT_THROW(InventoryService(kasir_).record_stock_in(product, 1, u"base"_s, 0, {}, u"x"_s),
                 PermissionError);
    EXPECT_THROW(ProductService(kasir_).add_stock(product.id, 1), PermissionError);

    // The boundary itself refuses non-administrators, whatever let them through.
    const StockMutationModel model;
    // A minimal request with a product, a quantity and a reason, so only the user decides the
    // outcome.
    ManualStockIn request;
    request.product_id = product.id;
    request.qty_base = 1;
    request.reason = u"x"_s;
    // The cashier and a default-constructed UserRef must both be refused with the same message.
    for (const UserRef& user : {kasir_, UserRef()}) {
        EXPECT_EQ(refusal_message<PermissionError>([&] { model.manual_stock_in(request, user); }),
                  u"Hanya admin yang dapat mengubah stok manual."_s);
    }
    EXPECT_THROW(model.create_product(fields(u"Y"_s), 0, kasir_), PermissionError);

    // A fractional stored stock blocks stock-in until a stock adjustment corrects it.
    cursor().execute(u"UPDATE products SET stock = 2.5 WHERE id = ?"_s, {QVariant::fromValue(product.id)});
    EXPECT_EQ(inventory.record_stock_in(product, 1, u"base"_s, 0, {}, u"x"_s).message,
              u"Stok sistem bukan integer unit dasar."_s);
    // Only the opening-stock row exists, so none of the refused attempts above wrote a movement.
    EXPECT_EQ(movement_count(product.id), 1);
}

}  // namespace
}  // namespace talvor::testing
