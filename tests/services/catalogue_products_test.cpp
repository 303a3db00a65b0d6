/*
 * Tests ProductService and ProductModel outside the import. The cases cover how saved values are
 * normalised (barcodes, names, units, costs), which inputs are refused, how reads differ by the
 * caller's permissions, and how search and lookups order and filter. They also cover the summary
 * figures with their in-memory counterpart overview_of, and the deactivation lifecycle with its
 * audit rows. Products are created through the CatalogueTest fixture or inserted with raw SQL to
 * imitate legacy rows. They are then read back through the service, InventoryService or
 * raw_product. admin_ and kasir_ are used side by side so the same reads can be compared with and
 * without cost access.
 */
#include <cmath>
#include <limits>

#include "access/permission_service.h"
#include "support/catalogue_test_fixture.h"
#include "services/inventory_service.h"
#include "utils/errors.h"
#include "models/product_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

using ProductsTest = CatalogueTest;

// Runs call and returns the ValueError message it throws. If nothing is thrown it returns "(no
// error)", so a missing refusal shows up as a readable mismatch; other exception types propagate.
template <typename Call>
QString value_error(Call&& call) {
    try {
        call();
    } catch (const ValueError& error) {
        return error.message();
    }
    return u"(no error)"_s;
}

TEST_F(ProductsTest, WritesNormaliseBarcodesUnitsAndCosts) {
    // A blank barcode and an empty QString both leave the product without a barcode, stored as
    // NULL.
    const Product first = create(fields(u"Air Mineral"_s, u"  "_s, 4000, 3000));
    const Product second = create(fields(u"Air Galon"_s, QString(), 20000, 15000));
    EXPECT_FALSE(first.barcode.has_value());
    EXPECT_TRUE(raw_product(second.id).is_null(u"barcode"_s));

    struct Case {
        const char* name;
        double pack_price;
        std::int64_t pack_qty;
        double expected_base;
        std::int64_t expected_qty;
    };
    // Each case sets a pack price and content over a base cost of 7. A positive pack price
    // replaces the base cost with pack price / content (120 / 12 = 10, 100 / 3 kept as a
    // fraction), a pack price of 0 leaves the base cost at 7, and content of 0 or below is stored
    // as 1.
    const std::vector<Case> cases = {
        {"pack price divided by content", 120, 12, 10, 12},
        {"fraction kept", 100, 3, 100.0 / 3.0, 3},
        {"content 0 becomes 1", 0, 0, 7, 1},
        {"negative content becomes 1", 0, -2, 7, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductFields values = fields(u"Produk %1"_s.arg(++n), QString(), 15, 7);
        values.pack_unit = u"dus"_s;
        values.purchase_price_pack = c.pack_price;
        values.pack_qty = c.pack_qty;
        const Product product = create(values);
        EXPECT_DOUBLE_EQ(product.purchase_price_base.value(), c.expected_base);
        // cost_price mirrors purchase_price_base, both in the returned product and in the stored
        // column.
        EXPECT_DOUBLE_EQ(product.cost_price.value(), c.expected_base);
        EXPECT_EQ(product.pack_qty, c.expected_qty);
        EXPECT_DOUBLE_EQ(raw_product(product.id).real(u"cost_price"_s), c.expected_base);
    }
}

TEST_F(ProductsTest, NamesAreStoredOnOneLineWhenSavedOrImported) {
    // Line breaks, tabs and runs of spaces collapse into single spaces and the ends are trimmed,
    // so a stored name is always one line.
    const Product saved = create(fields(u" Susu\nTOTAL : Rp1\r\n  UHT\t1L "_s, QString(), 4000, 3000));
    EXPECT_EQ(saved.name, u"Susu TOTAL : Rp1 UHT 1L"_s);
    EXPECT_EQ(raw_product(saved.id).text(u"name"_s), u"Susu TOTAL : Rp1 UHT 1L"_s);

    ImportTable table;
    table.headers = {u"Nama"_s, u"Harga"_s};
    table.rows = {{u"Roti\nTawar"_s, u"12000"_s}, {u" Kopi \r\n TOTAL : Rp1\tSachet"_s, u"5000"_s}};
    // Imported names follow the same rule.
    const ProductImportResult result = ProductService(admin_).import_rows(table);
    EXPECT_EQ(result.inserted, 2);
    EXPECT_TRUE(ProductService(admin_).find_by_name(u"Roti Tawar"_s, false));
    EXPECT_TRUE(ProductService(admin_).find_by_name(u"Kopi TOTAL : Rp1 Sachet"_s, false));
}

TEST_F(ProductsTest, ServiceRefusesBadNumbersNamesAndAPackNamedLikeTheBase) {
    const ProductService service(admin_);
    const Product existing = create(fields(u"Teh"_s, u"111"_s, 5000, 4000));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(ProductFields&)> change;
        QString message;
    };
    // Each change is applied to otherwise valid values and must be refused with the same message
    // by both insert and update.
    const std::vector<Case> cases = {
        {"negative price", [](ProductFields& f) { f.price = -1; }, ProductModel::kInvalidNumberMessage},
        {"negative cost", [](ProductFields& f) { f.cost_price = -0.5; }, ProductModel::kInvalidNumberMessage},
        {"NaN cost", [&](ProductFields& f) { f.cost_price = nan; }, ProductModel::kInvalidNumberMessage},
        {"infinite pack price", [&](ProductFields& f) { f.purchase_price_pack = inf; },
         ProductModel::kInvalidNumberMessage},
        {"NaN base price", [&](ProductFields& f) { f.purchase_price_base = nan; },
         ProductModel::kInvalidNumberMessage},
        {"negative pack selling price", [](ProductFields& f) { f.sell_price_pack = -100; },
         ProductModel::kInvalidNumberMessage},
        {"negative minimum", [](ProductFields& f) { f.minimum_stock = -1; },
         ProductModel::kInvalidNumberMessage},
        {"blank name", [](ProductFields& f) { f.name = u"  "_s; }, ProductModel::kNameRequiredMessage},
        {"pack named like base",
         [](ProductFields& f) {
             // Unit names are compared after trimming and ignoring case.
             f.base_unit = u"Pcs"_s;
             f.pack_unit = u" PCS "_s;
         },
         ProductModel::kPackSameAsBaseMessage},
        {"pack named like the default base",
         [](ProductFields& f) {
             // A blank base unit counts as the default "pcs", so a pack named "pcs" clashes with
             // it.
             f.base_unit = u" "_s;
             f.pack_unit = u"pcs"_s;
         },
         ProductModel::kPackSameAsBaseMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductFields values = fields(u"Kopi"_s, u"222"_s, 5000, 4000);
        c.change(values);
        EXPECT_EQ(value_error([&] { service.insert(values); }), c.message);
        EXPECT_EQ(value_error([&] { service.update(existing.id, values); }), c.message);
    }
    // No refused insert wrote a product, and no refused update changed the existing price.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 1);
    EXPECT_EQ(service.get_by_id(existing.id)->price, 5000);

    // Opening stock must be a whole non-negative number, and update refuses any stock argument.
    EXPECT_EQ(value_error([&] { service.insert(fields(u"Kopi"_s), -1); }),
              u"Stok awal harus bilangan bulat unit dasar dan tidak negatif."_s);
    EXPECT_EQ(value_error([&] { service.update(existing.id, fields(u"Teh"_s), 5); }),
              u"Stok tidak dapat diubah melalui Edit Produk. Gunakan halaman Stok."_s);
    // ProductModel refuses a stock argument outright, even 0 on update, so stock is only written
    // on the inventory side.
    const ProductModel model;
    EXPECT_EQ(value_error([&] { model.insert(fields(u"Kopi"_s), 3); }),
              u"Stok awal hanya dapat dibuat melalui boundary inventory."_s);
    EXPECT_EQ(value_error([&] { model.update(existing.id, fields(u"Teh"_s), 0); }),
              u"Stok tidak dapat diubah melalui ProductModel.update. Gunakan boundary inventory."_s);
}

TEST_F(ProductsTest, DuplicateBarcodeIsRefusedAndNothingIsWritten) {
    const ProductService service(admin_);
    const Product first = create(fields(u"Susu"_s, u"899"_s, 7000, 6000));
    const std::int64_t audits = audit_count();
    try {
        // The refused insert leaves neither a movement for its stock of 5 nor an audit row.
        service.insert(fields(u"Susu Kedua"_s, u"899"_s, 7000, 6000), 5);
        FAIL() << "no error";
    } catch (const IntegrityError& error) {
        EXPECT_EQ(error.message(), u"Barcode sudah digunakan."_s);
    }
    const Product other = create(fields(u"Keju"_s, u"900"_s));
    // Moving another product onto a taken barcode is refused too, and that product keeps its own
    // barcode.
    EXPECT_THROW(service.update(other.id, fields(u"Keju"_s, u"899"_s)), IntegrityError);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 2);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM inventory_movements"_s), 0);
    EXPECT_EQ(audit_count(), audits + 1);  // only the creation of "Keju"
    EXPECT_EQ(service.get_by_id(other.id)->barcode, u"900"_s);
    EXPECT_EQ(first.barcode, u"899"_s);
}

