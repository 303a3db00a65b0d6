/*
 * Edits an in-memory list of receipt profiles and shows a live sample receipt built from the
 * profile being edited. The form widgets are bound to profile fields through three static tables
 * of member pointers; show_profile copies a profile into the widgets, and read_form copies the
 * widgets back, both walking the tables and the widget vectors by the same index. Every widget
 * signal runs edited(), which writes the form into the profile, fires the change callback and
 * schedules a debounced preview. The filling_ flag stops those signals while code fills widgets
 * itself. receipt_values() turns the list into settings keys, and test print and PDF export render
 * the same sample through the print path.
 */
#include "ui/pages/settings/receipt_profile_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_form.h"
#include "ui/pages/settings/simple_sections.h"
#include "ui/utils/debouncer.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/receipt_document.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "ui/widgets/receipt_paper_view.h"
#include "utils/app_paths.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kTitle = u"Printer & Struk"_s;
const QString kPreviewNotice = u"PREVIEW - BUKAN TRANSAKSI ASLI"_s;
// Delay in milliseconds handed to the Debouncer, so a burst of edits or zoom steps causes one
// preview rebuild after the input settles.
constexpr int kPreviewPauseMs = 160;

// One combo box row: name becomes the widget's object name, field is the string member it edits,
// and options pairs each stored value with its shown text in combo order.
struct Choice {
    const char* name;
    QString label;
    QString ReceiptProfile::*field;
    std::vector<std::pair<QString, QString>> options;  // stored value, shown text
};

// The order of these entries must match choice_combos_, because show_profile and read_form use one
// index for both. The static vector is built on the first call and reused.
const std::vector<Choice>& choices() {
    static const std::vector<Choice> all{
        {"receiptPaperCombo",
         u"Kertas"_s,
         &ReceiptProfile::paper_size,
         {{u"58"_s, u"58 mm"_s}, {u"80"_s, u"80 mm"_s}, {u"custom"_s, u"Custom"_s}}},
        {"receiptDensityCombo",
         u"Kerapatan Baris"_s,
         &ReceiptProfile::density,
         {{u"compact"_s, u"Ringkas"_s}, {u"normal"_s, u"Normal"_s}, {u"detail"_s, u"Detail"_s}}},
        {"receiptTextSizeCombo",
         u"Ukuran Teks"_s,
         &ReceiptProfile::text_size,
         {{u"small"_s, u"Kecil"_s}, {u"normal"_s, u"Normal"_s}, {u"large"_s, u"Besar"_s}}},
        {"receiptLogoSizeCombo",
         u"Ukuran Logo"_s,
         &ReceiptProfile::logo_size,
         {{u"small"_s, u"Kecil"_s}, {u"medium"_s, u"Sedang"_s}, {u"large"_s, u"Besar"_s}}},
        {"receiptSeparatorCombo",
         u"Garis Pemisah"_s,
         &ReceiptProfile::separator,
         {{u"thin"_s, u"Tipis"_s}, {u"dashed"_s, u"Putus-putus"_s}, {u"none"_s, u"Tanpa tambahan"_s}}},
    };
    return all;
}

// One margin spin box row, bound to a double member of ReceiptProfile measured in millimetres.
struct Margin {
    const char* name;
    QString label;
    double ReceiptProfile::*field;
};

// The order here must match margin_spins_, which is filled in this order by build_form and indexed
// in parallel.
const std::vector<Margin>& margins() {
    static const std::vector<Margin> all{
        {"receiptMarginLeftSpin", u"Margin Kiri"_s, &ReceiptProfile::margin_left_mm},
        {"receiptMarginRightSpin", u"Margin Kanan"_s, &ReceiptProfile::margin_right_mm},
        {"receiptMarginTopSpin", u"Margin Atas"_s, &ReceiptProfile::margin_top_mm},
        {"receiptMarginBottomSpin", u"Margin Bawah"_s, &ReceiptProfile::margin_bottom_mm},
    };
    return all;
}

// One check box for a boolean ReceiptProfile member that turns a receipt line on or off.
struct Switch {
    const char* name;  // the profile field, also the check box's object name
    QString label;
    bool ReceiptProfile::*field;
};

