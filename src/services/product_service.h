#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/product_model.h"
#include "models/stock_mutation_model.h"
#include "services/product_export.h"
#include "services/product_import.h"

namespace talvor {

// The catalogue for the session that owns the service. Reads need `product.read` and drop costs for
// users without `inventory_cost.view`; writes delegate to the stock ledger boundary.
class ProductService {
  public:
    explicit ProductService(UserRef current_user, std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }

    std::vector<Product> get_all(bool active_only = false) const;
    // The rows of get_all one at a time, for a table model that keeps its own copy of a large catalogue.
    void visit_all(bool active_only, const ProductModel::Visitor& visitor) const;
    std::optional<Product> get_by_id(std::int64_t product_id) const;
    std::optional<Product> get_by_barcode(const QString& barcode) const;
    std::map<std::int64_t, Product> get_by_ids(const std::vector<std::int64_t>& product_ids) const;
    std::vector<Product> search(const QString& keyword, bool active_only = false) const;
    std::vector<Product> search_first(const QString& keyword, bool active_only, int limit) const;
    std::optional<Product> find_by_name(const QString& name, bool active_only) const;
    QStringList get_categories() const;
    ProductSummary get_summary() const;

    // A new product with its opening stock (a ledger row when above 0).
    Product insert(const ProductFields& fields, std::int64_t stock = 0,
                   const std::optional<QString>& request_key = std::nullopt) const;
    // Metadata only; any given stock is refused.
    Product update(std::int64_t product_id, const ProductFields& fields,
                   std::optional<std::int64_t> stock = std::nullopt) const;

    Product deactivate(std::int64_t product_id, const QString& reason) const;
    Product reactivate(std::int64_t product_id) const;

    // Manual stock-in in base units.
    StockInResult add_stock(std::int64_t product_id, std::int64_t qty,
                            std::optional<Rupiah> unit_cost = std::nullopt, Rupiah purchase_price = 0,
                            const QString& reason = QStringLiteral("Penambahan stok manual"),
                            const QString& supplier = {},
                            const std::optional<QString>& request_key = std::nullopt) const;

    ProductImportResult import_products(const QString& filename, const ImportProgress& progress = {}) const;
    // The same for a file already read (read_import_file runs without the database, so a screen can
    // read on a worker thread and import here).
    ProductImportResult import_rows(const ImportTable& table, const ImportProgress& progress = {}) const;

    // What an export of the whole catalogue reads, for a worker thread with its own connection.
    ProductExportSource export_source() const;

  private:
    bool costs_visible() const;
    Product visible(Product product) const;
    std::vector<Product> visible(std::vector<Product> products) const;
    std::map<std::int64_t, Product> visible(std::map<std::int64_t, Product> products) const;
    Product set_active(std::int64_t product_id, bool active, const QString& reason) const;

    UserRef current_user_;
    ProductModel model_;
    StockMutationModel stock_mutations_;
};

}  // namespace talvor
