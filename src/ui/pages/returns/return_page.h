/*
 * Declares the customer-return page and the per-line quantity stepper it uses. ReturnPage is both
 * a BasePage, which the page framework loads, reloads and clears, and a ReturnIntake, which can
 * open an invoice straight into the return flow. The public step methods move through the Step
 * values in order. The sale, its returnable lines, the current preview and the last receipt are
 * the state those steps share. The history tab keeps its own model and detail label beside the
 * four step tabs.
 */
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "services/receipt_service.h"
#include "services/return_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/page_roles.h"
#include "ui/widgets/record_table_model.h"

// Forward declarations are enough here because the header holds these widgets only by pointer, so
// includers need not pull in the Qt widget headers.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace talvor::ui {

class BaseButton;
class Debouncer;
class StatusBadge;

// A returned quantity: "−", a whole-number field and "+", from 0 to what is left of the line, with the
// hint "Maks. {n} {unit}" below.
class ReturnQuantityStepper : public QWidget {
    Q_OBJECT

  public:
    ReturnQuantityStepper(std::int64_t maximum, const QString& unit, QWidget* parent = nullptr);

    std::int64_t value() const;
    void set_value(std::int64_t value);
    QSpinBox* field() const { return field_; }
    QLabel* hint() const { return hint_; }

  signals:
    void value_changed(qint64 value);

  private:
    void update_buttons();

    QSpinBox* field_ = nullptr;
    BaseButton* minus_ = nullptr;
    BaseButton* plus_ = nullptr;
    QLabel* hint_ = nullptr;
};

// The "Retur" page: a customer return in four steps (find the sale, choose lines and quantities,
// settle, confirm), every figure from the return's preview; a cashier's return is approved by an
// administrator's PIN. A second tab lists the returns made.
class ReturnPage : public BasePage, public ReturnIntake {
    Q_OBJECT

  public:
    // An inline static member can be defined in the header without breaking the one-definition
    // rule across the files that include it.
    static inline const QString kTitle = QStringLiteral("Retur");

    // The values run 0 to 3 in the order of the four steps described above.
    enum Step { FindStep, LinesStep, SettleStep, ConfirmStep };

    explicit ReturnPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override;
    void open_invoice_for_return(const QString& invoice) override;

    // Looks the invoice field up; true when a sale with something to return is loaded.
    bool lookup_invoice();
    void go_to_lines();
    void go_to_settlement();
    void go_to_confirmation();
    void process();

    QTabWidget* steps() const { return steps_; }
    QLineEdit* search_edit() const { return search_edit_; }
    QLineEdit* invoice_edit() const { return invoice_edit_; }
    QTableView* returnable_table() const { return returnable_table_; }
    QTableWidget* lines_table() const { return lines_table_; }
    ReturnQuantityStepper* stepper(int row) const;
    QComboBox* method_combo() const { return method_combo_; }
    QCheckBox* restock_check() const { return restock_check_; }
    QPlainTextEdit* reason_edit() const { return reason_edit_; }
    QLabel* confirmation_label() const { return confirmation_label_; }
    BaseButton* process_button() const { return process_button_; }
    // Returns a reference, so it reflects whatever preview_ holds at the time it is read, not a
    // snapshot.
    const ReturnPreview& preview() const { return preview_; }
    QTableView* history_table() const { return history_table_; }
    QLabel* history_detail() const { return history_detail_; }
    // The receipt of the last completed return.
    const QString& last_receipt() const { return last_receipt_; }

  signals:
    void return_changed();

  private:
    void build_find_step(QWidget* tab);
    void build_lines_step(QWidget* tab);
    void build_settle_step(QWidget* tab);
    void build_confirm_step(QWidget* tab);
    void build_history(QWidget* tab);
    void reload_returnable();
    void reload_history();
    void show_history_detail();
    void clear_lines();
    void refresh_preview();
    void update_settlement_texts();
    // These three helpers build the request from the page's current choices; chosen_method is
    // optional, so a request can be built with no method at all.
    std::vector<ReturnItemRequest> chosen_items() const;
    ReturnRequest current_request() const;
    std::optional<QString> chosen_method() const;
    void set_step(Step step);

    UserRef session_;
    // A shared pointer, so this service stays alive as long as any holder keeps it, not just this
    // page.
    std::shared_ptr<SupervisorAuthorizationService> authorization_;
    ReturnService service_;
    // Empty until a sale has been loaded.
    std::optional<ReturnSale> sale_;
    std::vector<ReturnableLine> lines_;
    ReturnPreview preview_;
    // Starts false.
    bool processing_ = false;
    QString last_receipt_;

    // Every widget pointer starts as nullptr and stays null until the page assigns it.
    StatusBadge* badge_ = nullptr;
    QTabWidget* sections_ = nullptr;
    QTabWidget* steps_ = nullptr;
    Debouncer* search_debouncer_ = nullptr;
    QLineEdit* search_edit_ = nullptr;
    QTableView* returnable_table_ = nullptr;
    RecordTableModel<ReturnableSale>* returnable_model_ = nullptr;
    QLineEdit* invoice_edit_ = nullptr;
    QTableWidget* lines_table_ = nullptr;
    QLabel* debt_note_ = nullptr;
    QLabel* figures_label_ = nullptr;
    QLabel* summary_label_ = nullptr;
    QLabel* impact_label_ = nullptr;
    QLabel* refund_text_ = nullptr;
    QComboBox* method_combo_ = nullptr;
    QCheckBox* restock_check_ = nullptr;
    QPlainTextEdit* reason_edit_ = nullptr;
    QLabel* reason_hint_ = nullptr;
    QLabel* confirmation_label_ = nullptr;
    BaseButton* process_button_ = nullptr;
    QTableView* history_table_ = nullptr;
    RecordTableModel<ReturnHistoryRow>* history_model_ = nullptr;
    QLabel* history_detail_ = nullptr;
};

}  // namespace talvor::ui
