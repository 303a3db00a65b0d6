/*
 * Checks the PIN rules in SupervisorPinModel: validate_pin's format and weak-list checks, the
 * stored form produced by hash_pin, and how verify_pin and is_verifiable_hash refuse malformed
 * stored hashes. It then covers the service's PIN management: has_configured_admin, and
 * get_pin_status and set_pin, which a caller may use only for their own administrator account in a
 * live session. set_pin refuses bad input without writing anything. On success it stores the hash,
 * clears the counter and lock, and writes one audit row whose action tells a first PIN from a
 * replaced one.
 */
#include <QJsonObject>
#include <functional>
#include <vector>

#include "support/supervisor_pin_test_fixture.h"
#include "utils/errors.h"
#include "utils/password_hashing.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Compared verbatim with the messages from validate_pin, hash_pin and set_pin.
const QString kFormat = u"PIN harus terdiri dari tepat 6 digit angka."_s;
const QString kWeak = u"PIN terlalu mudah. Gunakan kombinasi 6 digit lain."_s;

TEST(SupervisorPinRules, OnlySixAsciiDigitsOutsideTheWeakList) {
    struct Case {
        const char* label;
        QString pin;
        std::optional<QString> message;
    };
    // Only ASCII 0–9 count as digits: Arabic-Indic, full-width and superscript digits fail the
    // format check. "012346" passes because only the fixed runs in the weak list are refused.
    std::vector<Case> cases{
        {"five digits", u"48291"_s, kFormat},
        {"seven digits", u"4829150"_s, kFormat},
        {"empty", u""_s, kFormat},
        {"a letter", u"4829a1"_s, kFormat},
        {"a blank", u"48291 "_s, kFormat},
        {"Arabic-Indic digits", u"٤٨٢٩١٥"_s, kFormat},
        {"full-width digits", u"４８２９１５"_s, kFormat},
        {"superscript digit", u"48291²"_s, kFormat},
        {"valid", u"482915"_s, std::nullopt},
        {"leading zeros", u"000001"_s, std::nullopt},
        {"run of five only", u"012346"_s, std::nullopt},
    };
    // Every entry of kWeakPins is appended, so any entry added to that list is also tested to fail
    // with kWeak.
    for (QStringView weak : SupervisorPinModel::kWeakPins)
        cases.push_back({"weak", weak.toString(), kWeak});
    // Fourteen weak PINs: ten repeated digits and four runs.
    EXPECT_EQ(SupervisorPinModel::kWeakPins.size(), 14u);
    for (const Case& c : cases) {
        const Outcome result = SupervisorPinModel::validate_pin(c.pin);
        // ok must be true exactly when the case expects no message.
        EXPECT_EQ(result.ok, !c.message) << c.label << ' ' << c.pin.toStdString();
        EXPECT_EQ(result.message, c.message) << c.label << ' ' << c.pin.toStdString();
    }
}

TEST(SupervisorPinRules, HashHasThePinFormAndVerifiesOnlyItsPin) {
    try {
        // hash_pin validates first and throws ValueError with the weak-PIN message instead of
        // returning a hash.
        SupervisorPinModel::hash_pin(u"123456"_s);
        ADD_FAILURE() << "a weak PIN was hashed";
    } catch (const ValueError& error) {
        EXPECT_EQ(error.message(), kWeak);
    }

    const QString stored = SupervisorPinModel::hash_pin(u"482915"_s);  // the one full-cost hash here
    // The stored form has seven $-separated fields: scheme, version, n, r, p, then Base64 salt and
    // key.
    const QStringList fields = stored.split(u'$');
    ASSERT_EQ(fields.size(), 7) << stored.toStdString();
    EXPECT_EQ(fields.mid(0, 5), (QStringList{u"scrypt-pin"_s, u"v=1"_s, u"n=16384"_s, u"r=8"_s, u"p=1"_s}));
    QByteArray salt, key;
    // Strict decoding must accept both fields, and then the salt must be 16 bytes and the key 32.
    ASSERT_TRUE(password_hashing::decode_strict_base64(fields[5], salt));
    ASSERT_TRUE(password_hashing::decode_strict_base64(fields[6], key));
    EXPECT_EQ(salt.size(), 16);
    EXPECT_EQ(key.size(), 32);
    EXPECT_TRUE(SupervisorPinModel::verify_pin(u"482915"_s, stored));
}

