/*
 * Exercises the stock ledger writer, request-key handling and product search against the catalogue
 * fixture. Each ledger test opens its own Cursor, wraps StockLedger::move_with_cursor in a
 * WriteTransaction, and then reads back both the returned StockMoved and the stored
 * inventory_movements row. The fixture helpers build a sale-out movement and read stock levels and
 * movement rows. Refusal cases leave their transaction uncommitted and then check that neither
 * stock nor movement rows changed.
 */
#include "support/catalogue_test_fixture.h"
#include "models/stock_ledger.h"
#include "models/stock_mutation_model.h"
#include "database/request_key.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

class StockLedgerWriterTest : public CatalogueTest {
  protected:
    // Builds an outgoing sale: stock_delta is the negated quantity while qty_base and qty_display
    // stay positive, and a unit cost of 6000 makes the value of selling 3 equal -18000. The
    // request key embeds the product id, so each product gets a distinct key.
    StockMovement sale_out(const Product& product, std::int64_t qty, std::int64_t transaction_id) {
        StockMovement movement;
        movement.product_id = product.id;
        movement.movement_type = u"SALE_OUT"_s;
        movement.direction = StockDirection::Out;
        movement.reference = StockReference::Sale;
        movement.reference_id = transaction_id;
        movement.stock_delta = -qty;
        movement.qty_base = qty;
        movement.qty_display = qty;
        movement.unit = product.base_unit;
        movement.unit_cost = 6000;
        movement.purchase_price = 6000;
        movement.note = u"Penjualan INV-20260105-000001"_s;
        movement.request_key = u"pay-1:SALE:%1"_s.arg(product.id);
        movement.user_id = admin_id_;
        movement.username = u"admin"_s;
        movement.created_at = u"2026-01-05 01:00:00"_s;
        return movement;
    }
    Row movement_row(std::int64_t id) { return row_by_id(u"inventory_movements"_s, id); }
    std::int64_t stock(std::int64_t product_id) {
        return count(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(product_id)});
    }
};

TEST_F(StockLedgerWriterTest, SaleOutMovesStockAndWritesItsDirectionReferenceAndValue) {
    const Product product = create(fields(u"Kecap"_s, u"K1"_s, 8000, 6000), 10);
    Cursor writer(Database().connection());
    StockMoved moved;
    {
        WriteTransaction checkout(writer);
        // Expected level 10 equals the opening stock, so the move passes; 10 - 3 gives qty_after
        // 7, and 3 × 6000 gives value_delta -18000.
        moved = StockLedger::move_with_cursor(writer, sale_out(product, 3, 41), 10,
                                              u"Stok berubah saat transaksi diproses."_s);
        // Committed inside the block, so the reads below see the new stock and row.
        checkout.commit();
    }
    EXPECT_EQ(moved.qty_before, 10);
    EXPECT_EQ(moved.qty_after, 7);
    EXPECT_EQ(moved.value_delta, -18000);
    EXPECT_EQ(stock(product.id), 7);
    const Row row = movement_row(moved.movement_id);
    EXPECT_EQ(row.text(u"movement_type"_s), u"SALE_OUT"_s);
    EXPECT_EQ(row.text(u"direction"_s), u"OUT"_s);
    // StockReference::Sale is stored as the text "transaction", not as the enum name.
    EXPECT_EQ(row.text(u"reference_type"_s), u"transaction"_s);
    EXPECT_EQ(row.integer(u"reference_id"_s), 41);
    EXPECT_EQ(row.integer(u"qty_base"_s), 3);
    EXPECT_EQ(row.integer(u"qty_before"_s), 10);
    EXPECT_EQ(row.integer(u"qty_after"_s), 7);
    EXPECT_EQ(row.integer(u"value_delta"_s), -18000);
    EXPECT_EQ(row.integer(u"unit_cost_snapshot"_s), 6000);
    EXPECT_EQ(row.text(u"request_key"_s), u"pay-1:SALE:%1"_s.arg(product.id));
    EXPECT_EQ(row.integer(u"user_id"_s), admin_id_);
}

TEST_F(StockLedgerWriterTest, RefusesAStockThatMovedOrWouldGoNegativeAndWritesNothing) {
    const Product product = create(fields(u"Saos"_s, u"S1"_s, 8000, 6000), 5);
    const QString changed = u"Stok berubah saat transaksi diproses."_s;
    struct Case {
        const char* name;
        std::int64_t qty;
        std::int64_t expected_before;
    };
    // First case: the caller believes 4 is in stock while 5 is, so the level is stale. Second
    // case: 6 out of 5 would go negative. Both cases are refused with the same message.
    for (const Case& c : std::vector<Case>{{"read level is stale", 1, 4}, {"more than in stock", 6, 5}}) {
        SCOPED_TRACE(c.name);
        Cursor writer(Database().connection());
        // Never committed. Each attempt's transaction ends with its loop iteration, and the checks
        // after the loop show that nothing from either attempt stays.
        WriteTransaction checkout(writer);
        try {
            StockLedger::move_with_cursor(writer, sale_out(product, c.qty, 1), c.expected_before, changed);
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& error) {
            EXPECT_EQ(error.message(), changed);
        }
    }
    EXPECT_EQ(stock(product.id), 5);
    EXPECT_EQ(movement_count(product.id), 1);  // the opening stock only
}