// Sixteen entries, laid out two per row into eight grid rows. The order must match switches_ for
// the same parallel indexing.
const std::vector<Switch>& switches() {
    static const std::vector<Switch> all{
        {"show_logo", u"Logo toko"_s, &ReceiptProfile::show_logo},
        {"show_store_name", u"Nama toko"_s, &ReceiptProfile::show_store_name},
        {"show_store_address", u"Alamat toko"_s, &ReceiptProfile::show_store_address},
        {"show_store_phone", u"Telepon toko"_s, &ReceiptProfile::show_store_phone},
        {"show_invoice", u"Invoice"_s, &ReceiptProfile::show_invoice},
        {"show_date", u"Tanggal"_s, &ReceiptProfile::show_date},
        {"show_operator", u"Kasir"_s, &ReceiptProfile::show_operator},
        {"show_subtotal", u"Subtotal"_s, &ReceiptProfile::show_subtotal},
        {"show_discount", u"Diskon dan promo"_s, &ReceiptProfile::show_discount},
        {"show_points", u"Poin member"_s, &ReceiptProfile::show_points},
        {"show_payment", u"Pembayaran"_s, &ReceiptProfile::show_payment},
        {"show_paid", u"Dibayar"_s, &ReceiptProfile::show_paid},
        {"show_change", u"Kembalian"_s, &ReceiptProfile::show_change},
        {"show_debt", u"Hutang"_s, &ReceiptProfile::show_debt},
        {"show_footer", u"Footer"_s, &ReceiptProfile::show_footer},
        {"show_branding", u"Branding aplikasi"_s, &ReceiptProfile::show_branding},
    };
    return all;
}

// Shared setup for every millimetre field: half-millimetre steps shown with one decimal, within
// the caller's minimum and maximum.
QDoubleSpinBox* millimetre_spin(const char* name, double minimum, double maximum, QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setSingleStep(0.5);
    spin->setDecimals(1);
    spin->setSuffix(u" mm"_s);
    spin->setMinimumHeight(36);
    return spin;
}

