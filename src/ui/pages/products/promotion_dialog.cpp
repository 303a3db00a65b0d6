/*
 * Lets the user create, edit and deactivate the promotion rules of one product. The constructor
 * builds the form, wires the signals and calls reload_rules. reload_rules fills the rule combo
 * with a new-rule entry followed by the product's rules, then calls choose_rule, which copies the
 * chosen rule, or blank defaults, into the editors. update_mode and update_preview keep the value
 * hint and the per-unit price preview in step with the mode, unit and value fields. save and
 * deactivate pass the form to the promotion service, emit rules_changed and reload the list; a
 * failure is reported and the dialog stays open. Times are edited as shop wall-clock time and
 * turned back into UTC instants when saving.
 */
#include "ui/pages/products/promotion_dialog.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "services/product_promotion_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/dialogs/pricing_dialog_parts.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/pricing_entry.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/wheel_safe_spin_box.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Used both as the window title and as the title of every message box the dialog shows.
const QString kTitle = u"Promo Produk"_s;

// Each item shows its text and stores its key as item data. The dialog reads the key back with
// currentData and finds an item with findData.
QComboBox* choice_combo(const QString& object_name, const std::vector<std::pair<QString, QString>>& items,
                        QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(object_name);
    box->setMinimumHeight(kFormFieldHeight);
    for (const auto& [text, key] : items)
        box->addItem(text, key);
    return box;
}

// An unknown key makes findData return -1, which falls back to the first item. For example, a rule
// saved for the pack unit shows the base unit when the product offers no pack entry.
void select_key(QComboBox* box, const QString& key) {
    box->setCurrentIndex(std::max(0, box->findData(key)));
}

// The editors show the shop's wall clock: the instant moved by the zone's offset and labelled UTC, so
// the computer's own zone never shifts it.
QDateTime wall_clock(const QDateTime& utc_instant) {
    QDateTime shown = utc_instant.toUTC().addSecs(kLocalOffsetSeconds);
    shown.setTimeSpec(Qt::UTC);
    return shown;
}

// Reverses wall_clock. A time shown and saved without edits keeps the same instant.
QDateTime utc_instant(const QDateTime& wall) {
    QDateTime instant = wall;
    instant.setTimeSpec(Qt::UTC);
    return instant.addSecs(-kLocalOffsetSeconds);
}

// Tab leaves the field instead of walking its day, month, year, hour and minute: the form is filled
// with the keyboard, and the arrow keys still move between the parts.
class FormDateTimeEdit : public QDateTimeEdit {
  public:
    using QDateTimeEdit::QDateTimeEdit;

  protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QDateTimeEdit* instant_edit(const QString& object_name, QWidget* parent) {
    auto* edit = new FormDateTimeEdit(parent);
    edit->setObjectName(object_name);
    // The UTC spec matches the UTC-labelled wall-clock values, so the editor shows them without a
    // second shift.
    edit->setTimeSpec(Qt::UTC);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"dd/MM/yyyy HH:mm"_s);
    edit->setMinimumHeight(kFormFieldHeight);
    return edit;
}

WheelSafeSpinBox* number_spin(const QString& object_name, int minimum, int maximum, QWidget* parent) {
    auto* spin = new WheelSafeSpinBox(parent);
    spin->setObjectName(object_name);
    spin->setRange(minimum, maximum);
    spin->setMinimumHeight(kFormFieldHeight);
    return spin;
}

}  // namespace

