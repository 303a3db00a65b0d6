#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <optional>
#include <vector>

#include "services/cash_book_service.h"
#include "services/cash_movement_service.h"
#include "services/shift_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/pages/cash/expenses_tab.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/record_table_model.h"
#include "ui/widgets/summary_card.h"

class QTimer;

namespace talvor::ui {

// The four figures of the open shift, shown on the summary and the cash book tabs.
struct PositionCards {
    QPointer<SummaryCard> opening;
    QPointer<SummaryCard> total_in;
    QPointer<SummaryCard> total_out;
    QPointer<SummaryCard> expected;
    QPointer<QWidget> row;
};

// The "Kas" page: the open shift's cash position, the cash book with its filters, the shift history,
// and the buttons that open and close the shift and record a manual movement.
class CashPage : public BasePage {
    Q_OBJECT

  public:
    explicit CashPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override;

    QTabWidget* tabs() const { return tabs_; }
    ExpensesTab* expenses_tab() const { return expenses_tab_; }
    QTableView* book_table() const { return book_table_; }
    QTableView* history_table() const { return history_table_; }
    QLabel* position_label() const { return position_label_; }
    QLineEdit* search_edit() const { return search_edit_; }
    QComboBox* direction_combo() const { return direction_combo_; }
    BaseButton* filter_chip() const { return filter_chip_; }
    const PositionCards& overview_cards() const { return overview_cards_; }
    const std::vector<CashBookRow>& shown_movements() const { return book_model_->records(); }

    // Reloads the position, the shift list and the cash book with the current filters.
    void reload_all();
    void apply_filters();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* build_overview_tab();
    QWidget* build_book_tab();
    QWidget* build_history_tab();
    PositionCards build_cards(QWidget* parent);
    void show_position();
    void fill_shift_choice();
    void fill_type_choice(const QStringList& types);
    void update_chip();
    void update_shift_buttons();
    void update_selection();
    void show_detail();
    void clear_type_and_direction();
    void show_feedback(const QString& text);

    void open_shift();
    void close_shift();
    // Closing another user's shift: offers to cancel that user's held carts with one reason; false
    // when the administrator stops or a cancellation fails.
    bool cancel_other_users_holds(const Shift& shift);
    void record_movement();

    UserRef session_;
    ShiftService shift_service_;
    CashMovementService movement_service_;
    CashBookService book_service_;
    CashPosition position_;
    std::vector<Shift> shifts_;
    bool allowed_ = false;

    QPointer<QTabWidget> tabs_;
    QPointer<QLabel> feedback_label_;
    QPointer<QTimer> feedback_timer_;
    QPointer<BaseButton> open_button_;
    QPointer<BaseButton> close_button_;
    QPointer<BaseButton> record_button_;

    QPointer<QLabel> position_label_;
    QPointer<QLabel> expected_line_;
    PositionCards overview_cards_;
    PositionCards book_cards_;

    QPointer<QDateEdit> date_from_;
    QPointer<QDateEdit> date_to_;
    QPointer<QComboBox> shift_combo_;
    QPointer<QLineEdit> search_edit_;
    QPointer<QWidget> advanced_panel_;
    QPointer<QComboBox> type_combo_;
    QPointer<QComboBox> direction_combo_;
    QPointer<BaseButton> filter_chip_;
    QPointer<QTableView> book_table_;
    RecordTableModel<CashBookRow>* book_model_ = nullptr;
    QPointer<QWidget> selection_bar_;
    QPointer<QLabel> selection_label_;
    QPointer<DetailDrawer> drawer_;

    QPointer<QTableView> history_table_;
    RecordTableModel<Shift>* history_model_ = nullptr;

    // Present for users who see operating expenses.
    QPointer<ExpensesTab> expenses_tab_;
};

}  // namespace talvor::ui
