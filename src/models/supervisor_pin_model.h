#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "database/base_model.h"
#include "utils/outcome.h"

namespace talvor {

// The columns of a users row that PIN management and approval need.
struct SupervisorPinUser {
    std::int64_t id = 0;
    QString username;
    QString password_hash;
    QString role;  // as stored
    std::optional<QString> supervisor_pin_hash;
    std::optional<QString> supervisor_pin_updated_at;
    std::int64_t failed_pin_attempts = 0;
    std::optional<QString> pin_locked_until;
    // From the user's profile: a deactivated or unreadable profile blocks login, and so approval.
    bool can_log_in = true;

    // Absent or blank means no PIN.
    bool has_pin() const { return supervisor_pin_hash && !supervisor_pin_hash->trimmed().isEmpty(); }
};

// Supervisor PINs on the users table: the PIN rules, the "scrypt-pin" hashes and the counter and
// lock columns. Reads take the caller's cursor when given (to read inside its transaction); the
// writers only ever run on the caller's cursor and never commit.
class SupervisorPinModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kPinFormatMessage =
        QStringLiteral("PIN harus terdiri dari tepat 6 digit angka.");
    static inline const QString kWeakPinMessage =
        QStringLiteral("PIN terlalu mudah. Gunakan kombinasi 6 digit lain.");
    static constexpr int kPinLength = 6;
    // One repeated digit, and the four straight runs.
    static constexpr std::array<QStringView, 14> kWeakPins{
        u"000000", u"111111", u"222222", u"333333", u"444444", u"555555", u"666666",
        u"777777", u"888888", u"999999", u"012345", u"123456", u"543210", u"654321",
    };

    // Exactly six ASCII digits and not a weak PIN.
    static Outcome validate_pin(const QString& pin);
    // Applies the rules (ValueError with their message) and returns a new "scrypt-pin" hash.
    static QString hash_pin(const QString& pin);
    // Whether the ASCII PIN matches the stored hash; a non-ASCII PIN or any malformed or
    // out-of-bounds hash is false. Never throws.
    static bool verify_pin(const QString& pin, const QString& stored_hash);
    // Whether verify_pin would derive a key for this hash at all (form, parameters and lengths all
    // acceptable). Lets callers spend the same work on a hash that cannot verify.
    static bool is_verifiable_hash(const QString& stored_hash);

    std::optional<SupervisorPinUser> get_by_id(std::int64_t user_id, Cursor* cursor = nullptr) const;
    // Trimmed, exact (letter case matters) match of the user name. Virtual so tests can commit a
    // concurrent change between this read and the re-read of an approval.
    virtual std::optional<SupervisorPinUser> get_by_username(const QString& username,
                                                             Cursor* cursor = nullptr) const;
    // At least one administrator who can log in (role "admin" after trimming and lower-casing,
    // profile readable and active) has a non-blank PIN hash.
    bool has_configured_admin() const;

    // Sets the PIN hash and its time, and clears the counter and the lock.
    static void store_pin(Cursor& cursor, std::int64_t user_id, const QString& pin_hash,
                          const QString& updated_at);
    // Stores the failed-attempt counter and the lock (absent clears it).
    static void store_attempts(Cursor& cursor, std::int64_t user_id, std::int64_t failed_attempts,
                               const std::optional<QString>& locked_until);
};

}  // namespace talvor