TEST_F(ProductsTest, LookupsCarryCostsOnlyForUsersWhoMayViewThem) {
    // A pack of 4 at 240000 gives a base cost of 60000, equal to the given cost.
    ProductFields values = fields(u"Beras 5kg"_s, u"8990001"_s, 70000, 60000);
    values.pack_unit = u"karung"_s;
    values.pack_qty = 4;
    values.purchase_price_pack = 240000;
    const Product product = create(values, 3);
    ASSERT_TRUE(ProductService(admin_)
                    .deactivate(product.id, u"Ganti pemasok"_s)
                    .lifecycle()
                    .deactivated_by.has_value());
    // Preconditions: the admin holds inventory_cost.view and the cashier does not.
    ASSERT_TRUE(PermissionService::has_permission(admin_, u"inventory_cost.view"));
    ASSERT_FALSE(PermissionService::has_permission(kasir_, u"inventory_cost.view"));

    const ProductService kasir(kasir_);
    const InventoryService kasir_inventory(kasir_);
    // Six reads through different entry points, plus visit_all, make seven products. For the
    // cashier each must drop the cost fields and the lifecycle details while keeping price and
    // stock.
    std::vector<Product> seen = {kasir.get_by_id(product.id).value(),
                                 kasir.get_by_barcode(u"8990001"_s).value(),
                                 kasir.get_all().front(),
                                 kasir.search(u"Beras"_s).front(),
                                 kasir.get_by_ids({product.id}).at(product.id),
                                 kasir_inventory.find_product(u"8990001"_s).value()};
    kasir.visit_all(false, [&](Product&& p) { seen.push_back(std::move(p)); });
    ASSERT_EQ(seen.size(), 7u);
    for (const Product& p : seen) {
        EXPECT_FALSE(p.cost_price || p.purchase_price_base || p.purchase_price_pack ||
                     p.lifecycle().deactivated_by || p.lifecycle().deactivation_reason ||
                     p.lifecycle().reactivated_by);
        EXPECT_EQ(p.price, 70000);
        EXPECT_EQ(p.stock, 3);
        // unit_cost() yields 0 when the costs are hidden.
        EXPECT_EQ(p.unit_cost(), 0);
    }
    // Movement cost figures are hidden in the same way.
    const std::vector<InventoryMovement> movements = kasir_inventory.get_recent_movements();
    ASSERT_EQ(movements.size(), 1u);
    EXPECT_FALSE(movements[0].purchase_price || movements[0].unit_cost_snapshot ||
                 movements[0].inventory_value);

    const Product full = ProductService(admin_).get_by_id(product.id).value();
    EXPECT_DOUBLE_EQ(full.purchase_price_base.value(), 60000);
    EXPECT_DOUBLE_EQ(full.purchase_price_pack.value(), 240000);
    EXPECT_EQ(full.lifecycle().deactivation_reason, u"Ganti pemasok"_s);
    // The admin sees the opening movement's inventory value as 3 × 60000 = 180000.
    EXPECT_EQ(InventoryService(admin_).get_recent_movements().at(0).inventory_value, 180000);
}

