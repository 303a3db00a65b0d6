/*
 * Turns an action context, a JSON object, into readable summary lines, and runs the PIN dialog
 * that asks the authorization service to approve that action. The helpers read fields tolerantly:
 * missing, null or blank values show as "-", numbers may arrive as strings or JSON numbers, and
 * codes are title-cased. Each attempt sends the whole context to the service. A failure is shown
 * in the message label, and only a success stores the authorization and accepts. The PIN field is
 * cleared at each attempt and whenever the dialog hides.
 */
#include "ui/dialogs/supervisor_pin_dialog.h"

#include <QFormLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "ui/dialogs/dialog_form.h"
#include "ui/utils/user_error.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "utils/labels.h"
#include "utils/logging.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kFixedWidth = 560;

const QString kDash = u"-"_s;

// A string of only whitespace counts as absent, just like null or undefined.
bool is_absent(const QJsonValue& value) {
    return value.isNull() || value.isUndefined() ||
           (value.isString() && value.toString().trimmed().isEmpty());
}

// Strings are parsed with toLongLong(), so a non-numeric string yields 0; other values go through
// to_display_integer().
std::int64_t integer_of(const QJsonValue& value) {
    if (value.isString()) return value.toString().trimmed().toLongLong();
    return to_display_integer(value.toVariant());
}

// Numbers go through integer_of(), so a JSON double is shown as an integer; arrays and objects
// show "-".
QString text_of(const QJsonValue& value) {
    if (is_absent(value)) return kDash;
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? u"Ya"_s : u"Tidak"_s;
    if (value.isDouble()) return QString::number(integer_of(value));
    return kDash;
}

QString money_of(const QJsonValue& value) {
    return is_absent(value) ? kDash : rupiah(integer_of(value));
}

