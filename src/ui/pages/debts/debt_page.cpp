/*
 * Builds the debt page and runs its one loop. reload_debts asks the service for debts that match
 * the trimmed search text and the filter of the current status tab, then fills the total and the
 * table. update_selection then derives three things from the selected row: the selection bar,
 * which payment inputs are enabled, and the remaining-balance preview. record_payment sends the
 * card's amount, method and note for the selected sale and locks the page through set_busy while
 * the call runs; on success it hands the change to the announcer. The drawer shows either one
 * sale's fields or its instalment history.
 */
#include "ui/pages/debts/debt_page.h"

#include <QComboBox>
#include <array>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>

#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "ui/widgets/search_bar.h"
#include "utils/labels.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// How long a success message stays before the single-shot feedback timer hides it: 3500 ms.
constexpr int kFeedbackMs = 3500;
const QString kTitle = u"Hutang"_s;
const QString kPayText = u"Catat Pembayaran"_s;
const QString kAmountPlaceholder = u"Dibayar sekarang"_s;

// The status tabs and the filters they stand for.
struct StatusTab {
    QString label;
    QString filter;
};
// A tab's index is its position in this array. current_filter maps the tab bar's current index
// back to the filter string sent to the service, so the tabs added in build_status_row must keep
// this order.
const std::array<StatusTab, 3>& status_tab_list() {
    static const std::array<StatusTab, 3> tabs{{{u"Aktif"_s, u"active"_s},
                                                {u"Sebagian"_s, u"partial"_s},
                                                {u"Lunas"_s, u"paid"_s}}};
    return tabs;
}

// The payment methods: label shown, code stored.
const std::array<std::pair<QString, QString>, 3>& methods() {
    // A function-local static, built on first call. The second member, the code, becomes the combo
    // item's data and is read back by record_payment as payment_method; the first is only the text
    // the user sees.
    static const std::array<std::pair<QString, QString>, 3> all{
        {{u"Tunai"_s, u"Cash"_s}, {u"QRIS"_s, u"QRIS"_s}, {u"Transfer"_s, u"Transfer"_s}}};
    return all;
}

// Plain text format keeps customer names or invoices containing markup characters from being
// rendered as rich text. Word wrap lets long texts break inside the card.
QLabel* plain_label(const QString& text, QWidget* parent, const QString& object_name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Maps the stored debt status to the drawer's wording. LUNAS and SEBAGIAN pass through unchanged;
// any other value, including an empty one, reads BELUM DIBAYAR.
QString debt_status_text(const QString& status) {
    if (status == u"LUNAS") return u"LUNAS"_s;
    if (status == u"SEBAGIAN") return u"SEBAGIAN"_s;
    return u"BELUM DIBAYAR"_s;
}

}  // namespace

// Widgets are built before anything reads them: the refresh lambda and update_selection reach
// status_tabs_, table_ and the payment card, all of which exist before the final update_selection
// call. No data is fetched here; load_page_data does that.
DebtPage::DebtPage(const PageContext& context, QWidget* parent)
    : BasePage(parent), service_(context.session) {
    setObjectName(u"debtPage"_s);
    build_toolbar();
    build_status_row();
    build_selection_bar();
    // The list takes the page's width; the payment card sits under it.
    table_ = new DebtTable(this);
    page_layout()->addWidget(table_, 1);
    page_layout()->addWidget(build_payment_card());
    feedback_label_ = plain_label(QString(), this, u"debtFeedbackLabel"_s);
    feedback_label_->hide();
    page_layout()->addWidget(feedback_label_);
    feedback_timer_ = new QTimer(this);
    feedback_timer_->setSingleShot(true);
    // The feedback label hides itself when the single-shot timer fires.
    connect(feedback_timer_, &QTimer::timeout, feedback_label_, &QWidget::hide);

    // Row changes refresh the selection bar and the card. Activating a row opens the same detail
    // drawer as the Detail button.
    connect(table_, &DebtTable::selection_changed, this, &DebtPage::update_selection);
    connect(table_, &LoadedRecordsTable::record_activated, this, &DebtPage::show_detail);
    drawer_.create(u"Detail Hutang Pelanggan"_s, u"debtDetailDrawer"_s, this);
    // Focus goes back to the list when the drawer closes, so keyboard work continues on the rows.
    connect(drawer_.get(), &DetailDrawer::closed, table_, [this] { table_->setFocus(Qt::OtherFocusReason); });
    // Runs once with no selection, which disables Detail, Riwayat and every payment input until a
    // row is chosen.
    update_selection();
}

