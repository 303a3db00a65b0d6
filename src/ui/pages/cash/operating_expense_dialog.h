#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <cstdint>
#include <optional>

#include "models/operating_expense.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/rupiah_line_edit.h"

namespace talvor {

class ExpenseCategoryService;
class OperatingExpenseService;

namespace ui {

// Records an operating expense: "Simpan Draft" saves it, "Posting" saves it the same way and posts it
// (a cashier's after a supervisor's approval). The dialog keeps one request key for its whole life and,
// once the draft exists, every later save updates that draft instead of creating another.
class OperatingExpenseDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Catat Pengeluaran Operasional");
    static inline const QString kErrorTitle = QStringLiteral("Pengeluaran Operasional");

    OperatingExpenseDialog(const OperatingExpenseService& service, const ExpenseCategoryService& categories,
                           const std::optional<OperatingExpense>& editing = std::nullopt,
                           QWidget* parent = nullptr);

    // The expense as last saved; absent before the first save.
    const std::optional<OperatingExpense>& saved() const { return saved_; }
    bool posted() const { return saved_ && saved_->status == u"POSTED"; }

    QDateEdit* date_edit() const { return date_edit_; }
    QComboBox* category_combo() const { return category_combo_; }
    QLineEdit* description_edit() const { return description_edit_; }
    QLineEdit* payee_edit() const { return payee_edit_; }
    RupiahLineEdit* amount_edit() const { return amount_edit_; }
    QComboBox* method_combo() const { return method_combo_; }
    QCheckBox* notes_toggle() const { return notes_toggle_; }
    QLineEdit* reference_edit() const { return reference_edit_; }
    QLabel* impact_label() const { return impact_label_; }
    BaseButton* draft_button() const { return draft_button_; }
    BaseButton* post_button() const { return post_button_; }

    void save_draft();
    void post();

  private:
    ExpenseFields fields() const;
    bool save(BaseButton* pressed);
    void update_method();
    void set_busy(BaseButton* pressed, bool busy);

    const OperatingExpenseService& service_;
    const QString request_key_;
    std::optional<OperatingExpense> saved_;
    bool busy_ = false;

    QPointer<QDateEdit> date_edit_;
    QPointer<QComboBox> category_combo_;
    QPointer<QLineEdit> description_edit_;
    QPointer<QLineEdit> payee_edit_;
    QPointer<RupiahLineEdit> amount_edit_;
    QPointer<QComboBox> method_combo_;
    QPointer<QCheckBox> notes_toggle_;
    QPointer<QGroupBox> notes_box_;
    QPointer<QLineEdit> reference_edit_;
    QPointer<QLabel> impact_label_;
    QPointer<BaseButton> draft_button_;
    QPointer<BaseButton> post_button_;
};

// Expense categories: add one, deactivate the selected one, and the table of all of them.
class ExpenseCategoryDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Kategori Pengeluaran");

    explicit ExpenseCategoryDialog(const ExpenseCategoryService& service, QWidget* parent = nullptr);

    QLineEdit* code_edit() const { return code_edit_; }
    QLineEdit* name_edit() const { return name_edit_; }
    QLineEdit* description_edit() const { return description_edit_; }
    QTableWidget* table() const { return table_; }

    void add_category();
    void deactivate_selected();

  private:
    void reload();

    const ExpenseCategoryService& service_;
    std::vector<ExpenseCategory> categories_;
    QPointer<QLineEdit> code_edit_;
    QPointer<QLineEdit> name_edit_;
    QPointer<QLineEdit> description_edit_;
    QPointer<QTableWidget> table_;
};

}  // namespace ui
}  // namespace talvor
