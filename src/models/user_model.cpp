/*
 * Stores and checks user credentials. It validates passwords and hashes them with scrypt, verifies
 * them against scrypt or legacy hashes, and keeps each user's profile as JSON in app_settings.
 * authenticate() finds the user and pays one scrypt derivation per attempt. Then, in a write
 * transaction guarded by the hash it verified, it upgrades a legacy hash or updates the
 * must-change flag. The cursor-taking helpers run inside a transaction the caller opened.
 * create_first_admin inserts an administrator only while the users table is empty.
 */
#include "models/user_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <array>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "models/refusals.h"
#include "models/settings_model.h"
#include "utils/errors.h"
#include "utils/password_hashing.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

namespace hashing = password_hashing;

// Deny-list, never a credential: SHA-256 digests of the factory passwords earlier releases gave the
// "admin" and "kasir" accounts and of the weak variants people set instead ("admin", "admin123",
// "admin1234", "password", "password123", "12345678" and "kasir", "kasir123", "kasir1234", with
// the same generic ones). Logging in with one forces a change; setting one again is refused.
struct DefaultPasswordEntry {
    // A digest is compared only with entries whose username equals the trimmed, lower-cased name.
    QStringView username;
    QLatin1StringView digest;
};

// There are six entries per name, and is_default_password scans the whole array on every call.
constexpr std::array<DefaultPasswordEntry, 12> kDefaultPasswordDigests{{
    {u"admin", "8c6976e5b5410415bde908bd4dee15dfb167a9c873fc4bb8a81f6f2ab448a918"_L1},
    {u"admin", "240be518fabd2724ddb6f04eeb1da5967448d7e831c08c8fa822809f74c720a9"_L1},
    {u"admin", "ac9689e2272427085e35b9d3e3e8bed88cb3434828b43b86fc0596cad4c6e270"_L1},
    {u"admin", "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8"_L1},
    {u"admin", "ef92b778bafe771e89245b89ecbc08a44a4e166c06659911881f383d4473e94f"_L1},
    {u"admin", "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f"_L1},
    {u"kasir", "2c7ee7ade401a7cef9ef4dad9978998cf42ed805243d6c91f89408c6097aa571"_L1},
    {u"kasir", "f02b7c1e519e4fa436147f7e1399974f9510aa9c8e0cb8be29151eb540f9d214"_L1},
    {u"kasir", "437707431074508f6f226d0b8f92282ac9c05fd8ebca8a29464e7ae889f787e3"_L1},
    {u"kasir", "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8"_L1},
    {u"kasir", "ef92b778bafe771e89245b89ecbc08a44a4e166c06659911881f383d4473e94f"_L1},
    {u"kasir", "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f"_L1},
}};

// A well-formed hash of a random secret nobody knows, checked in place of an account that cannot log in.
const QString kDummyPasswordHash =
    u"scrypt$v=1$n=16384$r=8$p=1$1FYzx1B5LrcFQc8CrCfQ8w==$jmPno8TUQx9sG2rJolchTlhiGx+N/yBEvAC941dTYVs="_s;

// JSON truthiness, so that a hand-edited 0 or "" disables an account just as false does.
bool truthy(const QJsonValue& value) {
    // A number counts as false only when it is exactly 0. Empty strings, arrays and objects count
    // as false, and so does null.
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double:
            return value.toDouble() != 0.0;
        case QJsonValue::String:
            return !value.toString().isEmpty();
        case QJsonValue::Array:
            return !value.toArray().isEmpty();
        case QJsonValue::Object:
            return !value.toObject().isEmpty();
        case QJsonValue::Null:
            return false;
        case QJsonValue::Undefined:
            return true;  // no flag at all: active
    }
    // Reached only if type() returns a value outside the listed cases, and then the account stays
    // active.
    return true;
}

struct StoredUser {
    std::int64_t id = 0;
    QString username;
    QString password_hash;
    QString role;
    bool must_change_password = false;
};

// The condition text is appended to the query as given, while the key is bound as a parameter.
std::optional<StoredUser> find_user(Cursor& cursor, const QString& where, const SqlValue& key) {
    std::optional<Row> row =
        cursor
            .execute(
                u"SELECT id, username, password_hash, role, must_change_password FROM users WHERE "_s + where,
                key)
            .fetchone();
    // The cursor is reset after taking one row, so it is ready for the next query.
    cursor.reset();
    if (!row) return std::nullopt;
    return StoredUser{row->integer(u"id"_s), row->text(u"username"_s), row->text(u"password_hash"_s),
                      row->text(u"role"_s), row->integer(u"must_change_password"_s) != 0};
}

}  // namespace

Outcome UserModel::validate_password(const QString& password) {
    // A password made only of whitespace is refused as empty before the length check.
    if (password.trimmed().isEmpty()) return Outcome::refused(kEmptyPasswordMessage);
    // Characters, not UTF-16 units: an emoji counts once.
    if (password.toUcs4().size() < kMinPasswordLength) return Outcome::refused(kShortPasswordMessage);
    return Outcome::success();
}