void DebtPage::build_toolbar() {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    search_edit_ = make_search_field(u"Cari pelanggan atau invoice"_s, this);
    search_edit_->setObjectName(u"debtSearchEdit"_s);
    search_button_ = named_button(u"Cari"_s, u"secondary"_s, u"debtSearchButton"_s, this);
    refresh_button_ = named_button(u"Muat Ulang"_s, u"secondary"_s, u"debtRefreshButton"_s, this);
    row->addWidget(search_edit_, 1);
    row->addWidget(search_button_);
    row->addWidget(refresh_button_);
    page_layout()->addLayout(row);
    // Enter in the search field and the Cari button both reload with the current text; typing
    // alone never reloads.
    connect(search_edit_, &QLineEdit::returnPressed, this, &DebtPage::reload_debts);
    connect(search_button_, &QPushButton::clicked, this, &DebtPage::reload_debts);
    // Muat Ulang clears the search and returns to the first tab, Aktif. A tab change emits
    // currentChanged, which already calls reload_debts, so only the else branch reloads directly;
    // doing both would fetch twice.
    connect(refresh_button_, &QPushButton::clicked, this, [this] {
        search_edit_->clear();
        if (status_tabs_->currentIndex() != 0) {
            status_tabs_->setCurrentIndex(0);  // reloads through the tab change
        } else {
            reload_debts();
        }
    });
}

void DebtPage::build_status_row() {
    auto* row = new QHBoxLayout();
    status_tabs_ = new QTabBar(this);
    status_tabs_->setObjectName(u"debtStatusTabs"_s);
    status_tabs_->setExpanding(false);
    for (const StatusTab& tab : status_tab_list())
        status_tabs_->addTab(tab.label);
    total_label_ = plain_label(QString(), this, u"debtTotalLabel"_s);
    row->addWidget(status_tabs_);
    row->addSpacing(16);
    row->addWidget(total_label_, 1);
    page_layout()->addLayout(row);
    // This is connected only after the tabs are added. Adding the first tab moves the current
    // index from -1 to 0 and emits currentChanged, which would otherwise call reload_debts before
    // table_ exists.
    connect(status_tabs_, &QTabBar::currentChanged, this, &DebtPage::reload_debts);
}

void DebtPage::build_selection_bar() {
    // make_selection_bar supplies the frame, label and row. The Detail and Riwayat buttons join
    // its row and are enabled only while a debt is selected.
    const SelectionBar selection = make_selection_bar(u"debtSelectionLabel"_s, this);
    selection_label_ = selection.label;
    detail_button_ = named_button(u"Detail"_s, u"secondary"_s, u"debtDetailButton"_s, selection.frame);
    history_button_ = named_button(u"Riwayat"_s, u"secondary"_s, u"debtHistoryButton"_s, selection.frame);
    selection.row->addWidget(detail_button_);
    selection.row->addWidget(history_button_);
    page_layout()->addWidget(selection.frame);
    connect(detail_button_, &QPushButton::clicked, this, &DebtPage::show_detail);
    connect(history_button_, &QPushButton::clicked, this, &DebtPage::show_history);
}