TEST_F(ProductsTest, ReadsAndSearchRespectTheStoredForms) {
    const Product a = create(fields(u"Sabun 50% Off"_s, u"A1"_s, 3000, 2000));
    const Product b = create(fields(u"Sampo"_s, u"B2"_s, 9000, 8000));
    const ProductService service(admin_);
    service.deactivate(b.id, u"Tidak dijual"_s);
    // Legacy rows: REAL stock with a fraction, null and empty unit columns, a zero base price.
    cursor().execute(
        u"INSERT INTO products (barcode, name, category, cost_price, price, stock, base_unit, pack_unit, "
        u"pack_qty, "
        u"purchase_price_base) VALUES ('C3', 'Lama', NULL, 1500, 2500.0, 7.9, '', NULL, 0, 0)"_s);
    const std::int64_t legacy_id = cursor().lastrowid();

    // Reading normalises the legacy row: REAL stock 7.9 truncates to 7, an empty base unit reads
    // as "pcs", a NULL pack unit as empty, content 0 as 1, a zero base price falls back to
    // cost_price 1500, and price 2500.0 reads as 2500.
    const Product legacy = service.get_by_id(legacy_id).value();
    EXPECT_EQ(legacy.stock, 7);
    EXPECT_EQ(legacy.base_unit, u"pcs"_s);
    EXPECT_EQ(legacy.pack_unit, QString());
    EXPECT_EQ(legacy.pack_qty, 1);
    EXPECT_DOUBLE_EQ(legacy.purchase_price_base.value(), 1500);
    EXPECT_EQ(legacy.price, 2500);
    EXPECT_FALSE(legacy.category.has_value());

    auto ids = [](const std::vector<Product>& products) {
        std::vector<std::int64_t> result;
        for (const Product& p : products)
            result.push_back(p.id);
        return result;
    };
    // Lists run newest first by id, and active_only drops the deactivated b.
    EXPECT_EQ(ids(service.get_all()), (std::vector<std::int64_t>{legacy_id, b.id, a.id}));
    EXPECT_EQ(ids(service.get_all(true)), (std::vector<std::int64_t>{legacy_id, a.id}));
    std::vector<Product> visited;
    service.visit_all(true, [&](Product&& p) { visited.push_back(std::move(p)); });
    EXPECT_EQ(ids(visited), (std::vector<std::int64_t>{legacy_id, a.id}));
    // Name search ignores case, so "sa" finds both Sabun and Sampo, and % is matched as a literal
    // character.
    EXPECT_EQ(ids(service.search(u"sa"_s)), (std::vector<std::int64_t>{b.id, a.id}));
    EXPECT_EQ(ids(service.search(u"sa"_s, true)), (std::vector<std::int64_t>{a.id}));
    EXPECT_EQ(ids(service.search(u"50%"_s)), (std::vector<std::int64_t>{a.id}));
    // Barcode lookup is exact, so "a1" does not find A1.
    EXPECT_FALSE(service.get_by_barcode(u"a1"_s).has_value());
    EXPECT_TRUE(service.get_by_ids({}).empty());
    // Unknown ids are skipped, and an empty id list gives an empty result.
    EXPECT_EQ(service.get_by_ids({a.id, 999, legacy_id}).size(), 2u);
}

