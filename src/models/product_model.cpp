/*
 * Reads and writes the products table. Every read appends a WHERE/ORDER suffix to one SELECT of
 * kColumns and decodes each row by column position into a Product; bulk reads share repeated
 * category and unit strings across rows. Inserts and metadata updates validate and normalize the
 * fields, then bind them in one fixed order; stock can't be set through either. The *_with_cursor
 * writers require a transaction that the caller has already opened, and the public wrappers open
 * and commit their own. An activation change and its audit entry are written on the same cursor
 * and committed together.
 */
#include "models/product_model.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <utility>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/statement.h"
#include "utils/errors.h"
#include "utils/memory_hints.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Positions in kColumns; rows are read by position because a name lookup per cell costs more than
// the query itself on a large catalogue.
enum Column {
    kId,
    kBarcode,
    kName,
    kCategory,
    kCostPrice,
    kPrice,
    kStock,
    kBaseUnit,
    kPackUnit,
    kPackQty,
    kPurchasePricePack,
    kPurchasePriceBase,
    kSellPricePack,
    kMinimumStock,
    kIsActive,
    kDeactivatedAt,
    kDeactivatedBy,
    kDeactivationReason,
    kReactivatedAt,
    kReactivatedBy,
};

// Each column's position here must match the Column enum, so adding or reordering a column means
// changing both in step.
const QString kColumns =
    u"id, barcode, name, category, cost_price, price, stock, base_unit, pack_unit, pack_qty, "
    u"purchase_price_pack, purchase_price_base, sell_price_pack, minimum_stock, is_active, deactivated_at, "
    u"deactivated_by, deactivation_reason, reactivated_at, reactivated_by"_s;

// `where` is appended as it stands, so it must begin with a space: " WHERE id = ?" gives "SELECT …
// FROM products WHERE id = ?".
QString select_products(const QString& where) {
    return u"SELECT "_s + kColumns + u" FROM products"_s + where;
}

// Categories and unit names repeat across a catalogue: one shared string per distinct value saves an
// allocation per row, which is most of the cost of listing a large catalogue.
class SharedTexts {
  public:
    // NULL gives an empty QString that is never cached. The lookup key is a non-owning view into
    // the statement's current row, while the stored key is a deep copy so that it outlives that
    // row.
    QString get(const Statement& row, int column) {
        if (row.is_null(column)) return {};
        const QByteArrayView bytes = row.utf8(column);
        const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
        if (const auto found = texts_.constFind(key); found != texts_.constEnd()) return found.value();
        QString text = QString::fromUtf8(bytes.data(), bytes.size());
        // Once kLimit distinct values are held, the cache stops growing: values already cached are
        // still shared, and new ones get their own string each time.
        if (texts_.size() < kLimit) texts_.insert(QByteArray(bytes.data(), bytes.size()), text);
        return text;
    }

  private:
    static constexpr qsizetype kLimit = 4096;
    QHash<QByteArray, QString> texts_;
};

// Only category and the two unit names go through `shared`. Missing or bad cells get defaults: a
// NULL stock reads as 0, a pack_qty that is NULL or ≤ 0 reads as 1 (0 → 1), and a NULL is_active
// counts as active.
Product product_from(const Statement& row, SharedTexts* shared = nullptr) {
    Product product;
    product.id = row.integer(kId);
    product.barcode = row.optional_text(kBarcode);
    product.name = row.text(kName);
    // `shared` would turn a NULL category into an empty string, so NULL takes the optional_text
    // path and stays nullopt.
    if (shared && !row.is_null(kCategory)) {
        product.category = shared->get(row, kCategory);
    } else {
        product.category = row.optional_text(kCategory);
    }
    const double cost_price = row.real(kCostPrice);
    product.cost_price = cost_price;
    product.price = row.money(kPrice);
    product.stock = row.optional_integer(kStock).value_or(0);
    const QString base_unit = shared ? shared->get(row, kBaseUnit) : row.text(kBaseUnit);
    // An empty base unit reads as "pcs", the same default that normalize_unit_fields writes.
    product.base_unit = base_unit.isEmpty() ? u"pcs"_s : base_unit;
    product.pack_unit = shared ? shared->get(row, kPackUnit) : row.text(kPackUnit);
    const std::int64_t pack_qty = row.optional_integer(kPackQty).value_or(1);
    product.pack_qty = pack_qty > 0 ? pack_qty : 1;
    product.purchase_price_pack = row.real(kPurchasePricePack);
    const double base = row.real(kPurchasePriceBase);
    // A stored base purchase price of 0 counts as unset and falls back to cost_price.
    product.purchase_price_base = base != 0.0 ? base : cost_price;
    product.sell_price_pack = row.money(kSellPricePack);
    product.minimum_stock = row.real(kMinimumStock);
    product.is_active = row.optional_integer(kIsActive).value_or(1) != 0;
    ProductLifecycle lifecycle;
    lifecycle.deactivated_at = row.optional_text(kDeactivatedAt);
    lifecycle.deactivated_by = row.optional_integer(kDeactivatedBy);
    lifecycle.deactivation_reason = row.optional_text(kDeactivationReason);
    lifecycle.reactivated_at = row.optional_text(kReactivatedAt);
    lifecycle.reactivated_by = row.optional_integer(kReactivatedBy);
    // set_lifecycle stores nothing for an empty lifecycle, so a product that was never deactivated
    // carries no lifecycle allocation.
    product.set_lifecycle(std::move(lifecycle));
    return product;
}

