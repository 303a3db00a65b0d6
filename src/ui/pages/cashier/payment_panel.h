#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "utils/money.h"
#include "utils/payments.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace talvor::ui {

class BaseButton;
class RupiahLineEdit;

// How the sale's total was reached, as the cart computed it.
struct PaymentFigures {
    Rupiah total = 0;
    std::optional<Rupiah> gross_subtotal;  // absent: the total
    Rupiah discount_amount = 0;
    std::optional<Rupiah> catalog_subtotal;  // absent: the gross subtotal
    Rupiah member_saving = 0;
    Rupiah automatic_promo_discount = 0;
    std::optional<Rupiah> subtotal_after_promo;  // absent: the gross subtotal
};

// The right-hand rail of the cashier page: the total and its parts, the payment methods, cash with quick
// amounts, change or debt, split allocations and point redemption. It decides nothing about whether the
// sale may be paid and writes nothing; the page feeds it figures and enables its pay button.
class PaymentPanel : public QFrame {
    Q_OBJECT

  public:
    static inline const QString kMethodsMode = QStringLiteral("methods");
    static inline const QString kSplitMode = QStringLiteral("split");
    static inline const QString kAdjustmentsMode = QStringLiteral("adjustments");
    static constexpr std::int64_t kMinimumRedemption = 1000;

    explicit PaymentPanel(QWidget* parent = nullptr);
    ~PaymentPanel() override;

    void set_total(const PaymentFigures& figures);
    void set_total(Rupiah total);
    void set_total_item(std::int64_t count);
    void set_change(Rupiah change);

    Rupiah get_cash() const;
    QString get_payment_method() const { return method_; }
    std::vector<PaymentRow> get_payments() const;
    Rupiah get_change_amount() const;
    std::int64_t get_redeemed_points() const { return redeemed_points_; }
    QString get_customer_name() const;
    Rupiah current_total() const { return figures_.total; }
    // What the methods must cover: the total less the redeemed points, never below 0.
    Rupiah payment_target() const;
    Rupiah debt_remaining() const;
    bool explicit_split() const { return explicit_split_; }
    const std::vector<std::pair<QString, Rupiah>>& allocations() const { return allocations_; }

    bool select_payment_method(const QString& method);
    void set_member_points(std::int64_t balance, std::int64_t redeem_limit);
    void clear_member_points();
    void set_debt_member_available(bool available);
    bool member_present() const { return member_present_; }
    void clear_redeem_points();
    void reset_payments();
    void clear_cash();
    void refresh_allocation_summary();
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

    RupiahLineEdit* cash_edit() const { return cash_edit_; }
    QComboBox* method_combo() const { return method_combo_; }
    QLineEdit* customer_edit() const { return customer_edit_; }
    BaseButton* pay_button() const { return pay_button_; }
    BaseButton* clear_button() const { return clear_button_; }
    QPushButton* discount_remove_button() const { return discount_remove_button_; }
    QPushButton* other_methods_button() const { return other_button_; }
    QPushButton* cash_button() const { return cash_toggle_; }
    QPushButton* qris_button() const { return qris_toggle_; }
    QPushButton* exact_cash_button() const { return exact_button_; }
    QPushButton* use_points_button() const { return use_points_button_; }
    QLabel* total_label() const { return total_label_; }
    QLabel* item_label() const { return item_label_; }
    QLabel* breakdown_label() const { return breakdown_label_; }
    QLabel* change_label() const { return change_label_; }
    QLabel* method_status_label() const { return method_status_; }
    QLabel* debt_warning_label() const { return debt_warning_; }
    QLabel* split_status_label() const { return split_status_; }
    QLabel* split_summary_label() const { return split_summary_; }
    QLabel* point_label() const { return point_label_; }
    QLabel* promo_detail_label() const { return promo_detail_; }
    QLabel* zero_payment_label() const { return zero_label_; }
    QFrame* drawer() const { return drawer_; }
    QComboBox* split_method_combo() const { return split_method_; }
    RupiahLineEdit* split_amount_edit() const { return split_amount_; }
    RupiahLineEdit* points_edit() const { return points_edit_; }
    // The quick amounts of the "Pilihan" menu.
    void choose_quick_amount(Rupiah amount);

  signals:
    void allocations_changed();
    void payment_method_requested(const QString& method);
    void manual_discount_requested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_rail();
    void build_drawer();
    void apply_method();
    void redraw_total();
    void redraw_split_table();
    void prefill_split_amount();
    void refresh_debt_warning();
    void refresh_points_line();
    bool debt_relevant() const;
    Rupiah allocation(const QString& method) const;
    Rupiah allocated_sum() const;
    QString breakdown_text(const QString& separator) const;
    void add_from_editor();
    void remove_from_editor();
    void after_allocation_change();

    PaymentFigures figures_;
    QString method_ = QStringLiteral("Cash");
    std::vector<std::pair<QString, Rupiah>> allocations_;
    bool explicit_split_ = false;
    bool member_present_ = false;
    bool processing_ = false;
    std::int64_t point_balance_ = 0;
    std::int64_t redeem_limit_ = 0;
    std::int64_t redeemed_points_ = 0;
    QString drawer_mode_ = kMethodsMode;

    QLabel* item_label_ = nullptr;
    QLabel* total_label_ = nullptr;
    QWidget* payment_area_ = nullptr;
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

    QPointer<QFrame> drawer_;
    QLabel* drawer_title_ = nullptr;
    QStackedWidget* drawer_pages_ = nullptr;
    QPushButton* transfer_button_ = nullptr;
    QLabel* split_target_ = nullptr;
    QComboBox* split_method_ = nullptr;
    RupiahLineEdit* split_amount_ = nullptr;
    QTableWidget* split_table_ = nullptr;
    QLabel* split_summary_ = nullptr;
    QLabel* adjust_breakdown_ = nullptr;
    QPushButton* discount_button_ = nullptr;
    QLabel* promo_detail_ = nullptr;
    QLabel* point_label_ = nullptr;
    QPushButton* use_points_button_ = nullptr;
    QWidget* point_editor_ = nullptr;
    RupiahLineEdit* points_edit_ = nullptr;
    QLabel* point_message_ = nullptr;
};

}  // namespace talvor::ui
