/*
 * Member list page with a search field, a status filter, a card counting active members, a bar of
 * actions for the selected row, and the member table. Typing in the search field goes through the
 * debouncer to reload_members, and Enter reloads at once. A change of status filter only refilters
 * the table's loaded rows. Detail, history, point ledger and debt all fill one shared drawer with
 * label–value rows. Edits, status changes and deletions need member.manage, and each success goes
 * through announce_change so every page that shows members reloads.
 */
#include "ui/pages/members/member_page.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "access/permission_service.h"
#include "ui/dialogs/member_dialog.h"
#include "ui/utils/debouncer.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/search_bar.h"
#include "ui/widgets/summary_card.h"
#include "utils/money.h"
#include "models/member_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kControlHeight = 42;
// Each title serves both the confirm question and the failure report of the same action.
const QString kStatusTitle = u"Status Member"_s;
const QString kDeleteTitle = u"Hapus Member"_s;

QString status_text(bool active) {
    return active ? u"Aktif"_s : u"Nonaktif"_s;
}

}  // namespace

// Order matters: can_manage_ must be set before the builders hide buttons by it, and the debouncer
// must exist before build_toolbar connects textChanged to it. The table is created after the
// toolbar, card and bar, so it sits below them in the layout.
MemberPage::MemberPage(const PageContext& context, QWidget* parent)
    : BasePage(parent), session_(context.session), service_(context.session) {
    setObjectName(u"memberPage"_s);
    can_manage_ = PermissionService::has_permission(session_, u"member.manage");
    search_debouncer_ = new Debouncer(this, [this] { reload_members(); });
    build_toolbar();
    build_card();
    build_selection_bar();
    table_ = new MemberTable(this);
    page_layout()->addWidget(table_, 1);
    connect(table_, &MemberTable::selection_changed, this, &MemberPage::update_selection);
    connect(table_, &MemberTable::member_activated, this, &MemberPage::show_detail);
    drawer_.create(u"Detail Member"_s, u"memberDetailDrawer"_s, this);
    // The drawer takes the focus while open; give it back to the list so the keyboard carries on there.
    connect(drawer_.get(), &DetailDrawer::closed, table_, [this] { table_->setFocus(Qt::OtherFocusReason); });
    // Nothing is selected yet, so this disables every selection button and shows the "Pilih
    // member" prompt.
    update_selection();
}

// Closes the drawer so it does not stay open once this page is hidden.
void MemberPage::hideEvent(QHideEvent* event) {
    drawer_.hide();
    BasePage::hideEvent(event);
}

void MemberPage::build_toolbar() {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    search_edit_ = make_search_field(u"Cari nama, nomor HP, barcode, atau email"_s, this);
    search_edit_->setObjectName(u"memberSearchEdit"_s);
    status_combo_ = new QComboBox(this);
    status_combo_->setObjectName(u"memberStatusCombo"_s);
    status_combo_->addItems({u"Semua status"_s, u"Aktif"_s, u"Nonaktif"_s});
    status_combo_->setMinimumHeight(kControlHeight);
    add_button_ = named_button(u"Tambah Member"_s, u"primary"_s, u"memberAddButton"_s, this, u"add"_s);
    // Hidden without member.manage; the click handler checks the permission again.
    add_button_->setVisible(can_manage_);
    row->addWidget(search_edit_, 1);
    row->addWidget(status_combo_);
    row->addWidget(add_button_);
    page_layout()->addLayout(row);

    // Each keystroke restarts the debouncer instead of querying; Enter bypasses the wait through
    // apply_search.
    connect(search_edit_, &QLineEdit::textChanged, this, [this] { search_debouncer_->trigger(); });
    connect(search_edit_, &QLineEdit::returnPressed, this, &MemberPage::apply_search);
    // Only refilters the rows already in the table by the new status; the service is not queried.
    connect(status_combo_, &QComboBox::currentIndexChanged, this,
            [this] { table_->set_status(current_status()); });
    connect(add_button_, &QPushButton::clicked, this, [this] {
        if (can_manage_) open_member_dialog(std::nullopt);
    });
}

void MemberPage::build_card() {
    auto* row = new QHBoxLayout();
    active_card_ = new SummaryCard(u"Member Aktif"_s, u"0"_s, this);
    active_card_->setObjectName(u"memberActiveCard"_s);
    row->addWidget(active_card_);
    row->addStretch(2);
    page_layout()->addLayout(row);
}

