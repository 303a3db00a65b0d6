/*
 * Declares the product page, which holds one service object each for products, inventory, member
 * prices and promotions, the widgets it builds, and flags that gate what the user may do. State
 * that outlives a single action also lives here: the loaded category list, the count of loaded
 * products, the floating detail drawer and the transfer flags. While an import or export runs,
 * transfer_running_ blocks a second one. When a file read fails or an export ends, reload_products
 * is called if reload_pending_ is set.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <exception>

#include "services/inventory_service.h"
#include "services/product_import.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "services/product_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/pages/products/product_table.h"
#include "ui/utils/change_announcer.h"
#include "ui/widgets/page_controls.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace talvor::ui {

class BaseButton;
class Debouncer;
class SummaryCard;

// The "Produk" page: the catalogue with its filters and three column views, the product's detail,
// the product form, deactivation and reactivation, import and export.
class ProductPage : public BasePage {
    Q_OBJECT

  public:
    explicit ProductPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override;

    ProductTable* table() const { return table_; }
    DetailDrawer* detail_drawer() const { return drawer_.get(); }
    // An import or export is running; a second start is ignored meanwhile.
    bool transfer_running() const { return transfer_running_; }

  signals:
    // Emitted once per started import, whether it succeeded, failed while reading the file, or
    // stopped while writing rows.
    void import_finished();
    // Emitted once per started export, after the progress row is hidden and the result has been
    // shown to the user.
    void export_finished();

  protected:
    // The drawer floats over the window, so it must leave with the page.
    void hideEvent(QHideEvent* event) override;

  private:
    void build_search_row();
    void build_toolbar();
    void build_filter_panel();
    void build_cards();
    void build_progress_row();
    void build_selection_bar();
    void build_list();

    void reload_products();
    void announce_change();
    ProductFilter current_filter() const;
    void apply_filters();
    void update_categories(const QStringList& categories);
    void update_filter_chip();
    void update_selection();
    void update_empty_state();
    void show_detail();

    void open_add_dialog();
    void open_edit_dialog();
    void open_product_dialog(const std::optional<Product>& product);
    void copy_barcode();
    void open_stock_in_dialog();
    void open_member_price_dialog();
    void open_promotion_dialog();
    // A pricing editor for the selected product, when the action is offered to this user.
    template <class Dialog, class Service>
    void open_rule_dialog(const Service& service, const QAction* action);
    void deactivate_selected();
    void reactivate_selected();
    void show_context_menu(const QPoint& position);

    void start_import();
    // Runs on the interface thread after the file has been parsed, writing the rows through
    // service_ and keeping the window painted while it works.
    void run_import(const ImportTable& table);
    void start_export();
    // Switches the import and export actions, the progress row and its label together; stopping
    // also halts export_poll_ and drops its connections to this page.
    void set_transfer_running(bool running, const QString& label = {});

    UserRef session_;
    // Used by the import to write rows and by the export to read its source.
    ProductService service_;
    InventoryService inventory_;
    ProductMemberPriceService member_prices_;
    ProductPromotionService promotions_;
    // Gates import and export; both starters return at once without it.
    bool can_manage_ = false;
    bool can_deactivate_ = false;
    bool can_reactivate_ = false;
    bool costs_visible_ = false;
    QStringList categories_;

    QLineEdit* search_edit_ = nullptr;
    BaseButton* add_button_ = nullptr;
    QLabel* saved_notice_ = nullptr;
    QTimer* saved_notice_timer_ = nullptr;
    QComboBox* status_combo_ = nullptr;
    QComboBox* view_combo_ = nullptr;
    QPushButton* filter_button_ = nullptr;
    QLabel* filter_chip_ = nullptr;
    QPushButton* more_button_ = nullptr;
    // Disabled for the whole of any transfer, so neither kind can start a second.
    QAction* import_action_ = nullptr;
    QAction* export_action_ = nullptr;
    QFrame* filter_panel_ = nullptr;
    QComboBox* category_combo_ = nullptr;
    QComboBox* condition_combo_ = nullptr;
    SummaryCard* total_card_ = nullptr;
    SummaryCard* low_stock_card_ = nullptr;
    SummaryCard* out_of_stock_card_ = nullptr;
    // Shown only while a transfer runs; its bar is an indeterminate busy bar until a row count or
    // export step total is known.
    QFrame* progress_row_ = nullptr;
    QLabel* progress_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    // Polls the export's shared step counters; each export connects a fresh timeout handler, which
    // is dropped again when the transfer ends.
    QTimer* export_poll_ = nullptr;
    QLabel* selection_label_ = nullptr;
    BaseButton* detail_button_ = nullptr;
    BaseButton* edit_button_ = nullptr;
    BaseButton* stock_in_button_ = nullptr;
    BaseButton* deactivate_button_ = nullptr;
    BaseButton* reactivate_button_ = nullptr;
    QPushButton* actions_button_ = nullptr;
    QAction* copy_barcode_action_ = nullptr;
    QAction* member_price_action_ = nullptr;
    QAction* promotion_action_ = nullptr;
    QStackedWidget* list_stack_ = nullptr;
    ProductTable* table_ = nullptr;
    QWidget* empty_panel_ = nullptr;
    QLabel* empty_label_ = nullptr;
    BaseButton* empty_add_button_ = nullptr;
    BaseButton* empty_import_button_ = nullptr;
    std::int64_t catalogue_size_ = 0;  // products loaded, before any filter
    OwnedDrawer drawer_;
    Debouncer* search_debouncer_ = nullptr;

    bool transfer_running_ = false;
    // When set, a failed file read or a finished or failed export calls reload_products on the way
    // out.
    bool reload_pending_ = false;
    ChangeAnnouncer announcer_;
};

}  // namespace talvor::ui
