#pragma once

#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <vector>

#include "ui/styles/theme.h"
#include "ui/widgets/product_table_model.h"

namespace talvor::ui {

// The product list: one 40-pixel row per product, newest first, the id column hidden, the name
// column taking the width the others leave.
class ProductTable : public QTableView, public ThemeAware {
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
    int row_count() const { return model_->rowCount(); }
    // The text of a cell by column kind; empty when the view does not show it.
    QString cell_text(int row, ProductColumn column) const;
    std::optional<std::int64_t> selected_id() const;
    const Product* selected_product() const;
    bool select_product(std::int64_t product_id);

    void apply_theme(const QString& theme_mode) override;

  signals:
    void selection_changed();
    void product_activated(qint64 product_id);  // double click or Enter

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    template <class Change>
    void keeping_selection(Change&& change);
    void fit_columns();
    void show_row(int row);
    void stretch_name_column();

    ProductTableModel* model_ = nullptr;
    // Set while keeping_selection works, so its passing selections are not announced.
    bool holding_selection_ = false;
};

}  // namespace talvor::ui