TEST(SupervisorPinRules, StoredHashesThatMustNotVerify) {
    const QString good = testing::low_cost_pin_hash(u"482915"_s);
    const QStringList f = good.split(u'$');
    // The salt and key of the good hash are reused, so each case differs from it only in the field
    // it names.
    const QString salt_and_key = f[5] + u"$"_s + f[6];
    struct Case {
        const char* label;
        QString pin;
        QString stored;
    };
    const std::vector<Case> cases{
        {"wrong PIN", u"482916"_s, good},
        // The same digits in another script must not turn into the ASCII PIN.
        {"Arabic-Indic PIN", u"٤٨٢٩١٥"_s, good},
        {"password scheme", u"482915"_s, u"scrypt$v=1$n=16$r=1$p=1$"_s + salt_and_key},
        {"empty key", u"482915"_s, u"scrypt-pin$v=1$n=16$r=1$p=1$"_s + f[5] + u"$"_s},
        {"huge n", u"482915"_s, u"scrypt-pin$v=1$n=1099511627776$r=1$p=1$"_s + salt_and_key},
        {"n not a power of two", u"482915"_s, u"scrypt-pin$v=1$n=17$r=1$p=1$"_s + salt_and_key},
        {"huge r times p", u"482915"_s, u"scrypt-pin$v=1$n=16$r=16$p=16$"_s + salt_and_key},
        {"duplicate n", u"482915"_s, u"scrypt-pin$v=1$n=16$n=16$p=1$"_s + salt_and_key},
        {"short salt", u"482915"_s, u"scrypt-pin$v=1$n=16$r=1$p=1$AAAA$"_s + f[6]},
        {"not Base64", u"482915"_s, u"scrypt-pin$v=1$n=16$r=1$p=1$"_s + f[5] + u"$***"_s},
        {"blank", u"482915"_s, u""_s},
    };
    // This baseline proves the good hash verifies, so each failure below comes from that case's
    // one change.
    EXPECT_TRUE(SupervisorPinModel::verify_pin(u"482915"_s, good));
    EXPECT_TRUE(SupervisorPinModel::is_verifiable_hash(good));
    for (const Case& c : cases) {
        EXPECT_FALSE(SupervisorPinModel::verify_pin(c.pin, c.stored)) << c.label;
        // Every unusable form is known as such up front, so approval can spend the dummy check on it.
        if (c.pin == u"482915"_s) {
            EXPECT_FALSE(SupervisorPinModel::is_verifiable_hash(c.stored)) << c.label;
        }
    }
}

class SupervisorPinManagementTest : public testing::SupervisorPinTest {
  protected:
    SupervisorAuthorizationService service_;
};

// The fixture's administrator starts with a PIN, so this is true at first. A blank hash and a
// cashier's PIN do not count. A role of " Admin " does count, so role matching ignores blanks and
// case. An inactive profile stops an administrator from counting, and the service must agree with
// the model.
TEST_F(SupervisorPinManagementTest, HasConfiguredAdminCountsUsableAdministratorsWithPin) {
    SupervisorPinModel model;
    EXPECT_TRUE(model.has_configured_admin());

    set_pin_hash(admin_id_, u"   "_s);
    set_pin_hash(kasir_id_, testing::low_cost_pin_hash(kPin));
    EXPECT_FALSE(model.has_configured_admin())
        << "a blank hash is no PIN, and a cashier's PIN does not count";

    const std::int64_t odd_role = add_user(u"pemilik"_s, u" Admin "_s);
    set_pin_hash(odd_role, testing::low_cost_pin_hash(kPin));
    EXPECT_TRUE(model.has_configured_admin());

    set_profile_text(odd_role, uR"({"name":"Pemilik","is_active":false})"_s);
    EXPECT_FALSE(model.has_configured_admin()) << "a deactivated administrator cannot approve";
    EXPECT_EQ(service_.has_configured_admin(), model.has_configured_admin());
}