void MemberPage::build_selection_bar() {
    const SelectionBar selection = make_selection_bar(u"memberSelectionLabel"_s, this);
    QFrame* bar = selection.frame;
    selection_label_ = selection.label;
    detail_button_ = named_button(u"Detail"_s, u"secondary"_s, u"memberDetailButton"_s, bar);
    history_button_ = named_button(u"Riwayat"_s, u"secondary"_s, u"memberHistoryButton"_s, bar);
    ledger_button_ = named_button(u"Ledger Poin"_s, u"secondary"_s, u"memberLedgerButton"_s, bar);
    debt_button_ = named_button(u"Hutang"_s, u"secondary"_s, u"memberDebtButton"_s, bar);
    edit_button_ = named_button(u"Edit"_s, u"secondary"_s, u"memberEditButton"_s, bar);
    toggle_button_ = named_button(u"Nonaktifkan"_s, u"secondary"_s, u"memberToggleButton"_s, bar);
    delete_button_ = named_button(u"Hapus"_s, u"danger"_s, u"memberDeleteButton"_s, bar);
    for (BaseButton* each : {detail_button_, history_button_, ledger_button_, debt_button_, edit_button_,
                             toggle_button_, delete_button_})
        selection.row->addWidget(each);
    // Only the changing actions are hidden without permission; the read-only views stay for every
    // user, and their handlers also check can_manage_.
    for (BaseButton* each : {edit_button_, toggle_button_, delete_button_})
        each->setVisible(can_manage_);
    page_layout()->addWidget(bar);

    connect(detail_button_, &QPushButton::clicked, this, &MemberPage::show_detail);
    connect(history_button_, &QPushButton::clicked, this, &MemberPage::show_history);
    connect(ledger_button_, &QPushButton::clicked, this, &MemberPage::show_point_ledger);
    connect(debt_button_, &QPushButton::clicked, this, &MemberPage::show_debt);
    connect(edit_button_, &QPushButton::clicked, this, [this] {
        // Dereferencing into the std::optional<Member> parameter copies the member, so the dialog
        // does not hold the table's pointer.
        if (const Member* member = table_->selected_member(); member && can_manage_)
            open_member_dialog(*member);
    });
    connect(toggle_button_, &QPushButton::clicked, this, &MemberPage::toggle_active);
    connect(delete_button_, &QPushButton::clicked, this, &MemberPage::delete_selected);
}

void MemberPage::load_page_data() {
    reload_members();
}

void MemberPage::reload(PageData data) {
    // Reload requests for other kinds of page data are ignored.
    if (data != PageData::Members) return;
    announcer_.note_reload();
    reload_members();
}

void MemberPage::clear_sensitive_state() {
    search_debouncer_->cancel();
    drawer_.hide();
    search_edit_->clear();
    search_debouncer_->cancel();  // clearing the text triggered it again
    // The table is emptied, not reloaded, so no member rows stay visible; the current status
    // filter is kept.
    table_->set_members({}, current_status());
}

void MemberPage::apply_search() {
    search_debouncer_->cancel();
    reload_members();
}

MemberStatusFilter MemberPage::current_status() const {
    // The combo index is cast straight to MemberStatusFilter, so the enum's order must follow the
    // items added in build_toolbar; an index of -1 (no current item) is clamped to 0, the first
    // item.
    return static_cast<MemberStatusFilter>(std::max(0, status_combo_->currentIndex()));
}

void MemberPage::reload_members() {
    search_debouncer_->cancel();
    try {
        const QString keyword = search_edit_->text().trimmed();
        // A keyword that is empty after trimming loads every member; any other text uses the
        // service search.
        std::vector<Member> members = keyword.isEmpty() ? service_.get_all() : service_.search(keyword);
        table_->set_members(std::move(members), current_status());
        // The card comes from the service summary, so it ignores the keyword and the status
        // filter; a missing count shows 0.
        active_card_->set_value(number(service_.get_summary().active_members.value_or(0)));
    } catch (...) {
        report_failure(this, {u"Member"_s, u"member_page_load"_s,
                              u"Data member tidak dapat dimuat. Muat ulang data dan coba kembali."_s});
        // On failure the table keeps its previous rows; this only refreshes the bar.
        update_selection();
    }
}

// After a change the main window reloads every page that shows members, this one included; without a
// window the page reloads itself.
void MemberPage::announce_change() {
    announcer_.announce([this] { emit data_changed(DataKind::Member); }, [this] { reload_members(); });
}

