#pragma once

#include <QFrame>
#include <QString>

#include "utils/money.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace talvor::ui {

class PaymentDraft;
class RupiahLineEdit;

// The payment rail's context drawer: other methods, the split editor and the adjustments (manual
// discount, promotions, points). It changes nothing itself; it asks, and the panel answers by changing
// its draft and redrawing the drawer from it. While open it lives in the window, beside the rail.
class PaymentDrawer : public QFrame {
    Q_OBJECT

  public:
    static inline const QString kMethodsMode = QStringLiteral("methods");
    static inline const QString kSplitMode = QStringLiteral("split");
    static inline const QString kAdjustmentsMode = QStringLiteral("adjustments");

    explicit PaymentDrawer(QWidget* parent = nullptr);

    // Shows the page of `mode`, placed beside `anchor`; false for an unknown mode.
    bool open(const QString& mode, QWidget* anchor);
    QString mode() const { return mode_; }
    void place(QWidget* anchor);
    void redraw(const PaymentDraft& draft);
    // A message under the split editor or the point editor until the next redraw.
    void show_split_message(const QString& text);
    void show_point_message(const QString& text);
    // Fills the amount field with what is left to allocate, unless something was typed there.
    void offer_amount(Rupiah amount);

    QComboBox* split_method_combo() const { return split_method_; }
    RupiahLineEdit* split_amount_edit() const { return split_amount_; }
    QTableWidget* split_table() const { return split_table_; }
    QLabel* split_summary_label() const { return split_summary_; }
    QLabel* point_label() const { return point_label_; }
    QLabel* promo_detail_label() const { return promo_detail_; }
    QPushButton* use_points_button() const { return use_points_button_; }
    RupiahLineEdit* points_edit() const { return points_edit_; }

  signals:
    void method_requested(const QString& method);
    void allocation_requested(const QString& method, Rupiah amount);
    void allocation_removal_requested(const QString& method);
    void manual_discount_requested();
    void redemption_requested(std::int64_t points);
    void redemption_cancelled();
    // Closed from inside (its button or Esc): the focus goes back to the rail.
    void closed_by_user();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* build_methods();
    QWidget* build_split();
    QWidget* build_adjustments();
    void close_by_user();

    QString mode_ = kMethodsMode;
    QString split_message_;
    QLabel* title_ = nullptr;
    QStackedWidget* pages_ = nullptr;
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