TEST_F(SupervisorPinManagementTest, StatusAndSettingAreForOnesOwnAdminAccountOnly) {
    // Three callers who may not manage the fixture administrator's PIN: another administrator, a
    // cashier, and that administrator's own ended session. Each has its own message.
    const std::int64_t other_admin = add_user(u"pemilik"_s, u"admin"_s);
    const UserRef other_admin_session = session_for(other_admin, u"pemilik"_s, u"admin"_s);
    const UserRef revoked = session_for(admin_id_, u"supervisor"_s, u"admin"_s);
    SessionRegistry::revoke(revoked);

    struct Case {
        const char* label;
        std::int64_t user_id;
        UserRef session;
        QString message;
    };
    const std::vector<Case> cases{
        {"another administrator's PIN", admin_id_, other_admin_session,
         u"Admin hanya dapat mengelola PIN miliknya."_s},
        {"a cashier", kasir_id_, kasir_, PermissionService::kDeniedMessage},
        {"an ended session", admin_id_, revoked, SessionRegistry::kInactiveMessage},
    };
    for (const Case& c : cases) {
        // Both get_pin_status and set_pin must throw PermissionError for each caller. The lambdas
        // capture c by reference and run within the same iteration.
        const std::vector<std::function<void()>> calls{
            [&] { service_.get_pin_status(c.user_id, c.session); },
            [&] {
                service_.set_pin(c.user_id, testing::kAdminPassword, u"739164"_s, u"739164"_s, c.session);
            },
        };
        for (const auto& call : calls) {
            try {
                call();
                ADD_FAILURE() << c.label << ": allowed";
            } catch (const PermissionError& error) {
                EXPECT_EQ(error.message(), c.message) << c.label;
            }
        }
    }
    // After all refusals, the stored hash is unchanged and no audit row exists.
    EXPECT_EQ(user_row(admin_id_).text(u"supervisor_pin_hash"_s), testing::low_cost_pin_hash(kPin));
    EXPECT_EQ(audit_count(), 0);
}

TEST_F(SupervisorPinManagementTest, FirstPinIsSetWithItsAuditRowAndClearsTheLock) {
    const std::int64_t owner = add_user(u"pemilik"_s, u"admin"_s);
    // A leftover count and lock on an account with no PIN must be cleared when the first PIN is
    // set.
    set_attempts(owner, 5, u"2025-05-05 07:31:00"_s);
    const UserRef session = session_for(owner, u"pemilik"_s, u"admin"_s);
    EXPECT_FALSE(service_.get_pin_status(owner, session).configured);

    const Outcome result =
        service_.set_pin(owner, testing::kAdminPassword, u"739164"_s, u"739164"_s, session);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, u"Supervisor PIN berhasil dibuat."_s);

    const Row row = user_row(owner);
    EXPECT_TRUE(SupervisorPinModel::verify_pin(u"739164"_s, row.text(u"supervisor_pin_hash"_s)));
    // The update time is the pinned clock at the moment of the call.
    EXPECT_EQ(row.text(u"supervisor_pin_updated_at"_s), u"2025-05-05 07:30:00"_s);
    EXPECT_EQ(row.integer(u"failed_pin_attempts"_s), 0);
    EXPECT_TRUE(row.is_null(u"pin_locked_until"_s));
    const SupervisorPinStatus status = service_.get_pin_status(owner, session);
    EXPECT_TRUE(status.configured);
    EXPECT_EQ(status.updated_at, u"2025-05-05 07:30:00"_s);

    const std::vector<Row> audit = audit_rows(u"SUPERVISOR_PIN_SET"_s);
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text(u"module"_s), u"supervisor_pin"_s);
    EXPECT_EQ(audit[0].text(u"record_type"_s), u"user"_s);
    EXPECT_EQ(audit[0].text(u"record_id"_s), QString::number(owner));
    EXPECT_EQ(audit[0].integer(u"user_id"_s), owner);
    EXPECT_EQ(audit[0].text(u"reason"_s), u"Mengatur Supervisor PIN"_s);
    // new_value holds the update time, user id and username, with keys sorted.
    EXPECT_EQ(
        audit[0].text(u"new_value"_s),
        u"{\"updated_at\":\"2025-05-05 07:30:00\",\"user_id\":%1,\"username\":\"pemilik\"}"_s.arg(owner));
}