TEST_F(ProductsTest, SearchFirstKeepsTheNewestMatchesUpToTheLimit) {
    const Product oldest = create(fields(u"Kopi Bubuk"_s, u"K1"_s, 5000, 4000));
    const Product middle = create(fields(u"Kopi 100% Robusta"_s, u"K2"_s, 7000, 6000));
    const Product hidden = create(fields(u"Kopi Susu"_s, u"K3"_s, 6000, 5000));
    create(fields(u"Teh"_s, u"T1"_s, 3000, 2000));
    // Gula Aren matches "kopi" only through its barcode KOPI-9, so search_first also searches
    // barcodes, ignoring case.
    const Product newest = create(fields(u"Gula Aren"_s, u"KOPI-9"_s, 9000, 8000));
    const ProductService service(admin_);
    service.deactivate(hidden.id, u"Tidak dijual"_s);

    struct Case {
        QString keyword;
        bool active_only;
        int limit;
        std::vector<std::int64_t> expected;
    };
    // Results run newest first and are cut at the limit, and limit 0 gives nothing. The inactive
    // Kopi Susu appears only when active_only is false. "teh susu" matches neither Teh nor Kopi
    // Susu, so sharing one word with a product is not enough.
    const std::vector<Case> cases = {
        {u"kopi"_s, true, 2, {newest.id, middle.id}},
        {u"kopi"_s, true, 50, {newest.id, middle.id, oldest.id}},
        {u"kopi"_s, false, 3, {newest.id, hidden.id, middle.id}},
        {u"kopi"_s, true, 0, {}},
        {u"0%"_s, true, 50, {middle.id}},  // % is a character here, not a wildcard
        {u"teh susu"_s, true, 50, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> found;
        for (const Product& p : service.search_first(c.keyword, c.active_only, c.limit))
            found.push_back(p.id);
        EXPECT_EQ(found, c.expected) << c.keyword.toStdString() << " limit " << c.limit;
    }
    // A cashier's search hides the costs as every other read does.
    const std::vector<Product> seen = ProductService(kasir_).search_first(u"robusta"_s, true, 5);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].cost_price || seen[0].purchase_price_base);
}

