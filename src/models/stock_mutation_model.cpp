/*
 * Holds the administrator-only writers that create products with opening stock, edit product
 * metadata, import product rows, and book manual stock-in. Each public writer checks the actor,
 * then opens its own cursor and WriteTransaction. Inside that transaction it reads the product,
 * changes it, writes stock movements through StockLedger::move_with_cursor along with an audit
 * entry, commits, and re-reads the product. Stock-entering writes carry a request key that is
 * refused on replay inside the same transaction. StockMutationBatch wraps several writers in one
 * outer transaction and switches SQLite's temp_store to memory for as long as that transaction
 * lasts.
 */
#include "models/stock_mutation_model.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/request_key.h"
#include "models/product_model.h"
#include "models/refusals.h"
#include "models/stock_ledger.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Refuses unless the normalized role is admin with a positive id and a non-empty username. The
// actor is returned so that ledger rows can snapshot its id and username.
NormalizedUser require_admin_actor(const UserRef& user) {
    NormalizedUser actor = PermissionService::normalize_user(user);
    if (actor.role != PermissionService::kRoleAdmin || !actor.id || *actor.id <= 0 ||
        actor.username.isEmpty()) {
        throw PermissionError(StockMutationModel::kAdminOnlyMessage);
    }
    return actor;
}

// Opening stock passes zero_allowed as true, where 0 means no opening movement at all. Stock-in
// passes false, so it needs at least 1 base unit.
void require_quantity(std::int64_t qty, const QString& label, bool zero_allowed) {
    if (qty < 0 || (qty == 0 && !zero_allowed)) throw ValueError(label + u" tidak valid."_s);
}

// Stock-in and opening-stock request keys are checked for replay against inventory_movements.
const RequestKeyColumn kStockRequests{"inventory_movements"};
const QString kInvalidRequestKeyMessage = u"Identitas mutasi stok tidak valid."_s;

// Both bounds are inclusive: 0 and kMaxRupiahAmount are accepted, and -1 is refused.
void require_ledger_money(Rupiah value) {
    if (value < 0 || value > kMaxRupiahAmount) {
        throw ValueError(refusals::kInventoryCost);
    }
}

// A missing or whitespace-only barcode is audited as JSON null; any other barcode is audited
// trimmed.
QJsonValue json_barcode(const std::optional<QString>& barcode) {
    if (!barcode || barcode->trimmed().isEmpty()) return QJsonValue::Null;
    return barcode->trimmed();
}

