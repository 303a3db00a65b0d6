#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <cstdint>
#include <optional>

#include "models/shift.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/rupiah_line_edit.h"

namespace talvor {

class CashMovementService;

namespace ui {

// Records a manual cash in or out on the caller's open shift. A second press while saving, or after
// the save, is ignored.
class CashMovementDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Catat Kas Masuk/Keluar");
    static inline const QString kErrorTitle = QStringLiteral("Pergerakan Kas");

    CashMovementDialog(const CashMovementService& service, const Shift& shift, QWidget* parent = nullptr);

    // The label of a manual type as the choice shows it.
    static QString type_label(const QString& code);

    const std::optional<std::int64_t>& movement_id() const { return movement_id_; }
    QComboBox* type_combo() const { return type_combo_; }
    RupiahLineEdit* amount_edit() const { return amount_edit_; }
    QLineEdit* reason_edit() const { return reason_edit_; }

  private:
    void submit();

    const CashMovementService& service_;
    std::optional<std::int64_t> movement_id_;
    bool busy_ = false;
    QPointer<QComboBox> type_combo_;
    QPointer<RupiahLineEdit> amount_edit_;
    QPointer<QLineEdit> reason_edit_;
    QPointer<BaseButton> save_button_;
};

}  // namespace ui
}  // namespace talvor