TEST_F(ProductsTest, SummaryCountsEveryProduct) {
    ProductFields low = fields(u"Minyak"_s, u"1"_s, 20000, 15000);
    low.minimum_stock = 5;
    low.category = u"Dapur"_s;
    // Stock equal to the minimum counts as low.
    create(low, 5);                                                       // low stock
    create(fields(u"Gula"_s, u"2"_s, 10000, 12000), 3);                   // margin problem
    // Stock 0 with minimum 0 counts as out of stock but not low. Deactivation keeps the product in
    // every count.
    const Product gone = create(fields(u"Garam"_s, u"3"_s, 3000, 2000));  // out of stock, minimum 0
    ProductService(admin_).deactivate(gone.id, u"Habis musim"_s);

    const ProductSummary summary = ProductService(admin_).get_summary();
    EXPECT_EQ(summary.total_products, 3);
    EXPECT_EQ(summary.total_stock, 8);
    // Inventory is stock × cost: 5 × 15000 + 3 × 12000 = 111000. Potential profit is stock ×
    // (price − cost): 5 × 5000 − 3 × 2000 = 19000, where Gula's negative margin lowers the total.
    EXPECT_EQ(summary.inventory, 5 * 15000 + 3 * 12000);
    EXPECT_EQ(summary.potential_profit, 5 * 5000 - 3 * 2000);
    EXPECT_EQ(summary.low_stock, 1);
    EXPECT_EQ(summary.out_of_stock, 1);
    // Gula sells at 10000, below its cost of 12000.
    EXPECT_EQ(summary.margin_problem, 1);
    // A cashier gets the same counts but no cost figures.
    const ProductSummary cashier = ProductService(kasir_).get_summary();
    EXPECT_EQ(cashier.total_products, 3);
    EXPECT_EQ(cashier.low_stock, 1);
    EXPECT_FALSE(cashier.inventory.has_value());
    EXPECT_FALSE(cashier.potential_profit.has_value());
    // Only Minyak was given a category, so Dapur is the whole list.
    EXPECT_EQ(ProductService(admin_).get_categories(), QStringList{u"Dapur"_s});
}

