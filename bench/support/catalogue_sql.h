/*
 * Holds the SQL text that the bare SQLite benchmark baselines prepare and run for catalogue reads:
 * a lookup by barcode, the full list, a count, a text search, the distinct categories and a stock
 * summary. Every query that returns product rows shares one column list, so each baseline reads
 * the same fields in the same order.
 */
#pragma once

// The reads of the catalogue as the bare baselines run them: the same columns, conditions and order
// as ProductModel, so the comparison measures everything between SQLite and the caller.
namespace talvor::bench::catalogue_sql {

// Joined into each query by adjacent string-literal concatenation, then undefined below so the
// macro never leaks into files that include this one.
#define TALVOR_BENCH_PRODUCT_COLUMNS                                                                        \
    "id, barcode, name, category, cost_price, price, stock, base_unit, pack_unit, pack_qty, "               \
    "purchase_price_pack, purchase_price_base, sell_price_pack, minimum_stock, is_active, deactivated_at, " \
    "deactivated_by, deactivation_reason, reactivated_at, reactivated_by"

inline constexpr const char* kByBarcode =
    "SELECT " TALVOR_BENCH_PRODUCT_COLUMNS " FROM products WHERE barcode = ?";
inline constexpr const char* kAll = "SELECT " TALVOR_BENCH_PRODUCT_COLUMNS " FROM products ORDER BY id DESC";
inline constexpr const char* kCount = "SELECT COUNT(*) FROM products";
// ?1 is bound once and tested against barcode, name and category; a product matches when any one
// of the three does, with the highest id first.
inline constexpr const char* kSearch = "SELECT " TALVOR_BENCH_PRODUCT_COLUMNS
                                       " FROM products"
                                       " WHERE (barcode LIKE ?1 OR name LIKE ?1 OR category LIKE ?1)"
                                       " ORDER BY id DESC";
// NULL and whitespace-only categories are dropped; trimming applies only to the test, so the
// returned text keeps its spaces.
inline constexpr const char* kCategories =
    "SELECT DISTINCT category FROM products WHERE TRIM(COALESCE(category, '')) <> '' ORDER BY category";
// NULL stock or price counts as 0. A product counts as low only when minimum_stock is positive:
// with minimum 5, stock 5 counts and stock 6 does not.
inline constexpr const char* kSummary =
    "SELECT COUNT(*), COALESCE(SUM(stock), 0),"
    " COALESCE(SUM(COALESCE(purchase_price_base, 0) * COALESCE(stock, 0)), 0),"
    " COALESCE(SUM((COALESCE(price, 0) - COALESCE(cost_price, 0)) * COALESCE(stock, 0)), 0),"
    " COALESCE(SUM(CASE WHEN minimum_stock > 0 AND COALESCE(stock, 0) <= minimum_stock"
    " THEN 1 ELSE 0 END), 0),"
    " COALESCE(SUM(CASE WHEN COALESCE(stock, 0) <= 0 THEN 1 ELSE 0 END), 0),"
    " COALESCE(SUM(CASE WHEN COALESCE(price, 0) <= COALESCE(purchase_price_base, 0) THEN 1 ELSE 0 END), 0)"
    " FROM products";

#undef TALVOR_BENCH_PRODUCT_COLUMNS

}  // namespace talvor::bench::catalogue_sql