PromotionDialog::PromotionDialog(const ProductPromotionService& service, Product product, QWidget* parent)
    : BaseDialog(kTitle, parent), service_(service), product_(std::move(product)) {
    setObjectName(u"promotionDialog"_s);
    set_responsive_size(600, 680);
    setMinimumSize(560, 620);

    auto* heading = wrapped_label(u"Promo Produk — "_s + product_.name, this);
    heading->setObjectName(u"promotionHeading"_s);
    heading->setStyleSheet(u"font-weight: 700;"_s);
    body_layout()->addWidget(heading);

    rule_combo_ = new QComboBox(this);
    rule_combo_->setObjectName(u"promotionRuleCombo"_s);
    rule_combo_->setMinimumHeight(kFormFieldHeight);
    body_layout()->addWidget(rule_combo_);

    QFormLayout* form = make_dialog_form();
    code_edit_ = form_edit(u"promotionCodeEdit"_s, {}, this);
    name_edit_ = form_edit(u"promotionNameEdit"_s, {}, this);
    description_edit_ = new QPlainTextEdit(this);
    description_edit_->setObjectName(u"promotionDescriptionEdit"_s);
    description_edit_->setTabChangesFocus(true);
    description_edit_->setMaximumHeight(64);
    // The pack choice is offered only when the product names a pack unit and a pack holds more
    // than one base unit; otherwise only the base unit can be chosen.
    std::vector<std::pair<QString, QString>> units = {{u"Satuan dasar"_s, kUnitKeyBase.toString()}};
    if (!product_.pack_unit.trimmed().isEmpty() && product_.pack_qty > 1)
        units.emplace_back(u"Kemasan"_s, kUnitKeyPack.toString());
    unit_combo_ = choice_combo(u"promotionUnitCombo"_s, units, this);
    scope_combo_ = choice_combo(
        u"promotionScopeCombo"_s,
        {{u"Semua pelanggan"_s, u"ALL"_s}, {u"Member"_s, u"MEMBER"_s}, {u"Non-member"_s, u"NON_MEMBER"_s}},
        this);
    mode_combo_ =
        choice_combo(u"promotionModeCombo"_s,
                     {{u"Nominal per satuan"_s, u"NOMINAL"_s}, {u"Persentase"_s, u"PERCENT"_s}}, this);
    value_edit_ = form_edit(u"promotionValueEdit"_s, {}, this);
    minimum_spin_ = number_spin(u"promotionMinimumSpin"_s, 1, 999999, this);
    starts_edit_ = instant_edit(u"promotionStartsEdit"_s, this);
    ends_edit_ = instant_edit(u"promotionEndsEdit"_s, this);
    priority_spin_ = number_spin(u"promotionPrioritySpin"_s, -999999, 999999, this);
    preview_label_ = value_label(u"promotionPreviewLabel"_s, {}, this);
    add_form_row(form, u"Kode"_s, code_edit_);
    add_form_row(form, u"Nama"_s, name_edit_);
    add_form_row(form, u"Deskripsi"_s, description_edit_);
    add_form_row(form, u"Satuan"_s, unit_combo_);
    add_form_row(form, u"Pelanggan"_s, scope_combo_);
    add_form_row(form, u"Mode"_s, mode_combo_);
    add_form_row(form, u"Nilai"_s, value_edit_);
    add_form_row(form, u"Jumlah Minimum"_s, minimum_spin_);
    add_form_row(form, u"Mulai"_s, starts_edit_);
    add_form_row(form, u"Selesai"_s, ends_edit_);
    add_form_row(form, u"Prioritas"_s, priority_spin_);
    add_form_row(form, u"Pratinjau per Satuan"_s, preview_label_);
    body_layout()->addLayout(form);
    body_layout()->addStretch(1);

    const RuleFooterButtons buttons = add_rule_footer(this, u"promotion"_s, u"Tutup"_s);
    deactivate_button_ = buttons.deactivate;
    save_button_ = buttons.save;

    // Each rule pick refills the form. reload_rules blocks this signal while it rebuilds the list,
    // and calls choose_rule itself at the end.
    connect(rule_combo_, &QComboBox::currentIndexChanged, this, &PromotionDialog::choose_rule);
    connect(unit_combo_, &QComboBox::currentIndexChanged, this, &PromotionDialog::update_preview);
    // A mode change goes through update_mode, so the placeholder changes before the preview is
    // refreshed.
    connect(mode_combo_, &QComboBox::currentIndexChanged, this, &PromotionDialog::update_mode);
    connect(value_edit_, &QLineEdit::textChanged, this, &PromotionDialog::update_preview);
    connect(save_button_, &QPushButton::clicked, this, &PromotionDialog::save);
    connect(deactivate_button_, &QPushButton::clicked, this, &PromotionDialog::deactivate);
    // Enter in any single-line field saves, just as the save button does.
    for (QLineEdit* edit : {code_edit_, name_edit_, value_edit_})
        connect(edit, &QLineEdit::returnPressed, this, &PromotionDialog::save);

    scroll_to_focus(this);
    reload_rules();
    rule_combo_->setFocus();
}

