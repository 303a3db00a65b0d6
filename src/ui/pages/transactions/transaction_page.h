#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "services/return_service.h"
#include "services/transaction_history_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/widgets/page_controls.h"
#include "ui/widgets/record_table_model.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QTableView;

namespace talvor::ui {

class BaseButton;

// The "Transaksi" page: the sales of a period a page at a time, searched and filtered by the query,
// one sale's whole pricing breakdown in the side drawer, its receipt again, and a return of it.
class TransactionPage : public BasePage {
    Q_OBJECT

  public:
    static constexpr std::int64_t kPageSize = 200;

    explicit TransactionPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override;

    // Reads the filters and loads the first page.
    void load_data();
    // The next page below the rows already shown.
    void load_more();
    void show_detail();
    void reprint();
    void return_selected();

    QLineEdit* search_edit() const { return search_edit_; }
    QDateEdit* from_edit() const { return from_edit_; }
    QDateEdit* to_edit() const { return to_edit_; }
    QComboBox* status_combo() const { return status_combo_; }
    QComboBox* method_combo() const { return method_combo_; }
    QComboBox* payment_combo() const { return payment_combo_; }
    QTableView* table() const { return table_; }
    BaseButton* return_button() const { return return_button_; }
    BaseButton* more_button() const { return more_button_; }
    const std::vector<SaleHistoryRow>& rows() const { return model_->records(); }
    DetailDrawer* detail_drawer() const { return drawer_.get(); }
    // The detail rows of the selected sale, as the drawer shows them.
    std::vector<std::pair<QString, QString>> detail_rows(std::int64_t transaction_id) const;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void build_filters();
    void build_table();
    void build_action_bar();
    SaleHistoryFilter current_filter() const;
    void append_page(std::int64_t offset);
    void update_chip();
    void update_selection();
    const SaleHistoryRow* selected() const;

    UserRef session_;
    TransactionHistoryService history_;
    ReturnService returns_;
    QLineEdit* search_edit_ = nullptr;
    QDateEdit* from_edit_ = nullptr;
    QDateEdit* to_edit_ = nullptr;
    QComboBox* status_combo_ = nullptr;
    QFrame* advanced_card_ = nullptr;
    QComboBox* method_combo_ = nullptr;
    QComboBox* payment_combo_ = nullptr;
    BaseButton* chip_button_ = nullptr;
    QTableView* table_ = nullptr;
    RecordTableModel<SaleHistoryRow>* model_ = nullptr;
    BaseButton* more_button_ = nullptr;
    QFrame* action_bar_ = nullptr;
    QLabel* selection_label_ = nullptr;
    BaseButton* detail_button_ = nullptr;
    BaseButton* reprint_button_ = nullptr;
    BaseButton* return_button_ = nullptr;
    bool selected_returnable_ = false;
    OwnedDrawer drawer_;
};

}  // namespace talvor::ui
