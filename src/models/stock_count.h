#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "utils/money.h"

// The records of stock counts and stock adjustments that screens and services pass around;
// StockAdjustmentModel reads and writes them.
namespace talvor {

// The kinds of stock adjustment as stored. The five that must lower the stock form the negative
// types; the count result is written only by posting a count.
namespace adjustment_types {
inline const QString kExpired = QStringLiteral("KEDALUWARSA");
inline const QString kDamaged = QStringLiteral("BARANG_RUSAK");
inline const QString kLost = QStringLiteral("BARANG_HILANG");
inline const QString kPersonalUse = QStringLiteral("PEMAKAIAN_PRIBADI");
inline const QString kReturnToSupplier = QStringLiteral("RETUR_KE_SUPPLIER");
inline const QString kSupplierBonus = QStringLiteral("BONUS_SUPPLIER");
inline const QString kCorrection = QStringLiteral("KOREKSI_KESALAHAN");
inline const QString kCountResult = QStringLiteral("HASIL_STOK_OPNAME");

const QStringList& all();
const QStringList& negative();
// The seven a direct adjustment may use.
const QStringList& direct();
}  // namespace adjustment_types

// One count session. The totals come with the list of sessions only.
struct StockCount {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    QString username;
    QString status;  // DRAFT, COMPLETED, CANCELLED
    QString created_at;
    std::optional<QString> completed_at;
    std::optional<QString> cancelled_at;
    std::optional<QString> cancellation_reason;
    std::int64_t item_count = 0;
    Rupiah total_value_delta = 0;

    bool is_draft() const { return status == QStringLiteral("DRAFT"); }
};

// One product counted in a session. The system quantity is the recorded stock when it was saved, as
// a whole number of base units: a recorded stock below zero counts as 0 and a fraction as its whole
// part, and posting first settles the record to that level (the ledger keeps both).
struct StockCountItem {
    std::int64_t id = 0;
    std::int64_t stock_count_id = 0;
    std::int64_t product_id = 0;
    QString product_name;
    std::int64_t system_qty = 0;
    std::int64_t physical_qty = 0;
    std::int64_t variance = 0;
    Rupiah unit_cost = 0;
    Rupiah value_delta = 0;
    std::optional<QString> reason;
    QString created_at;
    QString updated_at;
    QString base_unit;  // the product's current base unit
};

// One immutable stock adjustment with its ledger row.
struct StockAdjustment {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    std::optional<std::int64_t> stock_count_item_id;
    std::int64_t qty_before = 0;
    std::int64_t qty_delta = 0;
    std::int64_t qty_after = 0;
    Rupiah unit_cost = 0;
    Rupiah value_delta = 0;
    QString adjustment_type;
    QString reason;
    std::int64_t user_id = 0;
    QString username;
    QString reference_type;
    std::int64_t reference_id = 0;
    QString created_at;
    std::optional<std::int64_t> inventory_movement_id;
    QString product_name;  // the product's current name
};

}  // namespace talvor