// "LISTRIK_AIR" -> "Listrik Air".
QString title_words(const QString& code) {
    // Underscores become spaces, and SkipEmptyParts drops the empty pieces left by repeated
    // separators. Each word keeps its first letter upper-case and the rest lower-case.
    QStringList words = QString(code).replace(u'_', u' ').split(u' ', Qt::SkipEmptyParts);
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

QString code_words(const QJsonValue& value) {
    return is_absent(value) ? kDash : title_words(value.toString());
}

// Positive values get an explicit "+"; zero and negatives are left as number() formats them.
QString signed_number(std::int64_t value) {
    return value > 0 ? u"+"_s + number(value) : number(value);
}

// Hundredths of a percent as "12.50%".
QString percent_of(std::int64_t hundredths) {
    // Sign and magnitude are split so the remainder is never negative. For example, -1250 gives
    // "-", 12 and 50, shown as "-12.50%"; 5 gives "0.05%" because the remainder is zero-padded to
    // two digits.
    const QString sign = hundredths < 0 ? u"-"_s : QString();
    const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    return u"%1%2.%3%"_s.arg(sign).arg(magnitude / 100).arg(magnitude % 100, 2, 10, QChar(u'0'));
}

QStringList expense_lines(const QJsonObject& context) {
    // The shift id is read once because it is used both for the absence test and for the "#" text.
    const QJsonValue shift = context.value(u"shift_id"_s);
    return {
        u"Pengeluaran operasional yang akan diposting:"_s,
        u"Kategori: "_s + code_words(context.value(u"category_code"_s)),
        u"Deskripsi: "_s + text_of(context.value(u"description"_s)),
        u"Penerima: "_s + text_of(context.value(u"payee"_s)),
        u"Nominal: "_s + money_of(context.value(u"amount"_s)),
        u"Metode: "_s + (is_absent(context.value(u"payment_method"_s))
                             ? kDash
                             : payment_method_label(context.value(u"payment_method"_s).toString())),
        u"Referensi: "_s + text_of(context.value(u"reference_number"_s)),
        u"Shift: "_s + (is_absent(shift) ? kDash : u"#"_s + text_of(shift)),
    };
}

QStringList discount_lines(const QJsonObject& context) {
    // After trimming and upper-casing, any mode other than PERCENT, including a missing one, is
    // treated as a fixed amount.
    const bool percent = context.value(u"discount_mode"_s).toString().trimmed().toUpper() == u"PERCENT"_s;
    const QJsonValue requested = context.value(u"requested_value"_s);
    // In percent mode the requested value is read as hundredths of a percent; otherwise it is
    // shown as money.
    const QString value = is_absent(requested) ? kDash
                          : percent            ? percent_of(integer_of(requested))
                                               : money_of(requested);
    // A missing flag counts as no loss, so the neutral line is shown.
    const bool loss = context.value(u"loss_warning"_s).toBool(false);
    return {
        u"Diskon manual yang akan disetujui:"_s,
        u"Subtotal: "_s + money_of(context.value(u"gross_subtotal"_s)),
        u"Mode/Nilai: "_s + (percent ? u"Persen"_s : u"Nominal"_s) + u" — "_s + value,
        u"Diskon final: "_s + money_of(context.value(u"resolved_discount_amount"_s)),
        u"Total setelah diskon: "_s + money_of(context.value(u"net_total"_s)),
        u"Alasan: "_s + text_of(context.value(u"reason"_s)),
        loss ? u"PERINGATAN: diskon berpotensi membuat transaksi merugi."_s
             : u"Diskon tidak menampilkan harga modal atau angka laba kepada kasir."_s,
    };
}

QStringList adjustment_lines(const QJsonObject& context) {
    QStringList lines{u"Penyesuaian stok yang akan diotorisasi:"_s};
    // A missing or non-array items field yields no item lines; only the reason line follows.
    for (const QJsonValue& entry : context.value(u"items"_s).toArray()) {
        const QJsonObject item = entry.toObject();
        lines.append(u"• "_s + text_of(item.value(u"product_name"_s)) + u" | "_s +
                     number(integer_of(item.value(u"qty_before"_s))) + u" → "_s +
                     number(integer_of(item.value(u"qty_after"_s))) + u" ("_s +
                     signed_number(integer_of(item.value(u"qty_delta"_s))) + u") | "_s +
                     money_of(item.value(u"value_delta"_s)) + u" | "_s +
                     code_words(item.value(u"adjustment_type"_s)));
    }
    lines.append(u"Alasan: "_s + text_of(context.value(u"reason"_s)));
    return lines;
}

QStringList return_lines(const QJsonObject& context) {
    QStringList lines{u"Invoice: "_s + text_of(context.value(u"invoice"_s))};
    for (const QJsonValue& entry : context.value(u"items"_s).toArray()) {
        const QJsonObject item = entry.toObject();
        const std::int64_t qty = integer_of(item.value(u"qty"_s));
        const std::int64_t amount = integer_of(item.value(u"return_amount"_s));
        // The unit price is derived as amount divided by qty, with qty floored at 1. For example,
        // 3 items returning 45,000 show 15,000 each, and a qty of 0 shows the whole amount as the
        // unit price.
        lines.append(u"• "_s + text_of(item.value(u"product_name"_s)) + u" — "_s + number(qty) + u" × "_s +
                     rupiah(amount / std::max<std::int64_t>(qty, 1)) + u" = "_s + rupiah(amount));
    }
    const QJsonValue method = context.value(u"actual_refund_method"_s);
    lines.append(u"Nilai retur: "_s + money_of(context.value(u"total_return_amount"_s)));
    lines.append(u"Pengurangan hutang: "_s + money_of(context.value(u"debt_reduction_amount"_s)));
    lines.append(u"Refund aktual: "_s + money_of(context.value(u"actual_refund_amount"_s)));
    // An absent refund method is labelled as a debt reduction instead of a payment method.
    lines.append(u"Metode refund: "_s +
                 (is_absent(method) ? u"Pengurangan Hutang"_s : payment_method_label(method.toString())));
    return lines;
}

}  // namespace

// Any action that matches none of the first three, including a missing one, is summarised as a
// return.
QStringList supervisor_summary_lines(const QJsonObject& context) {
    const QString action = context.value(u"action"_s).toString().trimmed();
    if (action == SupervisorAuthorizationService::kOperatingExpensePost) return expense_lines(context);
    if (action == SupervisorAuthorizationService::kManualDiscountApply) return discount_lines(context);
    if (action == SupervisorAuthorizationService::kStockAdjustment) return adjustment_lines(context);
    return return_lines(context);
}

SupervisorPinDialog::SupervisorPinDialog(UserRef operator_session, QJsonObject context,
                                         SupervisorAuthorizationService& service, QWidget* parent)
    : BaseDialog(u"Otorisasi Supervisor"_s, parent),
      operator_session_(std::move(operator_session)),
      context_(std::move(context)),
      service_(service) {
    setObjectName(u"supervisorPinDialog"_s);
    set_responsive_size(560, 620);
    // The fixed width keeps the wrapped summary lines from reflowing the dialog.
    set_fixed_width(kFixedWidth);
    build_form();
    username_edit_->setFocus();
}

