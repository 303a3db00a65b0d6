#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QTabWidget>
#include <optional>
#include <vector>

#include "models/inventory_model.h"
#include "models/product.h"
#include "services/inventory_service.h"
#include "services/product_service.h"
#include "services/stock_adjustment_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/pages/inventory/stock_count_panel.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/record_table_model.h"

namespace talvor::ui {

class Debouncer;

// "Semua stok", "Stok Rendah" (0 < stock ≤ minimum), "Habis" (stock ≤ 0).
enum class StockFilter { All, Low, Empty };
bool stock_filter_keeps(StockFilter filter, const Product& product);
// "Habis", "Menipis" or "Aman".
QString stock_status_text(const Product& product);

// The "Stok" page: current stock with its low and empty filters, stock-in through the one stock-in
// dialog, the latest stock movements, and the stock count. Costs and values show only with
// `inventory_cost.view`; the stock-in tab only with `inventory.manage`.
class InventoryPage : public BasePage {
    Q_OBJECT

  public:
    explicit InventoryPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override;

    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* stock_search() const { return stock_search_; }
    QComboBox* filter_combo() const { return filter_combo_; }
    QTableView* stock_table() const { return stock_table_; }
    QTableView* movement_table() const { return movement_table_; }
    StockCountPanel* count_panel() const { return count_panel_; }
    const std::vector<Product>& shown_products() const { return stock_model_->records(); }
    const std::vector<InventoryMovement>& shown_movements() const { return movement_model_->records(); }
    const std::optional<Product>& stock_in_product() const { return stock_in_product_; }
    QLabel* feedback_label() const { return feedback_label_; }

    void reload_lists();
    // Enter or "Cari": one product by barcode or name, selected and made the stock-in product.
    void find_stock_product();

  private:
    QWidget* build_stock_tab();
    QWidget* build_stock_in_tab();
    QWidget* build_movement_tab();
    void reload_products();
    void reload_movements();
    void update_selection_bar();
    void show_detail();
    void set_stock_in_product(const std::optional<Product>& product);
    void find_stock_in_product();
    void open_stock_in();
    void after_stock_change();

    UserRef session_;
    InventoryService inventory_;
    ProductService products_;
    StockAdjustmentService counts_;
    bool allowed_ = false;
    bool costs_visible_ = false;
    bool can_stock_in_ = false;
    bool loaded_ = false;
    std::optional<Product> stock_in_product_;

    QPointer<QTabWidget> tabs_;
    QPointer<QLineEdit> stock_search_;
    QPointer<QComboBox> filter_combo_;
    QPointer<QTableView> stock_table_;
    RecordTableModel<Product>* stock_model_ = nullptr;
    Debouncer* search_debouncer_ = nullptr;
    QPointer<QWidget> selection_bar_;
    QPointer<QLabel> selection_label_;
    QPointer<DetailDrawer> drawer_;

    QPointer<QLineEdit> stock_in_search_;
    QPointer<QLabel> stock_in_name_;
    QPointer<QLabel> stock_in_stock_;
    QPointer<BaseButton> stock_in_button_;

    QPointer<QTableView> movement_table_;
    RecordTableModel<InventoryMovement>* movement_model_ = nullptr;

    QPointer<StockCountPanel> count_panel_;
    QPointer<QLabel> feedback_label_;
    QPointer<QTimer> feedback_timer_;
};

}  // namespace talvor::ui
