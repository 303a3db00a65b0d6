/*
 * Manages stock counts and direct stock adjustments. A count starts as a DRAFT, collects one item
 * per product with the recorded level and unit cost snapshotted at save time, and is then either
 * cancelled or completed. Completing re-reads every product, stops if any level or cost has moved,
 * settles fractional records to their whole level, and writes one adjustment per non-zero
 * variance. Direct adjustments take a request key that is refused on replay, then go through the
 * same apply_adjustment path. Every writer opens its own cursor and WriteTransaction, writes its
 * audit rows on that cursor, commits, and re-reads the result.
 */
#include "models/stock_adjustment_model.h"

#include <QJsonArray>
#include <QJsonValue>
#include <cmath>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/request_key.h"
#include "database/write_transaction.h"
#include "models/product_model.h"
#include "models/stock_ledger.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

namespace adjustment_types {
// Every adjustment type, built once on first call as a function-local static. validate_adjustment
// picks its allowed subset from this list through direct().
const QStringList& all() {
    static const QStringList types{kExpired,       kDamaged, kLost, kPersonalUse, kReturnToSupplier,
                                   kSupplierBonus, kCorrection, kCountResult};
    return types;
}
// Types that may only lower stock. validate_adjustment rejects a positive delta for any of them,
// so kExpired with +2 fails while kCorrection may go either way.
const QStringList& negative() {
    static const QStringList types{kExpired, kDamaged, kLost, kPersonalUse, kReturnToSupplier};
    return types;
}
// Every type except kCountResult, which only complete_count writes. A manual adjustment must name
// one of these types.
const QStringList& direct() {
    static const QStringList types = [] {
        QStringList list = all();
        list.removeAll(kCountResult);
        return list;
    }();
    return types;
}
}  // namespace adjustment_types

