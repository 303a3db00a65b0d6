#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/product.h"
#include "ui/widgets/loaded_records_model.h"

namespace talvor::ui {

enum class ProductColumn {
    Id,
    Barcode,
    Name,
    Minimum,
    BaseUnit,
    PackContent,
    PurchasePrice,
    SellPrice,
    PackPrice,
    Margin,
    Stock,
    StockStatus,
    Status,
};

enum class ProductView { Operational, Pricing, Stock };
enum class ProductStatusFilter { All, Active, Inactive };
enum class ProductCondition { All, MarginProblem, LowStock, OutOfStock };

QString product_column_title(ProductColumn column);
// The id column first (the table hides it), then the view's columns in display order. Without cost
// rights the price view leaves out the purchase price and the margin.
std::vector<ProductColumn> product_view_columns(ProductView view, bool costs_visible);

// Whether `keyword` occurs in `text`, ASCII letters matching in either case and every other character
// only itself. "%" and "_" are what the user typed, never wildcards.
bool search_contains(QStringView text, QStringView keyword);

// Everything the page narrows the catalogue by. The search matches barcode, name or category the
// way the catalogue search does, so filtering the loaded records gives the rows a query would.
struct ProductFilter {
    QString search;    // trimmed by the page; empty: no search
    QString category;  // empty: every category
    ProductStatusFilter status = ProductStatusFilter::All;
    ProductCondition condition = ProductCondition::All;

    bool operator==(const ProductFilter&) const = default;
};

// Cell texts shared by the table and the detail drawer.
namespace product_text {
QString stock(const Product& product);
QString status(const Product& product);  // "Aktif" or "Nonaktif"
QString exact_price(double value);       // "Rp8,33": the fraction a base price derived from a pack keeps
}  // namespace product_text

// The loaded product records, narrowed by a filter and ordered by one column. Cell texts are
// built when a cell is painted, so loading or filtering 100,000 records touches no strings.
class ProductTableModel : public LoadedRecordsModel<Product> {
    Q_OBJECT

  public:
    explicit ProductTableModel(QObject* parent = nullptr);

    void set_products(std::vector<Product> products);
    // New records under a new filter in one reset.
    void set_products(std::vector<Product> products, const ProductFilter& filter);
    void set_filter(const ProductFilter& filter);
    const ProductFilter& filter() const { return filter_; }
    void set_columns(std::vector<ProductColumn> columns);
    const std::vector<ProductColumn>& columns() const { return columns_; }
    int column_of(ProductColumn column) const;  // -1 when the view does not show it

    const Product* product_at(int row) const { return record_at(row); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    void refilter();
    // Back to the load order, then by the sort column.
    void resort();
    void sort_visible();
    QString text(const Product& product, ProductColumn column) const;
    // Plain text; empty when the column has no tool tip.
    QString tooltip(const Product& product, ProductColumn column) const;

    ProductFilter filter_;
    std::vector<ProductColumn> columns_;
    ProductColumn sort_column_ = ProductColumn::Id;
    Qt::SortOrder sort_order_ = Qt::DescendingOrder;
};

}  // namespace talvor::ui