// A stored value missing from the options falls back to the first item. For example, a paper_size
// of "100" shows "58 mm", and the next edit then writes "58" back into the profile.
void select_data(QComboBox* combo, const QString& value) {
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

// A fixed sale whose figures agree with each other. Two bottles at 18500 plus one bread at 12000
// make the 49000 gross subtotal, less the 2000 discount gives the 47000 total, and 50000 cash
// leaves 3000 change. The member points also add up: 120 + 47 = 167.
ReceiptRequest ReceiptProfileEditor::sample_request() {
    ReceiptRequest sample;
    const auto item = [](const QString& name, std::int64_t qty, Rupiah price, const QString& unit) {
        ReceiptItem line;
        line.name = name;
        line.qty = qty;
        line.price = price;
        line.sale_unit = unit;
        return line;
    };
    // One name long enough to wrap on 58 mm paper.
    sample.items = {item(u"Kopi Susu Gula Aren Botol Besar Satu Liter"_s, 2, 18500, u"btl"_s),
                    item(u"Roti Tawar"_s, 1, 12000, u"pcs"_s)};
    sample.invoice = u"PREVIEW-20260801-001"_s;
    sample.created_at = u"2026-08-01 07:30:00"_s;  // 14:30 WIB
    sample.payment_method = PAYMENT_METHOD_CASH.toString();
    sample.member_saving = 3000;
    sample.discount = ReceiptDiscount{.gross_subtotal = 49000, .resolved_discount_amount = 2000};
    sample.total = 47000;
    sample.cash = 50000;
    sample.paid_amount = 47000;
    sample.change = 3000;
    // A payment row holds what the method paid of the total; the cash handed over is the sale's cash.
    PaymentRow cash;
    cash.payment_method = PAYMENT_METHOD_CASH.toString();
    cash.amount = 47000;
    sample.payments = {cash};
    sample.member_name = u"Member Preview"_s;
    sample.member_points_before = 120;
    sample.member_points_earned = 47;
    sample.member_points_after = 167;
    return sample;
}

// The editor starts from the built-in default profiles until load_receipt_settings replaces them.
ReceiptProfileEditor::ReceiptProfileEditor(LogoResolver resolve_logo, QWidget* parent)
    : QWidget(parent), resolve_logo_(std::move(resolve_logo)), profiles_(default_receipt_profiles()) {
    setObjectName(u"receiptProfileEditor"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* left = new QVBoxLayout();
    left->setSpacing(12);
    left->addWidget(build_profile_bar());
    left->addWidget(build_form());
    left->addStretch(1);
    row->addLayout(left, 1);
    row->addWidget(build_preview(), 0);

    // The Debouncer must exist before show_profile runs below, because refresh_preview calls
    // cancel on it. The zoom signal that triggers it is only connected after the zoom spin has its
    // starting value, so no trigger reaches it earlier.
    preview_pause_ = new Debouncer(
        this, [this] { refresh_preview(); }, kPreviewPauseMs);

    // The first default profile is active until settings are loaded.
    active_id_ = profiles_.front().id;
    fill_profile_combo();
    show_profile();
}

// Builds the profile selector card: the combo of profiles, the label naming the active profile,
// and the buttons that add, copy, delete, activate or reset profiles.
QWidget* ReceiptProfileEditor::build_profile_bar() {
    auto* card = new BaseCard(u"PROFIL STRUK"_s, this);
    auto* line = new QHBoxLayout();
    profile_combo_ = new QComboBox(card);
    profile_combo_->setObjectName(u"receiptProfileCombo"_s);
    profile_combo_->setMinimumHeight(40);
    auto* label = new QLabel(u"&Profil"_s, card);
    label->setBuddy(profile_combo_);
    line->addWidget(label);
    line->addWidget(profile_combo_, 1);
    card->body_layout()->addLayout(line);
    active_label_ = role_label({}, u"helper"_s, card);
    active_label_->setObjectName(u"receiptActiveProfileLabel"_s);
    card->body_layout()->addWidget(active_label_);

    // Three to a row, so the form leaves room for the paper beside it on a small screen.
    auto* buttons = new QGridLayout();
    // place() fills the grid left to right. The five buttons land at (0,0), (0,1), (0,2), (1,0)
    // and (1,1).
    int placed = 0;
    const auto place = [&](QWidget* button) {
        buttons->addWidget(button, placed / 3, placed % 3);
        ++placed;
    };
    const auto add_button = [&](const QString& text, const QString& kind, const char* name,
                                void (ReceiptProfileEditor::*action)()) {
        auto* button = new BaseButton(text, kind, {}, card);
        button->setObjectName(QString::fromLatin1(name));
        // Auto-default is turned off so that pressing Enter in a form field does not click one of
        // these buttons.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        place(button);
    };
    add_button(u"Jadikan Aktif"_s, u"primary"_s, "receiptActivateButton", &ReceiptProfileEditor::make_active);
    add_button(u"Tambah"_s, u"secondary"_s, "receiptAddProfileButton", &ReceiptProfileEditor::add_profile);
    add_button(u"Duplikat"_s, u"secondary"_s, "receiptDuplicateButton",
               &ReceiptProfileEditor::duplicate_profile);
    // Delete is connected through a lambda rather than add_button, because delete_profile returns
    // bool and add_button takes only void member functions.
    auto* delete_button = new BaseButton(u"Hapus"_s, u"danger"_s, {}, card);
    delete_button->setObjectName(u"receiptDeleteButton"_s);
    delete_button->setAutoDefault(false);
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_profile(); });
    place(delete_button);
    add_button(u"Kembalikan Bawaan"_s, u"secondary"_s, "receiptRestoreDefaultsButton",
               &ReceiptProfileEditor::restore_defaults);
    card->body_layout()->addLayout(buttons);

    // fill_profile_combo clears and refills the combo, which emits index changes. The filling_
    // guard keeps those from being taken as a user choosing a profile, and index -1 comes from an
    // emptied combo.
    connect(profile_combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0) edit_profile(index);
    });
    return card;
}