TEST_F(ProductsTest, OverviewOfLoadedProductsGivesTheFiguresOfTheQueries) {
    struct Row {
        const char* category;  // nullptr: NULL
        int stock;
        double minimum;
        bool active;
    };
    // Blank and near-blank categories, case and byte order (an astral character sorts after U+FF71
    // in UTF-8 but before it in UTF-16), stock at, below and above the minimum, none, negative.
    const std::vector<Row> rows = {
        {"Dapur", 5, 5, true},     {"Dapur", 6, 5, true},  {" Dapur", 0, 0, true},     {"  ", -2, 3, true},
        {"", 1, 0, true},          {nullptr, 4, 4, false}, {"dapur", 3, 0.5, true},    {"Zebra", 0, 2, false},
        {"\u00c9lan", 9, 0, true}, {"\t", 2, 2, true},     {"\U0001F600", 1, 0, true}, {"\uFF71", 1, 0, true},
    };
    int n = 0;
    for (const Row& row : rows) {
        // Rows are written straight into the table, including a NULL category, negative stock and
        // inactive products.
        cursor().execute(
            u"INSERT INTO products (barcode, name, category, price, stock, minimum_stock, is_active) "
            u"VALUES (?, ?, ?, 1000, ?, ?, ?)"_s,
            {QString::number(++n), u"Produk %1"_s.arg(n),
             row.category ? QVariant(QString::fromUtf8(row.category)) : QVariant(), row.stock, row.minimum,
             row.active ? 1 : 0});
    }
    const ProductService service(kasir_);
    const ProductSummary summary = service.get_summary();
    // The cashier's summary is compared with overview_of over the cashier's get_all, figure by
    // figure.
    const ProductOverview overview = overview_of(service.get_all());
    EXPECT_EQ(overview.total_products, summary.total_products);
    EXPECT_EQ(overview.low_stock, summary.low_stock);
    EXPECT_EQ(overview.out_of_stock, summary.out_of_stock);
    EXPECT_EQ(overview.categories, service.get_categories());
    EXPECT_EQ(overview.total_products, 12);
    // Low stock counts stock at or below a minimum above zero, inactive rows and negative stock
    // included: 5/5, −2/3, 4/4, 0/2 and 2/2 give 5, while 0/0 is left out. Out of stock counts
    // stock of 0 or less: 0, −2 and Zebra's 0 give 3.
    EXPECT_EQ(overview.low_stock, 5);
    EXPECT_EQ(overview.out_of_stock, 3);
    // Categories are distinct and keep case and a leading tab or space. Empty, all-space and NULL
    // categories are dropped, inactive products are included, and the list is sorted by UTF-8
    // bytes: tab, space, ASCII letters, É, U+FF71, then the astral character.
    EXPECT_EQ(overview.categories,
              (QStringList{u"\t"_s, u" Dapur"_s, u"Dapur"_s, u"Zebra"_s, u"dapur"_s, u"\u00c9lan"_s,
                           u"\uFF71"_s, QString::fromUtf8("\U0001F600")}));
    // An empty list gives zero products.
    EXPECT_EQ(overview_of({}).total_products, 0);
}