TEST_F(SupervisorPinManagementTest, ChangingRefusesBadInputThenReplacesThePin) {
    const QString old_hash = testing::low_cost_pin_hash(kPin);
    set_attempts(admin_id_, 3);
    struct Case {
        const char* label;
        QString password, pin, confirm, message;
    };
    // Refusals: a weak PIN, a short PIN, a confirmation that differs, a wrong admin password, and
    // a new PIN that matches the current one. The last needs the new PIN to be checked against the
    // stored hash.
    const std::vector<Case> refusals{
        {"weak", testing::kAdminPassword, u"123456"_s, u"123456"_s, kWeak},
        {"too short", testing::kAdminPassword, u"73916"_s, u"73916"_s, kFormat},
        {"confirmation differs", testing::kAdminPassword, u"739164"_s, u"739165"_s,
         u"Konfirmasi PIN tidak sama."_s},
        {"wrong password", u"salah-sandi"_s, u"739164"_s, u"739164"_s, u"Password admin tidak sesuai."_s},
        {"same as the current PIN", testing::kAdminPassword, kPin, kPin,
         u"PIN baru tidak boleh sama dengan PIN lama."_s},
    };
    for (const Case& c : refusals) {
        const Outcome result = service_.set_pin(admin_id_, c.password, c.pin, c.confirm, admin_session_);
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_EQ(result.message, c.message) << c.label;
        const Row row = user_row(admin_id_);
        EXPECT_EQ(row.text(u"supervisor_pin_hash"_s), old_hash) << c.label;
        // A wrong password is no PIN failure: the counter stays as it was.
        EXPECT_EQ(row.integer(u"failed_pin_attempts"_s), 3) << c.label;
    }
    EXPECT_EQ(audit_count(), 0);
    // No refusal leaves a database transaction open.
    EXPECT_FALSE(cursor().in_transaction());

    const Outcome result =
        service_.set_pin(admin_id_, testing::kAdminPassword, u"739164"_s, u"739164"_s, admin_session_);
    EXPECT_TRUE(result.ok);
    // Replacing an existing PIN gives its own message and a CHANGED audit row instead of a SET
    // row.
    EXPECT_EQ(result.message, u"Supervisor PIN berhasil diganti."_s);
    const Row row = user_row(admin_id_);
    EXPECT_TRUE(SupervisorPinModel::verify_pin(u"739164"_s, row.text(u"supervisor_pin_hash"_s)));
    EXPECT_EQ(row.integer(u"failed_pin_attempts"_s), 0);
    const std::vector<Row> audit = audit_rows(u"SUPERVISOR_PIN_CHANGED"_s);
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text(u"reason"_s), u"Mengganti Supervisor PIN"_s);
    EXPECT_EQ(json_of(audit[0], u"new_value"_s).value(u"username"_s).toString(), u"supervisor"_s);
    EXPECT_TRUE(audit_rows(u"SUPERVISOR_PIN_SET"_s).empty());
}

}  // namespace
}  // namespace talvor