// Product stock as a whole number of base units, or nullopt for a fractional or negative value.
std::optional<std::int64_t> whole_stock(const QVariant& stored) {
    // A NULL stock counts as 0.
    if (stored.isNull()) return 0;
    // Stock stored as an integer is accepted as it is, but only when it is not negative.
    if (stored.typeId() == QMetaType::LongLong) {
        const qlonglong value = stored.toLongLong();
        return value >= 0 ? std::optional<std::int64_t>(value) : std::nullopt;
    }
    // Any other storage must convert to a finite, non-negative, integral double no larger than
    // kMaxRupiahAmount, so the cast below fits. For example, 3.0 gives 3, while 2.5 and -1.0 give
    // nullopt.
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value != std::floor(value) ||
        value > static_cast<double>(kMaxRupiahAmount)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

// NULL, text that does not convert, NaN and infinity all read as 0, so a damaged price column
// falls back rather than failing.
double finite_or_zero(const QVariant& stored) {
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// The product as a stock-in needs it, read inside the writer's transaction.
struct StockInTarget {
    std::int64_t stock = 0;
    double purchase_price_base = 0;
    double cost_price = 0;
    QString base_unit;
    QString pack_unit;
    // Kept at 1 or more, because reprice divides by it.
    std::int64_t pack_qty = 1;
};

StockInTarget read_stock_in_target(Cursor& cursor, std::int64_t product_id) {
    std::optional<Row> row =
        cursor
            .execute(
                u"SELECT stock, purchase_price_base, cost_price, base_unit, pack_unit, pack_qty "
                u"FROM products WHERE id = ?"_s,
                product_id)
            .fetchone();
    // Releases the SELECT before the same cursor runs the writes that follow.
    cursor.reset();
    if (!row) throw ValueError(ProductModel::kNotFoundMessage);
    const std::optional<std::int64_t> stock = whole_stock(row->at(0));
    // A fractional or negative stock is refused rather than rounded, because move_with_cursor
    // needs a whole expected level.
    if (!stock) throw ValueError(u"Stok sistem bukan integer unit dasar."_s);
    StockInTarget target;
    target.stock = *stock;
    target.purchase_price_base = finite_or_zero(row->at(1));
    target.cost_price = finite_or_zero(row->at(2));
    target.base_unit = row->at(3).toString().trimmed();
    target.pack_unit = row->at(4).toString();
    // A NULL, zero or negative pack content is read as 1.
    target.pack_qty = std::max<std::int64_t>(row->at(5).isNull() ? 1 : row->at(5).toLongLong(), 1);
    return target;
}

// The latest purchase price replaces the cost; there is no averaging. A price for the pack unit is
// divided exactly, so the product keeps the fraction the ledger row rounds away.
void reprice(Cursor& cursor, const ManualStockIn& request, const StockInTarget& product, const QString& now) {
    // The price counts as per pack only when the requested unit equals the product's non-empty
    // pack unit exactly. For example, 12000 for a pack of 12 gives a base price of 1000, and 10000
    // for a pack of 3 stores 3333.33…. A per-base price of 1000 with a pack content of 12 stores a
    // pack price of 12000.
    const bool per_pack = request.unit && !product.pack_unit.isEmpty() && *request.unit == product.pack_unit;
    const double price = static_cast<double>(request.purchase_price);
    const double base = per_pack ? price / static_cast<double>(product.pack_qty) : price;
    const double pack =
        per_pack ? price : static_cast<double>(checked_mul(request.purchase_price, product.pack_qty));
    // cost_price and purchase_price_base receive the same base price.
    cursor.execute(
        u"UPDATE products SET purchase_price_pack = ?, purchase_price_base = ?, cost_price = ?, updated_at = "
        u"? "
        u"WHERE id = ?"_s,
        pack, base, base, now, request.product_id);
}

}  // namespace

Rupiah StockMutationModel::ledger_money(double value) {
    const std::optional<Rupiah> rounded = round_real(value, RoundingMode::DropFraction);
    if (!rounded || value < 0 || *rounded > kMaxRupiahAmount) {
        throw ValueError(refusals::kInventoryCost);
    }
    return *rounded;
}

ProductFields ProductImportRow::fields_over(const std::optional<Product>& existing) const {
    ProductFields fields;
    fields.barcode = barcode;
    fields.name = name;
    // Each absent field falls back to the existing product's value. For a new product it takes a
    // default: an empty category, price 0, base unit "pcs", no pack unit, pack content 1, and a
    // pack sell price and minimum stock of 0.
    fields.category = category ? *category : (existing ? existing->category.value_or(QString()) : QString());
    fields.price = price ? *price : (existing ? existing->price : 0);
    fields.base_unit = base_unit ? *base_unit : (existing ? existing->base_unit : u"pcs"_s);
    fields.pack_unit = pack_unit ? *pack_unit : (existing ? existing->pack_unit : QString());
    fields.pack_qty = pack_qty ? *pack_qty : (existing ? existing->pack_qty : 1);
    // A zero or negative pack content becomes 1, so the divisions below stay defined.
    if (fields.pack_qty <= 0) fields.pack_qty = 1;
    fields.sell_price_pack = sell_price_pack ? *sell_price_pack : (existing ? existing->sell_price_pack : 0);
    fields.minimum_stock = minimum_stock ? *minimum_stock : (existing ? existing->minimum_stock : 0.0);

    if (existing && !has_cost_column && !has_pack_price_column) {
        // A price list without cost columns leaves the purchase prices as they are.
        fields.cost_price = existing->cost_price.value_or(0.0);
        fields.purchase_price_pack = existing->purchase_price_pack.value_or(0.0);
        fields.purchase_price_base = existing->purchase_price_base.value_or(0.0);
        return fields;
    }
    // The base cost is chosen in this order. With a cost column, a filled cell wins and an empty
    // cell means the sale price, even for an existing product. Without a cost column, an existing
    // product keeps unit_cost(). A new product takes the sale price.
    double unit_cost = static_cast<double>(fields.price);
    if (has_cost_column) {
        if (cost) unit_cost = *cost;
    } else if (existing) {
        unit_cost = existing->unit_cost();
    }
    // Example: a cost of 1000 with a pack content of 12 and no pack price gives 12000 per pack and
    // 1000 per base unit. A pack price of 11000 gives 916.67 per base unit. A pack price at or
    // below 0 leaves the base at unit_cost.
    const double pack_price =
        purchase_price_pack ? *purchase_price_pack : unit_cost * static_cast<double>(fields.pack_qty);
    const double base = pack_price > 0 ? pack_price / static_cast<double>(fields.pack_qty) : unit_cost;
    fields.cost_price = base;
    fields.purchase_price_pack = pack_price;
    fields.purchase_price_base = base;
    return fields;
}

Product StockMutationModel::create_product(const ProductFields& values, std::int64_t opening_stock,
                                           const UserRef& current_user,
                                           const std::optional<QString>& request_key,
                                           const QString& create_action) const {
    const NormalizedUser actor = require_admin_actor(current_user);
    require_quantity(opening_stock, u"Stok awal"_s, true);
    // A request key is taken only when an opening movement will be written; a product created with
    // stock 0 has none.
    const std::optional<QString> key =
        opening_stock > 0 ? std::optional<QString>(RequestKey::take(request_key, kInvalidRequestKeyMessage))
                          : std::nullopt;

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // Supplies the base unit and the base purchase price that the opening ledger row snapshots.
    const NormalizedUnitFields units = ProductModel::normalize_unit_fields(values);
    const QString now = utc_now_string();
    // The opening stock enters only through the movement below, which expects the new product's
    // stock to be 0.
    const std::int64_t product_id = ProductModel::insert_with_cursor(cursor, values);

    AuditEntry created =
        AuditEntry::about(create_action, u"product"_s, u"product"_s, QString::number(product_id));
    created.new_value = QJsonObject{{u"product_id"_s, static_cast<qint64>(product_id)},
                                    {u"name"_s, values.name.simplified()},
                                    {u"barcode"_s, json_barcode(values.barcode)},
                                    {u"opening_stock_qty_base"_s, static_cast<qint64>(opening_stock)}};
    AuditLogService::record_with_cursor(cursor, created, current_user);

    if (opening_stock > 0) {
        // The replay check runs inside the transaction, so a repeated key undoes the product
        // insert as well.
        RequestKey::refuse_replay(cursor, kStockRequests, *key, kDuplicateStockInMessage);
        // The ledger cost is the whole part of the base purchase price, so 916.67 becomes 916.
        const Rupiah unit_cost = ledger_money(units.purchase_price_base);
        StockMovement movement;
        movement.product_id = product_id;
        movement.movement_type = u"OPENING_STOCK"_s;
        movement.direction = StockDirection::In;
        movement.reference = StockReference::ProductOpeningStock;
        movement.reference_id = product_id;
        movement.stock_delta = opening_stock;
        movement.qty_base = opening_stock;
        movement.qty_display = opening_stock;
        movement.unit = units.base_unit;
        movement.purchase_price = unit_cost;
        movement.unit_cost = unit_cost;
        movement.note = u"Pembukaan stok produk"_s;
        movement.request_key = key;
        // Never 0 in practice, since require_admin_actor already demanded a positive id.
        movement.user_id = actor.id.value_or(0);
        movement.username = actor.username;
        movement.created_at = now;
        const std::int64_t movement_id =
            StockLedger::move_with_cursor(cursor, movement, 0, u"Stok awal berubah saat diproses."_s)
                .movement_id;

        AuditEntry opening = AuditEntry::about(u"STOCK_OPENING_CREATE"_s, u"inventory"_s, u"product"_s,
                                               QString::number(product_id));
        opening.old_value = QJsonObject{{u"qty_base"_s, 0}};
        opening.new_value =
            QJsonObject{{u"qty_base"_s, static_cast<qint64>(opening_stock)},
                        {u"unit_cost_snapshot"_s, static_cast<qint64>(unit_cost)},
                        {u"value_delta"_s, static_cast<qint64>(checked_mul(opening_stock, unit_cost))},
                        {u"inventory_movement_id"_s, static_cast<qint64>(movement_id)}};
        opening.reason = u"Pembukaan stok produk"_s;
        AuditLogService::record_with_cursor(cursor, opening, current_user);
    }
    transaction.commit();
    return ProductModel::read_by_id(cursor, product_id).value();
}

Product StockMutationModel::update_product_metadata(std::int64_t product_id, const ProductFields& values,
                                                    const UserRef& current_user,
                                                    std::optional<std::int64_t> stock_payload,
                                                    std::optional<std::int64_t> expected_stock,
                                                    const QString& action) const {
    require_admin_actor(current_user);
    // Any stock value is refused, even one equal to the current stock; stock changes belong to the
    // stock writers.
    if (stock_payload)
        throw ValueError(u"Stok tidak dapat diubah melalui Edit Produk. Gunakan halaman Stok."_s);
    return update_metadata(
        product_id, [&values](const Product&) { return values; }, current_user, expected_stock, action);
}

Product StockMutationModel::update_metadata(std::int64_t product_id, const FieldsResolver& resolve,
                                            const UserRef& current_user,
                                            std::optional<std::int64_t> expected_stock,
                                            const QString& action) const {
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::optional<Product> before = ProductModel::read_by_id(cursor, product_id);
    // The product is read inside the transaction, so the stock check and the resolved fields both
    // see the row that is then written.
    if (!before) throw ValueError(ProductModel::kNotFoundMessage);
    // A stock that differs from the caller's expectation raises StockImportConflict before
    // anything is written.
    if (expected_stock && before->stock != *expected_stock) throw StockImportConflict(kImportConflictMessage);

    const ProductFields fields = resolve(*before);
    ProductModel::update_metadata_with_cursor(cursor, product_id, fields);

    AuditEntry entry = AuditEntry::about(action, u"product"_s, u"product"_s, QString::number(product_id));
    // Both the old and the new audit value carry the same stock, because this path never changes
    // it.
    entry.old_value = QJsonObject{{u"name"_s, before->name},
                                  {u"barcode"_s, json_barcode(before->barcode)},
                                  {u"stock"_s, static_cast<qint64>(before->stock)}};
    entry.new_value = QJsonObject{{u"name"_s, fields.name.simplified()},
                                  {u"barcode"_s, json_barcode(fields.barcode)},
                                  {u"stock"_s, static_cast<qint64>(before->stock)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return ProductModel::read_by_id(cursor, product_id).value();
}

std::pair<ImportStatus, Product> StockMutationModel::import_product(const ProductImportRow& values,
                                                                    const UserRef& current_user) const {
    require_admin_actor(current_user);
    // A blank barcode never matches, so such a row always creates a new product.
    const QString barcode = values.barcode.trimmed();
    const std::optional<Product> existing =
        barcode.isEmpty() ? std::nullopt : ProductModel::read_by_barcode(cursor(), barcode);
    if (!existing) {
        // A new product takes the file's stock as its opening stock, or 0 when the file has no
        // stock column.
        Product created = create_product(values.fields_over(std::nullopt), values.stock.value_or(0),
                                         current_user, std::nullopt, u"PRODUCT_IMPORT_CREATE"_s);
        return {ImportStatus::Inserted, std::move(created)};
    }
    // This early check uses the product as read outside the transaction. update_metadata repeats
    // it inside, because values.stock is passed along. An empty stock cell reads as 0, so it
    // conflicts with any non-zero stock.
    if (values.stock && *values.stock != existing->stock) throw StockImportConflict(kImportConflictMessage);
    // Absent columns are filled from the row as read inside the transaction, not from the check above.
    Product updated = update_metadata(
        existing->id, [&values](const Product& stored) { return values.fields_over(stored); }, current_user,
        values.stock, u"PRODUCT_IMPORT_UPDATE"_s);
    return {ImportStatus::Updated, std::move(updated)};
}

StockInResult StockMutationModel::manual_stock_in(const ManualStockIn& request,
                                                  const UserRef& current_user) const {
    const NormalizedUser actor = require_admin_actor(current_user);
    // Every check here runs before the transaction opens. qty_base and qty_display must both be at
    // least 1, and qty_display defaults to qty_base.
    require_quantity(request.qty_base, u"Qty masuk"_s, false);
    const std::int64_t qty_display = request.qty_display.value_or(request.qty_base);
    require_quantity(qty_display, u"Qty masuk"_s, false);
    const QString reason = request.reason.trimmed();
    if (reason.isEmpty()) throw ValueError(refusals::kStockInReason);
    const QString key = RequestKey::take(request.request_key, kInvalidRequestKeyMessage);
    require_ledger_money(request.purchase_price);
    if (request.unit_cost) require_ledger_money(*request.unit_cost);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The replay check comes first, so a repeated key is refused even if the product has changed
    // or gone.
    RequestKey::refuse_replay(cursor, kStockRequests, key, kDuplicateStockInMessage);
    const StockInTarget product = read_stock_in_target(cursor, request.product_id);
    // This figure serves only the result and the audit entry; move_with_cursor makes the actual
    // change, guarded by product.stock.
    const std::int64_t after = checked_add(product.stock, request.qty_base);
    // Without an explicit cost, the ledger uses the product's base purchase price, or its
    // cost_price when that is 0, truncated by ledger_money.
    const Rupiah unit_cost =
        request.unit_cost ? *request.unit_cost
                          : ledger_money(product.purchase_price_base != 0.0 ? product.purchase_price_base
                                                                            : product.cost_price);
    const QString now = utc_now_string();
    const QString unit = request.unit.value_or(QString()).trimmed();

    StockMovement movement;
    movement.product_id = request.product_id;
    movement.movement_type = u"MANUAL_STOCK_IN"_s;
    movement.direction = StockDirection::In;
    movement.reference = StockReference::ManualStockIn;
    movement.reference_id = request.product_id;
    movement.stock_delta = request.qty_base;
    movement.qty_base = request.qty_base;
    movement.qty_display = qty_display;
    // The unit is the trimmed requested unit, else the product's base unit, else "pcs".
    movement.unit = !unit.isEmpty() ? unit : product.base_unit.isEmpty() ? u"pcs"_s : product.base_unit;
    movement.purchase_price = request.purchase_price;
    movement.unit_cost = unit_cost;
    movement.supplier = request.supplier.trimmed();
    movement.note = reason;
    movement.request_key = key;
    movement.user_id = actor.id.value_or(0);
    movement.username = actor.username;
    movement.created_at = now;
    const std::int64_t movement_id =
        StockLedger::move_with_cursor(cursor, movement, product.stock,
                                      u"Stok berubah saat stok masuk diproses."_s)
            .movement_id;
    // Repricing runs after the movement, so a row that took the product's cost snapshots the cost
    // from before this purchase.
    if (request.purchase_price > 0) reprice(cursor, request, product, now);

    AuditEntry entry = AuditEntry::about(u"STOCK_MANUAL_IN"_s, u"inventory"_s, u"product"_s,
                                         QString::number(request.product_id));
    entry.old_value = QJsonObject{{u"qty_base"_s, static_cast<qint64>(product.stock)}};
    entry.new_value =
        QJsonObject{{u"qty_delta_base"_s, static_cast<qint64>(request.qty_base)},
                    {u"qty_after"_s, static_cast<qint64>(after)},
                    {u"unit_cost_snapshot"_s, static_cast<qint64>(unit_cost)},
                    {u"value_delta"_s, static_cast<qint64>(checked_mul(request.qty_base, unit_cost))},
                    {u"inventory_movement_id"_s, static_cast<qint64>(movement_id)},
                    {u"request_key"_s, key}};
    entry.reason = reason;
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return StockInResult{request.product_id, product.stock, request.qty_base, after, movement_id, key};
}

// The current temp_store setting is saved before it is switched to MEMORY. If opening the
// transaction fails, the setting is restored and the error is rethrown.
StockMutationBatch::StockMutationBatch(const StockMutationModel& model) : cursor_(model.connection()) {
    // Every writer's savepoint journals the pages it touches. In memory that is a few megabytes per
    // batch; in a file it is a write per page and the larger part of an import's time. The setting can
    // change only outside a transaction.
    temp_store_ = cursor_.scalar(u"PRAGMA temp_store"_s).toInt();
    cursor_.execute(u"PRAGMA temp_store = MEMORY"_s);
    try {
        transaction_.emplace(cursor_);
    } catch (...) {
        restore_temp_store();
        throw;
    }
}

StockMutationBatch::~StockMutationBatch() {
    // An empty transaction_ means commit() already ran and restored the setting.
    if (!transaction_) return;
    // Ending the transaction uncommitted rolls it back. The setting is restored only afterwards,
    // since it cannot change inside a transaction.
    transaction_.reset();
    restore_temp_store();
}

bool StockMutationBatch::active() const {
    // Both conditions are needed: transaction_ may still be held after SQLite has ended the
    // transaction on its own.
    return transaction_.has_value() && cursor_.in_transaction();
}

void StockMutationBatch::commit() {
    // A second commit() does nothing.
    if (!transaction_) return;
    transaction_->commit();
    transaction_.reset();
    restore_temp_store();
}

void StockMutationBatch::restore_temp_store() {
    try {
        // Restores the integer read at construction.
        cursor_.execute(u"PRAGMA temp_store = %1"_s.arg(temp_store_));
    } catch (...) {
        // Memory-backed journals are only a matter of speed.
    }
}

}  // namespace talvor
