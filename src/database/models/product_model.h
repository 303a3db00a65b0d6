#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "utils/money.h"

namespace talvor {

// Who took a product off sale or back on, when, and why. The last deactivation stays on record
// after a reactivation.
struct ProductLifecycle {
    std::optional<QString> deactivated_at;
    std::optional<std::int64_t> deactivated_by;
    std::optional<QString> deactivation_reason;
    std::optional<QString> reactivated_at;
    std::optional<std::int64_t> reactivated_by;

    bool empty() const {
        return !deactivated_at && !deactivated_by && !deactivation_reason && !reactivated_at &&
               !reactivated_by;
    }
};

// The product record every read returns. Selling prices are whole rupiah. Purchase costs stay
// fractional (a pack price divided by its content keeps its fraction until a ledger row snapshots
// it), and they are absent in a view for a user who may not see costs.
struct Product {
    std::int64_t id = 0;
    std::optional<QString> barcode;
    QString name;
    std::optional<QString> category;
    std::optional<double> cost_price;
    Rupiah price = 0;
    std::int64_t stock = 0;
    QString base_unit = QStringLiteral("pcs");
    QString pack_unit;
    std::int64_t pack_qty = 1;
    std::optional<double> purchase_price_pack;
    // The stored value, else the cost price when that is null or 0.
    std::optional<double> purchase_price_base;
    Rupiah sell_price_pack = 0;
    double minimum_stock = 0;
    bool is_active = true;

    // Base purchase price, else cost price, 0 when hidden: what the screens show as "Harga beli".
    double unit_cost() const;
    // unit_cost() in whole rupiah, halves up: the one cost every price, snapshot and profit uses.
    Rupiah whole_unit_cost() const;
    bool low_stock() const { return minimum_stock > 0 && static_cast<double>(stock) <= minimum_stock; }
    bool out_of_stock() const { return stock <= 0; }

    // Empty for a product never taken off sale.
    const ProductLifecycle& lifecycle() const;
    void set_lifecycle(ProductLifecycle lifecycle);

  private:
    // Shared and immutable, null when empty: a record of a loaded catalogue stays small (the
    // product page keeps 100,000 of them), and copies share it.
    std::shared_ptr<const ProductLifecycle> lifecycle_;
};

// The metadata a product write takes. The stock never travels here: it moves only through the
// stock ledger (StockMutationModel).
struct ProductFields {
    QString barcode;  // empty is stored as null
    QString name;
    QString category;
    // Only the fallback of the base purchase price: every write stores cost_price equal to it.
    double cost_price = 0;
    Rupiah price = 0;
    QString base_unit = QStringLiteral("pcs");
    QString pack_unit;
    std::int64_t pack_qty = 1;
    double purchase_price_pack = 0;
    // Absent: the pack price divided by the content when a pack price is given, else cost_price.
    std::optional<double> purchase_price_base;
    Rupiah sell_price_pack = 0;
    double minimum_stock = 0;
};

// Unit and price fields after normalisation, as they are stored.
struct NormalizedUnitFields {
    double cost_price = 0;
    QString base_unit;
    QString pack_unit;
    std::int64_t pack_qty = 1;
    double purchase_price_pack = 0;
    double purchase_price_base = 0;
    Rupiah sell_price_pack = 0;
};

struct ProductSummary {
    std::int64_t total_products = 0;
    std::int64_t total_stock = 0;
    // Cost figures: absent for a user who may not see inventory costs.
    std::optional<Rupiah> inventory = 0;
    std::optional<Rupiah> potential_profit = 0;
    std::int64_t low_stock = 0;
    std::int64_t out_of_stock = 0;
    std::int64_t margin_problem = 0;
};

// The figures the product page shows above its table, counted from records already read instead
// of two more passes over the table. Over every product they are get_summary's counts and
// get_categories' list; a legacy fractional stock counts the way the record's low_stock() and
// out_of_stock() show it.
struct ProductOverview {
    std::int64_t total_products = 0;
    std::int64_t low_stock = 0;
    std::int64_t out_of_stock = 0;
    QStringList categories;  // distinct and not blank, ordered like get_categories
};
ProductOverview overview_of(const std::vector<Product>& products);

// SQL over the products table. Stock is never written here.
class ProductModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kInvalidNumberMessage = QStringLiteral("Data angka produk tidak valid.");
    static inline const QString kPackSameAsBaseMessage =
        QStringLiteral("Satuan besar tidak boleh sama dengan satuan dasar.");
    static inline const QString kNameRequiredMessage = QStringLiteral("Nama produk wajib diisi.");
    static inline const QString kNotFoundMessage = QStringLiteral("Produk tidak ditemukan.");
    // The IntegrityError of a barcode another product already uses.
    static inline const QString kDuplicateBarcodeMessage = QStringLiteral("Barcode sudah digunakan.");