// Product rows read straight from a typed statement: on a large catalogue a generic Row (one QVariant
// per cell) costs more than the query itself.
class ProductQuery {
  public:
    // The SELECT is built from kColumns, which keeps product_from's column positions valid.
    ProductQuery(const Cursor& cursor, const QString& where) : statement_(cursor, select_products(where)) {}

    ProductQuery& bind(int index, const SqlValue& value) {
        statement_.bind(index, value);
        return *this;
    }

    // Reads one row per call without a shared-text cache, for single-row lookups, and gives
    // nullopt when the rows run out.
    std::optional<Product> next() {
        if (!statement_.step()) return std::nullopt;
        return product_from(statement_);
    }
    // Hands each product to the visitor as it is read, without holding the whole list; the text
    // cache lasts for one walk.
    void visit(const ProductModel::Visitor& visitor) {
        SharedTexts shared;
        while (statement_.step())
            visitor(product_from(statement_, &shared));
    }
    // `expected` only sizes the list up front; a large catalogue otherwise moves every record a few
    // times while the list grows.
    std::vector<Product> all(std::size_t expected = 0) {
        std::vector<Product> products;
        products.reserve(expected);
        // The hint covers only the reserved buffer. If more rows arrive than `expected`, the
        // vector reallocates and the new buffer gets no hint.
        advise_huge_pages(products.data(), products.capacity() * sizeof(Product));
        SharedTexts shared;
        while (statement_.step())
            products.push_back(product_from(statement_, &shared));
        return products;
    }

  private:
    Statement statement_;
};

// Rejects NaN, infinity, negative values and anything above kMaxRupiahAmount; 0 is allowed.
void require_amount(double value) {
    if (!std::isfinite(value) || value < 0 || value > static_cast<double>(kMaxRupiahAmount))
        throw ValueError(ProductModel::kInvalidNumberMessage);
}

// Runs `sql` with the metadata columns bound first, in the order of kMetadataColumns, then `extra`.
template <SqlBindable... Extra>
void execute_with_metadata(Cursor& cursor, const QString& sql, const ProductFields& fields,
                           const Extra&... extra) {
    // The raw fields are validated before they are normalized. The 13 metadata values, with
    // updated_at last, fill the first placeholders, and `extra` follows them (the product id for
    // the UPDATE's WHERE). The stored cost_price is the derived base price, not fields.cost_price.
    ProductModel::validate_fields(fields);
    const NormalizedUnitFields units = ProductModel::normalize_unit_fields(fields);
    cursor.execute(sql, null_if_empty(fields.barcode.trimmed()), fields.name.simplified(),
                   fields.category.simplified(), units.cost_price, fields.price, units.base_unit,
                   units.pack_unit, units.pack_qty, units.purchase_price_pack, units.purchase_price_base,
                   units.sell_price_pack, fields.minimum_stock, utc_now_string(), extra...);
}

// The unique barcode is the one constraint a user trips over; the others keep SQLite's text.
[[noreturn]] void rethrow_duplicate_barcode(const IntegrityError& error) {
    // Recognises the barcode constraint by the "products.barcode" column name inside SQLite's
    // unique-failure text.
    if (error.message().contains(u"products.barcode"_s))
        throw IntegrityError(ProductModel::kDuplicateBarcodeMessage);
    throw;  // called only from a handler: the original error goes on
}

}  // namespace

