/*
 * Adds or edits one catalogue product through cards for identity, prices, stock and an optional
 * pack unit. The constructor builds each card and fills the fields when editing. It then refreshes
 * the price-mode row, the markup preview and the pack equivalent, which signal handlers keep
 * current afterwards. Each Field pairs an input with a hidden error label; mark shows or clears
 * the message and a danger border, and correcting the input clears it. save runs validate, collect
 * and a barcode check, then inserts or updates through the service and emits product_saved on
 * success.
 */
#include "ui/pages/products/product_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "database/request_key.h"
#include "models/product_model.h"
#include "services/product_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "ui/widgets/wheel_safe_spin_box.h"
#include "utils/errors.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Spin box ceilings, also quoted in the limit messages set up in build_footer.
constexpr int kMaxStock = 999'999'999;
constexpr int kMaxMarkup = 100'000;
constexpr int kMaxPackContent = 999'999;

// Dynamic property under which mark keeps an input's own style sheet.
const QString kInvalidStyleProperty = u"talvorBaseStyle"_s;

WheelSafeSpinBox* spin_box(const QString& object_name, int minimum, int maximum, QWidget* parent) {
    auto* spin = new WheelSafeSpinBox(parent);
    spin->setObjectName(object_name);
    spin->setRange(minimum, maximum);
    spin->setMinimumHeight(kFormFieldHeight);
    return spin;
}

RupiahLineEdit* money_edit(const QString& object_name, QWidget* parent) {
    auto* edit = new RupiahLineEdit(parent);
    edit->setObjectName(object_name);
    return edit;
}

// The amount typed into a rupiah field (which groups digits with "."), or nullopt when it is not a
// whole amount the catalogue can store.
std::optional<Rupiah> amount_of(const QWidget* input) {
    const auto* edit = qobject_cast<const QLineEdit*>(input);
    // A widget that is not a line edit counts as zero, not as invalid.
    if (!edit) return Rupiah{0};
    // Group dots are removed first, so 1.250.000 is parsed as 1250000.
    return parse_rupiah_amount(QString(edit->text()).remove(u'.'));
}

// A stored REAL price as the form's whole-rupiah field shows it.
Rupiah shown_amount(std::optional<double> stored, RoundingMode mode) {
    // A missing or unroundable stored value shows as 0. Anything above kMaxRupiahAmount is clamped
    // so the field can hold it.
    const Rupiah value = round_real(stored.value_or(0), mode).value_or(0);
    return std::clamp<Rupiah>(value, 0, kMaxRupiahAmount);
}

QLabel* note_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("role", u"helper"_s);
    return label;
}

}  // namespace

Rupiah ProductDialog::suggested_price(Rupiah purchase_price, int markup_percent) {
    // A non-positive purchase price, a negative markup or an overflow in checked_mul all give 0.
    // The callers read 0 as no suggestion.
    if (purchase_price <= 0 || markup_percent < 0) return 0;
    try {
        const Rupiah scaled = checked_mul(purchase_price, Rupiah{100} + markup_percent);
        return round_rupiah(scaled, 100, RoundingMode::HalfUp);
    } catch (const ValueError&) {
        return 0;
    }
}

ProductDialog::ProductDialog(const ProductService& service, std::optional<Product> product, QWidget* parent)
    : BaseDialog(product ? u"Edit Produk"_s : u"Tambah Produk"_s, parent),
      service_(service),
      product_(std::move(product)),
      request_key_(RequestKey::make()) {
    setObjectName(u"productDialog"_s);
    set_responsive_size(640, 760);
    build_identity();
    build_prices();
    build_stock();
    build_pack();
    body_layout()->addStretch(1);
    build_footer();
    align_form_labels(forms_);

    // Filling happens before the refresh calls, so the previews start from the loaded values.
    if (product_) fill_from(*product_);
    update_price_mode();
    update_markup_preview();
    update_pack_equivalent();
    name_.input->setFocus();
}

