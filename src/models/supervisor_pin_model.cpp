/*
 * Handles supervisor PINs on the users table. The PIN rules, hashing and verification are static
 * and hand the bytes to the password_hashing scrypt helpers under the PIN scheme. The readers load
 * one user row through a shared SELECT prefix plus a caller-chosen WHERE clause. They also ask
 * UserModel for the profile, so can_log_in reflects it. The two writers require an open
 * transaction on the caller's cursor and must change exactly one row, otherwise they raise
 * DatabaseError. Commit or rollback is left to the caller.
 */
#include "models/supervisor_pin_model.h"

#include <QStringList>
#include <QVariant>
#include <algorithm>

#include "access/permission_service.h"
#include "database/optional_columns.h"
#include "models/user_model.h"
#include "utils/errors.h"
#include "utils/password_hashing.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

namespace hashing = password_hashing;

// Callers append only a condition with one placeholder, which is why the prefix ends in "WHERE "
// with its trailing space.
const QString kSelectUser =
    u"SELECT id, username, password_hash, role, supervisor_pin_hash, supervisor_pin_updated_at, "
    u"failed_pin_attempts, pin_locked_until FROM users WHERE "_s;

// True when every UTF-16 unit is below 0x80; an empty string counts as ASCII. It ensures toLatin1
// turns each character into exactly the byte it names, instead of substituting characters outside
// Latin-1.
bool is_ascii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; });
}

// Takes at most the first matching row and returns nullopt when none matched. The cursor is reset
// before the profile lookup reuses it.
std::optional<SupervisorPinUser> read_user(Cursor& cursor, const QString& where, const SqlValue& key) {
    std::optional<Row> row = cursor.execute(kSelectUser + where, key).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    SupervisorPinUser user{
        row->integer(u"id"_s),
        row->text(u"username"_s),
        row->text(u"password_hash"_s),
        row->text(u"role"_s),
        optional_text(*row, u"supervisor_pin_hash"_s),
        optional_text(*row, u"supervisor_pin_updated_at"_s),
        row->integer(u"failed_pin_attempts"_s),
        optional_text(*row, u"pin_locked_until"_s),
    };
    // The profile read runs on the same cursor, so inside a caller's transaction it sees that
    // transaction's state.
    user.can_log_in = UserModel::read_profile(cursor, user.id, user.username).can_log_in();
    return user;
}

}  // namespace

Outcome SupervisorPinModel::validate_pin(const QString& pin) {
    // Only '0' to '9': other scripts' digits (Arabic-Indic, full-width) are not PIN digits.
    const bool six_ascii_digits =
        pin.size() == kPinLength &&
        std::all_of(pin.begin(), pin.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    // Length is checked before the weak list, so "12345" gets the format message, while "123456"
    // passes the format check and then gets the weak-PIN message.
    if (!six_ascii_digits) return Outcome::refused(kPinFormatMessage);
    if (std::find(kWeakPins.begin(), kWeakPins.end(), QStringView(pin)) != kWeakPins.end()) {
        return Outcome::refused(kWeakPinMessage);
    }
    return Outcome::success();
}

// Throws instead of returning the Outcome, so callers that want to show the message call
// validate_pin first. After validation the PIN is six ASCII digits, so toLatin1 yields exactly six
// bytes.
QString SupervisorPinModel::hash_pin(const QString& pin) {
    const Outcome rules = validate_pin(pin);
    if (!rules.ok) throw ValueError(*rules.message);
    return hashing::make_scrypt_hash(hashing::kPinScheme, pin.toLatin1());
}

bool SupervisorPinModel::verify_pin(const QString& pin, const QString& stored_hash) {
    // A non-ASCII PIN is refused before any key derivation is done.
    if (!is_ascii(pin)) return false;
    return hashing::verify_scrypt_hash(hashing::kPinScheme, pin.toLatin1(), stored_hash);
}

bool SupervisorPinModel::is_verifiable_hash(const QString& stored_hash) {
    return hashing::is_well_formed_scrypt_hash(hashing::kPinScheme, stored_hash);
}

std::optional<SupervisorPinUser> SupervisorPinModel::get_by_id(std::int64_t user_id, Cursor* cursor) const {
    return read_user(cursor ? *cursor : this->cursor(), u"id = ?"_s, user_id);
}

std::optional<SupervisorPinUser> SupervisorPinModel::get_by_username(const QString& username,
                                                                     Cursor* cursor) const {
    // Only surrounding blanks are removed; the SQL '=' comparison keeps letter case significant.
    return read_user(cursor ? *cursor : this->cursor(), u"username = ?"_s, username.trimmed());
}

// Rows come in id order, and the loop returns at the first qualifying administrator, so later
// profiles are not read. A hash of only blanks passes IS NOT NULL but is skipped here, as
// SupervisorPinUser::has_pin also treats it as no PIN.
bool SupervisorPinModel::has_configured_admin() const {
    // Roles may carry stray case and blanks, so the filter runs here rather than in SQL; the
    // users table of one shop is small.
    const std::vector<Row> rows = fetch_all(
        u"SELECT id, username, role, supervisor_pin_hash FROM users WHERE supervisor_pin_hash IS NOT NULL "
        u"ORDER BY id"_s);
    for (const Row& row : rows) {
        if (PermissionService::normalize_role(row.text(u"role"_s)) != PermissionService::kRoleAdmin) continue;
        if (row.text(u"supervisor_pin_hash"_s).trimmed().isEmpty()) continue;
        const std::int64_t id = row.integer(u"id"_s);
        if (UserModel::read_profile(cursor(), id, row.text(u"username"_s)).can_log_in()) return true;
    }
    return false;
}

void SupervisorPinModel::store_pin(Cursor& cursor, std::int64_t user_id, const QString& pin_hash,
                                   const QString& updated_at) {
    require_transaction(cursor, "SupervisorPinModel::store_pin");
    cursor.execute(
        u"UPDATE users SET supervisor_pin_hash = ?, supervisor_pin_updated_at = ?, "
        u"failed_pin_attempts = 0, pin_locked_until = NULL WHERE id = ?"_s,
        pin_hash, updated_at, user_id);
    // Zero changed rows means the user id does not exist; throwing lets the caller's transaction
    // roll back with no PIN stored.
    if (cursor.rowcount() != 1) throw DatabaseError(u"supervisor pin row missing"_s);
}

void SupervisorPinModel::store_attempts(Cursor& cursor, std::int64_t user_id, std::int64_t failed_attempts,
                                        const std::optional<QString>& locked_until) {
    require_transaction(cursor, "SupervisorPinModel::store_attempts");
    // A nullopt locked_until binds NULL, which is how the lock is cleared.
    cursor.execute(u"UPDATE users SET failed_pin_attempts = ?, pin_locked_until = ? WHERE id = ?"_s,
                   failed_attempts, locked_until, user_id);
    if (cursor.rowcount() != 1) throw DatabaseError(u"supervisor pin row missing"_s);
}

}  // namespace talvor
