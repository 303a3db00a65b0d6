/*
 * Tests StockAdjustmentService's stock counts and direct adjustments on a catalogue fixture with
 * an administrator and a cashier. A count starts as a draft and is filled per product with
 * save_count_item; an administrator can correct it with update_count_item. complete_count posts
 * it, writing one adjustment and one ADJUSTMENT movement per difference plus audit rows for each
 * step. A cashier's posting with differences needs a supervisor authorization built from
 * build_count_context. Refusals are compared by message and must leave stock and the adjustment
 * count unchanged, and the ledger check is run where a count should leave the ledger consistent.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "models/ledger_check_model.h"
#include "services/product_service.h"
#include "services/stock_adjustment_service.h"
#include "support/catalogue_test_fixture.h"
#include "support/qt_printers.h"
#include "support/supervisor_pin_test_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// The PIN SetUp gives the administrator, and the one approve() supplies.
const QString kPin = u"482915"_s;

class StockCountTest : public CatalogueTest {
  protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // Gives the administrator a supervisor PIN hash, so approve() can authorize cashier
        // actions with kPin.
        cursor().execute(u"UPDATE users SET supervisor_pin_hash = ? WHERE id = ?"_s,
                         {low_cost_pin_hash(kPin), QVariant::fromValue(admin_id_)});
    }

    std::int64_t stock_of(std::int64_t product_id) {
        // Reads stock through the fixture's integer count helper.
        return count(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(product_id)});
    }
    std::int64_t adjustment_count() { return count(u"SELECT COUNT(*) FROM stock_adjustments"_s); }
    static QJsonObject json(const Row& row, const QString& column) {
        // Parses an audit JSON column. Text that is not a JSON object gives an empty object, so
        // later lookups fail their checks rather than crash.
        return QJsonDocument::fromJson(row.text(column).toUtf8()).object();
    }
    std::vector<Row> rows(const QString& sql, const QVariantList& params = {}) {
        return cursor().execute(sql, params).fetchall();
    }
    // A cashier's approval for `context`, issued by the service's own authorization service.
    std::optional<SupervisorAuthorization> approve(const StockAdjustmentService& service, const QJsonObject& context) {
        // Passes the context's action, module, record type, record id and reason through
        // unchanged, with admin as supervisor and kasir_ as operator, so the authorization is
        // bound to that exact context.
        const SupervisorAuthorizeResult result = service.authorization_service().authorize(
            u"admin"_s, kPin, context.value(u"action"_s).toString(), context.value(u"module"_s).toString(),
            context.value(u"record_type"_s).toString(), context.value(u"record_id"_s), kasir_,
            context.value(u"reason"_s).toString(), context);
        EXPECT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
        return result.authorization;
    }
    // Older versions left such levels behind: a legacy movement explains them, as the ledger check sees it.
    void legacy_level(std::int64_t product_id, const QString& movement_type, double qty, const QVariant& stock) {
        // Writes the movement and the stock directly, bypassing the service, so stock can be left
        // negative or fractional. The display and base quantities are both set to qty.
        cursor().execute(u"INSERT INTO inventory_movements (product_id, movement_type, qty_display, qty_base, "
                         u"created_at) VALUES (?, ?, ?, ?, '2020-01-01 00:00:00')"_s,
                         {QVariant::fromValue(product_id), movement_type, qty, qty});
        cursor().execute(u"UPDATE products SET stock = ? WHERE id = ?"_s, {stock, QVariant::fromValue(product_id)});
    }
};

// Gains, losses and an unchanged item, posted by an administrator: each difference is one adjustment
// and one ledger row valued at the whole-rupiah cost the sales use, and nothing else moves.
TEST_F(StockCountTest, PostingTurnsEachDifferenceIntoOneAdjustmentAndOneMovement) {
    const ProductBuilder products(admin_);
    const Product gain = products.add(u"Beras 5 kg"_s, 70000, 61000, 10, u"8991001"_s);
    const Product loss = products.add_with_pack(u"Mi Goreng"_s, u"dus"_s, 12, 100, 3500, 5);  // cost 8.33 -> 8
    const Product same = products.add(u"Gula 1 kg"_s, 18000, 15500, 7);
    const StockAdjustmentService service(admin_);

    const StockCount count = service.create_count();
    EXPECT_EQ(count.status, u"DRAFT"_s);
    // The padded reason is expected back trimmed in the adjustment and its movement.
    service.save_count_item(count.id, gain.id, 12, u"  Salah hitung penerimaan "_s);
    const StockCountItem lost = service.save_count_item(count.id, loss.id, 3, u"Rusak di gudang"_s);
    const StockCountItem unchanged = service.save_count_item(count.id, same.id, 7);
    // Counted 3 against a stock of 5 gives variance -2. Valued at the whole-rupiah cost of 8, that
    // is -2 × 8 = -16.
    EXPECT_EQ(lost.variance, -2);
    EXPECT_EQ(lost.unit_cost, 8);
    EXPECT_EQ(lost.value_delta, -16);
    // An item without a difference keeps no reason at all.
    EXPECT_FALSE(unchanged.reason.has_value());

    const StockCount posted = service.complete_count(count.id);
    EXPECT_EQ(posted.status, u"COMPLETED"_s);
    EXPECT_TRUE(posted.completed_at.has_value());
    EXPECT_EQ(stock_of(gain.id), 12);
    EXPECT_EQ(stock_of(loss.id), 3);
    EXPECT_EQ(stock_of(same.id), 7);

    struct Expected {
        std::int64_t product_id, before, delta, after, cost, value;
        QString reason;
    };
    // The gain goes from 10 to 12: a delta of 2 at cost 61000 gives 122000.
    const std::vector<Expected> expected{{gain.id, 10, 2, 12, 61000, 122000, u"Salah hitung penerimaan"_s},
                                         {loss.id, 5, -2, 3, 8, -16, u"Rusak di gudang"_s}};
    const std::vector<StockAdjustment> adjustments = service.list_adjustments();
    ASSERT_EQ(adjustments.size(), 2u);
    const std::vector<StockCountItem> items = service.get_count_items(count.id);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& want = expected[i];
        SCOPED_TRACE(want.reason.toStdString());
        // Adjustments are listed newest first while items keep save order, so expected[i] pairs
        // with the reversed index.
        const StockAdjustment& got = adjustments[expected.size() - 1 - i];  // newest first
        EXPECT_EQ(got.product_id, want.product_id);
        EXPECT_EQ(got.stock_count_item_id, items[i].id);
        EXPECT_EQ(got.qty_before, want.before);
        EXPECT_EQ(got.qty_delta, want.delta);
        EXPECT_EQ(got.qty_after, want.after);
        EXPECT_EQ(got.unit_cost, want.cost);
        EXPECT_EQ(got.value_delta, want.value);
        EXPECT_EQ(got.adjustment_type, u"HASIL_STOK_OPNAME"_s);
        EXPECT_EQ(got.reason, want.reason);
        EXPECT_EQ(got.reference_type, u"stock_count"_s);
        EXPECT_EQ(got.reference_id, count.id);
        EXPECT_EQ(got.username, u"admin"_s);
        ASSERT_TRUE(got.inventory_movement_id.has_value());

        const Row movement = row_by_id(u"inventory_movements"_s, *got.inventory_movement_id);
        EXPECT_EQ(movement.text(u"movement_type"_s), u"ADJUSTMENT"_s);
        EXPECT_EQ(movement.integer(u"product_id"_s), want.product_id);
        EXPECT_EQ(movement.integer(u"qty_base"_s), want.delta);
        EXPECT_EQ(movement.integer(u"qty_display"_s), want.delta);
        EXPECT_EQ(movement.integer(u"qty_before"_s), want.before);
        EXPECT_EQ(movement.integer(u"qty_after"_s), want.after);
        EXPECT_EQ(movement.integer(u"unit_cost_snapshot"_s), want.cost);
        EXPECT_EQ(movement.integer(u"value_delta"_s), want.value);
        EXPECT_EQ(movement.text(u"reference_type"_s), u"stock_adjustment"_s);
        EXPECT_EQ(movement.integer(u"reference_id"_s), got.id);
        EXPECT_EQ(movement.text(u"adjustment_type"_s), u"HASIL_STOK_OPNAME"_s);
        EXPECT_EQ(movement.text(u"note"_s), want.reason);
        // Same timestamp on the movement and its adjustment: both are written by the one posting.
        EXPECT_EQ(movement.text(u"created_at"_s), got.created_at);
        EXPECT_EQ(movement.integer(u"user_id"_s), admin_id_);
    }
    // The unchanged product gets no ADJUSTMENT movement.
    EXPECT_EQ(CatalogueTest::count(u"SELECT COUNT(*) FROM inventory_movements WHERE product_id = ? AND movement_type = 'ADJUSTMENT'"_s,
                    {QVariant::fromValue(same.id)}),
              0);

    const std::vector<Row> created = audit_rows(u"STOCK_ADJUSTMENT_CREATE"_s);
    ASSERT_EQ(created.size(), 2u);
    // created[1] is the second adjustment written, the loss, with its stock of 5 before posting.
    EXPECT_EQ(json(created[1], u"new_value"_s).value(u"value_delta"_s).toInteger(), -16);
    EXPECT_EQ(json(created[1], u"old_value"_s).value(u"qty_base"_s).toInteger(), 5);
    EXPECT_EQ(audit_rows(u"STOCK_COUNT_CREATE"_s).size(), 1u);
    // One draft-saved audit per save, three in all.
    EXPECT_EQ(audit_rows(u"STOCK_COUNT_DRAFT_SAVED"_s).size(), 3u);
    // An administrator's posting needs no supervisor approval.
    EXPECT_TRUE(audit_rows(u"SUPERVISOR_AUTH_SUCCESS"_s).empty());
    const std::vector<Row> completed = audit_rows(u"STOCK_COUNT_COMPLETE"_s);
    ASSERT_EQ(completed.size(), 1u);
    const QJsonObject summary = json(completed[0], u"new_value"_s);
    EXPECT_EQ(summary.value(u"item_count"_s).toInteger(), 3);
    EXPECT_EQ(summary.value(u"adjustment_count"_s).toInteger(), 2);
    // 122000 - 16 = 121984, the sum of both value deltas.
    EXPECT_EQ(summary.value(u"total_value_delta"_s).toInteger(), 122000 - 16);

    const std::vector<StockCount> listed = service.list_counts();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].item_count, 3);
    EXPECT_EQ(listed[0].total_value_delta, 122000 - 16);
    // An empty result means the ledger check found no disagreement after posting.
    EXPECT_TRUE(LedgerCheckModel().run().empty());
}

// A cashier's posting with differences needs an approval bound to the count as it stood; without
// differences it needs none.
TEST_F(StockCountTest, CashierPostingIsApprovedForTheCountAsItStood) {
    const ProductBuilder products(admin_);
    const Product product = products.add(u"Kopi Sachet"_s, 1500, 1100, 40);
    const Product exact = products.add(u"Teh Celup"_s, 6000, 4500, 9);
    const StockAdjustmentService kasir(kasir_);
    const StockAdjustmentService admin(admin_);

    const StockCount matching = kasir.create_count();
    // The only item matches the record of 9, so the cashier's posting completes with no approval.
    kasir.save_count_item(matching.id, exact.id, 9);
    EXPECT_EQ(kasir.complete_count(matching.id).status, u"COMPLETED"_s);

    const StockCount count = kasir.create_count();
    kasir.save_count_item(count.id, product.id, 37, u"Hilang"_s);
    // refusal_message runs the action and returns the message it was refused with.
    EXPECT_EQ(refusal_message([&] { kasir.complete_count(count.id); }),
              u"Penyesuaian stok oleh kasir memerlukan otorisasi supervisor."_s);

    // Approved, then corrected by an administrator: the approval no longer fits and is spent.
    const std::optional<SupervisorAuthorization> stale = approve(kasir, kasir.build_count_context(count.id));
    // The administrator's edit changes the quantity and reason after approval, so the stale
    // context no longer matches.
    admin.update_count_item(count.id, product.id, 36, u"Hilang dua kali"_s);
    EXPECT_EQ(refusal_message([&] { kasir.complete_count(count.id, stale); }),
              u"Isi tindakan berubah. Minta otorisasi supervisor kembali."_s);
    // The refused posting changed neither stock nor adjustments, and the count is still a draft.
    EXPECT_EQ(stock_of(product.id), 40);
    EXPECT_EQ(adjustment_count(), 0);
    EXPECT_TRUE(admin.list_counts().front().is_draft());

    const std::optional<SupervisorAuthorization> fresh = approve(kasir, kasir.build_count_context(count.id));
    // Counted 36 against 40, so stock drops to 36.
    EXPECT_EQ(kasir.complete_count(count.id, fresh).status, u"COMPLETED"_s);
    EXPECT_EQ(stock_of(product.id), 36);
    const std::vector<Row> approvals = audit_rows(u"SUPERVISOR_AUTH_SUCCESS"_s);
    // Two approvals were issued, but only the one used by a completed posting left a success row.
    ASSERT_EQ(approvals.size(), 1u);
    const QJsonObject approval = json(approvals[0], u"new_value"_s);
    EXPECT_EQ(approval.value(u"supervisor_user_id"_s).toInteger(), admin_id_);
    EXPECT_EQ(approval.value(u"operator_user_id"_s).toInteger(), kasir_id_);
    EXPECT_EQ(approval.value(u"result_record_id"_s).toInteger(), count.id);
    EXPECT_EQ(approvals[0].text(u"record_type"_s), u"stock_count"_s);
    // The audit row belongs to the cashier who acted, while the JSON names the approving
    // administrator.
    EXPECT_EQ(approvals[0].integer(u"user_id"_s), kasir_id_);
}

// A recorded stock below zero or with a fraction is counted from its whole level (0, or the whole
// part): posting settles the record to that level in one ledger row, then adjusts to the count, so
// the shelf figure ends whole and every step is on the ledger.
TEST_F(StockCountTest, CountBringsNegativeAndFractionalStockBackToAWholeCount) {
    const ProductBuilder products(admin_);
    const Product negative = products.add(u"Telur"_s, 2000, 1500);
    const Product fractional = products.add(u"Minyak Curah"_s, 16000, 14000);
    // The OUT movement of 3 explains a recorded stock of -3.
    legacy_level(negative.id, u"OUT"_s, 3, -3);
    // The IN movement of 2.5 explains a fractional stock of 2.5.
    legacy_level(fractional.id, u"IN"_s, 2.5, 2.5);
    const StockAdjustmentService service(admin_);
    // A direct adjustment is refused while stock is not whole; only a count can settle it.
    EXPECT_EQ(refusal_message([&] { service.create_adjustment(negative.id, 5, u"KOREKSI_KESALAHAN"_s, u"x"_s); }),
              u"Stok sistem bukan integer unit dasar."_s);

    const StockCount count = service.create_count();
    const StockCountItem counted_negative = service.save_count_item(count.id, negative.id, 4, u"Stok minus lama"_s);
    const StockCountItem counted_fraction = service.save_count_item(count.id, fractional.id, 2);
    // The negative record counts from 0, so counting 4 gives variance 4. The fractional one counts
    // from its whole part 2, so counting 2 gives variance 0.
    EXPECT_EQ(counted_negative.system_qty, 0);
    EXPECT_EQ(counted_negative.variance, 4);
    EXPECT_EQ(counted_fraction.system_qty, 2);
    EXPECT_EQ(counted_fraction.variance, 0);
    service.complete_count(count.id);

    EXPECT_EQ(cursor().scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(negative.id)}).toDouble(),
              4.0);
    EXPECT_EQ(cursor().scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(fractional.id)}).toDouble(),
              2.0);
    // The settling rows reference the count itself, ordered by id: the negative product first,
    // then the fractional one.
    const std::vector<Row> settled = rows(
        u"SELECT * FROM inventory_movements WHERE reference_type = 'stock_count' AND reference_id = ? ORDER BY id"_s,
        {QVariant::fromValue(count.id)});
    ASSERT_EQ(settled.size(), 2u);
    EXPECT_EQ(settled[0].real(u"qty_before"_s), -3.0);
    EXPECT_EQ(settled[0].real(u"qty_after"_s), 0.0);
    EXPECT_EQ(settled[0].real(u"qty_base"_s), 3.0);
    // Settling -3 to 0 is +3 at cost 1500, giving 3 × 1500 = 4500.
    EXPECT_EQ(settled[0].integer(u"value_delta"_s), 4500);
    EXPECT_EQ(settled[1].real(u"qty_before"_s), 2.5);
    EXPECT_EQ(settled[1].real(u"qty_after"_s), 2.0);
    EXPECT_EQ(settled[1].real(u"qty_base"_s), -0.5);
    // Settling 2.5 to 2 is -0.5 at cost 14000, giving -7000.
    EXPECT_EQ(settled[1].integer(u"value_delta"_s), -7000);
    EXPECT_EQ(settled[1].text(u"adjustment_type"_s), u"KOREKSI_KESALAHAN"_s);
    const std::vector<StockAdjustment> adjustments = service.list_adjustments();
    // Only the negative product changes after settling (0 to 4); the fractional one's variance is
    // 0.
    ASSERT_EQ(adjustments.size(), 1u);
    EXPECT_EQ(adjustments[0].qty_before, 0);
    EXPECT_EQ(adjustments[0].qty_after, 4);
    const std::vector<LedgerDisagreement> disagreements = LedgerCheckModel().run();
    // Other products may still be reported, but the count must have cleared the negative one.
    for (const LedgerDisagreement& disagreement : disagreements)
        EXPECT_NE(disagreement.id, negative.id) << disagreement.text.toStdString();
}

// Every refusal says why and leaves stock, adjustments and the count as they were.
TEST_F(StockCountTest, RefusalsChangeNothing) {
    const ProductBuilder products(admin_);
    const Product product = products.add(u"Sabun"_s, 4000, 3000, 10, u"899200"_s);
    const Product retired = products.add(u"Sabun Lama"_s, 4000, 3000, 2);
    // Deactivated, so new counts must refuse it.
    ProductService(admin_).deactivate(retired.id, u"Tidak dijual lagi"_s);
    const StockAdjustmentService admin(admin_);
    const StockAdjustmentService kasir(kasir_);

    const StockCount posted = admin.create_count();
    admin.save_count_item(posted.id, product.id, 10);
    // A count that matches the record, posted so later cases have a finished session.
    admin.complete_count(posted.id);
    const StockCount draft = admin.create_count();
    // A draft already holding the product, used by the "product twice" case.
    admin.save_count_item(draft.id, product.id, 9, u"Pecah"_s);
    // The cashier's own empty count.
    const StockCount theirs = kasir.create_count();
    const StockCount moved = admin.create_count();
    admin.save_count_item(moved.id, product.id, 8, u"Hilang"_s);
    // The administrator's adjustment of -1 both uses the form key "form-1" and moves stock from 10
    // to 9 after `moved` was counted against 10.
    const std::int64_t key_used = admin.create_adjustment(product.id, -1, u"BARANG_RUSAK"_s, u"Pecah"_s, {}, u"form-1"_s).id;
    ASSERT_GT(key_used, 0);
    // Baselines taken after all setup, so every refusal below must leave them exactly as they are.
    const std::int64_t stock_before = stock_of(product.id);
    const std::int64_t adjustments_before = adjustment_count();

    struct Case {
        const char* name;
        std::function<void()> action;
        QString message;
    };
    const std::vector<Case> cases{
        {"posting twice", [&] { admin.complete_count(posted.id); }, u"Sesi opname sudah selesai atau tidak ditemukan."_s},
        {"item into a posted count", [&] { admin.save_count_item(posted.id, retired.id, 1); }, u"Sesi opname tidak aktif."_s},
        {"inactive product", [&] { admin.save_count_item(theirs.id, retired.id, 2); }, u"Produk nonaktif tidak dapat ditambahkan ke stok opname baru."_s},
        {"missing product", [&] { admin.save_count_item(theirs.id, 999999, 2); }, u"Produk tidak ditemukan."_s},
        {"negative physical", [&] { admin.save_count_item(theirs.id, product.id, -1); }, u"Stok fisik tidak valid."_s},
        {"product twice", [&] { admin.save_count_item(draft.id, product.id, 9, u"x"_s); }, u"Produk sudah ada di draft. Gunakan Edit Draft sebagai ADMIN."_s},
        {"difference without reason", [&] { admin.save_count_item(theirs.id, product.id, 3); }, u"Alasan wajib diisi jika terdapat selisih."_s},
        {"cashier in another's count", [&] { kasir.save_count_item(draft.id, product.id, 9, u"x"_s); }, u"Kasir hanya dapat memakai sesi opname miliknya."_s},
        {"cashier correcting", [&] { kasir.update_count_item(theirs.id, product.id, 9, u"x"_s); }, PermissionService::kDeniedMessage},
        {"stock moved since counting", [&] { admin.complete_count(moved.id); }, u"Stok Sabun berubah. Simpan ulang hasil opname."_s},
        {"empty count", [&] { kasir.complete_count(theirs.id); }, u"Tambahkan minimal satu produk ke sesi opname."_s},
        {"bonus that lowers", [&] { admin.create_adjustment(product.id, -1, u"BONUS_SUPPLIER"_s, u"x"_s); }, u"Bonus supplier harus menambah stok."_s},
        {"damage that raises", [&] { admin.create_adjustment(product.id, 1, u"BARANG_RUSAK"_s, u"x"_s); }, u"Jenis penyesuaian ini harus mengurangi stok."_s},
        {"count result typed directly", [&] { admin.create_adjustment(product.id, 1, u"HASIL_STOK_OPNAME"_s, u"x"_s); }, u"Jenis penyesuaian tidak valid."_s},
        {"below zero", [&] { admin.create_adjustment(product.id, -100, u"BARANG_HILANG"_s, u"x"_s); }, u"Stok akhir tidak boleh negatif."_s},
        {"no reason", [&] { admin.create_adjustment(product.id, 1, u"KOREKSI_KESALAHAN"_s, u"  "_s); }, u"Alasan penyesuaian wajib diisi."_s},
        {"zero change", [&] { admin.create_adjustment(product.id, 0, u"KOREKSI_KESALAHAN"_s, u"x"_s); }, u"Perubahan stok tidak boleh nol."_s},
        {"same form twice", [&] { admin.create_adjustment(product.id, -1, u"BARANG_RUSAK"_s, u"Pecah"_s, {}, u"form-1"_s); }, u"Penyesuaian stok ini sudah diproses."_s},
        {"cashier without approval", [&] { kasir.create_adjustment(product.id, -1, u"BARANG_RUSAK"_s, u"x"_s); }, u"Penyesuaian stok oleh kasir memerlukan otorisasi supervisor."_s},
        {"cancel without reason", [&] { admin.cancel_count(draft.id, u" "_s); }, u"Alasan pembatalan wajib diisi."_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(refusal_message(test.action), test.message);
        EXPECT_EQ(stock_of(product.id), stock_before);
        EXPECT_EQ(adjustment_count(), adjustments_before);
    }
    // The refused saves left the cashier's count empty.
    EXPECT_TRUE(admin.get_count_items(theirs.id).empty());
    // posted, draft, theirs and moved: no refusal added or removed a count.
    EXPECT_EQ(admin.list_counts().size(), 4u);

    for (const auto& [text, expected] : std::vector<std::pair<QString, std::optional<std::int64_t>>>{
             {u" 12 "_s, 12}, {u"0"_s, 0}, {u"-5"_s, std::nullopt}, {u"5a"_s, std::nullopt}, {u"2,5"_s, std::nullopt},
             {u""_s, std::nullopt}, {u"١٢"_s, std::nullopt}}) {
        // Surrounding spaces are trimmed and plain whole numbers are read, zero included.
        // Negatives, letters, a decimal comma, empty text and digits from another script all give
        // nullopt.
        EXPECT_EQ(StockAdjustmentService::read_physical_qty(text), expected) << text.toStdString();
    }
}

}  // namespace
}  // namespace talvor::testing