// Works out in memory what get_categories gets in SQL: categories that are NULL, empty or all
// spaces are dropped ("  " is dropped, "\t" is kept, as with TRIM), the QSet removes duplicates as
// DISTINCT does, and the order matches SQLite's byte order.
ProductOverview overview_of(const std::vector<Product>& products) {
    ProductOverview overview;
    overview.total_products = std::int64_t(products.size());
    QSet<QString> categories;
    for (const Product& product : products) {
        overview.low_stock += product.low_stock() ? 1 : 0;
        overview.out_of_stock += product.out_of_stock() ? 1 : 0;
        // SQLite's TRIM removes spaces only, so a category of other blanks still counts.
        if (product.category && !product.category->isEmpty() &&
            !std::all_of(product.category->cbegin(), product.category->cend(),
                         [](QChar c) { return c == u' '; }))
            categories.insert(*product.category);
    }
    // SQLite orders text byte by byte in UTF-8.
    std::vector<std::pair<QByteArray, QString>> sorted;
    sorted.reserve(std::size_t(categories.size()));
    for (const QString& category : std::as_const(categories))
        sorted.emplace_back(category.toUtf8(), category);
    // The pairs compare by their UTF-8 key first; keys are distinct because the categories are
    // distinct, so the QString never decides the order.
    std::sort(sorted.begin(), sorted.end());
    for (auto& [key, category] : sorted)
        overview.categories.append(std::move(category));
    return overview;
}

// With no record stored, returns a shared static empty lifecycle, so callers always get a
// reference.
const ProductLifecycle& Product::lifecycle() const {
    static const ProductLifecycle kNone;
    return lifecycle_ ? *lifecycle_ : kNone;
}

void Product::set_lifecycle(ProductLifecycle lifecycle) {
    if (lifecycle.empty()) {
        lifecycle_.reset();
    } else {
        // Held as shared const, so copies of a Product share one record; any change has to go
        // through set_lifecycle, which replaces the pointer.
        lifecycle_ = std::make_shared<const ProductLifecycle>(std::move(lifecycle));
    }
}

// The base purchase price when positive, else cost_price, else 0: base 0 with cost 1500 gives
// 1500.
double Product::unit_cost() const {
    const double base = purchase_price_base.value_or(0.0);
    return base > 0 ? base : cost_price.value_or(0.0);
}

Rupiah Product::whole_unit_cost() const {
    // Whole rupiah, rounded with DropFraction; 0 when round_real yields no value.
    return round_real(unit_cost(), RoundingMode::DropFraction).value_or(0);
}

std::vector<Product> ProductModel::get_all(bool active_only) const {
    const QString where = active_only ? u" WHERE is_active = 1"_s : QString();
    // The count only sizes the list. It is taken in a separate query, so rows added before the
    // SELECT runs just make the list grow once more.
    const std::optional<Row> count = fetch_one(u"SELECT COUNT(*) FROM products"_s + where);
    const std::int64_t expected = count ? count->at(0).toLongLong() : 0;
    // A negative count is clamped to 0 before it becomes a size_t.
    return ProductQuery(cursor(), where + u" ORDER BY id DESC"_s)
        .all(std::size_t(std::max<std::int64_t>(0, expected)));
}

void ProductModel::visit_all(bool active_only, const Visitor& visitor) const {
    // Same order as get_all, newest id first, but each product goes to the visitor instead of into
    // a list.
    ProductQuery(cursor(), active_only ? u" WHERE is_active = 1 ORDER BY id DESC"_s : u" ORDER BY id DESC"_s)
        .visit(visitor);
}

// Runs on the caller's cursor, so it can read inside that cursor's transaction; inactive products
// are included.
void ProductModel::visit_all_with_cursor(const Cursor& cursor, const Visitor& visitor) {
    ProductQuery(cursor, u" ORDER BY id DESC"_s).visit(visitor);
}

namespace {

QString search_where(bool active_only) {
    // ?1 appears three times, so the keyword is bound once. ESCAPE names backslash as the escape
    // character, so a backslash-escaped % or _ in the pattern matches literally.
    return u" WHERE (barcode LIKE ?1 ESCAPE '\\' OR name LIKE ?1 ESCAPE '\\' OR category LIKE ?1 ESCAPE '\\')"_s +
           (active_only ? u" AND is_active = 1"_s : QString()) + u" ORDER BY id DESC"_s;
}

}  // namespace

