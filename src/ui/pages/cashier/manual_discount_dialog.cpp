/*
 * Lets the cashier type the sale's one manual discount, as whole rupiah or as a percent with up to
 * two decimals, and previews its effect on the given cart lines. Every edit reruns typed_request,
 * which parses the value, trims the reason and resolves the request over the copied items with
 * ManualDiscountModel::resolve. Errors from either step replace the preview with a message. apply
 * stores the request only when that same path succeeds. parse_value and format_value convert
 * between the field's text and the stored integer in either mode.
 */
#include "ui/pages/cashier/manual_discount_dialog.h"

#include <QFormLayout>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "models/manual_discount_model.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/widgets/base_card.h"
#include "utils/errors.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kMinimumWidth = 520;
// Enforced on the reason field through setMaxLength.
constexpr int kReasonLimit = 500;

// Refuses empty text, signs, spaces and non-ASCII digits, all of which toLongLong could otherwise
// accept; for example "+5" or "-5" is refused.
bool ascii_digits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

std::int64_t ManualDiscountDialog::parse_value(const QString& mode, const QString& text) {
    // Both separators become a comma. For nominal mode this means "1.000" becomes "1,000", which
    // ascii_digits then refuses instead of reading it as 1000.
    const QString typed = text.trimmed().replace(u'.', u',');
    if (typed.isEmpty()) throw ValueError(u"Nilai diskon wajib diisi."_s);
    if (mode == kDiscountModeNominal) {
        bool ok = false;
        // ok is false past the int64 range; the field's validator limits digits, but this static
        // function can receive any text.
        const std::int64_t value = typed.toLongLong(&ok);
        if (!ascii_digits(typed) || !ok) throw ValueError(u"Diskon nominal harus integer rupiah."_s);
        return value;
    }
    // Exact decimal arithmetic: 0,29 × 100 is 29, never 28.999….
    const std::optional<Decimal> decimal = parse_decimal(typed);
    if (!decimal) throw ValueError(u"Persentase diskon tidak valid."_s);
    // Scaled to two decimals exactly, as in "12,5" giving 1250. A value needing a third decimal,
    // such as "0,295", yields no value and is refused.
    const std::optional<std::int64_t> hundredths = decimal->at_scale(2);
    if (!hundredths) throw ValueError(u"Persentase maksimal dua angka desimal."_s);
    return *hundredths;
}

QString ManualDiscountDialog::format_value(const QString& mode, std::int64_t value) {
    // Any mode other than percent, including an unknown one, is shown as plain digits.
    if (mode != kDiscountModePercent) return QString::number(value);
    // Example: 1250 gives "12", then hundredths 50 become "50", trailing zeros are chopped to "5",
    // giving "12,5"; 1005 gives "10,05" and 1000 gives "10".
    QString text = QString::number(value / 100);
    const std::int64_t hundredths = value % 100;
    if (hundredths != 0) {
        QString digits = u"%1"_s.arg(hundredths, 2, 10, QChar(u'0'));
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u',' + digits;
    }
    return text;
}