QString UserModel::hash_password(const QString& password) {
    const Outcome rules = validate_password(password);
    if (!rules.ok) throw ValueError(*rules.message);
    // The rules are checked first, so a rejected password throws a ValueError carrying the refusal
    // sentence and no hash is made.
    return hashing::make_scrypt_hash(hashing::kPasswordScheme, password.toUtf8());
}

bool UserModel::verify_password(const QString& password, const QString& stored_hash) {
    // The 'scrypt$' prefix selects the scrypt check. Any other value must pass is_legacy_hash, and
    // an unrecognised form never verifies.
    if (stored_hash.startsWith(u"scrypt$")) {
        return hashing::verify_scrypt_hash(hashing::kPasswordScheme, password.toUtf8(), stored_hash);
    }
    if (hashing::is_legacy_hash(stored_hash))
        return hashing::verify_legacy_hash(password.toUtf8(), stored_hash);
    return false;
}

// Usable means a well-formed scrypt hash or a legacy hash. An empty or malformed value leaves the
// account unable to log in.
bool UserModel::is_usable_password_hash(const QString& stored_hash) {
    return hashing::is_well_formed_scrypt_hash(hashing::kPasswordScheme, stored_hash) ||
           hashing::is_legacy_hash(stored_hash);
}

bool UserModel::is_legacy_hash(const QString& stored_hash) {
    return hashing::is_legacy_hash(stored_hash);
}

bool UserModel::is_default_password(const QString& username, const QString& password) {
    const QString name = username.trimmed().toLower();
    // The password's SHA-256 hex digest is compared as Latin-1 bytes with each entry's digest.
    const QByteArray digest = hashing::sha256_hex(password.toUtf8()).toLatin1();
    bool match = false;
    for (const DefaultPasswordEntry& entry : kDefaultPasswordDigests) {
        if (entry.username != name) continue;
        // Every entry is compared so the answer's timing does not tell which one matched.
        match |= hashing::constant_time_equal(digest, QByteArray(entry.digest.data(), entry.digest.size()));
    }
    return match;
}

std::optional<UserRecord> UserModel::authenticate(const QString& username, const QString& password) const {
    // The username is trimmed before lookup, but its case is kept.
    const std::optional<StoredUser> user = find_user(cursor(), u"username = ?"_s, username.trimmed());
    // may_log_in is false for an unknown user, for a profile that forbids login and for an
    // unusable hash.
    const bool may_log_in = user && read_profile(cursor(), user->id, user->username).can_log_in() &&
                            is_usable_password_hash(user->password_hash);
    // Every attempt pays one scrypt derivation, so the answer's timing does not tell an unknown,
    // deactivated or broken account from a wrong password. A legacy digest costs next to nothing
    // itself, so its check is followed by the dummy's as well.
    const bool scrypt_hash = may_log_in && !is_legacy_hash(user->password_hash);
    const bool scrypt_verified =
        verify_password(password, scrypt_hash ? user->password_hash : kDummyPasswordHash);
    // For a scrypt hash, the first derivation gives the answer. Otherwise the legacy check runs
    // only when login is allowed, after the dummy derivation has been paid. Example: an unknown
    // user gets only the dummy check, and verified is false.
    const bool verified =
        scrypt_hash ? scrypt_verified : may_log_in && verify_password(password, user->password_hash);
    if (!verified) return std::nullopt;

    // A default password forces a change even if the stored flag was clear.
    bool must_change = user->must_change_password || is_default_password(user->username, password);
    const bool legacy = is_legacy_hash(user->password_hash);
    // A legacy account whose password fails the current rules must change it.
    if (legacy && !validate_password(password).ok) must_change = true;

    // A write happens only to replace a legacy hash with scrypt or to change the stored flag.
    // Otherwise login writes nothing.
    if (legacy || must_change != user->must_change_password) {
        // Derive before taking the write lock; the update only lands if the hash is still the one verified.
        const QString new_hash = legacy
                                     ? hashing::make_scrypt_hash(hashing::kPasswordScheme, password.toUtf8())
                                     : user->password_hash;
        Cursor cursor(connection());
        WriteTransaction transaction(cursor);
        cursor.execute(
            u"UPDATE users SET password_hash = ?, must_change_password = ? WHERE id = ? AND password_hash = ?"_s,
            new_hash, must_change ? 1 : 0, user->id, user->password_hash);
        // No row matched, meaning the hash changed after verification. The login is refused and
        // the transaction is not committed.
        if (cursor.rowcount() != 1) return std::nullopt;
        transaction.commit();
    }
    // The role is normalised for the session, while the stored text stays unchanged.
    return UserRecord{user->id, user->username, PermissionService::normalize_role(user->role), must_change};
}

