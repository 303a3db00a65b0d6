#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/product_model.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace talvor {

// An import row that would change an existing product's stock; product import counts it apart
// from other row errors.
TALVOR_DECLARE_ERROR(StockImportConflict, ValueError);

// One import row as read from the file. A field is absent when the file has none of its columns:
// an existing product then keeps its stored value, a new product takes the default.
struct ProductImportRow {
    QString barcode;
    QString name;
    std::optional<QString> category;
    std::optional<Rupiah> price;
    // The file has a cost column; an empty cell (cost absent) means "the price".
    bool has_cost_column = false;
    std::optional<double> cost;
    // The file has a pack purchase price column; an empty cell means cost × content.
    bool has_pack_price_column = false;
    std::optional<double> purchase_price_pack;
    // Present whenever the file has a stock column, whatever the cell holds (empty reads as 0).
    std::optional<std::int64_t> stock;
    std::optional<QString> base_unit;
    std::optional<QString> pack_unit;
    std::optional<std::int64_t> pack_qty;
    std::optional<Rupiah> sell_price_pack;
    std::optional<double> minimum_stock;

    bool stock_provided() const { return stock.has_value(); }
    // The product fields this row gives over `existing` (absent: a new product).
    ProductFields fields_over(const std::optional<Product>& existing) const;
};

enum class ImportStatus { Inserted, Updated };

struct ManualStockIn {
    std::int64_t product_id = 0;
    std::int64_t qty_base = 0;
    std::optional<std::int64_t> qty_display;  // default: qty_base
    std::optional<QString> unit;              // default: the product's base unit
    // Price entered for one `unit`; above 0 it becomes the product's new cost.
    Rupiah purchase_price = 0;
    // Cost of one base unit for the ledger row; absent: the product's current cost.
    std::optional<Rupiah> unit_cost;
    QString supplier;
    QString reason;
    std::optional<QString> request_key;  // default: a new UUID
};

struct StockInResult {
    std::int64_t product_id = 0;
    std::int64_t qty_before = 0;
    std::int64_t qty_delta_base = 0;
    std::int64_t qty_after = 0;
    std::int64_t inventory_movement_id = 0;
    QString request_key;
};

// The single boundary that creates products with their opening stock, edits their metadata,
// imports rows and books manual stock-in. Each writer requires an administrator and runs in its own
// immediate transaction on a cursor of its own, writing the stock ledger and audit rows with it;
// inside a StockMutationBatch it runs in a savepoint instead and the batch commits.
class StockMutationModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAdminOnlyMessage =
        QStringLiteral("Hanya admin yang dapat mengubah stok manual.");
    static inline const QString kImportConflictMessage = QStringLiteral(
        "Stok produk lama tidak dapat diubah melalui Import Produk. Gunakan Stok Opname atau Penyesuaian "
        "Stok.");
    static inline const QString kDuplicateStockInMessage = QStringLiteral("Stok masuk ini sudah diproses.");

    Product create_product(const ProductFields& values, std::int64_t opening_stock,
                           const UserRef& current_user,
                           const std::optional<QString>& request_key = std::nullopt,
                           const QString& create_action = QStringLiteral("PRODUCT_CREATE")) const;

    Product update_product_metadata(std::int64_t product_id, const ProductFields& values,
                                    const UserRef& current_user,
                                    std::optional<std::int64_t> stock_payload = std::nullopt,
                                    std::optional<std::int64_t> expected_stock = std::nullopt,
                                    const QString& action = QStringLiteral("PRODUCT_UPDATE")) const;

    std::pair<ImportStatus, Product> import_product(const ProductImportRow& values,
                                                    const UserRef& current_user) const;

    StockInResult manual_stock_in(const ManualStockIn& request, const UserRef& current_user) const;

    // The whole part (the rounding of costs per unit), refusing negative and non-finite values: the cost a
    // ledger row snapshots.
    static Rupiah ledger_money(double value);

  private:
    using FieldsResolver = std::function<ProductFields(const Product&)>;
    Product update_metadata(std::int64_t product_id, const FieldsResolver& resolve,
                            const UserRef& current_user, std::optional<std::int64_t> expected_stock,
                            const QString& action) const;
};

// Several writers in one outer immediate transaction, for bulk work such as import, where a commit
// per row would cost more than the rows themselves. Inside a batch each writer runs in a savepoint of
// its own, so a failing writer still undoes exactly its own work. Destroyed without commit(), the
// batch rolls back.
class StockMutationBatch {
  public:
    explicit StockMutationBatch(const StockMutationModel& model);
    ~StockMutationBatch();
    StockMutationBatch(const StockMutationBatch&) = delete;
    StockMutationBatch& operator=(const StockMutationBatch&) = delete;

    // False when SQLite itself ended the transaction (a full disk, for one): its earlier work is gone.
    bool active() const;
    void commit();

  private:
    void restore_temp_store();

    Cursor cursor_;
    std::optional<WriteTransaction> transaction_;
    int temp_store_ = 0;
};

}  // namespace talvor