ProductDialog::Field ProductDialog::add_field(QFormLayout* form, const QString& label, QWidget* input,
                                              const QString& error_name) {
    // The holder takes the input's current parent, then the input moves into the holder above its
    // error label.
    auto* holder = new QWidget(input->parentWidget());
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    input->setParent(holder);
    column->addWidget(input);
    QLabel* error = danger_label(error_name, holder);
    error->hide();
    column->addWidget(error);
    add_form_row(form, label, holder);
    // The label's shortcut focuses the input, not its holder.
    if (auto* caption = qobject_cast<QLabel*>(form->labelForField(holder))) caption->setBuddy(input);
    return {input, error};
}

void ProductDialog::build_identity() {
    auto* card = new BaseCard(u"Informasi Produk"_s, this);
    QFormLayout* form = make_dialog_form();
    barcode_ =
        add_field(form, u"Barcode"_s, form_edit(u"productBarcodeEdit"_s, u"Scan atau ketik barcode"_s, card),
                  u"productBarcodeError"_s);
    name_ = add_field(form, u"Nama Produk"_s,
                      form_edit(u"productNameEdit"_s, u"Nama yang mudah dikenali kasir"_s, card),
                      u"productNameError"_s);
    category_edit_ = form_edit(u"productCategoryEdit"_s, u"Contoh: Sembako"_s, card);
    add_form_row(form, u"Kategori"_s, category_edit_);
    forms_.push_back(form);
    card->body_layout()->addLayout(form);
    body_layout()->addWidget(card);
}

void ProductDialog::build_prices() {
    auto* card = new BaseCard(u"Harga"_s, this);
    QFormLayout* form = make_dialog_form();
    purchase_ = add_field(form, u"Harga Beli per Satuan Dasar"_s, money_edit(u"productPurchaseEdit"_s, card),
                          u"productPurchaseError"_s);
    price_ = add_field(form, u"Harga Jual per Satuan Dasar"_s, money_edit(u"productPriceEdit"_s, card),
                       u"productPriceError"_s);
    // Index 0 is manual and index 1 is markup; update_price_mode and update_markup_preview test
    // for index 1.
    price_mode_ = new WheelSafeComboBox(card);
    price_mode_->setObjectName(u"productPriceModeCombo"_s);
    price_mode_->addItems({u"Manual"_s, u"Hitung dari Markup (%)"_s});
    price_mode_->setMinimumHeight(kFormFieldHeight);
    add_form_row(form, u"Mode Harga Jual"_s, price_mode_);

    markup_row_ = new QWidget(card);
    markup_row_->setObjectName(u"productMarkupRow"_s);
    auto* markup_layout = new QVBoxLayout(markup_row_);
    markup_layout->setContentsMargins(0, 0, 0, 0);
    markup_layout->setSpacing(6);
    auto* markup_line = new QHBoxLayout();
    markup_spin_ = spin_box(u"productMarkupSpin"_s, 0, kMaxMarkup, markup_row_);
    markup_spin_->setSuffix(u" %"_s);
    use_suggestion_ = new BaseButton(u"Gunakan Harga Ini"_s, u"secondary"_s, {}, markup_row_);
    use_suggestion_->setObjectName(u"productUseSuggestionButton"_s);
    markup_line->addWidget(markup_spin_, 1);
    markup_line->addWidget(use_suggestion_);
    markup_layout->addLayout(markup_line);
    // The markup error is built by hand rather than through add_field, because its row also holds
    // the button and the preview.
    markup_ = {markup_spin_, danger_label(u"productMarkupError"_s, markup_row_)};
    markup_.error->hide();
    markup_layout->addWidget(markup_.error);
    markup_preview_ = note_label({}, markup_row_);
    markup_preview_->setObjectName(u"productMarkupPreview"_s);
    markup_layout->addWidget(markup_preview_);
    add_form_row(form, u"Markup"_s, markup_row_);
    price_form_ = form;
    forms_.push_back(form);
    card->body_layout()->addLayout(form);
    body_layout()->addWidget(card);

    connect(price_mode_, &QComboBox::currentIndexChanged, this, [this] {
        update_price_mode();
        update_markup_preview();
    });
    connect(markup_spin_, &QSpinBox::valueChanged, this, [this] { update_markup_preview(); });
    // purchase_.input came from money_edit, so it is a RupiahLineEdit.
    connect(static_cast<RupiahLineEdit*>(purchase_.input), &RupiahLineEdit::valueChanged, this,
            [this] { update_markup_preview(); });
    connect(use_suggestion_, &QPushButton::clicked, this, [this] {
        const Rupiah suggestion =
            suggested_price(amount_of(purchase_.input).value_or(0), markup_spin_->value());
        // Nothing is written when there is no suggestion.
        if (suggestion > 0) static_cast<RupiahLineEdit*>(price_.input)->set_value(suggestion);
    });
}