// Builds the settings form card. Each widget's change signal is routed to edited(), and the
// widgets are stored in vectors that line up with the static tables.
QWidget* ReceiptProfileEditor::build_form() {
    auto* card = new BaseCard(u"KERTAS DAN TAMPILAN"_s, this);
    auto* form = new QFormLayout();
    name_edit_ = new QLineEdit(card);
    name_edit_->setObjectName(u"receiptProfileNameEdit"_s);
    // The length limits of 60 for the name and 40 for the title are enforced again in read_form
    // and duplicate_profile.
    name_edit_->setMaxLength(60);
    form->addRow(wrapped_label(u"Nama Profil"_s, card), name_edit_);
    title_edit_ = new QLineEdit(card);
    title_edit_->setObjectName(u"receiptTitleEdit"_s);
    title_edit_->setMaxLength(40);
    form->addRow(wrapped_label(u"Judul Struk"_s, card), title_edit_);
    connect(name_edit_, &QLineEdit::textEdited, this, &ReceiptProfileEditor::edited);
    connect(title_edit_, &QLineEdit::textEdited, this, &ReceiptProfileEditor::edited);

    for (const Choice& choice : choices()) {
        auto* combo = new QComboBox(card);
        combo->setObjectName(QString::fromLatin1(choice.name));
        combo->setMinimumHeight(36);
        for (const auto& [value, text] : choice.options)
            combo->addItem(text, value);
        form->addRow(wrapped_label(choice.label, card), combo);
        connect(combo, &QComboBox::currentIndexChanged, this, &ReceiptProfileEditor::edited);
        choice_combos_.push_back(combo);
        // The custom width row is placed directly under the paper combo. It is enabled only while
        // "custom" paper is selected, as set in show_profile and edited().
        if (choice.field == &ReceiptProfile::paper_size) {
            paper_combo_ = combo;
            custom_width_spin_ =
                millimetre_spin("receiptCustomWidthSpin", kReceiptMinPaperMm, kReceiptMaxPaperMm, card);
            form->addRow(wrapped_label(u"Lebar Custom"_s, card), custom_width_spin_);
            connect(custom_width_spin_, &QDoubleSpinBox::valueChanged, this, &ReceiptProfileEditor::edited);
        }
    }
    for (const Margin& margin : margins()) {
        QDoubleSpinBox* spin = millimetre_spin(margin.name, 0.0, kReceiptMaxMarginMm, card);
        form->addRow(wrapped_label(margin.label, card), spin);
        connect(spin, &QDoubleSpinBox::valueChanged, this, &ReceiptProfileEditor::edited);
        margin_spins_.push_back(spin);
    }

    default_printer_check_ = new QCheckBox(u"Gunakan printer bawaan sistem"_s, card);
    default_printer_check_->setObjectName(u"receiptDefaultPrinterCheck"_s);
    form->addRow(wrapped_label(u"Printer"_s, card), default_printer_check_);
    printer_combo_ = new QComboBox(card);
    printer_combo_->setObjectName(u"receiptPrinterCombo"_s);
    printer_combo_->setEditable(true);
    printer_combo_->setMinimumHeight(36);
    // The combo is editable, so a printer name that is not currently installed can still be typed
    // or shown.
    printer_combo_->addItems(QPrinterInfo::availablePrinterNames());
    form->addRow(wrapped_label(u"Nama Printer"_s, card), printer_combo_);
    connect(default_printer_check_, &QCheckBox::toggled, this, &ReceiptProfileEditor::edited);
    connect(printer_combo_, &QComboBox::currentTextChanged, this, &ReceiptProfileEditor::edited);
    card->body_layout()->addLayout(form);

    card->body_layout()->addWidget(
        role_label(u"Baris yang dicetak (TOTAL dan barang selalu dicetak):"_s, u"helper"_s, card));
    auto* grid = new QGridLayout();
    constexpr int kColumns = 2;
    // Each check box's grid cell is taken from the count already placed. The third switch, for
    // example, goes to row 1, column 0.
    for (const Switch& item : switches()) {
        auto* check = new QCheckBox(item.label, card);
        check->setObjectName(QString::fromLatin1(item.name));
        grid->addWidget(check, static_cast<int>(switches_.size()) / kColumns,
                        static_cast<int>(switches_.size()) % kColumns);
        connect(check, &QCheckBox::toggled, this, &ReceiptProfileEditor::edited);
        switches_.push_back(check);
    }
    card->body_layout()->addLayout(grid);

    // Hidden until validate_receipt_profile reports a problem for the profile being edited.
    problem_label_ = wrapped_label({}, card);
    problem_label_->setObjectName(u"receiptProfileProblemLabel"_s);
    problem_label_->setStyleSheet(u"color: #e56d6d;"_s);
    problem_label_->hide();
    card->body_layout()->addWidget(problem_label_);
    return card;
}