namespace {

// The module tag on every audit entry and approval context written here.
const QString kModule = u"inventory"_s;
// Status written when a count is created. The UPDATE statements further down match the literal
// 'DRAFT', so both must spell it the same way.
const QString kDraft = u"DRAFT"_s;
// Passed with the request key to RequestKey::refuse_replay. The same key is stored on the ledger
// movement that create_adjustment writes.
const RequestKeyColumn kStockRequests{"inventory_movements"};
// Raised when the caller's expected level or cost no longer matches, and also handed to the ledger
// as its error text.
const QString kChangedMessage = u"Stok berubah saat penyesuaian diproses."_s;
const QString kNotWholeMessage = u"Stok sistem bukan integer unit dasar."_s;
const QString kNoItemsMessage = u"Tambahkan minimal satu produk ke sesi opname."_s;
const QString kItemMissingMessage = u"Item draft tidak ditemukan."_s;

// The cast to qint64 selects QJsonValue's qint64 constructor, which std::int64_t alone may not
// match exactly on every platform.
QJsonValue json_int(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// An absent value is stored in the audit JSON as null, not as an empty string.
QJsonValue json_text(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// SQL NULL becomes nullopt. A stored empty string stays an empty string.
std::optional<QString> optional_text(const QVariant& value) {
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// Accepts only admin or kasir roles with a positive id and a non-empty username. Callers rely on
// this when they dereference actor.id, as create_count does.
NormalizedUser require_actor(const UserRef& user) {
    NormalizedUser actor = PermissionService::normalize_user(user);
    const bool role_ok = actor.role == PermissionService::kRoleAdmin || actor.role == PermissionService::kRoleKasir;
    if (!actor.id || *actor.id <= 0 || !role_ok || actor.username.isEmpty()) {
        throw PermissionError(u"Session user tidak valid."_s);
    }
    return actor;
}

// Decides both ownership bypasses and the admin-only edit and delete paths.
bool is_admin(const NormalizedUser& actor) {
    return actor.role == PermissionService::kRoleAdmin;
}

// The recorded stock and the whole level a count may start from. A whole number at or above zero is
// its own level; a fraction counts as its whole part and anything below zero as 0.
struct RecordedStock {
    double raw = 0;
    std::int64_t level = 0;
    // False means complete_count must settle the record to level before it adjusts, and manual
    // adjustments refuse the product.
    bool whole = true;
};

// NULL counts as zero stock that is already whole. An integer keeps its value as raw: -3 gives
// level 0 and whole false, 12 gives level 12 and whole true.
RecordedStock recorded_stock(const QVariant& stored) {
    RecordedStock stock;
    if (stored.isNull()) return stock;
    if (stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int) {
        const qlonglong value = stored.toLongLong();
        stock.raw = static_cast<double>(value);
        stock.level = std::max<qlonglong>(value, 0);
        stock.whole = value >= 0;
        return stock;
    }
    const double value = stored.toDouble();
    // Non-finite values are rejected, and so are magnitudes above 9e15, which stays below 2^53,
    // the range where a double holds every integer exactly.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e15) throw ValueError(kNotWholeMessage);
    stock.raw = value;
    // 5.0 is whole. 7.5 and -0.4 are not.
    stock.whole = value >= 0 && value == std::floor(value);
    // 7.5 gives level 7. Anything at or below zero, and 0.9, gives 0.
    stock.level = value > 0 ? static_cast<std::int64_t>(std::floor(value)) : 0;
    return stock;
}

// The product as counting and adjusting need it, read on the writer's cursor.
struct CountedProduct {
    Product product;
    RecordedStock stock;
    Rupiah unit_cost = 0;
    QString unit;
};

// Reads the product through ProductModel on the writer's cursor, so it sees that transaction's own
// writes. The stock column is then fetched again as a raw value so that recorded_stock sees
// whether it is stored as an integer or a real.
CountedProduct read_product(Cursor& cursor, std::int64_t product_id) {
    std::optional<Product> product = ProductModel::read_by_id(cursor, product_id);
    if (!product) throw ValueError(ProductModel::kNotFoundMessage);
    const QVariant stored = cursor.scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(product_id)});
    CountedProduct counted;
    counted.stock = recorded_stock(stored);
    counted.unit_cost = product->whole_unit_cost();
    // The unit cost must lie in [0, kMaxRupiahAmount]. Both the variance value and the adjustment
    // value are multiplied from it.
    if (counted.unit_cost < 0 || counted.unit_cost > kMaxRupiahAmount) {
        throw ValueError(u"Biaya persediaan harus berupa rupiah yang valid."_s);
    }
    // A blank or whitespace unit becomes "pcs". The same rule is used in item_from.
    counted.unit = product->base_unit.trimmed().isEmpty() ? u"pcs"_s : product->base_unit.trimmed();
    counted.product = std::move(*product);
    return counted;
}

// item_count and total_value_delta exist only in list_counts' query. Other reads leave them at
// StockCount's defaults.
StockCount count_from(const Row& row) {
    StockCount count;
    count.id = row.integer(u"id"_s);
    count.user_id = row.integer(u"user_id"_s);
    count.username = row.text(u"username_snapshot"_s);
    count.status = row.text(u"status"_s);
    count.created_at = row.text(u"created_at"_s);
    count.completed_at = optional_text(row.at(u"completed_at"_s));
    count.cancelled_at = optional_text(row.at(u"cancelled_at"_s));
    count.cancellation_reason = optional_text(row.at(u"cancellation_reason"_s));
    // row.has guards the optional columns so that read_count's plain SELECT * still maps.
    if (row.has(u"item_count"_s)) count.item_count = row.integer(u"item_count"_s);
    if (row.has(u"total_value_delta"_s)) count.total_value_delta = row.integer(u"total_value_delta"_s);
    return count;
}

// The item columns plus the product's base_unit, taken through the LEFT JOIN used by both item
// readers.
const QString kItemColumns =
    u"i.id, i.stock_count_id, i.product_id, i.product_name_snapshot, i.system_qty_base, i.physical_qty_base, "
    u"i.variance_qty_base, i.unit_cost_snapshot, i.value_delta, i.reason, i.created_at, i.updated_at, "
    u"p.base_unit"_s;

StockCountItem item_from(const Row& row) {
    StockCountItem item;
    item.id = row.integer(u"id"_s);
    item.stock_count_id = row.integer(u"stock_count_id"_s);
    item.product_id = row.integer(u"product_id"_s);
    item.product_name = row.text(u"product_name_snapshot"_s);
    item.system_qty = row.integer(u"system_qty_base"_s);
    item.physical_qty = row.integer(u"physical_qty_base"_s);
    item.variance = row.integer(u"variance_qty_base"_s);
    item.unit_cost = row.integer(u"unit_cost_snapshot"_s);
    item.value_delta = row.integer(u"value_delta"_s);
    item.reason = optional_text(row.at(u"reason"_s));
    item.created_at = row.text(u"created_at"_s);
    item.updated_at = row.text(u"updated_at"_s);
    const QString unit = row.text(u"base_unit"_s).trimmed();
    // A blank unit falls back to "pcs", as read_product does.
    item.base_unit = unit.isEmpty() ? u"pcs"_s : unit;
    return item;
}

// Items come back in id order, which is the order they were saved. complete_count processes,
// settles and adjusts them in that order.
std::vector<StockCountItem> read_items(Cursor& cursor, std::int64_t count_id) {
    std::vector<StockCountItem> items;
    for (const Row& row :
         cursor
             .execute(u"SELECT "_s + kItemColumns +
                          u" FROM stock_count_items i LEFT JOIN products p ON p.id = i.product_id "
                          u"WHERE i.stock_count_id = ? ORDER BY i.id"_s,
                      {QVariant::fromValue(count_id)})
             .fetchall()) {
        items.push_back(item_from(row));
    }
    return items;
}

// Looks an item up by count and product. save_count_item refuses a second row for the same pair,
// so that pair identifies one item.
std::optional<StockCountItem> read_item(Cursor& cursor, std::int64_t count_id, std::int64_t product_id) {
    std::optional<Row> row =
        cursor
            .execute(u"SELECT "_s + kItemColumns +
                         u" FROM stock_count_items i LEFT JOIN products p ON p.id = i.product_id "
                         u"WHERE i.stock_count_id = ? AND i.product_id = ?"_s,
                     {QVariant::fromValue(count_id), QVariant::fromValue(product_id)})
            .fetchone();
    // The cursor is reset after the single fetch, before the caller issues its next statement on
    // the same cursor. read_count does the same.
    cursor.reset();
    if (!row) return std::nullopt;
    return item_from(*row);
}

// Returns nullopt for an unknown id. Writers turn that into a ValueError or PermissionError, each
// with its own message.
std::optional<StockCount> read_count(Cursor& cursor, std::int64_t count_id) {
    std::optional<Row> row =
        cursor.execute(u"SELECT * FROM stock_counts WHERE id = ?"_s, {QVariant::fromValue(count_id)}).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    return count_from(*row);
}

// The correlated subquery attaches the ledger movement that references the adjustment. It yields
// NULL when there is none, and adjustment_from then leaves inventory_movement_id unset.
const QString kAdjustmentSelect =
    u"SELECT a.*, p.name AS product_name, "
    u"(SELECT m.id FROM inventory_movements m WHERE m.reference_type = 'stock_adjustment' "
    u"AND m.reference_id = a.id) AS inventory_movement_id "
    u"FROM stock_adjustments a LEFT JOIN products p ON p.id = a.product_id"_s;

// stock_count_item_id is set only for adjustments written by complete_count. Manual ones store
// NULL.
StockAdjustment adjustment_from(const Row& row) {
    StockAdjustment adjustment;
    adjustment.id = row.integer(u"id"_s);
    adjustment.product_id = row.integer(u"product_id"_s);
    if (!row.is_null(u"stock_count_item_id"_s)) adjustment.stock_count_item_id = row.integer(u"stock_count_item_id"_s);
    adjustment.qty_before = row.integer(u"qty_before"_s);
    adjustment.qty_delta = row.integer(u"qty_delta"_s);
    adjustment.qty_after = row.integer(u"qty_after"_s);
    adjustment.unit_cost = row.integer(u"unit_cost_snapshot"_s);
    adjustment.value_delta = row.integer(u"value_delta"_s);
    adjustment.adjustment_type = row.text(u"adjustment_type"_s);
    adjustment.reason = row.text(u"reason"_s);
    adjustment.user_id = row.integer(u"user_id"_s);
    adjustment.username = row.text(u"username_snapshot"_s);
    adjustment.reference_type = row.text(u"reference_type"_s);
    adjustment.reference_id = row.integer(u"reference_id"_s);
    adjustment.created_at = row.text(u"created_at"_s);
    if (!row.is_null(u"inventory_movement_id"_s))
        adjustment.inventory_movement_id = row.integer(u"inventory_movement_id"_s);
    adjustment.product_name = row.text(u"product_name"_s);
    return adjustment;
}

// The before and after image for EDIT_DRAFT and DELETE_DRAFT audits. It carries the quantities,
// cost and reason but not the item id or timestamps.
QJsonObject item_json(const StockCountItem& item) {
    return QJsonObject{{u"stock_count_id"_s, json_int(item.stock_count_id)},
                       {u"product_id"_s, json_int(item.product_id)},
                       {u"product_name"_s, item.product_name},
                       {u"system_qty_base"_s, json_int(item.system_qty)},
                       {u"physical_qty_base"_s, json_int(item.physical_qty)},
                       {u"variance_qty_base"_s, json_int(item.variance)},
                       {u"unit_cost_snapshot"_s, json_int(item.unit_cost)},
                       {u"value_delta"_s, json_int(item.value_delta)},
                       {u"reason"_s, json_text(item.reason)}};
}

// The draft a writer may touch: it exists, it is a draft, and a cashier only its own.
StockCount require_draft(Cursor& cursor, std::int64_t count_id, const NormalizedUser& actor,
                         const QString& not_draft, const QString& not_owner) {
    // The count is read inside the caller's transaction, so the status and owner checks hold for
    // the writes that follow.
    const std::optional<StockCount> count = read_count(cursor, count_id);
    if (!count || !count->is_draft()) throw ValueError(not_draft);
    // Admins skip the owner check. That is why update_count_item and delete_count_item, which are
    // admin-only, can pass an empty not_owner message.
    if (!is_admin(actor) && count->user_id != actor.id.value_or(0)) throw PermissionError(not_owner);
    return *count;
}

// Variance, value and the reason rule of a counted quantity against the product as it is now.
struct CountedFigures {
    std::int64_t system = 0;
    std::int64_t variance = 0;
    Rupiah unit_cost = 0;
    Rupiah value = 0;
    std::optional<QString> reason;
};

// Worked example: level 10, physical 7 and cost 2500 give variance -3 and value -7500. A non-zero
// variance needs a non-blank reason. The reason is stored trimmed, and left absent when blank.
CountedFigures count_figures(const CountedProduct& product, std::int64_t physical_qty, const QString& reason) {
    CountedFigures figures;
    figures.system = product.stock.level;
    // level is never negative, so negating it cannot overflow.
    figures.variance = checked_add(physical_qty, -figures.system);
    figures.unit_cost = product.unit_cost;
    figures.value = checked_mul(figures.variance, figures.unit_cost);
    const QString trimmed = reason.trimmed();
    if (figures.variance != 0 && trimmed.isEmpty()) throw ValueError(u"Alasan wajib diisi jika terdapat selisih."_s);
    if (!trimmed.isEmpty()) figures.reason = trimmed;
    return figures;
}

struct AppliedAdjustment {
    std::int64_t adjustment_id = 0;
    std::int64_t movement_id = 0;
};

// before is the level the delta applies to. count_item_id is set only for count results, and
// request_key only for manual adjustments.
struct AdjustmentWrite {
    std::int64_t product_id = 0;
    std::int64_t before = 0;
    std::int64_t delta = 0;
    Rupiah unit_cost = 0;
    QString type;
    QString reason;
    QString reference_type;
    std::int64_t reference_id = 0;
    std::optional<std::int64_t> count_item_id;
    std::optional<QString> request_key;
    QString unit;
};

// One adjustment inside the caller's transaction: its row, its ledger row (which moves the stock
// from the level read) and its audit row.
AppliedAdjustment apply_adjustment(Cursor& cursor, const AdjustmentWrite& write, const NormalizedUser& actor,
                                   const UserRef& user, const QString& now) {
    // Worked example: before 4 and delta -5 give -1, which throws before any row is written.
    const std::int64_t after = checked_add(write.before, write.delta);
    if (after < 0) throw ValueError(u"Stok akhir tidak boleh negatif."_s);
    const Rupiah value = checked_mul(write.delta, write.unit_cost);
    cursor.execute(
        u"INSERT INTO stock_adjustments (product_id, stock_count_item_id, qty_before, qty_delta, qty_after, "
        u"unit_cost_snapshot, value_delta, adjustment_type, reason, user_id, username_snapshot, reference_type, "
        u"reference_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {QVariant::fromValue(write.product_id),
         write.count_item_id ? QVariant::fromValue(*write.count_item_id) : QVariant(),
         QVariant::fromValue(write.before), QVariant::fromValue(write.delta), QVariant::fromValue(after),
         QVariant::fromValue(write.unit_cost), QVariant::fromValue(value), write.type, write.reason,
         QVariant::fromValue(actor.id.value_or(0)), actor.username, write.reference_type,
         QVariant::fromValue(write.reference_id), now});
    AppliedAdjustment applied;
    // Read straight after the INSERT. Both the ledger movement and the audit entry reference this
    // id.
    applied.adjustment_id = cursor.lastrowid();

    StockMovement movement;
    movement.product_id = write.product_id;
    movement.movement_type = u"ADJUSTMENT"_s;
    movement.reference = StockReference::StockAdjustment;
    movement.reference_id = applied.adjustment_id;
    movement.stock_delta = write.delta;
    // Adjustments are in base units, so the stock delta, the base quantity and the display
    // quantity are all the same delta.
    movement.qty_base = write.delta;
    movement.qty_display = write.delta;
    movement.unit = write.unit;
    movement.unit_cost = write.unit_cost;
    movement.note = write.reason;
    movement.adjustment_type = write.type;
    movement.request_key = write.request_key;
    movement.user_id = actor.id;
    movement.username = actor.username;
    movement.created_at = now;
    // The ledger receives write.before, the level this adjustment was computed from, along with
    // kChangedMessage. The movement id it returns goes into the audit entry and the result.
    applied.movement_id = StockLedger::move_with_cursor(cursor, movement, write.before, kChangedMessage).movement_id;

    AuditEntry entry = AuditEntry::about(u"STOCK_ADJUSTMENT_CREATE"_s, kModule, u"stock_adjustment"_s,
                                         QString::number(applied.adjustment_id));
    // The old value holds only the level before the change. The new value holds everything needed
    // to rebuild the row.
    entry.old_value = QJsonObject{{u"qty_base"_s, json_int(write.before)}};
    entry.new_value = QJsonObject{{u"product_id"_s, json_int(write.product_id)},
                                  {u"qty_delta"_s, json_int(write.delta)},
                                  {u"qty_after"_s, json_int(after)},
                                  {u"unit_cost_snapshot"_s, json_int(write.unit_cost)},
                                  {u"value_delta"_s, json_int(value)},
                                  {u"adjustment_type"_s, write.type},
                                  {u"inventory_movement_id"_s, json_int(applied.movement_id)},
                                  {u"reference_type"_s, write.reference_type},
                                  {u"reference_id"_s, json_int(write.reference_id)}};
    entry.reason = write.reason;
    AuditLogService::record_with_cursor(cursor, entry, user);
    return applied;
}

// Does nothing without an approval. Otherwise it copies the approval's JSON, adds result_record_id
// (the count id on completion, the adjustment id on manual adjustment), and audits it under the
// approval's own record type and id, inside the same transaction.
void record_approval(Cursor& cursor, const std::optional<ApprovalAudit>& approval, std::int64_t result_id,
                     const QString& reason, const UserRef& user) {
    if (!approval) return;
    AuditEntry entry = AuditEntry::about(u"SUPERVISOR_AUTH_SUCCESS"_s, kModule, approval->record_type,
                                         approval->record_id);
    QJsonObject value = approval->value;
    value.insert(u"result_record_id"_s, json_int(result_id));
    entry.new_value = value;
    entry.reason = reason;
    AuditLogService::record_with_cursor(cursor, entry, user);
}

}  // namespace