void ProductDialog::build_stock() {
    auto* card = new BaseCard(u"Stok & Satuan"_s, this);
    QFormLayout* form = make_dialog_form();
    opening_stock_ = spin_box(u"productOpeningStockSpin"_s, 0, kMaxStock, card);
    opening_stock_field_ = add_field(form, u"Stok Awal"_s, opening_stock_, u"productOpeningStockError"_s);
    // Only a new product takes an opening stock; later changes go through the stock ledger.
    if (product_) form->setRowVisible(opening_stock_->parentWidget(), false);
    minimum_stock_ = spin_box(u"productMinimumStockSpin"_s, 0, kMaxStock, card);
    // A new product starts with a minimum of 12; fill_from overwrites this when editing.
    minimum_stock_->setValue(12);
    minimum_stock_field_ = add_field(form, u"Stok Minimum"_s, minimum_stock_, u"productMinimumStockError"_s);
    auto* base_unit = form_edit(u"productBaseUnitEdit"_s, u"pcs / botol / bungkus / sachet"_s, card);
    base_unit->setText(u"pcs"_s);
    base_unit_ = add_field(form, u"Satuan Dasar"_s, base_unit, u"productBaseUnitError"_s);
    forms_.push_back(form);
    card->body_layout()->addLayout(form);
    card->body_layout()->addWidget(
        note_label(u"Perubahan stok berikutnya dilakukan melalui halaman Stok."_s, card));
    body_layout()->addWidget(card);

    connect(base_unit, &QLineEdit::textChanged, this, [this] { update_pack_equivalent(); });
}