    using Visitor = std::function<void(Product&&)>;

    // Newest id first.
    std::vector<Product> get_all(bool active_only = false) const;
    // The same rows one at a time, for a caller that keeps its own compact copy of a large catalogue
    // (a table model): no list of full records is built.
    void visit_all(bool active_only, const Visitor& visitor) const;
    // Barcode, name or category containing the keyword (LIKE, so % and _ act as wildcards).
    std::vector<Product> search(const QString& keyword, bool active_only = false) const;
    // The first `limit` rows of search, newest id first: a search box never needs the whole catalogue.
    std::vector<Product> search_first(const QString& keyword, bool active_only, int limit) const;
    // The newest product whose whole name is `name` (letters A-Z in either case), for a typed name whose
    // product is older than the first rows of a search.
    std::optional<Product> find_by_name(const QString& name, bool active_only) const;
    std::optional<Product> get_by_id(std::int64_t product_id) const;
    std::optional<Product> get_by_barcode(const QString& barcode) const;
    std::map<std::int64_t, Product> get_by_ids(const std::vector<std::int64_t>& product_ids) const;
    // Distinct non-empty categories, sorted.
    QStringList get_categories() const;
    ProductSummary get_summary() const;

    // Plain insert with stock 0, committed; returns the new id. Any stock other than 0 is refused:
    // opening stock is booked through the stock ledger.
    std::int64_t insert(const ProductFields& fields, std::int64_t stock = 0) const;
    // Plain metadata update, committed. Any given stock is refused.
    void update(std::int64_t product_id, const ProductFields& fields,
                std::optional<std::int64_t> stock = std::nullopt) const;

    // Insert with stock 0 inside the caller's transaction; never commits. Returns the new id.
    static std::int64_t insert_with_cursor(Cursor& cursor, const ProductFields& fields);
    // The metadata update inside the caller's transaction; never commits.
    static void update_metadata_with_cursor(Cursor& cursor, std::int64_t product_id,
                                            const ProductFields& fields);
    // Deactivation (with its reason) or reactivation as one audited write: re-reads the product inside
    // its transaction, refuses a product already in that state, and writes the PRODUCT_DEACTIVATE or
    // PRODUCT_REACTIVATE audit row with it. Returns the product as stored afterwards.
    Product set_active(std::int64_t product_id, bool active, const QString& reason,
                       const UserRef& current_user) const;
    // Takes a product off sale (recording who, when and why) or puts it back on, inside the caller's
    // transaction; never commits. ValueError when the product is not in the opposite state any more.
    static void set_active_with_cursor(Cursor& cursor, std::int64_t product_id, bool active,
                                       std::int64_t user_id, const QString& reason, const QString& now);
    // Refuses negative, non-finite or out-of-range numbers, an empty name and a pack unit named like
    // the base unit (ValueError).
    static void validate_fields(const ProductFields& fields);
    static NormalizedUnitFields normalize_unit_fields(const ProductFields& fields);

    // Reads on a caller's cursor (inside its transaction).
    static std::optional<Product> read_by_id(Cursor& cursor, std::int64_t product_id);
    static std::optional<Product> read_by_barcode(Cursor& cursor, const QString& barcode);
    // Every product, newest id first, one at a time on a caller's cursor (an export's own connection).
    static void visit_all_with_cursor(const Cursor& cursor, const Visitor& visitor);
    // The record as a user without `inventory_cost.view` may see it: costs and the names of who
    // (de)activated it and why are dropped.
    static Product without_costs(Product product);
};

}  // namespace talvor