// Zero is allowed, since a count may find the shelf empty.
void StockAdjustmentModel::require_physical_qty(std::int64_t physical_qty) {
    if (physical_qty < 0) throw ValueError(u"Stok fisik tidak valid."_s);
}

// Checks are run in order, so the first failing rule gives the message. kCountResult fails the
// direct() check. kSupplierBonus must be positive. Every type needs a non-blank reason.
void StockAdjustmentModel::validate_adjustment(std::int64_t qty_delta, const QString& adjustment_type,
                                               const QString& reason) {
    if (qty_delta == 0) throw ValueError(u"Perubahan stok harus bilangan bulat dan tidak nol."_s);
    if (!adjustment_types::direct().contains(adjustment_type))
        throw ValueError(u"Jenis penyesuaian tidak valid."_s);
    if (adjustment_types::negative().contains(adjustment_type) && qty_delta > 0)
        throw ValueError(u"Jenis penyesuaian ini harus mengurangi stok."_s);
    if (adjustment_type == adjustment_types::kSupplierBonus && qty_delta < 0)
        throw ValueError(u"Bonus supplier harus menambah stok."_s);
    if (reason.trimmed().isEmpty()) throw ValueError(u"Alasan penyesuaian wajib diisi."_s);
}

// Any valid admin or cashier may open a draft. The username is snapshotted, and the audit row
// commits together with the insert.
StockCount StockAdjustmentModel::create_count(const UserRef& user) const {
    const NormalizedUser actor = require_actor(user);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    cursor.execute(u"INSERT INTO stock_counts (user_id, username_snapshot, status, created_at) VALUES (?, ?, ?, ?)"_s,
                   {QVariant::fromValue(*actor.id), actor.username, kDraft, utc_now_string()});
    const std::int64_t id = cursor.lastrowid();
    AuditEntry entry = AuditEntry::about(u"STOCK_COUNT_CREATE"_s, kModule, u"stock_count"_s, QString::number(id));
    entry.new_value = QJsonObject{{u"status"_s, kDraft}, {u"stock_count_id"_s, json_int(id)}};
    AuditLogService::record_with_cursor(cursor, entry, user);
    transaction.commit();
    // Re-read on the same cursor after the commit, so the returned count is the stored row with
    // its generated id.
    return read_count(cursor, id).value();
}

