#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <optional>

#include "models/shift.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/rupiah_line_edit.h"

namespace talvor {

class ShiftService;

namespace ui {

// Opens the caller's shift with the counted opening cash. A second press while the first request runs,
// or after it succeeded, is ignored: one press opens at most one shift.
class OpenShiftDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Buka Shift");

    explicit OpenShiftDialog(const ShiftService& service, QWidget* parent = nullptr);

    const std::optional<Shift>& opened_shift() const { return opened_; }
    RupiahLineEdit* cash_edit() const { return cash_edit_; }

  private:
    void submit();

    const ShiftService& service_;
    std::optional<Shift> opened_;
    bool busy_ = false;
    QPointer<RupiahLineEdit> cash_edit_;
    QPointer<BaseButton> open_button_;
};

// Closes a shift against the cash counted in the drawer, showing what the shift should hold.
class CloseShiftDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Tutup Shift");

    CloseShiftDialog(const ShiftService& service, Shift shift, ShiftSummary summary,
                     QWidget* parent = nullptr);

    const std::optional<ClosedShift>& closed_shift() const { return closed_; }
    RupiahLineEdit* cash_edit() const { return cash_edit_; }
    QLineEdit* note_edit() const { return note_edit_; }
    QLabel* difference_label() const { return difference_label_; }

  private:
    void build();
    void update_difference();
    void toggle_details();
    void submit();

    const ShiftService& service_;
    Shift shift_;
    ShiftSummary summary_;
    std::optional<ClosedShift> closed_;
    bool busy_ = false;
    QPointer<RupiahLineEdit> cash_edit_;
    QPointer<QLineEdit> note_edit_;
    QPointer<QLabel> difference_label_;
    QPointer<QGroupBox> details_;
    QPointer<QPushButton> details_toggle_;
    QPointer<BaseButton> close_button_;
};

}  // namespace ui
}  // namespace talvor
