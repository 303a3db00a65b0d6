/*
 * Edits the member price of one product for one sale unit at a time. Each change of unit reloads
 * the stored rule from the service and refreshes the regular price, the price field, the status
 * and the deactivate button. Typing recomputes the saving against the regular price. Save and
 * deactivate write through the service, emit rules_changed and close on success. After reporting a
 * failure, they leave the dialog open.
 */
#include "ui/pages/products/member_price_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "services/product_member_price_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/dialogs/pricing_dialog_parts.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/pricing_entry.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kTitle = u"Harga Member"_s;

}  // namespace

MemberPriceDialog::MemberPriceDialog(const ProductMemberPriceService& service, Product product,
                                     QWidget* parent)
    : BaseDialog(u"Harga Khusus Member"_s, parent), service_(service), product_(std::move(product)) {
    setObjectName(u"memberPriceDialog"_s);
    set_responsive_size(480, 440);
    setMinimumWidth(440);

    auto* heading = wrapped_label(u"Harga Member — "_s + product_.name, this);
    heading->setObjectName(u"memberPriceHeading"_s);
    heading->setStyleSheet(u"font-weight: 700;"_s);
    body_layout()->addWidget(heading);

    QFormLayout* form = make_dialog_form();
    unit_combo_ = new QComboBox(this);
    unit_combo_->setObjectName(u"memberPriceUnitCombo"_s);
    unit_combo_->setMinimumHeight(kFormFieldHeight);
    // A blank base unit is shown as pcs.
    const QString base_unit =
        product_.base_unit.trimmed().isEmpty() ? u"pcs"_s : product_.base_unit.trimmed();
    unit_combo_->addItem(u"Satuan dasar ("_s + base_unit + u')', kUnitKeyBase.toString());
    // The pack choice appears only with a named pack unit and a pack quantity above 1.
    if (!product_.pack_unit.trimmed().isEmpty() && product_.pack_qty > 1)
        unit_combo_->addItem(u"Kemasan ("_s + product_.pack_unit.trimmed() + u')', kUnitKeyPack.toString());
    regular_label_ = value_label(u"memberPriceRegularLabel"_s, {}, this);
    price_edit_ = form_edit(u"memberPriceEdit"_s, u"Nominal rupiah"_s, this);
    saving_label_ = value_label(u"memberPriceSavingLabel"_s, {}, this);
    status_label_ = value_label(u"memberPriceStatusLabel"_s, {}, this);
    add_form_row(form, u"Satuan"_s, unit_combo_);
    add_form_row(form, u"Harga reguler"_s, regular_label_);
    add_form_row(form, u"Harga member"_s, price_edit_);
    add_form_row(form, u"Penghematan"_s, saving_label_);
    add_form_row(form, u"Status"_s, status_label_);
    body_layout()->addLayout(form);
    body_layout()->addStretch(1);

    const RuleFooterButtons buttons = add_rule_footer(this, u"memberPrice"_s, u"Batal"_s);
    deactivate_button_ = buttons.deactivate;
    save_button_ = buttons.save;

    connect(unit_combo_, &QComboBox::currentIndexChanged, this, &MemberPriceDialog::load_unit);
    connect(price_edit_, &QLineEdit::textChanged, this, &MemberPriceDialog::update_saving);
    connect(price_edit_, &QLineEdit::returnPressed, this, &MemberPriceDialog::save);
    connect(save_button_, &QPushButton::clicked, this, &MemberPriceDialog::save);
    connect(deactivate_button_, &QPushButton::clicked, this, &MemberPriceDialog::deactivate);
    scroll_to_focus(this);
    // The first addItem set index 0 before currentIndexChanged was connected, so the first unit
    // has to be loaded by hand.
    load_unit();
    price_edit_->setFocus();
}

QString MemberPriceDialog::unit_key() const {
    return unit_combo_->currentData().toString();
}

void MemberPriceDialog::load_unit() {
    regular_label_->setText(rupiah(ProductMemberPriceModel::regular_price(product_, unit_key())));
    // Cleared first, so a failed load shows the unit as not set instead of the previous unit's
    // rule.
    rule_.reset();
    try {
        rule_ = service_.get_rule(product_.id, unit_key());
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"member_price_load"_s}, error);
    }
    price_edit_->setText(rule_ ? QString::number(rule_->member_price) : QString());
    status_label_->setText(!rule_ ? u"Belum diatur"_s : rule_->is_active ? u"Aktif"_s : u"Nonaktif"_s);
    // Deactivation is offered only for an existing rule that is still active.
    deactivate_button_->setVisible(rule_ && rule_->is_active);
    update_saving();
}

void MemberPriceDialog::update_saving() {
    const std::optional<Rupiah> price = pricing_entry::digits_amount(price_edit_->text());
    // When digits_amount yields no amount, a dash replaces the saving.
    if (!price) {
        saving_label_->setText(u"—"_s);
        return;
    }
    // Example: regular 10000 and member 8500 give a saving of 1500. A member price above the
    // regular one gives a negative saving.
    const Rupiah saving = ProductMemberPriceModel::regular_price(product_, unit_key()) - *price;
    saving_label_->setText(saving == 0 ? u"Tidak memberikan penghematan"_s : rupiah(saving));
}

void MemberPriceDialog::save() {
    const std::optional<Rupiah> price = pricing_entry::digits_amount(price_edit_->text());
    if (!price) {
        warning(this, kTitle, ProductMemberPriceModel::kPriceMessage);
        price_edit_->setFocus();
        return;
    }
    // A price under the unit cost goes through only if the user confirms.
    if (*price < ProductMemberPriceModel::unit_cost(product_, unit_key()) &&
        !confirm(this, u"Harga di Bawah HPP"_s, u"Harga member berada di bawah HPP. Tetap simpan?"_s))
        return;
    // Kept disabled while the service writes.
    save_button_->setEnabled(false);
    try {
        service_.save(product_.id, unit_key(), QVariant::fromValue<qint64>(*price));
        save_button_->setEnabled(true);
        emit rules_changed();
        accept();
        return;
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"member_price_save"_s}, error);
    }
    // Reached only after a failed save; the dialog stays open with the button usable again.
    save_button_->setEnabled(true);
}

void MemberPriceDialog::deactivate() {
    const std::optional<QString> reason = text_input(this, u"Nonaktifkan Harga Member"_s, u"Alasan wajib:"_s);
    // Cancelling the reason prompt changes nothing.
    if (!reason) return;
    try {
        service_.deactivate(product_.id, unit_key(), *reason);
        emit rules_changed();
        accept();
    } catch (const std::exception& error) {
        // A failure is reported and the dialog stays open with its current rule.
        report_failure(this, {kTitle, u"member_price_deactivate"_s}, error);
    }
}

}  // namespace talvor::ui