void ProductDialog::build_pack() {
    pack_check_ = new QCheckBox(u"Gunakan Satuan Besar / Karton"_s, this);
    pack_check_->setObjectName(u"productPackCheck"_s);
    body_layout()->addWidget(pack_check_);

    auto* card = new BaseCard(u"Satuan Besar"_s, this);
    pack_section_ = card;
    QFormLayout* form = make_dialog_form();
    pack_unit_ = add_field(form, u"Nama satuan besar"_s,
                           form_edit(u"productPackUnitEdit"_s, u"karton / dus / pak / renteng"_s, card),
                           u"productPackUnitError"_s);
    pack_qty_ =
        add_field(form, u"Isi per satuan besar"_s,
                  spin_box(u"productPackQtySpin"_s, 1, kMaxPackContent, card), u"productPackQtyError"_s);
    pack_purchase_ = add_field(form, u"Harga beli satuan besar"_s,
                               money_edit(u"productPackPurchaseEdit"_s, card), u"productPackPurchaseError"_s);

    auto* equivalent = new QWidget(card);
    auto* equivalent_layout = new QVBoxLayout(equivalent);
    equivalent_layout->setContentsMargins(0, 0, 0, 0);
    equivalent_layout->setSpacing(6);
    pack_equivalent_ = note_label({}, equivalent);
    pack_equivalent_->setObjectName(u"productPackEquivalentLabel"_s);
    use_equivalent_ = new BaseButton(QString(), u"secondary"_s, {}, equivalent);
    use_equivalent_->setObjectName(u"productUseEquivalentButton"_s);
    equivalent_layout->addWidget(pack_equivalent_);
    equivalent_layout->addWidget(use_equivalent_, 0, Qt::AlignLeft);
    // Added directly, so this row has no error label.
    form->addRow(u"Biaya setara"_s, equivalent);

    pack_price_ = add_field(form, u"Harga jual satuan besar"_s, money_edit(u"productPackPriceEdit"_s, card),
                            u"productPackPriceError"_s);
    forms_.push_back(form);
    card->body_layout()->addLayout(form);
    body_layout()->addWidget(card);
    // Stays hidden until the pack box is ticked; fill_from ticks it when the product has pack
    // data.
    pack_section_->setVisible(false);

    connect(pack_check_, &QCheckBox::toggled, pack_section_, &QWidget::setVisible);
    connect(static_cast<QSpinBox*>(pack_qty_.input), &QSpinBox::valueChanged, this,
            [this] { update_pack_equivalent(); });
    connect(static_cast<RupiahLineEdit*>(pack_purchase_.input), &RupiahLineEdit::valueChanged, this,
            [this] { update_pack_equivalent(); });
    connect(use_equivalent_, &QPushButton::clicked, this, [this] {
        const Rupiah equivalent = pack_unit_cost(amount_of(pack_purchase_.input).value_or(0),
                                                 static_cast<QSpinBox*>(pack_qty_.input)->value());
        // Only a positive equivalent replaces the base purchase price.
        if (equivalent > 0) static_cast<RupiahLineEdit*>(purchase_.input)->set_value(equivalent);
    });
}

void ProductDialog::build_footer() {
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new BaseButton(u"Batal"_s, u"secondary"_s, {}, this);
    cancel->setObjectName(u"productCancelButton"_s);
    save_button_ = new BaseButton(u"Simpan Produk"_s, u"primary"_s, {}, this);
    save_button_->setObjectName(u"productSaveButton"_s);
    save_button_->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(save_button_);
    add_action_bar(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, &ProductDialog::save);

    // A corrected field loses its mark.
    for (const Field* field :
         {&barcode_, &name_, &purchase_, &price_, &base_unit_, &pack_unit_, &pack_purchase_, &pack_price_}) {
        // textEdited fires only on user typing, not on setText, so filling the form never clears a
        // mark.
        auto* edit = static_cast<QLineEdit*>(field->input);
        // The Field is copied into the lambda, and its error label is the context that ends the
        // connection.
        connect(edit, &QLineEdit::textEdited, field->error, [this, field = *field] {
            if (field.error->isVisible()) mark(field, {});
        });
    }
    for (const Field* field : {&pack_qty_, &markup_, &opening_stock_field_, &minimum_stock_field_}) {
        // valueChanged also fires on setValue, so a programmatic change clears a shown mark too.
        connect(static_cast<QSpinBox*>(field->input), &QSpinBox::valueChanged, field->error,
                [this, field = *field] {
                    if (field.error->isVisible()) mark(field, {});
                });
    }

    // All four money fields share one limit message built from kMaxRupiahAmount.
    const QString max_amount = rupiah(kMaxRupiahAmount);
    for (const Field* money : {&purchase_, &price_, &pack_purchase_, &pack_price_})
        watch_limit(*money, max_amount);
    watch_limit(markup_, RupiahLineEdit::format_digits(QString::number(kMaxMarkup)) + u" %"_s);
    watch_limit(opening_stock_field_, RupiahLineEdit::format_digits(QString::number(kMaxStock)));
    watch_limit(minimum_stock_field_, RupiahLineEdit::format_digits(QString::number(kMaxStock)));
    watch_limit(pack_qty_, RupiahLineEdit::format_digits(QString::number(kMaxPackContent)));
}

