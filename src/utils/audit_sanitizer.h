#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <array>

namespace talvor {

// A key is sensitive when its trimmed, lower-cased name contains any of these anywhere, so that
// "must_change_password", "user_pin" and "authorized_by_user_id" never reach the log either.
inline constexpr std::array<QStringView, 8> SENSITIVE_KEY_PARTS = {
    u"password", u"password_hash", u"salt", u"pin", u"token", u"secret", u"credential", u"auth",
};

// User names in the log are cut to this many characters.
inline constexpr int AUDIT_USERNAME_MAX_LENGTH = 120;

bool is_sensitive_key(QStringView key);

// Drops every mapping entry with a sensitive key, at any depth of mappings and lists. Only keys
// are examined; a sensitive word inside a text value stays.
QJsonValue sanitize_audit_value(const QJsonValue& value);
// The same for values that are not JSON yet: mappings and lists recurse, text, numbers, booleans
// and null stay, anything else (dates, records of other kinds) becomes its text form.
QJsonValue sanitize_audit_value(const QVariant& value);

// Keys sorted by code point, no blanks, non-ASCII characters written as they are. Does not
// sanitise; callers that store values sanitise first.
QString canonical_audit_json(const QJsonValue& value);

// Runs of whitespace become one blank, the ends are trimmed, and the result is cut to
// AUDIT_USERNAME_MAX_LENGTH characters.
QString sanitize_username(const QString& username);

}  // namespace talvor
