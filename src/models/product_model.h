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
#include "models/product.h"
#include "utils/money.h"

namespace talvor {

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
    // Barcode, name or category containing the keyword as typed ("%" and "_" are taken literally).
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