void ProductDialog::watch_limit(const Field& field, const QString& limit) {
    const QString message = u"Angka melebihi batas. Maksimal %1."_s.arg(limit);
    const auto show = [this, field, message] { mark(field, message); };
    // The signal is chosen by input type; an input of neither type gets no limit message.
    if (auto* money = qobject_cast<RupiahLineEdit*>(field.input)) {
        connect(money, &RupiahLineEdit::limit_exceeded, field.error, show);
    } else if (auto* spin = qobject_cast<WheelSafeSpinBox*>(field.input)) {
        connect(spin, &WheelSafeSpinBox::limit_exceeded, field.error, show);
    }
}

void ProductDialog::fill_from(const Product& product) {
    static_cast<QLineEdit*>(barcode_.input)->setText(product.barcode.value_or(QString()));
    static_cast<QLineEdit*>(name_.input)->setText(product.name);
    category_edit_->setText(product.category.value_or(QString()));
    // The form holds whole rupiah; a cost derived from a pack keeps its fraction unless the field changes.
    shown_purchase_ = shown_amount(product.unit_cost(), RoundingMode::DropFraction);
    static_cast<RupiahLineEdit*>(purchase_.input)->set_value(shown_purchase_);
    static_cast<RupiahLineEdit*>(price_.input)->set_value(product.price);
    minimum_stock_->setValue(
        static_cast<int>(std::clamp(std::llround(product.minimum_stock), 0LL, qint64{kMaxStock})));
    static_cast<QLineEdit*>(base_unit_.input)->setText(product.base_unit);
    static_cast<QLineEdit*>(pack_unit_.input)->setText(product.pack_unit);
    static_cast<QSpinBox*>(pack_qty_.input)
        ->setValue(static_cast<int>(std::min<std::int64_t>(product.pack_qty, kMaxPackContent)));
    // The pack purchase price rounds half to even rather than dropping the fraction.
    shown_pack_purchase_ = shown_amount(product.purchase_price_pack, RoundingMode::HalfEven);
    static_cast<RupiahLineEdit*>(pack_purchase_.input)->set_value(shown_pack_purchase_);
    static_cast<RupiahLineEdit*>(pack_price_.input)->set_value(product.sell_price_pack);
    // Any sign of pack data ticks the box, which shows the pack card through its toggled
    // connection.
    const bool has_pack = !product.pack_unit.isEmpty() || product.pack_qty > 1 ||
                          product.purchase_price_pack.value_or(0) > 0 || product.sell_price_pack > 0;
    pack_check_->setChecked(has_pack);
}