// Builds the preview card: the zoom control, a caption with the paper figures, the paper view, and
// the test print, PDF and store identity buttons.
QWidget* ReceiptProfileEditor::build_preview() {
    auto* card = new BaseCard(u"PRATINJAU STRUK"_s, this);
    auto* line = new QHBoxLayout();
    zoom_spin_ = new QSpinBox(card);
    zoom_spin_->setObjectName(u"receiptZoomSpin"_s);
    // Zoom is a percentage, from half to double size. refresh_preview turns it into a point size.
    zoom_spin_->setRange(50, 200);
    zoom_spin_->setSingleStep(10);
    zoom_spin_->setValue(100);
    zoom_spin_->setSuffix(u"%"_s);
    auto* zoom_label = new QLabel(u"&Zoom"_s, card);
    zoom_label->setBuddy(zoom_spin_);
    line->addWidget(zoom_label);
    line->addWidget(zoom_spin_);
    line->addStretch(1);
    card->body_layout()->addLayout(line);
    connect(zoom_spin_, &QSpinBox::valueChanged, this, [this] { preview_pause_->trigger(); });

    caption_ = role_label({}, u"helper"_s, card);
    caption_->setObjectName(u"receiptPreviewCaption"_s);
    card->body_layout()->addWidget(caption_);
    preview_ = new ReceiptPaperView(card);
    preview_->setObjectName(u"receiptEditorPreview"_s);
    preview_->setMinimumHeight(420);
    card->body_layout()->addWidget(preview_, 1, Qt::AlignHCenter);

    auto* buttons = new QVBoxLayout();
    auto* print_button = new BaseButton(u"Cetak Percobaan"_s, u"secondary"_s, {}, card);
    print_button->setObjectName(u"receiptTestPrintButton"_s);
    print_button->setAutoDefault(false);
    connect(print_button, &QPushButton::clicked, this, [this] { test_print(); });
    auto* pdf_button = new BaseButton(u"Simpan PDF"_s, u"secondary"_s, {}, card);
    pdf_button->setObjectName(u"receiptPreviewPdfButton"_s);
    pdf_button->setAutoDefault(false);
    connect(pdf_button, &QPushButton::clicked, this, [this] { export_pdf(); });
    auto* identity_button = new BaseButton(u"Edit Identitas Toko"_s, u"secondary"_s, {}, card);
    identity_button->setObjectName(u"receiptIdentityButton"_s);
    identity_button->setAutoDefault(false);
    // The editor does not handle this itself; it re-emits the click as identity_requested for its
    // owner.
    connect(identity_button, &QPushButton::clicked, this, &ReceiptProfileEditor::identity_requested);
    buttons->addWidget(print_button);
    buttons->addWidget(pdf_button);
    buttons->addWidget(identity_button);
    card->body_layout()->addLayout(buttons);
    return card;
}

// settings_ is kept for later width, logo and sample builds. Editing starts on the active profile,
// or on the first profile if the active id is not in the list.
void ReceiptProfileEditor::load_receipt_settings(const SettingsMap& settings) {
    settings_ = settings;
    profiles_ = load_receipt_profiles(settings);
    active_id_ = active_receipt_profile(settings).id;
    const auto active =
        std::find_if(profiles_.begin(), profiles_.end(),
                     [this](const ReceiptProfile& profile) { return profile.id == active_id_; });
    current_ = active == profiles_.end() ? 0 : static_cast<int>(active - profiles_.begin());
    fill_profile_combo();
    show_profile();
}

void ReceiptProfileEditor::set_change_callback(std::function<void()> callback) {
    on_change_ = std::move(callback);
}

// Collects the problems of every profile, not just the one being edited, so a fault in a profile
// that is not on screen is still reported. The messages are joined into one line separated by
// spaces.
QString ReceiptProfileEditor::validation_message() const {
    QStringList messages;
    for (const ReceiptProfile& profile : profiles_) {
        // The profile printed with speaks plainly; another one says which it is.
        const QString prefix = profile.id == active_id_ ? QString() : u"Profile %1: "_s.arg(profile.name);
        for (const QString& message : validate_receipt_profile(profile))
            messages.append(prefix + message);
    }
    return messages.join(u' ');
}

// Produces the keys to store. If the active id matches no profile, the first profile is used.
// Besides the serialized list, the active profile's character width and logo flag are written as
// separate keys.
SettingsMap ReceiptProfileEditor::receipt_values() const {
    const auto active =
        std::find_if(profiles_.begin(), profiles_.end(),
                     [this](const ReceiptProfile& profile) { return profile.id == active_id_; });
    const ReceiptProfile& profile = active == profiles_.end() ? profiles_.front() : *active;
    return {
        {u"receipt_profiles"_s, serialize_receipt_profiles(profiles_)},
        {u"receipt_active_profile"_s, profile.id},
        {u"receipt_width"_s, QString::number(receipt_width_chars(settings_, profile))},
        {u"receipt_show_logo"_s, profile.show_logo ? u"1"_s : u"0"_s},
    };
}