// Adds a product to a draft once. A repeat is refused, and changing it goes through
// update_count_item, which is admin-only. The quantity is validated before any transaction opens.
StockCountItem StockAdjustmentModel::save_count_item(std::int64_t count_id, std::int64_t product_id,
                                                     std::int64_t physical_qty, const QString& reason,
                                                     const UserRef& user) const {
    require_physical_qty(physical_qty);
    const NormalizedUser actor = require_actor(user);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    require_draft(cursor, count_id, actor, u"Sesi opname tidak aktif."_s,
                  u"Kasir hanya dapat memakai sesi opname miliknya."_s);
    // Checked before the product read, so a duplicate fails even if the product has since changed.
    if (read_item(cursor, count_id, product_id))
        throw ValueError(u"Produk sudah ada di draft. Gunakan Edit Draft sebagai ADMIN."_s);
    const CountedProduct product = read_product(cursor, product_id);
    // Only this first save rejects inactive products. Editing an existing item does not check
    // this.
    if (!product.product.is_active)
        throw ValueError(u"Produk nonaktif tidak dapat ditambahkan ke stok opname baru."_s);
    const CountedFigures figures = count_figures(product, physical_qty, reason);
    const QString now = utc_now_string();
    // system_qty_base and unit_cost_snapshot freeze the figures that complete_count later compares
    // against the live product.
    cursor.execute(
        u"INSERT INTO stock_count_items (stock_count_id, product_id, product_name_snapshot, system_qty_base, "
        u"physical_qty_base, variance_qty_base, unit_cost_snapshot, value_delta, reason, created_at, updated_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {QVariant::fromValue(count_id), QVariant::fromValue(product_id), product.product.name,
         QVariant::fromValue(figures.system), QVariant::fromValue(physical_qty), QVariant::fromValue(figures.variance),
         QVariant::fromValue(figures.unit_cost), QVariant::fromValue(figures.value),
         figures.reason ? QVariant(*figures.reason) : QVariant(), now, now});

    // The audit is keyed on the count, not the item, and records the figures just written.
    AuditEntry entry = AuditEntry::about(u"STOCK_COUNT_DRAFT_SAVED"_s, kModule, u"stock_count"_s,
                                         QString::number(count_id));
    entry.new_value = QJsonObject{{u"product_id"_s, json_int(product_id)},
                                  {u"system_qty_base"_s, json_int(figures.system)},
                                  {u"physical_qty_base"_s, json_int(physical_qty)},
                                  {u"variance_qty_base"_s, json_int(figures.variance)},
                                  {u"unit_cost_snapshot"_s, json_int(figures.unit_cost)},
                                  {u"value_delta"_s, json_int(figures.value)}};
    entry.reason = figures.reason;
    AuditLogService::record_with_cursor(cursor, entry, user);
    transaction.commit();
    return read_item(cursor, count_id, product_id).value();
}

