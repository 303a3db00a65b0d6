/*
 * Builds the users-and-access settings panel: a header naming the signed-in account with the two
 * account buttons, a table of users from the user management service, a card for the selected row
 * with reset and activate/deactivate actions, and, only when the session holds the
 * supervisor_pin.manage permission, a card for the session's own Supervisor PIN. The constructor
 * builds these in that order and ends with update_selected_card, so the card starts in its empty
 * state while the table stays empty until reload fills it. reload is the one refresh path: it
 * fetches the list, restores the selected id, and redraws both cards. Each action opens a modal
 * dialog or confirmation and afterwards calls reload or refresh_pin_card so the page shows the
 * result.
 */
#include "ui/pages/settings/users_section.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/pages/settings/manage_supervisor_pin_dialog.h"
#include "ui/pages/settings/simple_sections.h"
#include "ui/pages/settings/user_dialogs.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/utils/user_error.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "ui/widgets/record_list_view.h"
#include "ui/widgets/status_badge.h"
#include "utils/logging.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kRowHeight = 42;
// Column indices into the list built in build_table: 5 is "Wajib Ganti Password" and 6 is "ID",
// both hidden in the table; reordering those columns must move these numbers too.
constexpr int kMustChangeColumn = 5;
constexpr int kIdColumn = 6;
const QString kSectionTitle = u"Pengguna & Akses"_s;
const QString kPinTitle = u"Supervisor PIN"_s;

// Any role that does not normalize to the admin role, including an empty or unknown one, is shown
// as "Kasir".
QString role_text(const QString& role) {
    return PermissionService::normalize_role(role) == PermissionService::kRoleAdmin ? u"Admin"_s : u"Kasir"_s;
}

QString status_text(bool active) {
    return active ? u"Aktif"_s : u"Nonaktif"_s;
}

// Accounts without a recorded login have no last_login and read "Belum pernah".
QString last_login_text(const UserListEntry& user) {
    return user.last_login ? indonesia_datetime(*user.last_login) : u"Belum pernah"_s;
}

}  // namespace

