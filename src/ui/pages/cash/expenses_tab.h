/*
 * Declares the cash page's expense tab. It holds the user session, an authorization service, an
 * expense service and a category service. It also keeps guarded pointers to its summary cards,
 * filter controls, table, selection bar and detail drawer, plus a table model of OperatingExpense
 * records. The public getters expose these child widgets and the currently shown records to
 * outside code. The action methods act on the selected row. Results are reported as text through
 * feedback, and cash_changed is a separate signal.
 */
#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <memory>
#include <vector>

#include "services/operating_expense_service.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/record_table_model.h"
#include "ui/widgets/summary_card.h"

namespace talvor::ui {

// The cash page's "Pengeluaran Operasional" tab: the period's expenses with their filters, and the
// buttons that record, edit, post and cancel them and manage the categories.
class ExpensesTab : public QWidget {
    Q_OBJECT

  public:
    explicit ExpensesTab(UserRef session, QWidget* parent = nullptr);

    void reload();
    void clear();

    QTableView* table() const { return table_; }
    // Returns the model's own record list by reference, so the reference changes whenever the
    // model is refilled and is only usable once the constructor has created model_.
    const std::vector<OperatingExpense>& shown_expenses() const { return model_->records(); }
    QLineEdit* search_edit() const { return search_edit_; }
    QComboBox* status_combo() const { return status_combo_; }
    SummaryCard* total_card() const { return total_card_; }
    SummaryCard* draft_card() const { return draft_card_; }
    SummaryCard* cancelled_card() const { return cancelled_card_; }
    BaseButton* record_button() const { return record_button_; }
    BaseButton* post_button() const { return post_button_; }
    BaseButton* edit_button() const { return edit_button_; }
    BaseButton* cancel_button() const { return cancel_button_; }
    QLabel* selection_label() const { return selection_label_; }
    DetailDrawer* drawer() const { return drawer_; }

    void record_expense();
    void edit_selected();
    void post_selected();
    void cancel_selected();
    void show_detail();

  signals:
    void feedback(const QString& text);
    // A posting moved cash: the cash book and the position reload.
    void cash_changed();

  private:
    void build_filters();
    void update_selection();
    void update_chip();
    void manage_categories();
    void fill_categories();
    // Returns a pointer rather than a copy, and may return null; callers must check it before
    // acting on a row.
    const OperatingExpense* selected() const;
    // Takes the message to report and a flag saying whether the change moved cash.
    void after_change(const QString& text, bool cash_moved);

    UserRef session_;
    // Shared ownership, unlike the other service members, which are held by value.
    std::shared_ptr<SupervisorAuthorizationService> authorization_;
    OperatingExpenseService service_;
    ExpenseCategoryService categories_;

    QPointer<SummaryCard> total_card_;
    QPointer<SummaryCard> draft_card_;
    QPointer<SummaryCard> cancelled_card_;
    QPointer<QDateEdit> date_from_;
    QPointer<QDateEdit> date_to_;
    QPointer<QComboBox> status_combo_;
    QPointer<QLineEdit> search_edit_;
    QPointer<QWidget> advanced_panel_;
    QPointer<QComboBox> category_combo_;
    QPointer<QComboBox> method_combo_;
    QPointer<BaseButton> filter_chip_;
    QPointer<BaseButton> record_button_;
    QPointer<QTableView> table_;
    // Plain pointer rather than QPointer, and null until it is assigned.
    RecordTableModel<OperatingExpense>* model_ = nullptr;
    QPointer<QWidget> selection_bar_;
    QPointer<QLabel> selection_label_;
    QPointer<BaseButton> detail_button_;
    QPointer<BaseButton> edit_button_;
    QPointer<BaseButton> post_button_;
    QPointer<BaseButton> cancel_button_;
    QPointer<DetailDrawer> drawer_;
};

}  // namespace talvor::ui