// Admin-only. It recomputes the figures against the product as it is now, so re-saving refreshes
// the system level and cost snapshot that complete_count checks.
StockCountItem StockAdjustmentModel::update_count_item(std::int64_t count_id, std::int64_t product_id,
                                                       std::int64_t physical_qty, const QString& reason,
                                                       const UserRef& user) const {
    require_physical_qty(physical_qty);
    const NormalizedUser actor = require_actor(user);
    if (!is_admin(actor)) throw PermissionError(u"Hanya ADMIN yang dapat mengedit item draft."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    require_draft(cursor, count_id, actor, u"Item sesi final tidak dapat diedit langsung."_s, {});
    const std::optional<StockCountItem> before = read_item(cursor, count_id, product_id);
    if (!before) throw ValueError(kItemMissingMessage);
    const CountedProduct product = read_product(cursor, product_id);
    const CountedFigures figures = count_figures(product, physical_qty, reason);
    const QString now = utc_now_string();
    cursor.execute(
        u"UPDATE stock_count_items SET product_name_snapshot = ?, system_qty_base = ?, physical_qty_base = ?, "
        u"variance_qty_base = ?, unit_cost_snapshot = ?, value_delta = ?, reason = ?, updated_at = ? "
        u"WHERE id = ? AND stock_count_id = ? AND product_id = ?"_s,
        {product.product.name, QVariant::fromValue(figures.system), QVariant::fromValue(physical_qty),
         QVariant::fromValue(figures.variance), QVariant::fromValue(figures.unit_cost),
         QVariant::fromValue(figures.value), figures.reason ? QVariant(*figures.reason) : QVariant(), now,
         QVariant::fromValue(before->id), QVariant::fromValue(count_id), QVariant::fromValue(product_id)});
    // The UPDATE matches on id, count and product together. Exactly one row must change, or the
    // transaction is abandoned.
    if (cursor.rowcount() != 1) throw ValueError(u"Item draft gagal diperbarui."_s);
    // The after-image is read back from the table instead of assembled locally.
    const StockCountItem after = read_item(cursor, count_id, product_id).value();

    AuditEntry entry =
        AuditEntry::about(u"EDIT_DRAFT"_s, kModule, u"stock_count_item"_s, QString::number(before->id));
    entry.old_value = item_json(*before);
    entry.new_value = item_json(after);
    entry.reason = after.reason;
    AuditLogService::record_with_cursor(cursor, entry, user);
    transaction.commit();
    return after;
}

// Admin-only removal of a draft item. It returns true on success, and every failure throws
// instead.
bool StockAdjustmentModel::delete_count_item(std::int64_t count_id, std::int64_t product_id,
                                             const UserRef& user) const {
    const NormalizedUser actor = require_actor(user);
    if (!is_admin(actor)) throw PermissionError(u"Hanya ADMIN yang dapat menghapus item draft."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    require_draft(cursor, count_id, actor, u"Item sesi final tidak dapat dihapus langsung."_s, {});
    const std::optional<StockCountItem> item = read_item(cursor, count_id, product_id);
    if (!item) throw ValueError(kItemMissingMessage);
    cursor.execute(u"DELETE FROM stock_count_items WHERE id = ?"_s, {QVariant::fromValue(item->id)});
    // Throwing here skips the commit, so the audit is never written for a delete that did not
    // happen.
    if (cursor.rowcount() != 1) throw ValueError(u"Item draft gagal dihapus."_s);
    AuditEntry entry =
        AuditEntry::about(u"DELETE_DRAFT"_s, kModule, u"stock_count_item"_s, QString::number(item->id));
    entry.old_value = item_json(*item);
    entry.new_value = QJsonObject{{u"stock_count_id"_s, json_int(count_id)},
                                  {u"product_id"_s, json_int(product_id)},
                                  {u"deleted"_s, true}};
    entry.reason = item->reason;
    AuditLogService::record_with_cursor(cursor, entry, user);
    transaction.commit();
    return true;
}

// Read-only. It runs the same draft and owner checks as require_draft, but on the model's shared
// cursor with no transaction, and it writes nothing. Live stock is not compared here, because
// complete_count does that itself.
QJsonObject StockAdjustmentModel::build_count_context(std::int64_t count_id, const UserRef& user) const {
    const NormalizedUser actor = require_actor(user);
    const std::optional<StockCount> count = read_count(cursor(), count_id);
    if (!count || !count->is_draft()) throw ValueError(u"Sesi opname tidak aktif."_s);
    if (!is_admin(actor) && count->user_id != actor.id.value_or(0))
        throw PermissionError(u"Kasir hanya dapat memakai sesi opname miliknya."_s);
    const std::vector<StockCountItem> items = read_items(cursor(), count_id);
    if (items.empty()) throw ValueError(kNoItemsMessage);
    QJsonArray records;
    for (const StockCountItem& item : items) {
        // Each item is described as the adjustment completion would write: qty_after equals the
        // counted quantity and the type is kCountResult. Zero-variance items are listed as well.
        records.append(QJsonObject{{u"product_id"_s, json_int(item.product_id)},
                                   {u"product_name"_s, item.product_name},
                                   {u"qty_before"_s, json_int(item.system_qty)},
                                   {u"physical_qty_base"_s, json_int(item.physical_qty)},
                                   {u"qty_delta"_s, json_int(item.variance)},
                                   {u"qty_after"_s, json_int(item.physical_qty)},
                                   {u"unit_cost_snapshot"_s, json_int(item.unit_cost)},
                                   {u"value_delta"_s, json_int(item.value_delta)},
                                   {u"adjustment_type"_s, adjustment_types::kCountResult},
                                   {u"reason"_s, item.reason.value_or(QString())}});
    }
    return QJsonObject{{u"action"_s, u"STOCK_ADJUSTMENT"_s},  {u"module"_s, kModule},
                       {u"record_type"_s, u"stock_count"_s}, {u"record_id"_s, json_int(count_id)},
                       {u"items"_s, records},                {u"reason"_s, kCountCompletionReason}};
}

// All or nothing. Every item, checks and writes alike, runs in one transaction, and a single stale
// item aborts the whole completion.
StockCount StockAdjustmentModel::complete_count(std::int64_t count_id, const UserRef& user,
                                                const std::optional<ApprovalAudit>& approval) const {
    const NormalizedUser actor = require_actor(user);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    require_draft(cursor, count_id, actor, u"Sesi opname sudah selesai atau tidak ditemukan."_s,
                  u"Kasir hanya dapat menyelesaikan sesi miliknya."_s);
    const std::vector<StockCountItem> items = read_items(cursor, count_id);
    if (items.empty()) throw ValueError(kNoItemsMessage);
    const QString now = utc_now_string();
    std::int64_t adjustments = 0;
    std::int64_t settled = 0;
    Rupiah total_value = 0;
    for (const StockCountItem& item : items) {
        const CountedProduct product = read_product(cursor, item.product_id);
        // Worked example: an item saved with system 10 whose product now reads level 12 throws,
        // and nothing is written.
        if (product.stock.level != item.system_qty)
            throw ValueError(u"Stok "_s + item.product_name + u" berubah. Simpan ulang hasil opname."_s);
        if (product.unit_cost != item.unit_cost)
            throw ValueError(u"Biaya "_s + item.product_name + u" berubah. Simpan ulang hasil opname."_s);
        // Zero-variance items add 0, so the total equals the sum of the saved value_delta values.
        total_value = checked_add(total_value, item.value_delta);
        // A fractional or negative record is moved to the level first. For example, raw 7.5 is
        // settled to 7, or raw -3 to 0, with a kCorrection movement that references the count.
        // That way the adjustment below starts from the same level the item was counted against.
        if (!product.stock.whole) {
            // The record first comes to the whole level the item was counted against.
            StockMovement movement;
            movement.product_id = item.product_id;
            movement.movement_type = u"ADJUSTMENT"_s;
            movement.reference = StockReference::StockCount;
            movement.reference_id = count_id;
            movement.unit = product.unit;
            movement.unit_cost = item.unit_cost;
            movement.note = u"Koreksi stok tercatat ke bilangan bulat sebelum stok opname"_s;
            movement.adjustment_type = adjustment_types::kCorrection;
            movement.user_id = actor.id;
            movement.username = actor.username;
            movement.created_at = now;
            StockLedger::settle_with_cursor(
                cursor, movement, product.stock.raw, item.system_qty,
                u"Stok "_s + item.product_name + u" berubah. Simpan ulang hasil opname."_s);
            ++settled;
        }
        // A matching count writes no adjustment, but any settlement above has already been
        // written.
        if (item.variance == 0) continue;
        AdjustmentWrite write;
        write.product_id = item.product_id;
        write.before = item.system_qty;
        write.delta = item.variance;
        write.unit_cost = item.unit_cost;
        write.type = adjustment_types::kCountResult;
        // count_figures already required a reason for any non-zero variance, so this is only
        // re-trimmed.
        write.reason = item.reason.value_or(QString()).trimmed();
        write.reference_type = u"stock_count"_s;
        write.reference_id = count_id;
        write.count_item_id = item.id;
        write.unit = product.unit;
        apply_adjustment(cursor, write, actor, user, now);
        ++adjustments;
    }
    // The status = 'DRAFT' guard makes a second completion of the same count change no rows and
    // then fail.
    cursor.execute(u"UPDATE stock_counts SET status = 'COMPLETED', completed_at = ? WHERE id = ? AND status = 'DRAFT'"_s,
                   {now, QVariant::fromValue(count_id)});
    if (cursor.rowcount() != 1) throw ValueError(u"Sesi opname sudah diproses."_s);
    // The approval is linked to the count id, since a completion may produce several adjustments
    // or none.
    record_approval(cursor, approval, count_id, u"Stok opname"_s, user);

    // The counts of adjustments and settlements recorded here are the ones gathered in the loop
    // above.
    AuditEntry entry =
        AuditEntry::about(u"STOCK_COUNT_COMPLETE"_s, kModule, u"stock_count"_s, QString::number(count_id));
    entry.new_value = QJsonObject{{u"status"_s, u"COMPLETED"_s},
                                  {u"item_count"_s, json_int(static_cast<std::int64_t>(items.size()))},
                                  {u"adjustment_count"_s, json_int(adjustments)},
                                  {u"settled_level_count"_s, json_int(settled)},
                                  {u"total_value_delta"_s, json_int(total_value)}};
    AuditLogService::record_with_cursor(cursor, entry, user);
    transaction.commit();
    return read_count(cursor, count_id).value();
}

// The owner or any admin may cancel. A blank reason fails before the transaction opens, and the
// reason is stored trimmed.
StockCount StockAdjustmentModel::cancel_count(std::int64_t count_id, const QString& reason,
                                              const UserRef& user) const {
    const NormalizedUser actor = require_actor(user);
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) throw ValueError(u"Alasan pembatalan wajib diisi."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::optional<StockCount> count = read_count(cursor, count_id);
    // An unknown id raises the ownership error, not a not-found error.
    if (!count || (!is_admin(actor) && count->user_id != actor.id.value_or(0)))
        throw PermissionError(u"Kasir hanya dapat membatalkan sesi miliknya."_s);
    const QString now = utc_now_string();
    cursor.execute(
        u"UPDATE stock_counts SET status = 'CANCELLED', cancelled_at = ?, cancellation_reason = ? "
        u"WHERE id = ? AND status = 'DRAFT'"_s,
        {now, trimmed, QVariant::fromValue(count_id)});
    // A count that exists but is no longer a draft falls through to here, because the UPDATE is
    // guarded by status = 'DRAFT'.
    if (cursor.rowcount() != 1) throw ValueError(u"Sesi opname sudah selesai atau tidak ditemukan."_s);
    AuditEntry entry =
        AuditEntry::about(u"STOCK_COUNT_CANCEL"_s, kModule, u"stock_count"_s, QString::number(count_id));
    entry.new_value = QJsonObject{{u"status"_s, u"CANCELLED"_s}};
    entry.reason = trimmed;
    AuditLogService::record_with_cursor(cursor, entry, user);
    transaction.commit();
    return read_count(cursor, count_id).value();
}

// Read-only preview of one manual adjustment. It applies the same validation, whole-stock rule and
// non-negative result rule as create_adjustment, on the shared cursor, without a request key or
// any write.
QJsonObject StockAdjustmentModel::build_adjustment_context(std::int64_t product_id, std::int64_t qty_delta,
                                                           const QString& adjustment_type,
                                                           const QString& reason) const {
    validate_adjustment(qty_delta, adjustment_type, reason);
    const CountedProduct product = read_product(cursor(), product_id);
    if (!product.stock.whole) throw ValueError(kNotWholeMessage);
    const std::int64_t before = product.stock.level;
    const std::int64_t after = checked_add(before, qty_delta);
    if (after < 0) throw ValueError(u"Stok akhir tidak boleh negatif."_s);
    const QString trimmed = reason.trimmed();
    const QJsonObject item{{u"product_id"_s, json_int(product_id)},
                           {u"product_name"_s, product.product.name},
                           {u"qty_before"_s, json_int(before)},
                           {u"qty_delta"_s, json_int(qty_delta)},
                           {u"qty_after"_s, json_int(after)},
                           {u"unit_cost_snapshot"_s, json_int(product.unit_cost)},
                           {u"value_delta"_s, json_int(checked_mul(qty_delta, product.unit_cost))},
                           {u"adjustment_type"_s, adjustment_type},
                           {u"reason"_s, trimmed}};
    return QJsonObject{{u"action"_s, u"STOCK_ADJUSTMENT"_s},  {u"module"_s, kModule},
                       {u"record_type"_s, u"product"_s},     {u"record_id"_s, json_int(product_id)},
                       {u"items"_s, QJsonArray{item}},       {u"reason"_s, trimmed}};
}

// Validation and key extraction happen before the transaction opens. The replay check, product
// read and writes then share one transaction.
StockAdjustment StockAdjustmentModel::create_adjustment(const AdjustmentRequest& request, const UserRef& user,
                                                        const std::optional<ApprovalAudit>& approval) const {
    const NormalizedUser actor = require_actor(user);
    validate_adjustment(request.qty_delta, request.adjustment_type, request.reason);
    const QString key = RequestKey::take(request.request_key, u"Identitas mutasi stok tidak valid."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // Checked inside the transaction, so a repeated key is refused before anything is written.
    RequestKey::refuse_replay(cursor, kStockRequests, key, kDuplicateAdjustmentMessage);
    const CountedProduct product = read_product(cursor, request.product_id);
    if (!product.stock.whole) throw ValueError(kNotWholeMessage);
    // Optional guards, checked only when set. For example, a caller that showed level 10 fails
    // with kChangedMessage if the level is now 9, or if the cost differs from the expected cost.
    if ((request.expected_before && *request.expected_before != product.stock.level) ||
        (request.expected_unit_cost && *request.expected_unit_cost != product.unit_cost)) {
        throw ValueError(kChangedMessage);
    }
    AdjustmentWrite write;
    write.product_id = request.product_id;
    write.before = product.stock.level;
    write.delta = request.qty_delta;
    write.unit_cost = product.unit_cost;
    write.type = request.adjustment_type;
    write.reason = request.reason.trimmed();
    write.reference_type = u"manual_adjustment"_s;
    // A manual adjustment references its product. Count results reference their count instead.
    write.reference_id = request.product_id;
    write.request_key = key;
    write.unit = product.unit;
    const AppliedAdjustment applied = apply_adjustment(cursor, write, actor, user, utc_now_string());
    record_approval(cursor, approval, applied.adjustment_id, write.reason, user);
    transaction.commit();
    // Re-read after the commit through the model's own connection, so the movement id and product
    // name come from the join.
    return get_adjustment(applied.adjustment_id).value();
}

// The getters read on the model's shared cursor, outside any writer's transaction.
std::optional<StockCount> StockAdjustmentModel::get_count(std::int64_t count_id) const {
    return read_count(cursor(), count_id);
}

std::optional<StockCountItem> StockAdjustmentModel::get_count_item(std::int64_t count_id,
                                                                   std::int64_t product_id) const {
    return read_item(cursor(), count_id, product_id);
}

std::vector<StockCountItem> StockAdjustmentModel::get_count_items(std::int64_t count_id) const {
    return read_items(cursor(), count_id);
}

std::optional<StockAdjustment> StockAdjustmentModel::get_adjustment(std::int64_t adjustment_id) const {
    const std::optional<Row> row =
        fetch_one(kAdjustmentSelect + u" WHERE a.id = ?"_s, {QVariant::fromValue(adjustment_id)});
    if (!row) return std::nullopt;
    return adjustment_from(*row);
}

// A negative limit is clamped to 0, which returns an empty list. Results are newest first, with
// ties broken by higher id. The item count and total value come from subqueries over the count's
// items.
std::vector<StockCount> StockAdjustmentModel::list_counts(int limit) const {
    std::vector<StockCount> counts;
    for (const Row& row : fetch_all(
             u"SELECT c.*, (SELECT COUNT(*) FROM stock_count_items i WHERE i.stock_count_id = c.id) AS item_count, "
             u"(SELECT COALESCE(SUM(value_delta), 0) FROM stock_count_items i WHERE i.stock_count_id = c.id) "
             u"AS total_value_delta FROM stock_counts c ORDER BY c.created_at DESC, c.id DESC LIMIT ?"_s,
             {std::max(limit, 0)})) {
        counts.push_back(count_from(row));
    }
    return counts;
}

std::vector<StockAdjustment> StockAdjustmentModel::list_adjustments(const QString& adjustment_type,
                                                                    int limit) const {
    // A blank or whitespace type makes the first condition true, which lists every type. That is
    // why the trimmed type is bound twice.
    const QString type = adjustment_type.trimmed();
    std::vector<StockAdjustment> adjustments;
    for (const Row& row :
         fetch_all(kAdjustmentSelect + u" WHERE (? = '' OR a.adjustment_type = ?) "
                                       u"ORDER BY a.created_at DESC, a.id DESC LIMIT ?"_s,
                   {type, type, std::max(limit, 0)})) {
        adjustments.push_back(adjustment_from(row));
    }
    return adjustments;
}

}  // namespace talvor