void SupervisorPinDialog::build_form() {
    body_layout()->addWidget(wrapped_label(
        u"Masukkan username ADMIN dan Supervisor PIN untuk menyetujui satu tindakan sensitif ini."_s, this));

    // Product names and reasons in the context are typed by users: plain text only.
    auto* card = new BaseCard({}, this);
    card->setMinimumHeight(150);
    summary_label_ = new QLabel(supervisor_summary_lines(context_).join(u'\n'), card);
    summary_label_->setObjectName(u"supervisorSummaryLabel"_s);
    summary_label_->setTextFormat(Qt::PlainText);
    summary_label_->setWordWrap(true);
    summary_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    card->body_layout()->addWidget(summary_label_);
    body_layout()->addWidget(card);

    QFormLayout* form = make_dialog_form();
    username_edit_ = form_edit(u"supervisorUsernameEdit"_s, u"Username admin"_s, this);
    pin_edit_ = pin_edit(u"supervisorPinEdit"_s, u"6 digit"_s, this);
    const QJsonValue reason = context_.value(u"reason"_s);
    // A non-string or blank reason shows as "-". The field is read-only because the reason belongs
    // to the context being approved.
    const QString reason_text = reason.isString() ? reason.toString().trimmed() : QString();
    reason_edit_ = form_edit(u"supervisorReasonEdit"_s, {}, this);
    reason_edit_->setText(reason_text.isEmpty() ? u"-"_s : reason_text);
    reason_edit_->setReadOnly(true);
    add_form_row(form, u"Username Admin"_s, username_edit_);
    add_form_row(form, u"Supervisor PIN"_s, pin_edit_);
    add_form_row(form, u"Alasan Tindakan"_s, reason_edit_);
    body_layout()->addLayout(form);

    message_label_ = danger_label(u"supervisorMessageLabel"_s, this);
    body_layout()->addWidget(message_label_);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"supervisorCancelButton"_s, u"Otorisasi"_s, u"supervisorApproveButton"_s);
    cancel_button_ = buttons.cancel;
    approve_button_ = buttons.confirm;

    connect(approve_button_, &QPushButton::clicked, this, &SupervisorPinDialog::approve);
    // Only Enter in the PIN field approves; Enter in the username field does not.
    connect(pin_edit_, &QLineEdit::returnPressed, this, &SupervisorPinDialog::approve);
}

void SupervisorPinDialog::approve() {
    // The PIN is copied out and the field cleared before the call, so it is gone whether the
    // attempt succeeds, fails or throws.
    const QString pin = pin_edit_->text();
    pin_edit_->clear();
    SupervisorAuthorizeResult result;
    try {
        // Each request field is read from the context, which is also passed whole. record_id goes
        // as the raw JSON value.
        result =
            service_.authorize(username_edit_->text(), pin, context_.value(u"action"_s).toString(),
                               context_.value(u"module"_s).toString(),
                               context_.value(u"record_type"_s).toString(), context_.value(u"record_id"_s),
                               operator_session_, context_.value(u"reason"_s).toString(), context_);
    } catch (const std::exception& error) {
        // An exception becomes a user message, with the generic failure text as fallback, and is
        // then handled like a refused attempt.
        result.message = user_error_message(u"supervisor_authorize"_s, error,
                                            SupervisorAuthorizationService::GENERIC_FAILURE);
    }
    // Success needs both ok and an authorization. If either is missing, the dialog stays open and
    // shows the service's message, or the generic text when none was given.
    if (!result.ok || !result.authorization) {
        message_label_->setText(result.message.value_or(SupervisorAuthorizationService::GENERIC_FAILURE));
        pin_edit_->setFocus();
        return;
    }
    // Stored before accept(), so a caller that reads authorization() after the dialog closes finds
    // it.
    authorization_ = result.authorization;
    message_label_->clear();
    accept();
}

void SupervisorPinDialog::hideEvent(QHideEvent* event) {
    // The QPointer check covers a hide after the field is gone. Hiding also happens on accept,
    // cancel and close, so the PIN is wiped then too.
    if (pin_edit_) pin_edit_->clear();
    BaseDialog::hideEvent(event);
}

}  // namespace talvor::ui