std::vector<Product> ProductModel::search(const QString& keyword, bool active_only) const {
    return ProductQuery(cursor(), search_where(active_only)).bind(1, like_contains(keyword)).all();
}

std::vector<Product> ProductModel::search_first(const QString& keyword, bool active_only, int limit) const {
    // A limit of 0 or less returns an empty list without running a query.
    if (limit <= 0) return {};
    return ProductQuery(cursor(), search_where(active_only) + u" LIMIT ?2"_s)
        .bind(1, like_contains(keyword))
        .bind(2, limit)
        .all();
}

std::optional<Product> ProductModel::find_by_name(const QString& name, bool active_only) const {
    // Case-insensitive exact match using SQLite's NOCASE (ASCII letters only); when several
    // products share a name, the highest id wins.
    std::vector<Product> found =
        ProductQuery(cursor(), u" WHERE name = ?1 COLLATE NOCASE"_s +
                                   (active_only ? u" AND is_active = 1"_s : QString()) +
                                   u" ORDER BY id DESC LIMIT 1"_s)
            .bind(1, name)
            .all();
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::optional<Product> ProductModel::get_by_id(std::int64_t product_id) const {
    return read_by_id(cursor(), product_id);
}

// Static and on the caller's cursor, so set_active can read inside its own write transaction.
std::optional<Product> ProductModel::read_by_id(Cursor& cursor, std::int64_t product_id) {
    return ProductQuery(cursor, u" WHERE id = ?"_s).bind(1, product_id).next();
}

std::optional<Product> ProductModel::get_by_barcode(const QString& barcode) const {
    return read_by_barcode(cursor(), barcode);
}

std::optional<Product> ProductModel::read_by_barcode(Cursor& cursor, const QString& barcode) {
    return ProductQuery(cursor, u" WHERE barcode = ?"_s).bind(1, barcode).next();
}

// The ids travel as one compact JSON array bound to a single parameter and expanded by json_each.
// Ids with no product are absent from the map, and a repeated id appears once: [3,7,3] gives keys
// 3 and 7.
std::map<std::int64_t, Product> ProductModel::get_by_ids(const std::vector<std::int64_t>& product_ids) const {
    std::map<std::int64_t, Product> found;
    if (product_ids.empty()) return found;
    // One statement text for any number of ids keeps the statement cache small.
    QJsonArray ids;
    for (const std::int64_t id : product_ids)
        ids.append(static_cast<qint64>(id));
    const QString json = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    ProductQuery query(cursor(), u" WHERE id IN (SELECT value FROM json_each(?))"_s);
    query.bind(1, json);
    while (std::optional<Product> product = query.next()) {
        const std::int64_t id = product->id;
        found.emplace(id, std::move(*product));
    }
    return found;
}

QStringList ProductModel::get_categories() const {
    QStringList categories;
    for (
        const Row& row : fetch_all(
            u"SELECT DISTINCT category FROM products WHERE TRIM(COALESCE(category, '')) <> '' ORDER BY category"_s)) {
        categories.append(row.at(0).toString());
    }
    return categories;
}

ProductSummary ProductModel::get_summary() const {
    // SUM over no rows is NULL, hence each COALESCE. Inventory is base purchase price × stock,
    // potential profit is (price − cost_price) × stock, low stock counts only products with
    // minimum_stock > 0, a NULL stock counts as 0 and as out of stock, and a margin problem is a
    // price at or below the base purchase price.
    const std::optional<Row> row = fetch_one(
        u"SELECT COUNT(*),"
        u" COALESCE(SUM(stock), 0),"
        u" COALESCE(SUM(COALESCE(purchase_price_base, 0) * COALESCE(stock, 0)), 0),"
        u" COALESCE(SUM((COALESCE(price, 0) - COALESCE(cost_price, 0)) * COALESCE(stock, 0)), 0),"
        u" COALESCE(SUM(CASE WHEN minimum_stock > 0 AND COALESCE(stock, 0) <= minimum_stock THEN 1 ELSE 0 "
        u"END), 0),"
        u" COALESCE(SUM(CASE WHEN COALESCE(stock, 0) <= 0 THEN 1 ELSE 0 END), 0),"
        u" COALESCE(SUM(CASE WHEN COALESCE(price, 0) <= COALESCE(purchase_price_base, 0) THEN 1 ELSE 0 END), "
        u"0)"
        u" FROM products"_s);
    ProductSummary summary;
    // If the aggregate returns no row, every total stays at zero.
    if (!row) return summary;
    summary.total_products = row->at(0).toLongLong();
    // total_stock is truncated to a whole number.
    summary.total_stock = truncate_real(row->at(1).toDouble());
    summary.inventory = money_from_db(row->at(2));
    summary.potential_profit = money_from_db(row->at(3));
    summary.low_stock = row->at(4).toLongLong();
    summary.out_of_stock = row->at(5).toLongLong();
    summary.margin_problem = row->at(6).toLongLong();
    return summary;
}

std::int64_t ProductModel::insert(const ProductFields& fields, std::int64_t stock) const {
    // Any nonzero opening stock is refused; the INSERT always writes stock as the literal 0.
    if (stock != 0) throw ValueError(u"Stok awal hanya dapat dibuat melalui boundary inventory."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::int64_t id = insert_with_cursor(cursor, fields);
    transaction.commit();
    return id;
}

// The caller must already hold a transaction on `cursor`; the new id comes from lastrowid on that
// same cursor right after the INSERT.
std::int64_t ProductModel::insert_with_cursor(Cursor& cursor, const ProductFields& fields) {
    require_transaction(cursor, "ProductModel::insert_with_cursor");
    try {
        execute_with_metadata(
            cursor,
            u"INSERT INTO products (barcode, name, category, cost_price, price, base_unit, pack_unit, "
            u"pack_qty, "
            u"purchase_price_pack, purchase_price_base, sell_price_pack, minimum_stock, updated_at, stock) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"_s,
            fields);
    } catch (const IntegrityError& error) {
        rethrow_duplicate_barcode(error);
    }
    return cursor.lastrowid();
}

void ProductModel::update(std::int64_t product_id, const ProductFields& fields,
                          std::optional<std::int64_t> stock) const {
    // Any stock value, even one equal to the current stock, is refused.
    if (stock) {
        throw ValueError(
            u"Stok tidak dapat diubah melalui ProductModel.update. Gunakan boundary inventory."_s);
    }
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    update_metadata_with_cursor(cursor, product_id, fields);
    transaction.commit();
}

void ProductModel::update_metadata_with_cursor(Cursor& cursor, std::int64_t product_id,
                                               const ProductFields& fields) {
    require_transaction(cursor, "ProductModel::update_metadata_with_cursor");
    try {
        execute_with_metadata(
            cursor,
            u"UPDATE products SET barcode = ?, name = ?, category = ?, cost_price = ?, price = ?, base_unit "
            u"= ?, "
            u"pack_unit = ?, pack_qty = ?, purchase_price_pack = ?, purchase_price_base = ?, sell_price_pack "
            u"= ?, "
            u"minimum_stock = ?, updated_at = ? WHERE id = ?"_s,
            fields, product_id);
    } catch (const IntegrityError& error) {
        rethrow_duplicate_barcode(error);
    }
    // A row count other than 1 means no product has that id; the error is raised inside the
    // caller's transaction.
    if (cursor.rowcount() != 1) throw ValueError(kNotFoundMessage);
}

void ProductModel::set_active_with_cursor(Cursor& cursor, std::int64_t product_id, bool active,
                                          std::int64_t user_id, const QString& reason, const QString& now) {
    require_transaction(cursor, "ProductModel::set_active_with_cursor");
    // The `is_active` condition in each UPDATE makes the change compare-and-set: if the status
    // already changed, no row matches and the row-count check below throws. Reactivation keeps the
    // deactivation fields, and deactivation keeps the reactivation fields.
    if (active) {
        cursor.execute(
            u"UPDATE products SET is_active = 1, reactivated_at = ?, reactivated_by = ?, updated_at = ? "
            u"WHERE id = ? AND is_active = 0"_s,
            now, user_id, now, product_id);
    } else {
        cursor.execute(
            u"UPDATE products SET is_active = 0, deactivated_at = ?, deactivated_by = ?, deactivation_reason "
            u"= ?, "
            u"updated_at = ? WHERE id = ? AND is_active = 1"_s,
            now, user_id, reason, now, product_id);
    }
    if (cursor.rowcount() != 1) throw ValueError(u"Status produk berubah saat diproses."_s);
}

// The name must be non-blank, and every amount goes through require_amount (the base purchase
// price only when set). The units are compared after normalization, so an empty base unit becomes
// "pcs" and a pack unit of "PCS" is then rejected.
void ProductModel::validate_fields(const ProductFields& fields) {
    if (fields.name.trimmed().isEmpty()) throw ValueError(kNameRequiredMessage);
    require_amount(fields.cost_price);
    require_amount(static_cast<double>(fields.price));
    require_amount(fields.purchase_price_pack);
    if (fields.purchase_price_base) require_amount(*fields.purchase_price_base);
    require_amount(static_cast<double>(fields.sell_price_pack));
    require_amount(fields.minimum_stock);
    const NormalizedUnitFields units = normalize_unit_fields(fields);
    // Pack and base lines of a cart or a receipt would read the same.
    if (!units.pack_unit.isEmpty() && units.pack_unit.toCaseFolded() == units.base_unit.toCaseFolded()) {
        throw ValueError(kPackSameAsBaseMessage);
    }
}

NormalizedUnitFields ProductModel::normalize_unit_fields(const ProductFields& fields) {
    NormalizedUnitFields units;
    // A pack quantity of 0 or less becomes 1.
    units.pack_qty = fields.pack_qty > 0 ? fields.pack_qty : 1;
    units.purchase_price_pack = std::isfinite(fields.purchase_price_pack) ? fields.purchase_price_pack : 0.0;
    // The explicit base price wins. Otherwise the pack price is divided by the quantity (24000 for
    // 12 gives 2000), and otherwise cost_price is used; a non-finite result becomes 0.
    double base = 0.0;
    if (fields.purchase_price_base) {
        base = *fields.purchase_price_base;
    } else if (units.purchase_price_pack > 0) {
        base = units.purchase_price_pack / static_cast<double>(units.pack_qty);
    } else {
        base = fields.cost_price;
    }
    units.purchase_price_base = std::isfinite(base) ? base : 0.0;
    units.sell_price_pack = fields.sell_price_pack;
    units.base_unit = fields.base_unit.trimmed();
    if (units.base_unit.isEmpty()) units.base_unit = u"pcs"_s;
    units.pack_unit = fields.pack_unit.trimmed();
    // The cost price written equals the derived base price, so fields.cost_price matters only when
    // neither a base price nor a pack price is given.
    units.cost_price = units.purchase_price_base;
    return units;
}

// Clears cost_price and both purchase prices, plus the acting user ids and the reason in the
// lifecycle, while keeping its timestamps.
Product ProductModel::without_costs(Product product) {
    product.cost_price.reset();
    product.purchase_price_pack.reset();
    product.purchase_price_base.reset();
    if (!product.lifecycle().empty()) {
        // The lifecycle is shared and const, so it is copied, edited, and stored back through
        // set_lifecycle.
        ProductLifecycle lifecycle = product.lifecycle();
        lifecycle.deactivated_by.reset();
        lifecycle.deactivation_reason.reset();
        lifecycle.reactivated_by.reset();
        product.set_lifecycle(std::move(lifecycle));
    }
    return product;
}

Product ProductModel::set_active(std::int64_t product_id, bool active, const QString& reason,
                                 const UserRef& current_user) const {
    const NormalizedUser actor = PermissionService::normalize_user(current_user);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::optional<Product> product = read_by_id(cursor, product_id);
    if (!product) throw ValueError(kNotFoundMessage);
    // A no-op change is rejected here, so the compare-and-set in set_active_with_cursor trips only
    // when the status changed in between.
    if (product->is_active == active) throw ValueError(u"Status produk sudah sesuai."_s);

    // An actor without an id is recorded as user 0.
    set_active_with_cursor(cursor, product_id, active, actor.id.value_or(0), reason, utc_now_string());

    AuditEntry entry = AuditEntry::about(active ? u"PRODUCT_REACTIVATE"_s : u"PRODUCT_DEACTIVATE"_s,
                                         u"product"_s, u"product"_s, QString::number(product_id));
    // The old and new values come from the read taken before the change; the reason is recorded
    // only for a deactivation.
    entry.old_value = QJsonObject{{u"is_active"_s, product->is_active}};
    entry.new_value = QJsonObject{
        {u"is_active"_s, active},
        {u"name"_s, product->name},
        {u"barcode"_s, product->barcode ? QJsonValue(*product->barcode) : QJsonValue(QJsonValue::Null)},
        {u"stock"_s, static_cast<qint64>(product->stock)}};
    if (!active) entry.reason = reason;
    // The audit row goes through the same cursor before commit, so the status change and its audit
    // entry commit together.
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    // Re-read after commit, so the returned record carries the new timestamps and user ids.
    return read_by_id(cursor, product_id).value();
}

}  // namespace talvor