// Rebuilds the combo labels, marking the active profile with "(aktif)", and reselects current_.
// The previous filling_ value is restored, so a caller that already set filling_ keeps it set.
void ReceiptProfileEditor::fill_profile_combo() {
    const bool was_filling = filling_;
    filling_ = true;
    profile_combo_->clear();
    for (const ReceiptProfile& profile : profiles_) {
        profile_combo_->addItem(profile.id == active_id_ ? profile.name + u" (aktif)"_s : profile.name,
                                profile.id);
    }
    profile_combo_->setCurrentIndex(current_);
    const auto active =
        std::find_if(profiles_.begin(), profiles_.end(),
                     [this](const ReceiptProfile& profile) { return profile.id == active_id_; });
    active_label_->setText(u"Profil aktif untuk mencetak: "_s +
                           (active == profiles_.end() ? u"-"_s : active->name));
    filling_ = was_filling;
}

// filling_ is raised while the widgets are set. Otherwise each setter would fire edited(), and
// read_form would copy a half-filled form back into the profile.
void ReceiptProfileEditor::show_profile() {
    filling_ = true;
    const ReceiptProfile& profile = edited_profile();
    name_edit_->setText(profile.name);
    title_edit_->setText(profile.title);
    for (std::size_t i = 0; i < choices().size(); ++i)
        select_data(choice_combos_[i], profile.*(choices()[i].field));
    custom_width_spin_->setValue(profile.custom_width_mm);
    for (std::size_t i = 0; i < margins().size(); ++i)
        margin_spins_[i]->setValue(profile.*(margins()[i].field));
    for (std::size_t i = 0; i < switches().size(); ++i)
        switches_[i]->setChecked(profile.*(switches()[i].field));
    default_printer_check_->setChecked(profile.use_default_printer);
    printer_combo_->setCurrentText(profile.printer_name);
    // Enabling and validation come after the guard is lowered. They only change widget state, and
    // they are not value setters that would fire edited().
    filling_ = false;
    custom_width_spin_->setEnabled(profile.paper_size == u"custom"_s);
    printer_combo_->setEnabled(!profile.use_default_printer);
    const QStringList problems = validate_receipt_profile(profile);
    problem_label_->setText(problems.join(u' '));
    problem_label_->setVisible(!problems.isEmpty());
    refresh_preview();
}

// current_ must index an existing profile; at() throws otherwise. Each combo stores the option's
// stored value, not its shown text.
void ReceiptProfileEditor::read_form() {
    ReceiptProfile& profile = profiles_.at(current_);
    // A rename is trimmed; an emptied name keeps the last one.
    const QString name = name_edit_->text().trimmed().left(60);
    if (!name.isEmpty()) profile.name = name;
    profile.title = title_edit_->text().left(40);
    for (std::size_t i = 0; i < choices().size(); ++i)
        profile.*(choices()[i].field) = choice_combos_[i]->currentData().toString();
    profile.custom_width_mm = custom_width_spin_->value();
    for (std::size_t i = 0; i < margins().size(); ++i)
        profile.*(margins()[i].field) = margin_spins_[i]->value();
    for (std::size_t i = 0; i < switches().size(); ++i)
        profile.*(switches()[i].field) = switches_[i]->isChecked();
    profile.use_default_printer = default_printer_check_->isChecked();
    profile.printer_name = printer_combo_->currentText().trimmed();
}

// Runs on every user edit. The profile is updated at once, so validation, the change callback and
// a later save all see the latest values, while the preview is only scheduled.
void ReceiptProfileEditor::edited() {
    if (filling_) return;
    read_form();
    const ReceiptProfile& profile = edited_profile();
    custom_width_spin_->setEnabled(profile.paper_size == u"custom"_s);
    printer_combo_->setEnabled(!profile.use_default_printer);
    const QString shown = profile.id == active_id_ ? profile.name + u" (aktif)"_s : profile.name;
    // The whole combo is rebuilt only when this profile's label actually changes. For example,
    // renaming the active "Toko" to "Toko A" needs the label "Toko A (aktif)" and triggers a
    // rebuild, while a margin change does not.
    if (profile_combo_->itemText(current_) != shown) {
        fill_profile_combo();
    }
    const QStringList problems = validate_receipt_profile(profile);
    problem_label_->setText(problems.join(u' '));
    problem_label_->setVisible(!problems.isEmpty());
    preview_pause_->trigger();
    if (on_change_) on_change_();
}