// The new-rule entry carries no item data, so it gives nullopt. choose_rule turns that into an
// empty form.
std::optional<std::int64_t> PromotionDialog::selected_rule_id() const {
    const QVariant id = rule_combo_->currentData();
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

QString PromotionDialog::unit_key() const {
    return unit_combo_->currentData().toString();
}
QString PromotionDialog::mode() const {
    return mode_combo_->currentData().toString();
}

// A failed load is reported and leaves rules_ empty, so only the new-rule entry is offered.
void PromotionDialog::reload_rules(std::optional<std::int64_t> select) {
    rules_.clear();
    try {
        rules_ = service_.list_rules(product_.id, true);
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"promotion_load"_s}, error);
    }
    // Without the blocker, clear and each addItem could fire choose_rule against a half-built
    // list. The blocker ends with this function, after choose_rule has run once.
    const QSignalBlocker blocker(rule_combo_);
    rule_combo_->clear();
    rule_combo_->addItem(u"Promo baru"_s);
    for (const PromotionRule& rule : rules_) {
        rule_combo_->addItem(rule.promo_code + u" — "_s + rule.name + u" ("_s +
                                 (rule.is_active ? u"Aktif"_s : u"Nonaktif"_s) + u')',
                             QVariant::fromValue<qint64>(rule.id));
    }
    // An id that is no longer listed makes findData return -1, and so does the lack of a select;
    // both fall back to the new-rule entry at index 0.
    const int index = select ? rule_combo_->findData(QVariant::fromValue<qint64>(*select)) : 0;
    rule_combo_->setCurrentIndex(std::max(0, index));
    choose_rule();
}

// A null id, or an id whose rule is no longer in rules_, leads to fill_new.
void PromotionDialog::choose_rule() {
    const std::optional<std::int64_t> id = selected_rule_id();
    const auto found = std::find_if(rules_.cbegin(), rules_.cend(),
                                    [&](const PromotionRule& rule) { return id && rule.id == *id; });
    if (found == rules_.cend()) {
        fill_new();
    } else {
        fill_from(*found);
    }
}

void PromotionDialog::fill_new() {
    code_edit_->clear();
    name_edit_->clear();
    description_edit_->clear();
    unit_combo_->setCurrentIndex(0);
    scope_combo_->setCurrentIndex(0);
    mode_combo_->setCurrentIndex(0);
    value_edit_->clear();
    minimum_spin_->setValue(1);
    priority_spin_->setValue(0);
    QDateTime now = utc_now();
    // Drops seconds and milliseconds, so the start falls on a whole minute, matching the editor's
    // minute display.
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    starts_edit_->setDateTime(wall_clock(now));
    // By default the rule ends one calendar month after it starts.
    ends_edit_->setDateTime(wall_clock(now).addMonths(1));
    // A new rule has nothing to deactivate.
    deactivate_button_->setVisible(false);
    // Called directly because the mode index may not have changed, in which case no signal would
    // refresh the hint and the preview.
    update_mode();
}

void PromotionDialog::fill_from(const PromotionRule& rule) {
    code_edit_->setText(rule.promo_code);
    name_edit_->setText(rule.name);
    description_edit_->setPlainText(rule.description.value_or(QString()));
    select_key(unit_combo_, rule.sale_unit);
    select_key(scope_combo_, rule.customer_scope);
    {
        // Stops update_mode from running with the previous rule's value text. It runs once, at the
        // end of this function.
        const QSignalBlocker blocker(mode_combo_);
        select_key(mode_combo_, rule.discount_mode);
    }
    // A percentage is shown through format_percent; a nominal amount is shown as a plain integer.
    value_edit_->setText(rule.discount_mode == u"PERCENT"_s
                             ? pricing_entry::format_percent(rule.requested_value)
                             : QString::number(rule.requested_value));
    // Stored values outside a spin box's range are clamped to that range by setValue.
    minimum_spin_->setValue(static_cast<int>(rule.minimum_qty));
    priority_spin_->setValue(static_cast<int>(rule.priority));
    // A time that fails to parse leaves the editor showing its previous value.
    if (const auto starts = parse_db_datetime(rule.starts_at)) starts_edit_->setDateTime(wall_clock(*starts));
    if (const auto ends = parse_db_datetime(rule.ends_at)) ends_edit_->setDateTime(wall_clock(*ends));
    // Only an active rule can be deactivated.
    deactivate_button_->setVisible(rule.is_active);
    update_mode();
}