void MemberPage::update_selection() {
    const Member* member = table_->selected_member();
    // Example: a selected active member "Ani" with 120 points reads "Ani · Poin 120 · Aktif".
    set_selection_text(selection_label_,
                       member ? u"%1 · Poin %2 · %3"_s.arg(member->name, number(member->points_balance),
                                                           status_text(member->is_active))
                              : u"Pilih member"_s,
                       member == nullptr);
    for (BaseButton* each : {detail_button_, history_button_, ledger_button_, debt_button_, edit_button_,
                             toggle_button_, delete_button_})
        each->setEnabled(member != nullptr);
    // The toggle's label names the action it will take: an inactive member shows "Aktifkan".
    toggle_button_->setText(member && !member->is_active ? u"Aktifkan"_s : u"Nonaktifkan"_s);
    // Losing the selection closes the drawer so it cannot keep showing a member that is no longer
    // selected.
    if (!member && drawer_) drawer_->hide();
}

void MemberPage::show_drawer(const QString& title, const std::vector<std::pair<QString, QString>>& rows) {
    // Without a drawer nothing is shown.
    if (!drawer_) return;
    drawer_->set_title(title);
    drawer_->set_rows(rows);
    // An open drawer only has its title and rows replaced; show_for runs only when it is hidden.
    if (!drawer_->isVisible()) drawer_->show_for(this);
}

void MemberPage::show_detail() {
    const Member* member = table_->selected_member();
    if (!member) return;
    try {
        const std::optional<MemberActivity> activity = service_.get_activity_summary(member->id);
        std::int64_t earned = 0;
        std::int64_t used = 0;
        for (const PointHistoryEntry& entry : service_.get_point_history(member->id)) {
            // Positive deltas add to earned, all others add their magnitude to used: deltas +50,
            // -20 and +10 give earned 60 and used 20.
            if (entry.points_delta > 0) {
                earned += entry.points_delta;
            } else {
                used -= entry.points_delta;
            }
        }
        const auto or_dash = [](const QString& text) { return text.isEmpty() ? u"-"_s : text; };
        show_drawer(
            u"Detail Member"_s,
            {{u"Nama"_s, member->name},
             {u"Nomor HP"_s, or_dash(member->phone)},
             {u"Email"_s, or_dash(member->email)},
             {u"Alamat"_s, or_dash(member->address)},
             {u"Barcode"_s, or_dash(member->barcode)},
             {u"Status"_s, status_text(member->is_active)},
             {u"Poin sekarang"_s, number(activity ? activity->points_balance : member->points_balance)},
             {u"Total poin diperoleh"_s, number(earned)},
             {u"Total poin digunakan"_s, number(used)},
             {u"Jumlah transaksi"_s, number(activity ? activity->transaction_count : 0)},
             {u"Total belanja"_s, rupiah(activity ? activity->total_transactions : 0)},
             {u"Hutang aktif"_s, rupiah(activity ? activity->active_debt : 0)}});
    } catch (...) {
        report_failure(this, {u"Member"_s, u"member_detail"_s, u"Detail member tidak dapat dimuat."_s});
    }
}

void MemberPage::show_history() {
    const Member* member = table_->selected_member();
    if (!member) return;
    try {
        const std::optional<MemberActivity> activity = service_.get_activity_summary(member->id);
        show_drawer(u"Riwayat Transaksi Member"_s,
                    {{u"Member"_s, member->name},
                     {u"Jumlah transaksi"_s, number(activity ? activity->transaction_count : 0)},
                     {u"Total nilai transaksi"_s, rupiah(activity ? activity->total_transactions : 0)},
                     {u"Total belanja tersimpan"_s, rupiah(member->total_spent)},
                     {u"Keterangan"_s, u"Detail invoice tetap tersedia pada halaman Transaksi."_s}});
    } catch (...) {
        report_failure(this, {u"Member"_s, u"member_history"_s, u"Riwayat member tidak dapat dimuat."_s});
    }
}