TEST_F(StockLedgerWriterTest, CustomerReturnRowsCarryNoLevelsValueOrReference) {
    const Product product = create(fields(u"Teh"_s, u"T1"_s, 5000, 3000), 2);
    StockMovement movement;
    movement.product_id = product.id;
    movement.movement_type = u"RETURN_IN"_s;
    movement.stock_delta = 2;
    movement.qty_base = 2;
    movement.qty_display = 2;
    movement.unit_cost = 3000;
    // With both flags off, qty_before, qty_after and value_delta are stored as null. The unset
    // direction, reference, request key and user also end up null, yet the stock still moves from
    // 2 to 4.
    movement.records_levels = false;
    movement.records_value = false;
    movement.note = u"Rusak"_s;
    movement.created_at = u"2026-01-05 01:00:00"_s;
    Cursor writer(Database().connection());
    std::int64_t id = 0;
    {
        WriteTransaction transaction(writer);
        id = StockLedger::move_with_cursor(writer, movement, 2, u"x"_s).movement_id;
        transaction.commit();
    }
    EXPECT_EQ(stock(product.id), 4);
    const Row row = movement_row(id);
    for (const QString& column : {u"direction"_s, u"reference_type"_s, u"reference_id"_s, u"qty_before"_s,
                                  u"qty_after"_s, u"value_delta"_s, u"request_key"_s, u"user_id"_s}) {
        EXPECT_TRUE(row.is_null(column)) << column.toStdString();
    }
    // The cost snapshot is kept even though no value is recorded.
    EXPECT_EQ(row.integer(u"unit_cost_snapshot"_s), 3000);
}

TEST_F(StockLedgerWriterTest, RequestKeysAreTakenOnceAndAReplayIsNamedNeverAConstraintError) {
    // Surrounding blanks are trimmed; a missing key yields a fresh 36-character key on each call,
    // and a blank one raises the caller's message.
    EXPECT_EQ(RequestKey::take(u"  form-7 "_s, u"x"_s), u"form-7"_s);
    EXPECT_EQ(RequestKey::take(std::nullopt, u"x"_s).size(), 36);
    EXPECT_NE(RequestKey::take(std::nullopt, u"x"_s), RequestKey::take(std::nullopt, u"x"_s));
    try {
        RequestKey::take(u"   "_s, u"Identitas mutasi stok tidak valid."_s);
        FAIL() << "blank key accepted";
    } catch (const ValueError& error) {
        EXPECT_EQ(error.message(), u"Identitas mutasi stok tidak valid."_s);
    }

    // A product whose opening stock reuses a stock-in's key is refused by name, and nothing of it stays.
    const Product first = create(fields(u"Gula"_s, u"G1"_s, 15000, 12000));
    // The stock-in takes key form-7 first, so the later product creation replays it and must be
    // refused with the named message; the zero count for barcode G2 shows the new product was not
    // kept.
    ProductService(admin_).add_stock(first.id, 4, std::nullopt, 0, u"Stok masuk"_s, {}, u"form-7"_s);
    try {
        StockMutationModel().create_product(fields(u"Garam"_s, u"G2"_s, 3000, 2000), 5, admin_, u"form-7"_s);
        FAIL() << "replayed key accepted";
    } catch (const ValueError& error) {
        EXPECT_EQ(error.message(), u"Stok masuk ini sudah diproses."_s);
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products WHERE barcode = 'G2'"_s), 0);

    Cursor reader(Database().connection());
    // find returns the id of the movement holding the key, or nullopt for a key no row holds.
    WriteTransaction transaction(reader);
    const std::optional<std::int64_t> found =
        RequestKey::find(reader, RequestKeyColumn{"inventory_movements"}, u"form-7"_s);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(movement_row(*found).integer(u"product_id"_s), first.id);
    EXPECT_FALSE(RequestKey::find(reader, RequestKeyColumn{"inventory_movements"}, u"form-8"_s).has_value());
}

TEST_F(StockLedgerWriterTest, ProductSearchTakesPercentAndUnderscoreLiterally) {
    create(fields(u"Sabun Diskon 50%"_s, u"P1"_s, 5000, 3000));
    create(fields(u"Sabun 500 gr"_s, u"P2"_s, 5000, 3000));
    create(fields(u"Kode_A Teh"_s, u"P3"_s, 5000, 3000));
    create(fields(u"KodeXA Kopi"_s, u"P4"_s, 5000, 3000));
    const ProductService service(admin_);
    // Sorted so the comparison does not depend on the order search returns rows in.
    const auto names = [&](const QString& keyword) {
        QStringList found;
        for (const Product& product : service.search(keyword))
            found.append(product.name);
        found.sort();
        return found;
    };
    // Had % acted as a wildcard, "50%" would also match "Sabun 500 gr", and "kode_a" would also
    // match "KodeXA Kopi". The "kode_a" case also shows matching ignores letter case.
    EXPECT_EQ(names(u"50%"_s), QStringList{u"Sabun Diskon 50%"_s});
    EXPECT_EQ(names(u"kode_a"_s), QStringList{u"Kode_A Teh"_s});
    EXPECT_EQ(names(u"%"_s), QStringList{u"Sabun Diskon 50%"_s});
    EXPECT_EQ(names(u"sabun"_s), (QStringList{u"Sabun 500 gr"_s, u"Sabun Diskon 50%"_s}));
}

}  // namespace
}  // namespace talvor::testing
