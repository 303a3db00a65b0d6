/*
 * Asks for the reason before a product is deactivated. Ctrl+Enter confirms from the reason box
 * through the event filter installed on it, and from elsewhere in the dialog through
 * keyPressEvent. Both key paths run confirm_deactivation, the same as the button. A blank reason
 * shows the message under the box. A service failure is reported and rejects the dialog, while
 * success emits product_deactivated and accepts.
 */
#include "ui/pages/products/product_deactivate_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "models/refusals.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/pages/products/product_table_model.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

ProductDeactivateDialog::ProductDeactivateDialog(const ProductService& service, const Product& product,
                                                 QWidget* parent)
    : BaseDialog(kTitle, parent), service_(service), product_id_(product.id) {
    setObjectName(u"productDeactivateDialog"_s);
    set_responsive_size(540, 500);

    auto* name = wrapped_label(product.name, this);
    name->setObjectName(u"productDeactivateName"_s);
    name->setProperty("role", u"sectionTitle"_s);
    body_layout()->addWidget(name);
    auto* stock = wrapped_label(u"Stok tersimpan: "_s + product_text::stock(product), this);
    stock->setObjectName(u"productDeactivateStock"_s);
    stock->setProperty("muted", true);
    body_layout()->addWidget(stock);

    auto* caption = wrapped_label(u"Alasan wajib:"_s, this);
    body_layout()->addWidget(caption);
    reason_ = new QPlainTextEdit(this);
    reason_->setObjectName(u"productDeactivateReasonEdit"_s);
    // Tab moves on to the buttons; a reason never needs a tab character.
    reason_->setTabChangesFocus(true);
    reason_->setMinimumHeight(88);
    caption->setBuddy(reason_);
    body_layout()->addWidget(reason_);
    error_ = danger_label(u"productDeactivateReasonError"_s, this);
    error_->hide();
    body_layout()->addWidget(error_);
    body_layout()->addStretch(1);

    const FooterButtons buttons = add_footer_buttons(this, u"productDeactivateCancelButton"_s,
                                                     u"Nonaktifkan"_s, u"productDeactivateConfirmButton"_s);
    confirm_button_ = buttons.confirm;
    confirm_button_->set_kind(u"danger"_s);
    confirm_button_->setToolTip(u"Nonaktifkan (Ctrl+Enter)"_s);
    connect(confirm_button_, &QPushButton::clicked, this, &ProductDeactivateDialog::confirm_deactivation);
    // The reason box would take Ctrl+Enter as a new line; the dialog sees the key first.
    reason_->installEventFilter(this);
    connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
        // The message hides once the reason is no longer blank, but stays while only spaces are
        // typed.
        if (error_->isVisible() && !reason_->toPlainText().trimmed().isEmpty()) error_->hide();
    });
    reason_->setFocus(Qt::OtherFocusReason);
}

namespace {

// Return and keypad Enter both count, but only with Control held. Other modifiers held alongside
// Control still match, since only the Control flag is tested.
bool is_confirm_key(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           event.modifiers().testFlag(Qt::ControlModifier);
}

}  // namespace

bool ProductDeactivateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == reason_ && event->type() == QEvent::KeyPress &&
        is_confirm_key(*static_cast<QKeyEvent*>(event))) {
        confirm_deactivation();
        // Consuming the key keeps the box from inserting a new line.
        return true;
    }
    return BaseDialog::eventFilter(watched, event);
}

void ProductDeactivateDialog::keyPressEvent(QKeyEvent* event) {
    if (is_confirm_key(*event)) {
        event->accept();
        confirm_deactivation();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

void ProductDeactivateDialog::confirm_deactivation() {
    // The key paths bypass the button, so this stops a second run while the button is disabled.
    if (!confirm_button_->isEnabled()) return;
    const QString reason = reason_->toPlainText().trimmed();
    if (reason.isEmpty()) {
        error_->setText(refusals::kDeactivationReason);
        error_->show();
        reason_->setFocus(Qt::OtherFocusReason);
        return;
    }
    confirm_button_->setEnabled(false);
    try {
        service_.deactivate(product_id_, reason);
    } catch (...) {
        confirm_button_->setEnabled(true);
        report_failure(this, {kTitle, u"product_deactivate"_s,
                              u"Produk tidak dapat dinonaktifkan. Muat ulang data dan coba kembali."_s});
        reject();
        return;
    }
    // Emitted only when the service returned without throwing.
    emit product_deactivated(product_id_);
    accept();
}

}  // namespace talvor::ui