void ProductDialog::set_categories(const QStringList& categories) {
    // Each call installs a new completer on the edit. Matching ignores case and finds the typed
    // text anywhere in a category.
    auto* completer = new QCompleter(categories, category_edit_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    category_edit_->setCompleter(completer);
}

QString ProductDialog::base_unit_text() const {
    const QString unit = static_cast<QLineEdit*>(base_unit_.input)->text().trimmed();
    // Wording used in the pack labels while the unit field is blank.
    return unit.isEmpty() ? u"satuan dasar"_s : unit;
}

void ProductDialog::update_price_mode() {
    price_form_->setRowVisible(markup_row_, price_mode_->currentIndex() == 1);
}

void ProductDialog::update_markup_preview() {
    const Rupiah cost = amount_of(purchase_.input).value_or(0);
    const int markup = markup_spin_->value();
    // Uses 0 as the cost when the purchase field does not parse.
    const Rupiah suggestion = suggested_price(cost, markup);
    markup_preview_->setText(u"Harga beli %1 · Markup %2% · Saran %3 · Perkiraan laba/satuan %4"_s.arg(
        rupiah(cost), QString::number(markup), rupiah(suggestion), rupiah(suggestion - cost)));
    // Usable only in markup mode with a positive suggestion.
    use_suggestion_->setEnabled(price_mode_->currentIndex() == 1 && suggestion > 0);
}

void ProductDialog::update_pack_equivalent() {
    const Rupiah pack_price = amount_of(pack_purchase_.input).value_or(0);
    const int content = static_cast<QSpinBox*>(pack_qty_.input)->value();
    const Rupiah equivalent = pack_unit_cost(pack_price, content);
    const QString unit = base_unit_text();
    pack_equivalent_->setText(u"%1 / %2 %3 = %4 per %3"_s.arg(rupiah(pack_price), QString::number(content),
                                                              unit, rupiah(equivalent)));
    // The button names the derived cost and is usable only when that cost is positive.
    use_equivalent_->setText(u"Gunakan %1 sebagai Harga Beli per %2"_s.arg(rupiah(equivalent), unit));
    use_equivalent_->setEnabled(equivalent > 0);
}

void ProductDialog::mark(const Field& field, const QString& message) {
    // The field's own style sheet is kept aside so clearing the mark restores it exactly.
    QWidget* input = field.input;
    // The first mark stores the input's style sheet, and later calls rebuild from that copy, so
    // repeated marks never stack borders.
    if (!input->property(kInvalidStyleProperty.toUtf8().constData()).isValid())
        input->setProperty(kInvalidStyleProperty.toUtf8().constData(), input->styleSheet());
    const QString base = input->property(kInvalidStyleProperty.toUtf8().constData()).toString();
    // An empty message clears the mark and restores the stored style.
    if (message.isEmpty()) {
        input->setStyleSheet(base);
        field.error->clear();
        field.error->hide();
        return;
    }
    // The selector follows the widget type so the border applies to the input itself.
    const QString selector = qobject_cast<QSpinBox*>(input) ? u"QSpinBox"_s : u"QLineEdit"_s;
    input->setStyleSheet(base + u"\n%1 { border: 2px solid %2; }"_s.arg(selector, get_theme().danger));
    field.error->setText(message);
    field.error->show();
}

void ProductDialog::clear_errors() {
    // Clears the mark on each of the twelve fields.
    for (const Field* field :
         {&barcode_, &name_, &purchase_, &price_, &base_unit_, &pack_unit_, &pack_qty_, &pack_purchase_,
          &pack_price_, &markup_, &opening_stock_field_, &minimum_stock_field_})
        mark(*field, {});
}

bool ProductDialog::validate() {
    // Starts from no marks, so only current problems show.
    clear_errors();
    QWidget* first = nullptr;
    const auto fail = [&](const Field& field, const QString& message) {
        mark(field, message);
        // The first failing input in check order gets focus after every problem is marked.
        if (!first) first = field.input;
    };
    const auto text_of = [](const Field& field) {
        return static_cast<QLineEdit*>(field.input)->text().trimmed();
    };
    const bool with_pack = pack_check_->isChecked();

    if (text_of(name_).isEmpty()) fail(name_, ProductModel::kNameRequiredMessage);
    for (const Field* money : {&purchase_, &price_}) {
        if (!amount_of(money->input)) fail(*money, ProductModel::kInvalidNumberMessage);
    }
    const QString base_unit = text_of(base_unit_);
    if (base_unit.isEmpty()) fail(base_unit_, u"Satuan dasar wajib diisi."_s);
    // Pack fields are checked only with the box ticked; otherwise their hidden values are ignored.
    if (with_pack) {
        const QString pack_unit = text_of(pack_unit_);
        if (pack_unit.isEmpty()) {
            fail(pack_unit_, u"Nama satuan besar wajib diisi."_s);
        } else if (pack_unit.toCaseFolded() == base_unit.toCaseFolded()) {
            fail(pack_unit_, ProductModel::kPackSameAsBaseMessage);
        }
        // The spin allows 1, so this check is what requires a content of at least 2.
        if (static_cast<QSpinBox*>(pack_qty_.input)->value() <= 1)
            fail(pack_qty_, u"Isi satuan besar harus lebih dari 1."_s);
        for (const Field* money : {&pack_purchase_, &pack_price_}) {
            if (!amount_of(money->input)) fail(*money, ProductModel::kInvalidNumberMessage);
        }
    }
    if (!first) return true;
    first->setFocus(Qt::OtherFocusReason);
    return false;
}

ProductFields ProductDialog::collect() const {
    const auto text_of = [](const QWidget* input) {
        return static_cast<const QLineEdit*>(input)->text().trimmed();
    };
    ProductFields fields;
    fields.barcode = text_of(barcode_.input);
    fields.name = text_of(name_.input);
    fields.category = category_edit_->text().trimmed();
    const Rupiah purchase = amount_of(purchase_.input).value_or(0);
    // An unchanged field stands for the stored cost, fraction included; only a new amount replaces it.
    const double base =
        product_ && shown_purchase_ == purchase ? product_->unit_cost() : static_cast<double>(purchase);
    fields.cost_price = base;
    fields.purchase_price_base = base;
    fields.price = amount_of(price_.input).value_or(0);
    fields.base_unit = text_of(base_unit_.input);
    fields.minimum_stock = minimum_stock_->value();
    if (pack_check_->isChecked()) {
        fields.pack_unit = text_of(pack_unit_.input);
        fields.pack_qty = static_cast<QSpinBox*>(pack_qty_.input)->value();
        const Rupiah pack_purchase = amount_of(pack_purchase_.input).value_or(0);
        // Same rule for the pack purchase price, checked against shown_pack_purchase_.
        fields.purchase_price_pack = product_ && shown_pack_purchase_ == pack_purchase
                                         ? product_->purchase_price_pack.value_or(0)
                                         : static_cast<double>(pack_purchase);
        fields.sell_price_pack = amount_of(pack_price_.input).value_or(0);
    } else {
        // Without the pack box, the pack values reset to no pack whatever the hidden fields hold.
        fields.pack_unit.clear();
        fields.pack_qty = 1;
        fields.purchase_price_pack = 0;
        fields.sell_price_pack = 0;
    }
    return fields;
}

bool ProductDialog::barcode_is_free(const QString& barcode) {
    // An empty barcode is allowed and never looked up.
    if (barcode.isEmpty()) return true;
    std::optional<Product> holder;
    try {
        holder = service_.get_by_barcode(barcode);
    } catch (const std::exception&) {
        return true;  // the save itself reports what is wrong
    }
    // The edited product's own barcode is no clash.
    if (!holder || (product_ && holder->id == product_->id)) return true;
    mark(barcode_, u"%1 Dipakai oleh: %2"_s.arg(ProductModel::kDuplicateBarcodeMessage, holder->name));
    barcode_.input->setFocus(Qt::OtherFocusReason);
    return false;
}

void ProductDialog::save() {
    // saving_ blocks a second save while one runs. A failed validation leaves the dialog open with
    // its marks.
    if (saving_ || !validate()) return;
    const ProductFields fields = collect();
    // The lookup uses the trimmed barcode from collect.
    if (!barcode_is_free(fields.barcode)) return;
    saving_ = true;
    save_button_->setEnabled(false);
    try {
        // Editing calls update; adding calls insert with the opening stock and this dialog's
        // request key.
        saved_ = product_ ? service_.update(product_->id, fields)
                          : service_.insert(fields, opening_stock_->value(), request_key_);
        saving_ = false;
        save_button_->setEnabled(true);
        emit product_saved(saved_->id);
        accept();
        return;
    } catch (const IntegrityError&) {
        // Taken between the check and the write: name the holder when it can be read.
        if (barcode_is_free(fields.barcode)) {
            mark(barcode_, ProductModel::kDuplicateBarcodeMessage);
            barcode_.input->setFocus(Qt::OtherFocusReason);
        }
    } catch (const std::exception& error) {
        // Any other failure is reported and the dialog stays open.
        report_failure(this,
                       {u"Gagal"_s, u"product_save"_s,
                        u"Produk tidak dapat disimpan. Tidak ada perubahan diterapkan."_s},
                       error);
    }
    // Both failure paths end here and allow saving again.
    saving_ = false;
    save_button_->setEnabled(true);
}

}  // namespace talvor::ui
