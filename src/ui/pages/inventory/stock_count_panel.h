#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/product.h"
#include "models/stock_count.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/record_table_model.h"
#include "ui/widgets/status_badge.h"

namespace talvor {
class InventoryService;
class ProductService;
class StockAdjustmentService;
}  // namespace talvor

namespace talvor::ui {

// The totals of a count's items: what the summary and the posting question show.
struct CountTotals {
    std::int64_t items = 0;
    std::int64_t plus = 0;
    std::int64_t minus = 0;
    std::int64_t equal = 0;
    Rupiah value = 0;
};
CountTotals count_totals(const std::vector<StockCountItem>& items);

// "Stok Opname": one active count session of this page, its items, the editor that counts one
// product at a time (by scanner or by typing), and the posting. A scan is typed into the search field
// and ends with Enter: the product is found by its barcode and the focus moves to its physical
// quantity; Enter there saves and the focus returns to the search field for the next scan.
class StockCountPanel : public QWidget {
    Q_OBJECT

  public:
    // The services belong to the page and must outlive the panel.
    StockCountPanel(StockAdjustmentService& counts, const InventoryService& inventory,
                    const ProductService& products, QWidget* parent = nullptr);

    std::optional<std::int64_t> active_count() const { return active_count_; }
    const std::optional<Product>& chosen_product() const { return chosen_; }
    const std::vector<StockCountItem>& items() const { return items_model_->records(); }

    QLineEdit* search_edit() const { return search_edit_; }
    QListWidget* picker() const { return picker_; }
    QLineEdit* physical_edit() const { return physical_edit_; }
    QLineEdit* reason_edit() const { return reason_edit_; }
    BaseButton* start_button() const { return start_button_; }
    BaseButton* save_button() const { return save_button_; }
    BaseButton* post_button() const { return post_button_; }
    BaseButton* edit_button() const { return edit_button_; }
    BaseButton* delete_button() const { return delete_button_; }
    QTableView* items_table() const { return items_table_; }
    QLabel* status_label() const { return status_label_; }
    QLabel* difference_label() const { return difference_label_; }
    QLabel* value_label() const { return value_label_; }
    QLabel* summary_label() const { return summary_label_; }
    QLabel* hint_label() const { return hint_label_; }

    void start_count();
    void save_item();
    void post_count();
    void edit_selected();
    void delete_selected();
    // Forgets the active session (logout); the draft stays in the database.
    void clear();

  signals:
    // A count was posted: stock changed.
    void posted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* build_header();
    QWidget* build_editor();
    QWidget* build_summary();
    void search_changed(const QString& text);
    void list_all();
    void show_matches(std::vector<Product> products, const QString& status);
    void take_entry(int row);
    void exact_lookup(const QString& keyword);
    void choose(const Product& product);
    void clear_editor();
    void update_preview();
    void reload_items();
    void update_summary();
    void update_selection();
    std::optional<StockCountItem> selected_item() const;

    StockAdjustmentService& counts_;
    const InventoryService& inventory_;
    const ProductService& products_;
    bool costs_visible_ = false;
    bool can_correct_ = false;
    std::optional<std::int64_t> active_count_;
    bool posted_ = false;
    std::optional<Product> chosen_;
    bool correcting_ = false;
    std::vector<Product> matches_;

    QPointer<QLabel> status_label_;
    QPointer<BaseButton> start_button_;
    QPointer<QTableView> items_table_;
    RecordTableModel<StockCountItem>* items_model_ = nullptr;
    QPointer<QLabel> item_label_;
    QPointer<BaseButton> edit_button_;
    QPointer<BaseButton> delete_button_;

    QPointer<QLineEdit> search_edit_;
    QPointer<BaseButton> pick_button_;
    QPointer<QListWidget> picker_;
    QPointer<QLabel> picker_status_;
    QPointer<QLabel> empty_label_;
    QPointer<QLabel> product_label_;
    QPointer<QLabel> system_label_;
    QPointer<QLabel> difference_label_;
    QPointer<QLabel> value_label_;
    QPointer<StatusBadge> difference_badge_;
    QPointer<QLineEdit> physical_edit_;
    QPointer<QLabel> reason_caption_;
    QPointer<QLineEdit> reason_edit_;
    QPointer<BaseButton> save_button_;

    QPointer<StatusBadge> state_badge_;
    QPointer<QLabel> totals_label_;
    QPointer<QLabel> summary_label_;
    QPointer<QLabel> hint_label_;
    QPointer<BaseButton> post_button_;
};

}  // namespace talvor::ui