Outcome UserModel::change_password(std::int64_t user_id, const QString& current_password,
                                   const QString& new_password, const QString& confirm_password) const {
    const std::optional<StoredUser> user = find_user(cursor(), u"id = ?"_s, user_id);
    if (!user) return Outcome::refused(u"User tidak ditemukan."_s);
    // Unlike authenticate, an unknown id is refused before any derivation is paid.
    if (!verify_password(current_password, user->password_hash))
        return Outcome::refused(refusals::kWrongCurrentPassword);
    const Outcome rules = validate_password(new_password);
    if (!rules.ok) return rules;
    // Confirmation is compared after the rules, so a short password reports the rule's sentence
    // even when the confirmation also differs.
    if (new_password != confirm_password) return Outcome::refused(refusals::kPasswordConfirmation);
    if (is_default_password(user->username, new_password)) {
        return Outcome::refused(u"Password default tidak boleh digunakan kembali."_s);
    }
    // Reusing the current password is refused. This check costs one more derivation against the
    // stored hash.
    if (verify_password(new_password, user->password_hash)) {
        return Outcome::refused(u"Password baru harus berbeda dari password saat ini."_s);
    }
    // The new hash is derived before the write transaction opens.
    const QString new_hash = hashing::make_scrypt_hash(hashing::kPasswordScheme, new_password.toUtf8());
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    cursor.execute(
        u"UPDATE users SET password_hash = ?, must_change_password = 0 WHERE id = ? AND password_hash = ?"_s,
        new_hash, user_id, user->password_hash);
    // Changed elsewhere since it was verified: the current password given is no longer the current one.
    if (cursor.rowcount() != 1) return Outcome::refused(refusals::kWrongCurrentPassword);
    transaction.commit();
    return Outcome::success();
}

QString UserModel::profile_key(std::int64_t user_id) {
    return u"user.profile."_s + QString::number(user_id);
}

UserProfile UserModel::parse_profile(const std::optional<QString>& raw_value, const QString& username) {
    // With no stored value, the profile is returned with these defaults and the username as its
    // name. Only a value that is given can change the fields below.
    UserProfile profile{raw_value.has_value(), true, username, true};
    if (!raw_value) return profile;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw_value->toUtf8(), &error);
    // Invalid JSON, or JSON that is not an object such as '[1]', marks the profile unreadable but
    // keeps the defaults.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        profile.readable = false;
        return profile;
    }
    const QJsonObject object = document.object();
    const QString name = object.value(u"name"_s).toString().trimmed();
    // A blank or missing name keeps the username.
    if (!name.isEmpty()) profile.name = name;
    // A missing is_active key reads as Undefined and so as active. A value of 0, "" or null
    // disables the account.
    profile.is_active = truthy(object.value(u"is_active"_s));
    return profile;
}

UserProfile UserModel::read_profile(Cursor& cursor, std::int64_t user_id, const QString& username) {
    std::optional<Row> row =
        cursor.execute(u"SELECT value FROM app_settings WHERE key = ?"_s, profile_key(user_id)).fetchone();
    cursor.reset();
    if (!row) return parse_profile(std::nullopt, username);
    // A row whose value is NULL is a profile that cannot be read.
    return parse_profile(row->is_null(u"value"_s) ? u""_s : row->text(u"value"_s), username);
}

void UserModel::write_profile(Cursor& cursor, std::int64_t user_id, const QString& name, bool is_active) {
    // Must run on the caller's cursor inside its transaction, like insert_with_cursor.
    require_transaction(cursor, "UserModel::write_profile");
    const QJsonObject profile{{u"name"_s, name}, {u"is_active"_s, is_active}};
    // Stored as compact JSON with sorted keys, for example {"is_active":true,"name":"Ana"}.
    const QString value = QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact));
    SettingsModel::write_with_cursor(cursor, profile_key(user_id), value);
}

std::int64_t UserModel::insert_with_cursor(Cursor& cursor, const QString& username,
                                           const QString& password_hash, const QString& role,
                                           bool must_change_password) {
    require_transaction(cursor, "UserModel::insert_with_cursor");
    cursor.execute(
        u"INSERT INTO users (username, password_hash, role, must_change_password, created_at) "
        u"VALUES (?, ?, ?, ?, ?)"_s,
        username, password_hash, role, must_change_password ? 1 : 0, utc_now_string());
    // The new id is this insert's lastrowid.
    return cursor.lastrowid();
}

std::int64_t UserModel::create_first_admin(const QString& username, const QString& password_hash,
                                           const QString& unavailable_message) const {
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The count is checked inside the write transaction before inserting. Any existing user
    // refuses with the caller's message.
    if (cursor.scalar(u"SELECT COUNT(*) FROM users"_s).toLongLong() > 0)
        throw ValueError(unavailable_message);
    const std::int64_t user_id =
        insert_with_cursor(cursor, username, password_hash, PermissionService::kRoleAdmin, false);
    AuditEntry entry =
        AuditEntry::about(u"ADMIN_BOOTSTRAP_CREATE"_s, u"auth"_s, u"user"_s, QString::number(user_id));
    // Nobody is logged in yet: the new administrator is named explicitly.
    entry.username = username;
    entry.role = PermissionService::kRoleAdmin;
    entry.new_value = QJsonObject{{u"username"_s, username}, {u"role"_s, PermissionService::kRoleAdmin}};
    entry.reason = u"First-run secure administrator setup"_s;
    AuditLogService::record_with_cursor(cursor, entry);
    transaction.commit();
    return user_id;
}

}  // namespace talvor