// Common ending for the structural operations below: relist the profiles, load the selected one
// into the form, and report the change.
void ReceiptProfileEditor::profiles_changed() {
    fill_profile_combo();
    show_profile();
    if (on_change_) on_change_();
}

// An index outside the list is ignored and leaves the current selection in place.
void ReceiptProfileEditor::edit_profile(int index) {
    if (index < 0 || index >= static_cast<int>(profiles_.size())) return;
    current_ = index;
    fill_profile_combo();
    show_profile();
}

// The new profile takes ReceiptProfile's default field values apart from a fresh id. It is
// selected and its name field is focused so it can be renamed at once.
void ReceiptProfileEditor::add_profile() {
    ReceiptProfile profile;
    profile.id = new_receipt_profile_id();
    profiles_.push_back(profile);
    current_ = static_cast<int>(profiles_.size()) - 1;
    profiles_changed();
    name_edit_->setFocus();
    name_edit_->selectAll();
}

// The copy takes all the edited profile's values, which are already current because each edit is
// written straight into profiles_. Its name is cut to the 60 characters the name field allows. It
// is never the default, so the original keeps that role.
void ReceiptProfileEditor::duplicate_profile() {
    ReceiptProfile copy = edited_profile();
    copy.id = new_receipt_profile_id();
    copy.name = (copy.name + u" Salinan"_s).left(60);
    copy.is_default = false;
    profiles_.push_back(copy);
    current_ = static_cast<int>(profiles_.size()) - 1;
    profiles_changed();
}

// Returns false and changes nothing when only one profile is left. After a deletion the first
// remaining profile becomes both the edited and the active one. It is also marked default if the
// deleted profile was the only default.
bool ReceiptProfileEditor::delete_profile() {
    if (profiles_.size() <= 1) {
        warning(this, kTitle, u"Minimal satu profile harus tersedia."_s);
        return false;
    }
    profiles_.erase(profiles_.begin() + current_);
    current_ = 0;
    active_id_ = profiles_.front().id;
    if (std::none_of(profiles_.begin(), profiles_.end(),
                     [](const ReceiptProfile& p) { return p.is_default; }))
        profiles_.front().is_default = true;
    profiles_changed();
    return true;
}

// Makes the edited profile the active one. Its is_default flag is set and every other profile's
// flag is cleared, so exactly one profile carries it.
void ReceiptProfileEditor::make_active() {
    active_id_ = edited_profile().id;
    for (ReceiptProfile& profile : profiles_)
        profile.is_default = profile.id == active_id_;
    profiles_changed();
}

// Discards every profile and edit in favour of the built-in set. The built-in profile marked
// default, or the first one, becomes both edited and active.
void ReceiptProfileEditor::restore_defaults() {
    profiles_ = default_receipt_profiles();
    const auto preferred = std::find_if(profiles_.begin(), profiles_.end(),
                                        [](const ReceiptProfile& profile) { return profile.is_default; });
    current_ = preferred == profiles_.end() ? 0 : static_cast<int>(preferred - profiles_.begin());
    active_id_ = profiles_.at(current_).id;
    profiles_changed();
}

// The stored receipt_width is replaced with this profile's width, so the sample is laid out at the
// profile's character width rather than the saved one.
SettingsMap ReceiptProfileEditor::sample_settings(const ReceiptProfile& profile) const {
    SettingsMap settings = settings_;
    settings.insert(u"receipt_width"_s, QString::number(receipt_width_chars(settings_, profile)));
    return settings;
}

// Empty when the profile hides the logo, no logo path is stored, or no resolver was given.
// Otherwise the resolver turns the stored path into what the HTML builder receives.
QString ReceiptProfileEditor::sample_logo(const ReceiptProfile& profile) const {
    const QString logo = settings_.value(u"receipt_logo_path"_s).trimmed();
    if (!profile.show_logo || logo.isEmpty() || !resolve_logo_) return {};
    return resolve_logo_(logo);
}

// Renders the sample sale with the edited profile and inserts a centred preview notice. The notice
// keeps any printout or PDF of it from being taken for a real sale.
QString ReceiptProfileEditor::sample_text() const {
    const SettingsMap settings = sample_settings(edited_profile());
    const int width = receipt_width_chars(settings_, edited_profile());
    QStringList lines = ReceiptService().build(sample_request(), settings).split(u'\n');
    // The notice goes right below the header's closing rule, where no one can miss it.
    const qsizetype header_end = [&lines] {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].startsWith(u'=')) return i + 1;
        }
        return qsizetype{0};
    }();
    lines.insert(header_end, receipt_text::centred(kPreviewNotice, width));
    return lines.join(u'\n');
}