// The card's inputs are parented to the card but wired to the page. update_selection decides
// whether they are enabled, so they stay disabled until an outstanding debt is selected.
QWidget* DebtPage::build_payment_card() {
    auto* card = new QFrame(this);
    card->setObjectName(u"debtPaymentCard"_s);
    card->setProperty("card", true);
    auto* layout = new QGridLayout(card);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(4);
    card_selection_label_ = plain_label(QString(), card, u"debtCardSelectionLabel"_s);
    preview_label_ = plain_label(QString(), card, u"debtPreviewLabel"_s);
    amount_edit_ = new RupiahLineEdit(card);
    amount_edit_->setObjectName(u"debtAmountEdit"_s);
    amount_edit_->setPlaceholderText(kAmountPlaceholder);
    fill_button_ = named_button(u"Isi Sisa"_s, u"secondary"_s, u"debtFillButton"_s, card);
    method_combo_ = new QComboBox(card);
    method_combo_->setObjectName(u"debtMethodCombo"_s);
    for (const auto& [label, code] : methods())
        method_combo_->addItem(label, code);
    pay_button_ = named_button(kPayText, u"primary"_s, u"debtPayButton"_s, card);
    note_edit_ = new QLineEdit(card);
    note_edit_->setObjectName(u"debtNoteEdit"_s);
    note_edit_->setPlaceholderText(u"Catatan / nomor referensi (opsional)"_s);

    // Row 0: what is selected and what remains; row 1: the captions; row 2: the inputs.
    layout->addWidget(card_selection_label_, 0, 0, 1, 3);
    layout->addWidget(preview_label_, 0, 3, 1, 2);
    layout->addWidget(plain_label(u"Dibayar sekarang"_s, card, u"debtAmountLabel"_s), 1, 0);
    layout->addWidget(plain_label(u"Metode"_s, card, u"debtMethodLabel"_s), 1, 2);
    layout->addWidget(plain_label(u"Catatan / referensi"_s, card, u"debtNoteLabel"_s), 1, 3);
    layout->addWidget(amount_edit_, 2, 0);
    layout->addWidget(fill_button_, 2, 1);
    layout->addWidget(method_combo_, 2, 2);
    layout->addWidget(note_edit_, 2, 3);
    layout->addWidget(pay_button_, 2, 4);
    // The amount and note columns share the spare width in a 2:3 ratio; the buttons and the method
    // combo keep their natural size.
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(3, 3);
    // An explicit tab order follows the grid left to right: amount, fill, method, note, pay.
    QWidget::setTabOrder(amount_edit_, fill_button_);
    QWidget::setTabOrder(fill_button_, method_combo_);
    QWidget::setTabOrder(method_combo_, note_edit_);
    QWidget::setTabOrder(note_edit_, pay_button_);

    // Each amount change recomputes the preview. Enter in the amount field submits just like the
    // pay button.
    connect(amount_edit_, &RupiahLineEdit::valueChanged, this, &DebtPage::update_preview);
    connect(amount_edit_, &QLineEdit::returnPressed, this, &DebtPage::record_payment);
    // Isi Sisa fills in the full remaining balance, and only for an outstanding debt; otherwise
    // the amount is left as it is.
    connect(fill_button_, &QPushButton::clicked, this, [this] {
        if (const DebtRow* debt = table_->selected_debt(); debt && debt->outstanding())
            amount_edit_->set_value(debt->debt_amount);
    });
    connect(pay_button_, &QPushButton::clicked, this, &DebtPage::record_payment);
    return card;
}

QString DebtPage::current_filter() const {
    // currentIndex is -1 only when the bar has no current tab; clamping to 0 then falls back to
    // the first entry, active. Example: index 2 reads paid.
    const int index = std::max(0, status_tabs_->currentIndex());
    return status_tab_list().at(std::size_t(index)).filter;
}

void DebtPage::load_page_data() {
    reload_debts();
}

// Only a debt-list notice reloads this page. The announcer is told of the incoming reload before
// reload_debts runs.
void DebtPage::reload(PageData data) {
    if (data != PageData::Debts) return;
    announcer_.note_reload();
    reload_debts();
}

void DebtPage::reload_debts() {
    try {
        // The search text is trimmed before it is sent, so "  INV-1 " is searched as "INV-1".
        std::vector<DebtRow> debts = service_.get_debts(search_edit_->text().trimmed(), current_filter());
        // The total adds each listed debt's remaining amount through checked_add, counting
        // negatives as zero. Example: debts of 50000 and -2000 show a total of 50000.
        Rupiah outstanding = 0;
        for (const DebtRow& debt : debts)
            outstanding = checked_add(outstanding, std::max<Rupiah>(debt.debt_amount, 0));
        total_label_->setText(u"Total piutang aktif: %1"_s.arg(rupiah(outstanding)));
        // The table receives the rows only after the total is computed, so both come from the same
        // fetch. The table keeps the chosen sale selected if it is still listed.
        table_->set_debts(std::move(debts));
    } catch (...) {
        report_failure(this, {kTitle, u"debt_page_load"_s, u"Data hutang tidak dapat dimuat."_s});
    }
    update_selection();
}

