#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "models/cart_item.h"
#include "models/pricing_stack_model.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"

namespace talvor::ui {

// Types the sale's one manual discount, with a live preview of what it takes off the cart. Accepted,
// it holds the request; the cart keeps it and re-resolves it on every change.
class ManualDiscountDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Diskon Manual");
    static inline const QString kIncompletePreview =
        QStringLiteral("Lengkapi nilai dan alasan untuk melihat preview.");

    ManualDiscountDialog(CartItems items, const std::optional<ManualDiscountRequest>& current,
                         QWidget* parent = nullptr);

    // The typed value in the mode's unit: whole rupiah, or hundredths of a percent read exactly from a
    // decimal with a comma or a point ("0,29" is 29, "12.5" is 1250). Refusals are ValueError.
    static std::int64_t parse_value(const QString& mode, const QString& text);
    // A stored value as the field shows it: rupiah as digits, a percent as "12,5" or "10".
    static QString format_value(const QString& mode, std::int64_t value);

    const std::optional<ManualDiscountRequest>& request() const { return request_; }
    QComboBox* mode_combo() const { return mode_combo_; }
    QLineEdit* value_edit() const { return value_edit_; }
    QLineEdit* reason_edit() const { return reason_edit_; }
    QLabel* preview_label() const { return preview_label_; }
    QLabel* message_label() const { return message_label_; }
    BaseButton* apply_button() const { return apply_button_; }

  private:
    struct Typed {
        ManualDiscountRequest request;
        DiscountResolution resolution;
    };
    // The request as typed, resolved over the dialog's lines; ValueError when it cannot be.
    Typed typed_request() const;
    void refresh_preview();
    void apply();

    CartItems items_;
    std::optional<ManualDiscountRequest> request_;
    QPointer<QComboBox> mode_combo_;
    QPointer<QLineEdit> value_edit_;
    QPointer<QLineEdit> reason_edit_;
    QPointer<QLabel> preview_label_;
    QPointer<QLabel> message_label_;
    QPointer<BaseButton> apply_button_;
};

}  // namespace talvor::ui
