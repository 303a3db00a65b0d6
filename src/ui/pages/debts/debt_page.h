/*
 * Declares the debt page: the BasePage hooks it overrides, accessors for its widgets, the two
 * actions reload_debts and record_payment, and the services and widgets the source file wires
 * together. Widgets belong to their Qt parents. The page holds QPointer references, one raw table
 * pointer, the drawer holder and the change announcer.
 */
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QString>
#include <optional>

#include "services/debt_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/pages/debts/debt_table.h"
#include "ui/utils/change_announcer.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/page_controls.h"
#include "ui/widgets/rupiah_line_edit.h"


namespace talvor::ui {

// The "Hutang" page: customer debts by status, a sale's detail and payment history, and the card that
// records a payment in cash, by QRIS or by transfer.
class DebtPage : public BasePage {
    Q_OBJECT

  public:
    explicit DebtPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override;

    // Each accessor returns a widget that stays owned by its Qt parent; no ownership passes to the
    // caller.
    DebtTable* table() const { return table_; }
    QTabBar* status_tabs() const { return status_tabs_; }
    QLineEdit* search_edit() const { return search_edit_; }
    QLabel* total_label() const { return total_label_; }
    QLabel* selection_label() const { return selection_label_; }
    QLabel* preview_label() const { return preview_label_; }
    QLabel* feedback_label() const { return feedback_label_; }
    RupiahLineEdit* amount_edit() const { return amount_edit_; }
    QComboBox* method_combo() const { return method_combo_; }
    QLineEdit* note_edit() const { return note_edit_; }
    BaseButton* fill_button() const { return fill_button_; }
    BaseButton* pay_button() const { return pay_button_; }
    DetailDrawer* detail_drawer() const { return drawer_.get(); }

    // These are public so the actions can also run directly, not only through the buttons and
    // Enter keys wired to them.
    void reload_debts();
    void record_payment();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void build_toolbar();
    void build_status_row();
    void build_selection_bar();
    QWidget* build_payment_card();
    QString current_filter() const;
    void update_selection();
    void update_preview();
    void set_busy(bool busy);
    void show_detail();
    void show_history();
    void show_drawer(const QString& title, const std::vector<std::pair<QString, QString>>& rows);
    void show_feedback(const QString& text);
    void announce_change();

    DebtService service_;
    // True only while record_payment waits on the service. set_busy keeps this flag and the locked
    // widgets in step.
    bool busy_ = false;

    QPointer<QLineEdit> search_edit_;
    QPointer<BaseButton> search_button_;
    QPointer<BaseButton> refresh_button_;
    QPointer<QTabBar> status_tabs_;
    QPointer<QLabel> total_label_;
    // A plain pointer, unlike the QPointer fields around it. It is set in the constructor,
    // parented to the page and read by most methods.
    DebtTable* table_ = nullptr;
    QPointer<QLabel> selection_label_;
    QPointer<BaseButton> detail_button_;
    QPointer<BaseButton> history_button_;

    QPointer<QLabel> card_selection_label_;
    QPointer<QLabel> preview_label_;
    QPointer<RupiahLineEdit> amount_edit_;
    QPointer<BaseButton> fill_button_;
    QPointer<QComboBox> method_combo_;
    QPointer<BaseButton> pay_button_;
    QPointer<QLineEdit> note_edit_;
    QPointer<QLabel> feedback_label_;
    QPointer<QTimer> feedback_timer_;

    OwnedDrawer drawer_;
    // After each payment it receives both the data_changed emit and the list reload; reload()
    // tells it of incoming reloads.
    ChangeAnnouncer announcer_;
};

}  // namespace talvor::ui