UsersSection::UsersSection(UserRef session, const AuthService* auth, QWidget* parent)
    : QWidget(parent), session_(session), auth_(auth), service_(session) {
    setObjectName(u"usersSection"_s);
    // Read once here and before build_pin_card, which depends on it; a later change of the
    // session's permissions does not add or remove the PIN card.
    can_manage_pin_ = PermissionService::has_permission(session_, u"supervisor_pin.manage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    build_header();
    build_table();
    build_selected_card();
    build_pin_card();
    // Needs the buttons and labels from build_selected_card; with the model still empty it
    // disables both actions and shows the placeholder text.
    update_selected_card();
}

void UsersSection::build_header() {
    // Without a session the header shows "-"; this text is set once and is not refreshed by
    // reload.
    const QString name = session_ ? session_->username : u"-"_s;
    const QString role = session_ ? role_text(session_->role) : u"-"_s;
    auto* who = wrapped_label(u"Pengguna aktif: "_s + name + u" · Peran: "_s + role, this);
    who->setObjectName(u"usersCurrentLabel"_s);
    layout()->addWidget(who);

    auto* row = new QHBoxLayout();
    auto* change = new BaseButton(u"Ganti Password Saya"_s, u"secondary"_s, u"edit"_s, this);
    change->setObjectName(u"usersChangePasswordButton"_s);
    auto* add = new BaseButton(u"Tambah Pengguna"_s, u"primary"_s, {}, this);
    add->setObjectName(u"usersAddButton"_s);
    row->addWidget(change);
    row->addWidget(add);
    row->addStretch(1);
    // layout() only returns QLayout, which has no addLayout; the cast holds because the
    // constructor installed a QVBoxLayout on this widget.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    connect(change, &QPushButton::clicked, this, &UsersSection::change_own_password);
    connect(add, &QPushButton::clicked, this, &UsersSection::add_user);

    auto* note = wrapped_label(
        u"Akses ditolak secara bawaan dan hanya dibuka sesuai izin. Pilih pengguna untuk melihat tindakan."_s,
        this);
    note->setProperty("role", u"helper"_s);
    layout()->addWidget(note);
}

void UsersSection::build_table() {
    model_ = new RecordTableModel<UserListEntry>(
        {
            {u"Username"_s, [](const UserListEntry& u) { return u.username; }},
            {u"Nama"_s, [](const UserListEntry& u) { return u.name; }},
            {u"Peran"_s, [](const UserListEntry& u) { return role_text(u.role); }},
            {u"Status"_s, [](const UserListEntry& u) { return status_text(u.is_active); }},
            {u"Terakhir Login"_s, last_login_text},
            {u"Wajib Ganti Password"_s,
             [](const UserListEntry& u) { return u.must_change_password ? u"Ya"_s : u"Tidak"_s; }},
            {u"ID"_s, [](const UserListEntry& u) { return QString::number(u.id); }, true},
        },
        this);
    // The view's rows are the model's records in order, which select_user and selected_user rely
    // on when they map row numbers to records.
    auto* view = new RecordListView(model_, u"usersTable"_s, -1, this, kRowHeight);
    view->setColumnHidden(kMustChangeColumn, true);
    view->setColumnHidden(kIdColumn, true);
    // Leaves room for five rows at the fixed row height, 5 × 42 = 210 pixels.
    view->setMinimumHeight(kRowHeight * 5);
    table_ = view;
    layout()->addWidget(table_);
    // Every selection change redraws the card and enables or disables the row actions.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UsersSection::update_selected_card);
}

void UsersSection::build_selected_card() {
    auto* card = new BaseCard(u"PENGGUNA TERPILIH"_s, this);
    card->setObjectName(u"usersSelectedCard"_s);
    // Both labels start empty; update_selected_card fills them for the selection or the
    // placeholder.
    selected_title_ = wrapped_label({}, card);
    selected_title_->setObjectName(u"usersSelectedTitle"_s);
    selected_title_->setProperty("role", u"sectionTitle"_s);
    selected_details_ = wrapped_label({}, card);
    selected_details_->setObjectName(u"usersSelectedDetails"_s);
    selected_details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card->body_layout()->addWidget(selected_title_);
    card->body_layout()->addWidget(selected_details_);

    auto* row = new QHBoxLayout();
    reset_button_ = new BaseButton(u"Reset Password"_s, u"secondary"_s, u"refresh"_s, card);
    reset_button_->setObjectName(u"usersResetButton"_s);
    toggle_button_ = new BaseButton(u"Nonaktifkan"_s, u"danger"_s, {}, card);
    toggle_button_->setObjectName(u"usersToggleButton"_s);
    row->addWidget(reset_button_);
    row->addWidget(toggle_button_);
    row->addStretch(1);
    card->body_layout()->addLayout(row);
    layout()->addWidget(card);
    connect(reset_button_, &QPushButton::clicked, this, &UsersSection::reset_password);
    connect(toggle_button_, &QPushButton::clicked, this, &UsersSection::toggle_active);
}

void UsersSection::build_pin_card() {
    // Only administrators who manage their own PIN see the card; nothing of it runs for anyone else.
    if (!can_manage_pin_) return;
    auto* card = new BaseCard(u"SUPERVISOR PIN"_s, this);
    card->setObjectName(u"usersPinCard"_s);
    pin_badge_ = new StatusBadge({}, u"neutral"_s, card);
    pin_badge_->setObjectName(u"usersPinBadge"_s);
    auto* badge_row = new QHBoxLayout();
    badge_row->addWidget(pin_badge_);
    badge_row->addStretch(1);
    card->body_layout()->addLayout(badge_row);
    auto* note = wrapped_label(
        u"PIN ini digunakan untuk mengotorisasi retur yang dilakukan KASIR. Nilai PIN dan hash "
        u"tidak pernah ditampilkan."_s,
        card);
    note->setProperty("role", u"helper"_s);
    card->body_layout()->addWidget(note);
    pin_status_ = wrapped_label({}, card);
    pin_status_->setObjectName(u"usersPinStatus"_s);
    pin_updated_ = wrapped_label({}, card);
    pin_updated_->setObjectName(u"usersPinUpdated"_s);
    card->body_layout()->addWidget(pin_status_);
    card->body_layout()->addWidget(pin_updated_);
    pin_button_ = new BaseButton(u"Buat PIN"_s, u"secondary"_s, u"edit"_s, card);
    pin_button_->setObjectName(u"usersPinButton"_s);
    auto* row = new QHBoxLayout();
    row->addWidget(pin_button_);
    row->addStretch(1);
    card->body_layout()->addLayout(row);
    layout()->addWidget(card);
    pin_card_ = card;
    connect(pin_button_, &QPushButton::clicked, this, &UsersSection::manage_pin);
}

void UsersSection::reload() {
    // The selection is remembered by id, taken before set_records replaces the rows that the
    // current selection points into.
    const std::optional<std::int64_t> keep =
        selected_user() ? std::optional<std::int64_t>(selected_user()->id) : std::nullopt;
    std::vector<UserListEntry> users;
    // If list_users throws, users stays empty, so the table is cleared rather than left showing an
    // older list.
    try {
        users = service_.list_users();
    } catch (const PermissionError&) {
        // Without the right the table stays empty.
    } catch (const std::exception& error) {
        log_exception(u"user_list"_s, error);
    }
    model_->set_records(std::move(users));
    // An id that is no longer listed leaves the table with no selection, and the card falls back
    // to its placeholder.
    if (keep) select_user(*keep);
    update_selected_card();
    refresh_pin_card();
}

void UsersSection::clear_sensitive_state() {
    // Emptying the model also drops the selection, so the card returns to "Belum ada pengguna
    // dipilih" and both actions are disabled.
    model_->set_records({});
    pin_service_.clear_authorizations();
    update_selected_card();
}

const UserListEntry* UsersSection::selected_user() const {
    // Null before build_table has run, so calls made during construction are safe.
    if (!table_ || !table_->selectionModel()) return nullptr;
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    // Only the first selected row counts; the pointer refers into the model's records and is only
    // good until the next set_records.
    return rows.isEmpty() ? nullptr : model_->record_at(rows.first().row());
}

void UsersSection::select_user(std::int64_t user_id) {
    const std::vector<UserListEntry>& users = model_->records();
    // Linear search by id; the record index is used directly as the table row.
    for (std::size_t row = 0; row < users.size(); ++row) {
        if (users[row].id != user_id) continue;
        table_->selectRow(static_cast<int>(row));
        return;
    }
    table_->clearSelection();
}

void UsersSection::update_selected_card() {
    const UserListEntry* user = selected_user();
    // The slots check selected_user again, so disabled buttons are not the only guard.
    reset_button_->setEnabled(user != nullptr);
    toggle_button_->setEnabled(user != nullptr);
    if (!user) {
        selected_title_->setText(u"Belum ada pengguna dipilih"_s);
        selected_details_->setText(u"Pilih baris untuk melihat role, status, dan login terakhir."_s);
        toggle_button_->setText(u"Nonaktifkan"_s);
        return;
    }
    selected_title_->setText(user->username);
    selected_details_->setText(QStringList{
        u"Nama: "_s + user->name,
        u"Peran: "_s + role_text(user->role),
        u"Status: "_s + status_text(user->is_active),
        u"Terakhir login: "_s + last_login_text(*user),
        u"Password: "_s + (user->must_change_password ? u"Wajib diganti saat login berikutnya"_s
                                                      : u"Tidak wajib diganti"_s),
    }
                                   .join(u'\n'));
    // The button names the action a click would perform, the opposite of the current status.
    toggle_button_->setText(user->is_active ? u"Nonaktifkan"_s : u"Aktifkan Kembali"_s);
}

void UsersSection::refresh_pin_card() {
    if (!pin_card_) return;
    try {
        // Without a session, id 0 is passed together with the null session.
        const SupervisorPinStatus status = pin_service_.get_pin_status(session_ ? session_->id : 0, session_);
        if (status.configured) {
            pin_status_->setText(u"Supervisor PIN sudah aktif untuk akun ADMIN ini."_s);
            pin_badge_->set_status(u"Sudah Diatur"_s, u"success"_s);
            pin_updated_->setText(u"Terakhir diperbarui: "_s +
                                  format_local_datetime(status.updated_at.value_or(QString())));
            pin_updated_->show();
            pin_button_->setText(u"Ganti PIN"_s);
        } else {
            pin_status_->setText(u"Belum ada Supervisor PIN. Retur oleh KASIR akan ditolak."_s);
            pin_badge_->set_status(u"Belum Diatur"_s, u"warning"_s);
            pin_updated_->hide();
            pin_button_->setText(u"Buat PIN"_s);
        }
        pin_button_->setEnabled(true);
    } catch (const std::exception& error) {
        // Refusals are expected for some sessions and are not logged; any failure disables the
        // button so manage_pin cannot open on an unknown status.
        if (!is_refusal(error)) log_exception(u"supervisor_pin_status"_s, error);
        pin_status_->setText(u"Status Supervisor PIN belum tersedia untuk sesi ini."_s);
        pin_badge_->set_status(u"Tidak Tersedia"_s, u"error"_s);
        pin_updated_->hide();
        pin_button_->setEnabled(false);
    }
}

void UsersSection::change_own_password() {
    if (!auth_ || !session_) return;
    ChangePasswordDialog dialog(*auth_, session_, false, this);
    // The outcome is ignored; changing one's own password does not alter the list, so nothing is
    // reloaded.
    dialog.exec();
}

void UsersSection::add_user() {
    AddUserDialog dialog(service_, this);
    // Both an accepted dialog and a created id are required; reload restores the old selection,
    // and select_user then moves it to the new account.
    if (dialog.exec() != QDialog::Accepted || !dialog.created_id()) return;
    reload();
    select_user(*dialog.created_id());
    information(this, kSectionTitle, u"Pengguna berhasil dibuat."_s);
}

void UsersSection::reset_password() {
    const UserListEntry* user = selected_user();
    if (!user) return;
    // Copied before the dialog because reload replaces the record that user points to.
    const std::int64_t user_id = user->id;
    // A reset would end this very session in the middle of the page; one's own password is changed
    // with the current one instead.
    if (session_ && user_id == session_->id) {
        information(this, u"Reset Password"_s,
                    u"Gunakan \"Ganti Password Saya\" untuk akun yang sedang digunakan."_s);
        return;
    }
    ResetPasswordDialog dialog(service_, user_id, user->username, this);
    // reload brings in the new must-change-password flag for the card.
    if (dialog.exec() != QDialog::Accepted || !dialog.reset_done()) return;
    reload();
    information(this, u"Reset Password"_s,
                u"Password berhasil direset. Pengguna wajib menggantinya saat login berikutnya."_s);
}

void UsersSection::toggle_active() {
    const UserListEntry* user = selected_user();
    if (!user) return;
    const std::int64_t user_id = user->id;
    // The action is always the opposite of the listed status, read before the confirmation so the
    // question and the call agree.
    const bool activate = !user->is_active;
    const QString question = u"Anda akan "_s + (activate ? u"mengaktifkan kembali"_s : u"menonaktifkan"_s) +
                             u" akun "_s + user->username + u". Lanjutkan?"_s;
    if (!confirm(this, u"Konfirmasi Pengguna"_s, question)) return;
    try {
        service_.set_active(user_id, activate);
    } catch (const std::exception& error) {
        report_failure(this, {kSectionTitle, u"user_status"_s, u"Status pengguna belum dapat diubah."_s},
                       error);
    }
    reload();
}

void UsersSection::manage_pin() {
    if (!pin_card_ || !session_) return;
    ManageSupervisorPinDialog dialog(pin_service_, session_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    refresh_pin_card();
    // The dialog's own message wins; an empty one falls back to the generic success text.
    const QString message = dialog.result_message();
    information(this, kPinTitle, message.isEmpty() ? u"Supervisor PIN berhasil disimpan."_s : message);
}

}  // namespace talvor::ui
