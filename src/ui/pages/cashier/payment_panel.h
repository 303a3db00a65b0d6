#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "ui/pages/cashier/payment_draft.h"
#include "ui/pages/cashier/payment_drawer.h"
#include "utils/money.h"
#include "utils/payments.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace talvor::ui {

class BaseButton;
class RupiahLineEdit;

// The right-hand rail of the cashier page: the total and its parts, the payment methods, cash with quick
// amounts, change or debt, split allocations and point redemption. It decides nothing about whether the
// sale may be paid and writes nothing; the page feeds it figures and enables its pay button.
class PaymentPanel : public QFrame {
    Q_OBJECT

  public:
    static inline const QString kMethodsMode = PaymentDrawer::kMethodsMode;
    static inline const QString kSplitMode = PaymentDrawer::kSplitMode;
    static inline const QString kAdjustmentsMode = PaymentDrawer::kAdjustmentsMode;
    static constexpr std::int64_t kMinimumRedemption = PaymentDraft::kMinimumRedemption;

    explicit PaymentPanel(QWidget* parent = nullptr);
    ~PaymentPanel() override;

    void set_total(const PaymentFigures& figures);
    void set_total(Rupiah total);
    void set_total_item(std::int64_t count);

    // The figures come from the draft; the widgets only show it.
    const PaymentDraft& draft() const { return draft_; }
    Rupiah get_cash() const { return draft_.cash(); }
    QString get_payment_method() const { return draft_.method(); }
    std::vector<PaymentRow> get_payments() const { return draft_.rows(); }
    Rupiah get_change_amount() const { return draft_.change(); }
    std::int64_t get_redeemed_points() const { return draft_.redeemed_points(); }
    QString get_customer_name() const;
    Rupiah current_total() const { return draft_.total(); }
    Rupiah payment_target() const { return draft_.payment_target(); }
    Rupiah debt_remaining() const { return draft_.debt_remaining(); }
    bool explicit_split() const { return draft_.explicit_split(); }
    const PaymentDraft::Allocations& allocations() const { return draft_.allocations(); }

    bool select_payment_method(const QString& method);
    void set_member_points(std::int64_t balance, std::int64_t redeem_limit);
    void clear_member_points();
    void set_debt_member_available(bool available);
    bool member_present() const { return draft_.member_present(); }
    void clear_redeem_points();
    void reset_payments();
    void clear_cash();
    void set_processing(bool processing);
    void set_cart_active(bool active);

    bool show_context_drawer(const QString& mode);
    bool hide_context_drawer();
    QString context_drawer_mode() const;
    bool context_drawer_open() const;
    void position_context_drawer();

    // Allocations as the split editor's buttons would make them.
    void add_allocation(const QString& method, Rupiah amount);
    bool remove_allocation(const QString& method);
    // The point editor's "Terapkan"; the refusal shown, or empty when applied or removed.
    QString apply_redeem_points(std::int64_t points);
    // The quick amounts of the "Pilihan" menu.
    void choose_quick_amount(Rupiah amount);

    RupiahLineEdit* cash_edit() const { return cash_edit_; }
    QComboBox* method_combo() const { return method_combo_; }
    QLineEdit* customer_edit() const { return customer_edit_; }
    BaseButton* pay_button() const { return pay_button_; }
    BaseButton* clear_button() const { return clear_button_; }
    QPushButton* discount_remove_button() const { return discount_remove_button_; }
    QPushButton* other_methods_button() const { return other_button_; }
    QPushButton* adjust_button() const { return adjust_button_; }
    QPushButton* cash_button() const { return cash_toggle_; }
    QPushButton* qris_button() const { return qris_toggle_; }
    QPushButton* exact_cash_button() const { return exact_button_; }
    QLabel* total_label() const { return total_label_; }
    QLabel* item_label() const { return item_label_; }
    QLabel* breakdown_label() const { return breakdown_label_; }
    QLabel* change_label() const { return change_label_; }
    QLabel* method_status_label() const { return method_status_; }
    QLabel* debt_warning_label() const { return debt_warning_; }
    QLabel* split_status_label() const { return split_status_; }
    QLabel* zero_payment_label() const { return zero_label_; }
    QWidget* cash_area() const { return cash_area_; }
    PaymentDrawer* drawer() const { return drawer_; }
    QPushButton* use_points_button() const { return drawer_->use_points_button(); }
    QLabel* split_summary_label() const { return drawer_->split_summary_label(); }
    QLabel* point_label() const { return drawer_->point_label(); }
    QLabel* promo_detail_label() const { return drawer_->promo_detail_label(); }
    QComboBox* split_method_combo() const { return drawer_->split_method_combo(); }
    RupiahLineEdit* split_amount_edit() const { return drawer_->split_amount_edit(); }
    RupiahLineEdit* points_edit() const { return drawer_->points_edit(); }

  signals:
    // The allocations or the redeemed points changed.
    void allocations_changed();
    void payment_method_requested(const QString& method);
    void manual_discount_requested();

  private:
    void build_rail();
    void connect_drawer();
    // Redraws every figure and text of the rail and the drawer from the draft.
    void redraw();
    void sync_cash_field();
    // The split editor's "Tambah": the editor's method in Split mode, otherwise the current one.
    void add_from_editor(const QString& editor_method, Rupiah amount);

    PaymentDraft draft_;
    bool processing_ = false;

    QLabel* item_label_ = nullptr;
    QLabel* total_label_ = nullptr;
    QWidget* payment_area_ = nullptr;
    QScrollArea* payment_scroll_ = nullptr;
    QLabel* breakdown_label_ = nullptr;
    QPushButton* adjust_button_ = nullptr;
    QPushButton* discount_remove_button_ = nullptr;
    QPushButton* cash_toggle_ = nullptr;
    QPushButton* qris_toggle_ = nullptr;
    QPushButton* other_button_ = nullptr;
    QComboBox* method_combo_ = nullptr;
    QWidget* cash_area_ = nullptr;
    QLabel* cash_label_ = nullptr;
    RupiahLineEdit* cash_edit_ = nullptr;
    QPushButton* exact_button_ = nullptr;
    QToolButton* choices_button_ = nullptr;
    QLabel* change_label_ = nullptr;
    QLabel* method_status_ = nullptr;
    QLabel* debt_warning_ = nullptr;
    QLabel* split_status_ = nullptr;
    QLineEdit* customer_edit_ = nullptr;
    QLabel* zero_label_ = nullptr;
    BaseButton* clear_button_ = nullptr;
    BaseButton* pay_button_ = nullptr;
    QPointer<PaymentDrawer> drawer_;
};

}  // namespace talvor::ui