void PromotionDialog::update_mode() {
    value_edit_->setPlaceholderText(mode() == u"PERCENT"_s ? u"Persentase, contoh 10 untuk 10%"_s
                                                           : u"Nominal rupiah"_s);
    update_preview();
}

// Shows the saving per selected unit, then the price after the promotion. Any ValueError on the
// way, for example an empty value, shows a dash instead.
void PromotionDialog::update_preview() {
    try {
        const std::int64_t value = pricing_entry::parse_promotion_value(mode(), value_edit_->text());
        const Rupiah regular = ProductMemberPriceModel::regular_price(product_, unit_key());
        const Rupiah saving = ProductPromotionModel::unit_discount(mode(), value, regular);
        preview_label_->setText(rupiah(saving) + u" → "_s + rupiah(regular - saving));
    } catch (const ValueError&) {
        preview_label_->setText(u"—"_s);
    }
}

void PromotionDialog::save() {
    std::int64_t value = 0;
    try {
        // The value is checked before anything else, so a bad entry never reaches the cost check
        // or the service.
        value = pricing_entry::parse_promotion_value(mode(), value_edit_->text());
    } catch (const ValueError& error) {
        warning(this, kTitle, error.message());
        value_edit_->setFocus();
        return;
    }
    const Rupiah regular = ProductMemberPriceModel::regular_price(product_, unit_key());
    const Rupiah after = regular - ProductPromotionModel::unit_discount(mode(), value, regular);
    // Compares the discounted price with the unit cost for the same sale unit, and asks before
    // saving a loss-making price.
    if (after < ProductMemberPriceModel::unit_cost(product_, unit_key()) &&
        !confirm(this, u"Promo Berpotensi Rugi"_s,
                 u"Harga setelah promo berada di bawah HPP. Tetap simpan?"_s))
        return;

    PromotionRuleValues values;
    values.promo_code = code_edit_->text();
    values.name = name_edit_->text();
    values.description = description_edit_->toPlainText();
    values.product_id = QVariant::fromValue<qint64>(product_.id);
    values.sale_unit = unit_key();
    values.customer_scope = scope_combo_->currentData().toString();
    values.discount_mode = mode();
    values.requested_value = QVariant::fromValue<qint64>(value);
    values.minimum_qty = QVariant::fromValue<qint64>(minimum_spin_->value());
    values.priority = QVariant::fromValue<qint64>(priority_spin_->value());
    // The wall-clock times in the editors are turned back into UTC instants before they are
    // stored.
    values.starts_at = to_db_string(utc_instant(starts_edit_->dateTime()));
    values.ends_at = to_db_string(utc_instant(ends_edit_->dateTime()));

    // The button stays disabled for the whole service call and is enabled again on every path out.
    save_button_->setEnabled(false);
    try {
        // Passes nullopt while the new-rule entry is selected, and the selected rule's id when
        // editing one.
        service_.save(values, selected_rule_id());
        save_button_->setEnabled(true);
        emit rules_changed();
        reload_rules();
        information(this, kTitle, u"Promo berhasil disimpan."_s);
        rule_combo_->setFocus();
        return;
    } catch (const IntegrityError&) {
        // The one constraint a valid form can still meet: the code is unique over every rule.
        warning(this, kTitle, u"Kode promo sudah digunakan. Gunakan kode lain."_s);
        code_edit_->setFocus();
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"promotion_save"_s}, error);
    }
    save_button_->setEnabled(true);
}

void PromotionDialog::deactivate() {
    const std::optional<std::int64_t> id = selected_rule_id();
    // Does nothing on the new-rule entry; a cancelled reason prompt also stops here.
    if (!id) return;
    const std::optional<QString> reason = text_input(this, u"Nonaktifkan Promo"_s, u"Alasan wajib:"_s);
    if (!reason) return;
    try {
        // On failure the list is not reloaded, so the form keeps the user's current state.
        service_.deactivate(*id, *reason);
        emit rules_changed();
        reload_rules();
        rule_combo_->setFocus();
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"promotion_deactivate"_s}, error);
    }
}

}  // namespace talvor::ui