ManualDiscountDialog::ManualDiscountDialog(CartItems items,
                                           const std::optional<ManualDiscountRequest>& current,
                                           QWidget* parent)
    : BaseDialog(kTitle, parent), items_(std::move(items)) {
    setObjectName(u"manualDiscountDialog"_s);
    setMinimumWidth(kMinimumWidth);
    set_responsive_size(kMinimumWidth, 480);
    body_layout()->addWidget(wrapped_label(
        u"Satu transaksi hanya dapat memiliki satu diskon manual. Alasan wajib diisi."_s, this));

    QFormLayout* form = make_dialog_form();
    mode_combo_ = new QComboBox(this);
    mode_combo_->setObjectName(u"manualDiscountModeCombo"_s);
    mode_combo_->setMinimumHeight(kFormFieldHeight);
    mode_combo_->addItem(u"Nominal"_s, kDiscountModeNominal.toString());
    mode_combo_->addItem(u"Persen"_s, kDiscountModePercent.toString());
    add_form_row(form, u"Mode"_s, mode_combo_);
    value_edit_ = form_edit(u"manualDiscountValueEdit"_s, QString(), this);
    // Allows up to 12 integer digits and an optional point or comma with up to two decimals,
    // including partial states such as "12," while typing.
    value_edit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"^\\d{0,12}([.,]\\d{0,2})?$"_s), value_edit_));
    add_form_row(form, u"Nilai"_s, value_edit_);
    reason_edit_ = form_edit(u"manualDiscountReasonEdit"_s, u"Wajib"_s, this);
    reason_edit_->setMaxLength(kReasonLimit);
    add_form_row(form, u"Alasan"_s, reason_edit_);
    body_layout()->addLayout(form);

    auto* card = new BaseCard(QString(), this);
    card->setObjectName(u"manualDiscountPreviewCard"_s);
    preview_label_ = wrapped_label(kIncompletePreview, card);
    preview_label_->setObjectName(u"manualDiscountPreviewLabel"_s);
    card->body_layout()->addWidget(preview_label_);
    body_layout()->addWidget(card);
    message_label_ = danger_label(u"manualDiscountMessageLabel"_s, this);
    body_layout()->addWidget(message_label_);
    body_layout()->addStretch(1);

    const FooterButtons buttons = add_footer_buttons(this, u"manualDiscountCancelButton"_s, u"Terapkan"_s,
                                                     u"manualDiscountApplyButton"_s);
    apply_button_ = buttons.confirm;

    // The mode is trimmed and upper-cased before it is matched against the combo data. An
    // unmatched mode leaves the combo on Nominal, and its value is shown as digits.
    if (current) {
        const QString mode = current->discount_mode.trimmed().toUpper();
        const int index = mode_combo_->findData(mode);
        if (index >= 0) mode_combo_->setCurrentIndex(index);
        value_edit_->setText(format_value(mode, current->requested_value));
        reason_edit_->setText(current->reason);
    }

    // Connected only after prefilling, so the setText calls above trigger no previews; the single
    // refresh_preview below covers them.
    connect(mode_combo_, &QComboBox::currentIndexChanged, this, &ManualDiscountDialog::refresh_preview);
    connect(value_edit_, &QLineEdit::textChanged, this, &ManualDiscountDialog::refresh_preview);
    connect(reason_edit_, &QLineEdit::textChanged, this, &ManualDiscountDialog::refresh_preview);
    connect(apply_button_, &QPushButton::clicked, this, &ManualDiscountDialog::apply);
    // Enter in the reason field applies, the same as the apply button.
    connect(reason_edit_, &QLineEdit::returnPressed, this, &ManualDiscountDialog::apply);
    refresh_preview();
    value_edit_->setFocus();
}

ManualDiscountDialog::Typed ManualDiscountDialog::typed_request() const {
    const QString mode = mode_combo_->currentData().toString();
    Typed typed;
    // parse_value may throw before resolve runs; the reason is stored trimmed.
    typed.request = {mode, parse_value(mode, value_edit_->text()), reason_edit_->text().trimmed()};
    typed.resolution = ManualDiscountModel::resolve(items_, typed.request);
    return typed;
}

void ManualDiscountDialog::refresh_preview() {
    try {
        const DiscountResolution resolution = typed_request().resolution;
        preview_label_->setText(u"Subtotal: %1\nDiskon: -%2\nTotal setelah diskon: %3"_s.arg(
            rupiah(resolution.gross_subtotal), rupiah(resolution.resolved_discount_amount),
            rupiah(resolution.net_total)));
        message_label_->clear();
    } catch (const TalvorError& error) {
        preview_label_->setText(kIncompletePreview);
        message_label_->setText(error.message());
    }
}

void ManualDiscountDialog::apply() {
    try {
        request_ = typed_request().request;
    } catch (const TalvorError& error) {
        message_label_->setText(error.message());
        return;
    }
    accept();
}

}  // namespace talvor::ui