void DebtPage::update_selection() {
    const DebtRow* debt = table_->selected_debt();
    set_selection_text(selection_label_,
                       debt ? u"%1 · %2 · Sisa %3"_s.arg(debt->customer_name, debt->invoice,
                                                         rupiah(debt->debt_amount))
                            : u"Pilih transaksi hutang"_s,
                       debt == nullptr);
    detail_button_->setEnabled(debt != nullptr);
    history_button_->setEnabled(debt != nullptr);
    card_selection_label_->setText(debt ? u"%1 · %2"_s.arg(debt->customer_name, debt->invoice)
                                        : u"Pilih transaksi hutang untuk menyiapkan pembayaran."_s);
    // Payment inputs need three things: a selected debt, one that is still outstanding, and no
    // payment in flight. A fully paid sale can be viewed but not paid.
    const bool payable = debt && debt->outstanding() && !busy_;
    for (QWidget* input : std::initializer_list<QWidget*>{amount_edit_, fill_button_, method_combo_, note_edit_,
                                                          pay_button_})
        input->setEnabled(payable);
    // Losing the selection closes the drawer, which would otherwise keep showing a sale that is no
    // longer chosen. This happens after a reload, a tab change or clear_sensitive_state.
    if (!debt && drawer_) drawer_->hide();
    update_preview();
}

void DebtPage::update_preview() {
    const DebtRow* debt = table_->selected_debt();
    if (!debt) {
        preview_label_->setText(u"Sisa setelah pembayaran: -"_s);
        return;
    }
    // The remaining balance never goes below zero. With 100000 owed: 120000 previews 0 plus " ·
    // Lunas"; 40000 previews 60000; an amount of 0 previews 100000 without Lunas.
    const Rupiah remaining = std::max<Rupiah>(0, debt->debt_amount - amount_edit_->value());
    QString text = u"Sisa setelah pembayaran: %1"_s.arg(rupiah(remaining));
    if (debt->outstanding() && amount_edit_->value() > 0 && remaining == 0) text += u" · Lunas"_s;
    preview_label_->setText(text);
}

// While busy, the list, tabs and search are locked so the selected row cannot change under a
// running payment, and the card inputs are disabled. Leaving busy hands control to
// update_selection, which re-derives the card from the current row instead of enabling everything.
void DebtPage::set_busy(bool busy) {
    busy_ = busy;
    pay_button_->setText(busy ? u"Sedang memproses…"_s : kPayText);
    for (QWidget* each : std::initializer_list<QWidget*>{table_, status_tabs_, search_edit_, search_button_,
                                                         refresh_button_})
        each->setEnabled(!busy);
    if (busy) {
        for (QWidget* input : std::initializer_list<QWidget*>{amount_edit_, fill_button_, method_combo_,
                                                              note_edit_})
            input->setEnabled(false);
    } else {
        update_selection();
    }
}

void DebtPage::record_payment() {
    // A press that arrives while a payment is in flight is ignored.
    if (busy_) return;
    const DebtRow* selected = table_->selected_debt();
    if (!selected) {
        warning(this, kTitle, u"Pilih transaksi hutang terlebih dahulu."_s);
        return;
    }
    // A settled sale returns silently; its inputs are disabled anyway.
    if (!selected->outstanding()) return;
    DebtPaymentRequest request;
    request.transaction_id = selected->id;
    request.amount = amount_edit_->value();
    request.note = note_edit_->text().trimmed();
    // The stored code (Cash, QRIS or Transfer) is sent, not the label shown in the combo.
    request.payment_method = method_combo_->currentData().toString();
    // A non-empty note doubles as the reference number; an empty note leaves reference_number
    // unset.
    if (!request.note.isEmpty()) request.reference_number = request.note;
    // A fresh key per press: the service refuses a replay of the same press, not a second payment.
    request.request_key = std::nullopt;
    // Busy is set before the call and cleared on every path before a dialog opens, so a warning
    // never appears over a locked page.
    set_busy(true);
    std::optional<DebtPaymentOutcome> outcome;
    try {
        // outcome gets a value only when this call returns, so the dereference below only follows
        // a call that did not throw.
        outcome = service_.record_payment(request);
    } catch (...) {
        set_busy(false);
        report_failure(this, {kTitle, u"debt_payment"_s, u"Pembayaran hutang gagal. Periksa data dan coba kembali."_s});
        return;
    }
    set_busy(false);
    // A refused payment keeps the typed amount and note so they can be corrected.
    if (!outcome->ok) {
        warning(this, kTitle, outcome->message.value_or(u"Pembayaran hutang gagal."_s));
        return;
    }
    // Only a successful payment clears the amount and note; the method stays as chosen.
    amount_edit_->clear();
    note_edit_->clear();
    show_feedback(u"Pembayaran hutang berhasil dicatat."_s);
    announce_change();
}

