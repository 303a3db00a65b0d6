#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "access/user_session.h"
#include "database/base_model.h"
#include "utils/outcome.h"

namespace talvor {

// A user's profile from app_settings ("user.profile.<id>"): display name and active flag.
struct UserProfile {
    bool exists = false;    // a profile row is present
    bool readable = true;   // the row holds a JSON object
    QString name;           // the user name when the profile has none or cannot be read
    bool is_active = true;  // as listed: an unreadable profile lists as active
    // An unreadable or deactivated profile blocks login.
    bool can_log_in() const { return readable && is_active; }
};

// Passwords and authentication on the users table.
class UserModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kEmptyPasswordMessage = QStringLiteral("Password tidak boleh kosong.");
    static inline const QString kShortPasswordMessage = QStringLiteral("Password minimal 8 karakter.");
    static constexpr int kMinPasswordLength = 8;

    // At least one non-blank character and at least 8 characters (blanks count).
    static Outcome validate_password(const QString& password);
    // Applies the rules (ValueError with their message) and returns a new scrypt hash.
    static QString hash_password(const QString& password);
    // A seven-field scrypt hash or a legacy SHA-256 hex digest; anything else is false.
    static bool verify_password(const QString& password, const QString& stored_hash);
    static bool is_legacy_hash(const QString& stored_hash);
    // A hash some password could verify against: a well-formed scrypt hash or a legacy digest. An
    // account with anything else (empty, truncated, unknown scheme) can never log in.
    static bool is_usable_password_hash(const QString& stored_hash);
    // Whether the password is on the deny-list of factory and weak passwords for "admin"/"kasir".
    static bool is_default_password(const QString& username, const QString& password);

    // The user (role normalised) when the name matches exactly, the profile allows login and the
    // password verifies. Upgrades a legacy hash and records a now-required password change.
    std::optional<UserRecord> authenticate(const QString& username, const QString& password) const;

    Outcome change_password(std::int64_t user_id, const QString& current_password,
                            const QString& new_password, const QString& confirm_password) const;

    // Inserts a user row on the caller's transaction and returns its id. Never commits.
    static std::int64_t insert_with_cursor(Cursor& cursor, const QString& username,
                                           const QString& password_hash, const QString& role,
                                           bool must_change_password);
    // First-run setup: the first administrator, only while the users table is empty, with its
    // ADMIN_BOOTSTRAP_CREATE audit row, in one transaction. `unavailable_message` refuses a database that
    // has users by now.
    std::int64_t create_first_admin(const QString& username, const QString& password_hash,
                                    const QString& unavailable_message) const;

    static QString profile_key(std::int64_t user_id);
    // `raw_value` is the stored text of the profile row, absent when there is no row.
    static UserProfile parse_profile(const std::optional<QString>& raw_value, const QString& username);
    static UserProfile read_profile(Cursor& cursor, std::int64_t user_id, const QString& username);
    // Inserts or replaces the profile (UTF-8 JSON, non-ASCII unescaped). Never commits.
    static void write_profile(Cursor& cursor, std::int64_t user_id, const QString& name, bool is_active);
};

}  // namespace talvor
