#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <optional>
#include <vector>

#include "models/purchasing.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "ui/widgets/wheel_safe_spin_box.h"

namespace talvor {

class PurchaseReceiptService;

namespace ui {

// "Terima Barang": one card per PO line with what arrived now, what was damaged or short and the price
// paid. The request key is made when the dialog opens and sent with every save attempt, so a second
// press can never book the delivery twice. Ctrl+Enter saves.
class GoodsReceiptDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Terima Barang");
    static inline const QString kErrorTitle = QStringLiteral("Penerimaan Barang");

    // One PO line's inputs.
    struct LineInputs {
        PurchaseOrderLine line;
        QPointer<WheelSafeSpinBox> arrived;
        QPointer<WheelSafeSpinBox> damaged;
        QPointer<WheelSafeSpinBox> shortage;
        QPointer<RupiahLineEdit> price;
        QPointer<QLabel> accepted;
        QPointer<QLabel> value;
    };

    GoodsReceiptDialog(const PurchaseReceiptService& service, const PurchaseOrder& po, QWidget* parent = nullptr);

    const std::optional<PurchaseReceipt>& receipt() const { return receipt_; }
    const std::vector<LineInputs>& lines() const { return lines_; }
    QLineEdit* notes_edit() const { return notes_edit_; }
    QLabel* problem_label() const { return problem_label_; }
    QLabel* total_label() const { return total_label_; }
    BaseButton* save_button() const { return save_button_; }
    const QString& request_key() const { return request_key_; }

    // The first invalid combination's sentence, empty when every line is fine.
    QString problem() const;
    void submit();

  private:
    void refresh();

    const PurchaseReceiptService& service_;
    PurchaseOrder po_;
    QString request_key_;
    std::optional<PurchaseReceipt> receipt_;
    bool busy_ = false;
    std::vector<LineInputs> lines_;
    QPointer<QLineEdit> notes_edit_;
    QPointer<QLabel> problem_label_;
    QPointer<QLabel> total_label_;
    QPointer<BaseButton> save_button_;
};

}  // namespace ui
}  // namespace talvor