void DebtPage::announce_change() {
    // Both callbacks go to announcer_. The first tells other pages that a debt payment changed
    // data; the second reloads this list. reload() also informs the announcer, through
    // note_reload.
    announcer_.announce([this] { emit data_changed(DataKind::DebtPayment); }, [this] { reload_debts(); });
}

void DebtPage::show_feedback(const QString& text) {
    feedback_label_->setText(text);
    feedback_label_->show();
    // Restarting the timer on each message gives the latest message the full 3500 ms.
    feedback_timer_->start(kFeedbackMs);
}

void DebtPage::show_drawer(const QString& title, const std::vector<std::pair<QString, QString>>& rows) {
    // Returns without effect when drawer_ holds no drawer. An already open drawer is retitled and
    // refilled in place rather than shown again, so Detail and Riwayat swap its content.
    if (!drawer_) return;
    drawer_->set_title(title);
    drawer_->set_rows(rows);
    if (!drawer_->isVisible()) drawer_->show_for(this);
}

// An empty customer name shows a dash, and the reference is built from the transaction id; id 42
// gives "Transaksi #42".
void DebtPage::show_detail() {
    const DebtRow* debt = table_->selected_debt();
    if (!debt) return;
    show_drawer(u"Detail Hutang Pelanggan"_s,
                {{u"Pelanggan"_s, debt->customer_name.isEmpty() ? u"-"_s : debt->customer_name},
                 {u"Invoice"_s, debt->invoice},
                 {u"Tanggal transaksi"_s, format_local_datetime(debt->created_at)},
                 {u"Total transaksi"_s, rupiah(debt->total)},
                 {u"Total hutang awal"_s, rupiah(debt->initial_debt)},
                 {u"Telah dibayar"_s, rupiah(debt->paid_amount)},
                 {u"Sisa"_s, rupiah(debt->debt_amount)},
                 {u"Status"_s, debt_status_text(debt->debt_status)},
                 {u"Referensi transaksi"_s, u"Transaksi #%1"_s.arg(debt->id)}});
}

void DebtPage::show_history() {
    const DebtRow* debt = table_->selected_debt();
    if (!debt) return;
    try {
        QStringList entries;
        // Each instalment becomes two lines: first the date and amount, then the method label and
        // user, with the note appended after a dot when present. Entries are separated by a blank
        // line.
        for (const DebtPayment& payment : service_.get_payment_history(debt->id)) {
            QString entry = u"%1 · %2\n%3 · %4"_s.arg(payment.created_at, rupiah(payment.amount),
                                                     payment_method_label(payment.payment_method),
                                                     payment.username);
            if (!payment.note.isEmpty()) entry += u" · "_s + payment.note;
            entries.append(entry);
        }
        show_drawer(u"Riwayat Cicilan"_s,
                    {{u"Invoice"_s, debt->invoice},
                     {u"Pelanggan"_s, debt->customer_name.isEmpty() ? u"-"_s : debt->customer_name},
                     {u"Pembayaran"_s, entries.isEmpty() ? u"Belum ada cicilan untuk tagihan ini."_s
                                                         : entries.join(u"\n\n"_s)}});
    } catch (...) {
        // A failed history fetch is reported and leaves the drawer as it was.
        report_failure(this, {u"Riwayat Cicilan"_s, u"debt_history"_s, u"Riwayat cicilan tidak dapat dimuat."_s});
    }
}

// Empties every field that holds customer data, and the list itself. update_selection then finds
// no row, disables the card and hides the drawer.
void DebtPage::clear_sensitive_state() {
    drawer_.hide();
    search_edit_->clear();
    amount_edit_->clear();
    note_edit_->clear();
    table_->set_debts({});
    update_selection();
}

// The drawer is hidden whenever the page hides, so it is not left floating over another page.
void DebtPage::hideEvent(QHideEvent* event) {
    drawer_.hide();
    BasePage::hideEvent(event);
}

}  // namespace talvor::ui
