/*
 * Checks the session user's permission before each catalogue call and strips cost fields from
 * returned products when the user lacks inventory_cost.view. Reads go to ProductModel and then
 * through one of the visible overloads. Creating products, metadata edits, stock-in and imports go
 * to StockMutationModel, which is built on the product model's database. Activation changes go to
 * the model directly. Imports read the file first, then run through import_rows, which repeats the
 * manage check.
 */
#include "services/product_service.h"

#include <QJsonObject>
#include <QJsonValue>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "models/product_model.h"
#include "models/refusals.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr QStringView kRead = u"product.read";
constexpr QStringView kManage = u"product.manage";

}  // namespace

// stock_mutations_ is built from model_.db(), so model_ must already exist. The header declares
// model_ before stock_mutations_, which gives that initialisation order.
ProductService::ProductService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(db), stock_mutations_(model_.db()) {}

// This is looked up on every call, not stored in the service.
bool ProductService::costs_visible() const {
    return PermissionService::has_permission(current_user_, u"inventory_cost.view");
}

Product ProductService::visible(Product product) const {
    return costs_visible() ? product : ProductModel::without_costs(std::move(product));
}

// The container is taken by value, so the moved-in result is edited in place and returned. When
// costs are visible, it passes through untouched.
std::vector<Product> ProductService::visible(std::vector<Product> products) const {
    if (costs_visible()) return products;
    for (Product& product : products)
        product = ProductModel::without_costs(std::move(product));
    return products;
}

std::map<std::int64_t, Product> ProductService::visible(std::map<std::int64_t, Product> products) const {
    if (costs_visible()) return products;
    for (auto& [id, product] : products)
        product = ProductModel::without_costs(std::move(product));
    return products;
}

std::vector<Product> ProductService::get_all(bool active_only) const {
    PermissionService::require(current_user_, kRead);
    return visible(model_.get_all(active_only));
}

ProductExportSource ProductService::export_source() const {
    PermissionService::require(current_user_, kRead);
    // Only the database file path and the cost flag are returned, so a worker thread can open its
    // own connection and apply the same cost rule to what it reads.
    return {Database::database_path(), costs_visible()};
}

// Without cost visibility, a wrapping visitor strips each row before the caller's visitor receives
// it, so the caller sees the same rows in either case.
void ProductService::visit_all(bool active_only, const ProductModel::Visitor& visitor) const {
    PermissionService::require(current_user_, kRead);
    if (costs_visible()) {
        model_.visit_all(active_only, visitor);
    } else {
        model_.visit_all(active_only, [&visitor](Product&& product) {
            visitor(ProductModel::without_costs(std::move(product)));
        });
    }
}

std::optional<Product> ProductService::get_by_id(std::int64_t product_id) const {
    PermissionService::require(current_user_, kRead);
    std::optional<Product> product = model_.get_by_id(product_id);
    if (!product) return std::nullopt;
    return visible(std::move(*product));
}

std::optional<Product> ProductService::get_by_barcode(const QString& barcode) const {
    PermissionService::require(current_user_, kRead);
    std::optional<Product> product = model_.get_by_barcode(barcode);
    if (!product) return std::nullopt;
    return visible(std::move(*product));
}

std::map<std::int64_t, Product> ProductService::get_by_ids(
    const std::vector<std::int64_t>& product_ids) const {
    PermissionService::require(current_user_, kRead);
    return visible(model_.get_by_ids(product_ids));
}

std::vector<Product> ProductService::search(const QString& keyword, bool active_only) const {
    PermissionService::require(current_user_, kRead);
    return visible(model_.search(keyword, active_only));
}

std::vector<Product> ProductService::search_first(const QString& keyword, bool active_only, int limit) const {
    PermissionService::require(current_user_, kRead);
    return visible(model_.search_first(keyword, active_only, limit));
}

std::optional<Product> ProductService::find_by_name(const QString& name, bool active_only) const {
    PermissionService::require(current_user_, kRead);
    std::optional<Product> product = model_.find_by_name(name, active_only);
    if (!product) return std::nullopt;
    return visible(std::move(*product));
}

