#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

#include "ui/widgets/loaded_records_table.h"
#include "ui/pages/products/product_table_model.h"

namespace talvor::ui {

// The product list: one row per product, newest first, the id column hidden, the columns fitted to
// their texts.
class ProductTable : public LoadedRecordsTable {
    Q_OBJECT

  public:
    explicit ProductTable(QWidget* parent = nullptr);

    ProductTableModel* product_model() const { return model_; }

    // Each keeps the selected product selected when it is still listed and emits selection_changed
    // once, after the selection is restored.
    void set_products(std::vector<Product> products);
    void set_products(std::vector<Product> products, const ProductFilter& filter);
    // Shows the top of the new results, or the kept selection.
    void set_filter(const ProductFilter& filter);
    void set_view(ProductView view, bool costs_visible);

    QStringList visible_headers() const;
    // The text of a cell by column kind; empty when the view does not show it.
    QString cell_text(int row, ProductColumn column) const;
    const Product* selected_product() const;
    bool select_product(std::int64_t product_id) { return select_id(product_id); }

  signals:
    void product_activated(qint64 product_id);  // double click or Enter

  protected:
    int name_column() const override { return model_->column_of(ProductColumn::Name); }

  private:
    void fit_columns();

    ProductTableModel* model_ = nullptr;
};

}  // namespace talvor::ui
