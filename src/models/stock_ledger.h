#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "utils/money.h"

namespace talvor {

class Cursor;

// The documents a stock movement points back to, as `reference_type`.
enum class StockReference {
    None,                 // rows of older versions carry no reference
    ProductOpeningStock,  // "product_opening_stock", the product id
    ManualStockIn,        // "manual_stock_in", the product id
    Sale,                 // "transaction", the transaction id
    StockAdjustment,      // "stock_adjustment", the adjustment id
    PurchaseReceipt,      // "purchase_receipt", the receipt id
    SupplierReturn,       // "supplier_return", the supplier return id
    CustomerReturn,       // "return", the customer return id
    StockCount,           // "stock_count", the count id: a count settling a level that was not whole
};

// Which way the goods flowed, as the `direction` column records it (where the writer records one).
enum class StockDirection { Unset, In, Out };

QString stock_reference_code(StockReference reference);

// One row of the stock ledger as its writer describes it. Quantities are whole base units; the sign
// conventions of each movement type are the writer's (a sale's `qty_base` is positive, a supplier
// return's negative); `stock_delta` is what the product's stock changes by.
struct StockMovement {
    std::int64_t product_id = 0;
    QString movement_type;  // SALE_OUT, RETURN_IN, MANUAL_STOCK_IN, …
    StockDirection direction = StockDirection::Unset;
    StockReference reference = StockReference::None;
    std::optional<std::int64_t> reference_id;  // default: none
    std::int64_t stock_delta = 0;
    std::int64_t qty_base = 0;
    std::int64_t qty_display = 0;
    QString unit;
    Rupiah purchase_price = 0;
    // Cost of one base unit at the time of the movement.
    Rupiah unit_cost = 0;
    // Rows that record their change of inventory value: stock_delta × unit_cost.
    bool records_value = true;
    // Rows that record stock before and after (everything but customer returns).
    bool records_levels = true;
    QString supplier;
    std::optional<std::int64_t> supplier_id;
    QString note;
    std::optional<QString> adjustment_type;
    std::optional<std::int64_t> purchase_receipt_item_id;
    std::optional<std::int64_t> supplier_return_item_id;
    std::optional<QString> request_key;
    std::optional<std::int64_t> user_id;
    QString username;
    QString created_at;
};

struct StockMoved {
    std::int64_t movement_id = 0;
    std::int64_t qty_before = 0;
    std::int64_t qty_after = 0;
    Rupiah value_delta = 0;
};

// The one writer of the stock ledger. Every event that moves stock (opening stock, stock-in, sales,
// returns, adjustments, goods receipts, supplier returns) goes through move_with_cursor, inside its
// caller's transaction: the product's stock changes only if it still holds the level the caller read
// (`expected_before`, the whole part of a fractional stock an older version left) and stays at or
// above zero, and the ledger row is written with it; such a fraction stays on the product. Otherwise it
// refuses with the caller's `changed_message` ("Stok berubah saat transaksi diproses." for a sale):
// the caller checked sufficiency against what it read, so a shortfall here means the stock moved.
class StockLedger {
  public:
    static StockMoved move_with_cursor(Cursor& cursor, const StockMovement& movement,
                                       std::int64_t expected_before, const QString& changed_message);

    // Brings a product whose recorded stock is not a whole number of base units at or above zero (a
    // fraction or a negative that older versions left) to the whole level `whole_after`, if the stock
    // still holds exactly `recorded_before`. The row records both levels as they are, so the ledger
    // explains the step to the last fraction; its value is the change × unit_cost rounded half up.
    // `stock_delta`, `qty_base` and `qty_display` of `movement` are ignored.
    static StockMoved settle_with_cursor(Cursor& cursor, const StockMovement& movement,
                                         double recorded_before, std::int64_t whole_after,
                                         const QString& changed_message);

  private:
    // The ledger row alone, once move_with_cursor has changed the product's stock.
    static std::int64_t append_with_cursor(Cursor& cursor, const StockMovement& movement,
                                           std::int64_t qty_before);
};

}  // namespace talvor