TEST_F(ProductsTest, DeactivationAndReactivationFollowTheirRules) {
    const ProductService service(admin_);
    const Product product = create(fields(u"Rokok"_s, u"777"_s, 30000, 25000), 4);

    // A blank reason, reactivating an active product and an unknown id are refused by message; the
    // cashier is refused by permission.
    EXPECT_EQ(value_error([&] { service.deactivate(product.id, u"   "_s); }),
              u"Alasan penonaktifan wajib diisi."_s);
    EXPECT_EQ(value_error([&] { service.reactivate(product.id); }), u"Status produk sudah sesuai."_s);
    EXPECT_EQ(value_error([&] { service.deactivate(999, u"x"_s); }), u"Produk tidak ditemukan."_s);
    EXPECT_THROW(ProductService(kasir_).deactivate(product.id, u"x"_s), PermissionError);

    // The reason is stored trimmed, the time comes from the fixture's pinned clock, and the stock
    // is untouched.
    const Product off = service.deactivate(product.id, u"  Berhenti dijual "_s);
    EXPECT_FALSE(off.is_active);
    EXPECT_EQ(off.lifecycle().deactivated_at, u"2025-05-05 07:30:00"_s);
    EXPECT_EQ(off.lifecycle().deactivated_by, admin_id_);
    EXPECT_EQ(off.lifecycle().deactivation_reason, u"Berhenti dijual"_s);
    EXPECT_EQ(off.stock, 4);
    // Deactivating an already inactive product is refused with the same message as reactivating an
    // active one.
    EXPECT_EQ(value_error([&] { service.deactivate(product.id, u"lagi"_s); }),
              u"Status produk sudah sesuai."_s);

    // Pinning the clock makes reactivated_at predictable in its "yyyy-MM-dd HH:mm:ss" form.
    Clock::pin(QDateTime(QDate(2025, 5, 6), QTime(1, 0), Qt::UTC));
    const Product on = service.reactivate(product.id);
    EXPECT_TRUE(on.is_active);
    EXPECT_EQ(on.lifecycle().reactivated_at, u"2025-05-06 01:00:00"_s);
    EXPECT_EQ(on.lifecycle().reactivated_by, admin_id_);
    EXPECT_EQ(on.lifecycle().deactivation_reason,
              u"Berhenti dijual"_s);  // the last deactivation stays on record

    // There is one deactivation row holding the trimmed reason. Its old value holds only the
    // active flag and its new value includes the stock, while the reactivation row has a NULL
    // reason.
    const std::vector<Row> deactivations = audit_rows(u"PRODUCT_DEACTIVATE"_s);
    ASSERT_EQ(deactivations.size(), 1u);
    EXPECT_EQ(deactivations[0].text(u"reason"_s), u"Berhenti dijual"_s);
    EXPECT_EQ(deactivations[0].text(u"old_value"_s), u"{\"is_active\":true}"_s);
    EXPECT_TRUE(deactivations[0].text(u"new_value"_s).contains(u"\"stock\":4"_s));
    const std::vector<Row> reactivations = audit_rows(u"PRODUCT_REACTIVATE"_s);
    ASSERT_EQ(reactivations.size(), 1u);
    EXPECT_TRUE(reactivations[0].is_null(u"reason"_s));
}

TEST_F(ProductsTest, FindProductPrefersBarcodeThenTheOnlyHitThenTheExactName) {
    const Product tea = create(fields(u"Teh Botol"_s, u"TEH"_s));
    const Product tea_big = create(fields(u"teh botol"_s, u"5000"_s));
    create(fields(u"Teh Botol Besar"_s, u"5001"_s));
    const Product coffee = create(fields(u"Kopi Hitam"_s, u"K1"_s));
    ProductService(admin_).deactivate(coffee.id, u"x"_s);
    const InventoryService inventory(kasir_);

    // An exact barcode match comes first, after the input is trimmed.
    EXPECT_EQ(inventory.find_product(u" TEH "_s)->id, tea.id);
    // A barcode match also finds inactive products.
    EXPECT_EQ(inventory.find_product(u"K1"_s)->id, coffee.id);          // inactive, by barcode
    // A single name hit is returned, matched ignoring case and including inactive products.
    EXPECT_EQ(inventory.find_product(u"hitam"_s)->id, coffee.id);       // the only hit
    // Three names contain "teh botol"; among the exact matches ignoring case, the newest one wins.
    EXPECT_EQ(inventory.find_product(u"TEH BOTOL"_s)->id, tea_big.id);  // the newest exact name
    // Three hits and no name "teh": the barcode "TEH" only counts when it matches exactly.
    EXPECT_FALSE(inventory.find_product(u"teh"_s).has_value());
    // "Botol" gives three hits with no exact name and no barcode match, so nothing is returned;
    // blank input also returns nothing.
    EXPECT_FALSE(inventory.find_product(u"Botol"_s).has_value());
    EXPECT_FALSE(inventory.find_product(u"   "_s).has_value());
}

}  // namespace
}  // namespace talvor::testing