// Cancels any pending debounced run, since this call does the work now. It then rebuilds the
// caption and the paper view from the edited profile.
void ReceiptProfileEditor::refresh_preview() {
    preview_pause_->cancel();
    const ReceiptProfile& profile = edited_profile();
    const SettingsMap settings = sample_settings(profile);
    const int zoom = zoom_spin_->value();
    const double paper_mm = receipt_paper_width_mm(settings, profile);
    caption_->setText(u"Kertas %1 mm - area cetak %2 mm - zoom %3% - PRATINJAU BUKAN TRANSAKSI ASLI"_s.arg(
        QString::number(paper_mm), QString::number(receipt_printable_width_mm(profile), 'f', 1),
        QString::number(zoom)));
    // The base preview size is scaled by zoom; at 150 % it is 1.5 times kReceiptPreviewPointSize.
    const double point_size = kReceiptPreviewPointSize * zoom / 100.0;
    const int chars = receipt_width_chars(settings_, profile);
    try {
        preview_->show_receipt(
            build_receipt_html(sample_text(), settings, sample_logo(profile), point_size, profile), chars,
            point_size);
    } catch (const std::exception& error) {
        get_logger(u"talvor"_s).warning(u"receipt preview not built"_s, error);
        preview_->show_plain(u"Pratinjau belum dapat dibuat."_s, chars, point_size);
    }
}

// Returns true once the sample has been handed to the printer. It returns false if the user
// declines, the profile's printer is not ready, or printing throws.
bool ReceiptProfileEditor::test_print() {
    if (!confirm(this, u"Cetak Percobaan"_s,
                 u"Cetak STRUK PERCOBAAN - BUKAN TRANSAKSI ke printer terpilih?"_s))
        return false;
    const ReceiptProfile& profile = edited_profile();
    const SettingsMap settings = sample_settings(profile);
    try {
        QPrinter printer(QPrinter::HighResolution);
        const PrinterChoice choice = configure_printer_from_profile(printer, profile);
        if (!choice.ready) {
            warning(this, u"Printer Tidak Tersedia"_s, choice.status);
            return false;
        }
        // Printing uses the print font size for the profile, not the zoom-scaled preview size, so
        // zoom has no effect on paper.
        const QString html = build_receipt_html(sample_text(), settings, sample_logo(profile),
                                                receipt_print_font_point_size(settings, profile), profile);
        print_receipt_html(html, printer, receipt_paper_width_mm(settings, profile),
                           receipt_margins_mm(profile));
        return true;
    } catch (const std::exception& error) {
        report_failure(this,
                       {u"Cetak Percobaan"_s, u"receipt_test_print"_s, u"Struk percobaan gagal dicetak."_s},
                       error);
        return false;
    }
}

// Returns the written path, or an empty string when the dialog is cancelled or the write fails.
// The exports folder is created first, when known, so the dialog can open inside it.
QString ReceiptProfileEditor::export_pdf() {
    const QString folder = AppPaths::current().exports_dir();
    if (!folder.isEmpty()) QDir().mkpath(folder);
    QString path = save_file_name(this, u"Simpan Preview PDF"_s,
                                  QDir(folder).filePath(u"preview-struk.pdf"_s), u"PDF (*.pdf)"_s);
    if (path.isEmpty()) return {};
    // The extension is added only when missing, case-insensitively. "struk" becomes "struk.pdf",
    // while "A.PDF" is kept as it is.
    if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive)) path += u".pdf"_s;
    const ReceiptProfile& profile = edited_profile();
    const SettingsMap settings = sample_settings(profile);
    try {
        const QString html = build_receipt_html(sample_text(), settings, sample_logo(profile),
                                                receipt_print_font_point_size(settings, profile), profile);
        write_receipt_pdf(path, html, receipt_paper_width_mm(settings, profile), receipt_margins_mm(profile));
    } catch (const std::exception& error) {
        report_failure(this, {u"Simpan PDF"_s, u"receipt_preview_pdf"_s, u"PDF pratinjau gagal disimpan."_s},
                       error);
        return {};
    }
    return path;
}

}  // namespace talvor::ui