void MemberPage::show_point_ledger() {
    const Member* member = table_->selected_member();
    if (!member) return;
    try {
        QStringList entries;
        for (const PointHistoryEntry& entry : service_.get_point_history(member->id)) {
            // Only positive deltas get an explicit "+" prefix, so +50 shows as "+50".
            const QString delta = (entry.points_delta > 0 ? u"+"_s : QString()) + number(entry.points_delta);
            entries.append(u"%1 · %2 poin\n%3 · saldo %4 · %5"_s.arg(
                entry.event_type, delta, entry.reference, number(entry.running_balance),
                entry.user_name.isEmpty() ? u"Sistem"_s : entry.user_name));
        }
        show_drawer(u"Ledger Poin"_s, {{u"Member"_s, member->name},
                                       {u"Saldo sekarang"_s, number(member->points_balance)},
                                       {u"Riwayat"_s, entries.isEmpty() ? u"Belum ada aktivitas poin."_s
                                                                        : entries.join(u"\n\n"_s)}});
    } catch (...) {
        report_failure(this,
                       {u"Ledger Poin"_s, u"member_point_ledger"_s, u"Ledger poin tidak dapat dimuat."_s});
    }
}

void MemberPage::show_debt() {
    const Member* member = table_->selected_member();
    if (!member) return;
    try {
        const std::optional<MemberActivity> activity = service_.get_activity_summary(member->id);
        show_drawer(u"Hutang Member"_s,
                    {{u"Member"_s, member->name},
                     {u"Hutang aktif"_s, rupiah(activity ? activity->active_debt : 0)},
                     {u"Jumlah transaksi"_s, number(activity ? activity->transaction_count : 0)},
                     {u"Keterangan"_s, u"Rincian pembayaran tersedia pada halaman Hutang."_s}});
    } catch (...) {
        report_failure(this,
                       {u"Hutang Member"_s, u"member_debt"_s, u"Data hutang member tidak dapat dimuat."_s});
    }
}

void MemberPage::open_member_dialog(const std::optional<Member>& member) {
    auto* dialog = new MemberDialog(service_, member, this);
    // The dialog deletes itself when closed, and open() returns at once, so no code may use the
    // dialog after this function.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &MemberDialog::member_saved, this, [this](qint64 member_id) {
        // Reload first so the saved member's row exists, then select it by id.
        announce_change();
        table_->select_member(member_id);
    });
    dialog->open();
}

void MemberPage::toggle_active() {
    const Member* selected = table_->selected_member();
    if (!selected || !can_manage_) return;
    // Copied because announce_change may replace the table's records that the pointer refers into.
    const Member member = *selected;
    const bool activate = !member.is_active;
    const QString verb = activate ? u"aktifkan"_s : u"nonaktifkan"_s;
    if (!confirm(this, kStatusTitle, u"Yakin ingin %1 member %2?"_s.arg(verb, member.name))) return;
    // Every field is sent back unchanged except the active flag, with the current points balance.
    MemberFields fields{member.name, member.phone, member.email, member.address, member.barcode, activate};
    try {
        service_.update(member.id, fields, member.points_balance);
    } catch (...) {
        // On failure nothing is reloaded and the selection stays as it was.
        report_failure(this, {kStatusTitle, u"member_status"_s, u"Status member tidak dapat diubah."_s});
        return;
    }
    announce_change();
    table_->select_member(member.id);
    // The button pressed may have gone (the member left a filtered list): keep the keyboard in the list.
    table_->setFocus(Qt::OtherFocusReason);
}

void MemberPage::delete_selected() {
    const Member* selected = table_->selected_member();
    if (!selected || !can_manage_) return;
    const Member member = *selected;
    try {
        // The activity summary is read first so the question can show what the deletion affects;
        // without a summary the counts show as zero.
        const std::optional<MemberActivity> activity = service_.get_activity_summary(member.id);
        const QString text =
            u"Hapus member %1?\n\nSaldo poin: %2\nJumlah transaksi: %3\nHutang tercatat: %4\n\n"
            u"Member dengan histori dapat ditolak; gunakan Nonaktifkan untuk mempertahankan riwayat."_s.arg(
                member.name, number(activity ? activity->points_balance : 0),
                number(activity ? activity->transaction_count : 0),
                rupiah(activity ? activity->active_debt : 0));
        // Cancelling returns before anything is removed or reloaded.
        if (!confirm(this, kDeleteTitle, text)) return;
        service_.remove(member.id);
    } catch (...) {
        // Any exception here, including one raised while the summary loads, is reported with the
        // model's refused-deletion message.
        report_failure(this, {kDeleteTitle, u"member_delete"_s, MemberModel::kDeleteRefusedMessage});
        return;
    }
    announce_change();
    // The deleted row's buttons lose their target, so the focus returns to the table.
    table_->setFocus(Qt::OtherFocusReason);
}

}  // namespace talvor::ui