QStringList ProductService::get_categories() const {
    PermissionService::require(current_user_, kRead);
    return model_.get_categories();
}

// The summary is not a Product, so its cost figures are cleared by hand. inventory and
// potential_profit are reset to empty rather than set to zero.
ProductSummary ProductService::get_summary() const {
    PermissionService::require(current_user_, kRead);
    ProductSummary summary = model_.get_summary();
    if (!PermissionService::has_permission(current_user_, u"inventory_cost.view")) {
        summary.inventory.reset();
        summary.potential_profit.reset();
    }
    return summary;
}

// Opening stock must be zero or more, and the fields are validated before the ledger call, so a
// bad request is refused before anything is written. For example, stock -1 throws at once; stock 0
// creates the product with no ledger row.
Product ProductService::insert(const ProductFields& fields, std::int64_t stock,
                               const std::optional<QString>& request_key) const {
    PermissionService::require(current_user_, kManage);
    if (stock < 0) throw ValueError(u"Stok awal harus bilangan bulat unit dasar dan tidak negatif."_s);
    ProductModel::validate_fields(fields);
    return stock_mutations_.create_product(fields, stock, current_user_, request_key);
}

// Validation runs here too. stock is forwarded to the ledger model, which refuses any given stock,
// so a metadata edit cannot change quantities.
Product ProductService::update(std::int64_t product_id, const ProductFields& fields,
                               std::optional<std::int64_t> stock) const {
    PermissionService::require(current_user_, kManage);
    ProductModel::validate_fields(fields);
    return stock_mutations_.update_product_metadata(product_id, fields, current_user_, stock);
}

// This needs its own permission, not product.manage. The reason is trimmed before the emptiness
// check, so a reason of only spaces is refused and the stored reason has no outer whitespace.
Product ProductService::deactivate(std::int64_t product_id, const QString& reason) const {
    PermissionService::require(current_user_, u"product.deactivate");
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) throw ValueError(refusals::kDeactivationReason);
    return set_active(product_id, false, trimmed);
}

// Reactivation passes an empty reason; only deactivation asks for one.
Product ProductService::reactivate(std::int64_t product_id) const {
    PermissionService::require(current_user_, u"product.reactivate");
    return set_active(product_id, true, {});
}

// There is no permission check here. Each public caller checks its own specific permission first.
Product ProductService::set_active(std::int64_t product_id, bool active, const QString& reason) const {
    return model_.set_active(product_id, active, reason, current_user_);
}

// Needs inventory.manage. qty is in base units and must be at least 1, so zero and negatives are
// refused before a request is built. The arguments are copied into a ManualStockIn request, and
// the ledger records it under the current user.
StockInResult ProductService::add_stock(std::int64_t product_id, std::int64_t qty,
                                        std::optional<Rupiah> unit_cost, Rupiah purchase_price,
                                        const QString& reason, const QString& supplier,
                                        const std::optional<QString>& request_key) const {
    PermissionService::require(current_user_, u"inventory.manage");
    if (qty <= 0) throw ValueError(u"Qty stok harus bilangan bulat lebih dari 0."_s);
    ManualStockIn request;
    request.product_id = product_id;
    request.qty_base = qty;
    request.unit_cost = unit_cost;
    request.purchase_price = purchase_price;
    request.reason = reason;
    request.supplier = supplier;
    request.request_key = request_key;
    return stock_mutations_.manual_stock_in(request, current_user_);
}

// The manage check runs before the file is read, so a refused user's file is never opened.
// import_rows checks again because screens also call it directly with a table read elsewhere.
ProductImportResult ProductService::import_products(const QString& filename,
                                                    const ImportProgress& progress) const {
    PermissionService::require(current_user_, kManage);
    return import_rows(product_import::read_import_file(filename), progress);
}

// Rows are written through the same StockMutationModel and user as insert, with progress reported
// per committed batch.
ProductImportResult ProductService::import_rows(const ImportTable& table,
                                                const ImportProgress& progress) const {
    PermissionService::require(current_user_, kManage);
    return product_import::import_rows(table, stock_mutations_, current_user_, progress);
}

}  // namespace talvor
