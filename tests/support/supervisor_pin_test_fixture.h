#pragma once

#include <openssl/evp.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

#include "models/supervisor_pin_model.h"
#include "services/supervisor_authorization_service.h"
#include "support/users_test_fixture.h"

// Shared by the PIN management and approval tests: administrators and cashiers with cheap stored
// PIN hashes, a cashier's session and an action context.
namespace talvor::testing {

using namespace Qt::Literals::StringLiterals;

inline const QString kAdminPassword = QStringLiteral("Rahasia-Toko-1");

// A "scrypt-pin" hash at n=16, r=1, p=1: valid for the verifier, a tiny fraction of the real cost.
inline QString low_cost_pin_hash(const QString& pin, char salt_byte = 's') {
    const QByteArray salt(16, salt_byte);
    const QByteArray secret = pin.toLatin1();
    QByteArray key(32, '\0');
    const int ok = EVP_PBE_scrypt(
        secret.constData(), static_cast<std::size_t>(secret.size()),
        reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<std::size_t>(salt.size()), 16,
        1, 1, 0, reinterpret_cast<unsigned char*>(key.data()), static_cast<std::size_t>(key.size()));
    EXPECT_EQ(ok, 1);
    return QStringList{QStringLiteral("scrypt-pin$v=1$n=16$r=1$p=1"), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(u'$');
}

// Lets a test commit a change right after the approver's row is read, before the PIN is checked
// against it: what another workstation saving in between would do.
class InterleavingPinModel : public SupervisorPinModel {
  public:
    using SupervisorPinModel::SupervisorPinModel;
    mutable std::function<void(Cursor&)> after_lookup;

    std::optional<SupervisorPinUser> get_by_username(const QString& username,
                                                     Cursor* cursor = nullptr) const override {
        std::optional<SupervisorPinUser> user = SupervisorPinModel::get_by_username(username, cursor);
        if (after_lookup) std::exchange(after_lookup, {})(this->cursor());
        return user;
    }
};

class SupervisorPinTest : public UsersDatabaseTest {
  protected:
    void SetUp() override {
        UsersDatabaseTest::SetUp();
        admin_id_ = add_user(u"supervisor"_s, u"admin"_s);
        set_pin_hash(admin_id_, low_cost_pin_hash(kPin));
        kasir_id_ = add_user(u"kasir1"_s, u"kasir"_s);
        kasir_ = session_for(kasir_id_, u"kasir1"_s, u"kasir"_s);
        admin_session_ = session_for(admin_id_, u"supervisor"_s, u"admin"_s);
    }

    // Every account of these tests has the password kAdminPassword. A padded or mixed-case role is
    // stored as a hand edit would leave it.
    std::int64_t add_user(const QString& username, const QString& role) {
        const QString plain = role.trimmed().toLower();
        const std::int64_t id = UsersDatabaseTest::add_user(username, plain, kAdminPassword).id;
        if (role != plain) {
            cursor().execute(u"UPDATE users SET role = ? WHERE id = ?"_s, {role, QVariant::fromValue(id)});
        }
        return id;
    }
    void set_pin_hash(std::int64_t user_id, const QVariant& pin_hash) {
        cursor().execute(u"UPDATE users SET supervisor_pin_hash = ? WHERE id = ?"_s,
                         {pin_hash, QVariant::fromValue(user_id)});
    }
    void set_attempts(std::int64_t user_id, int failed, const QVariant& locked_until = {}) {
        cursor().execute(u"UPDATE users SET failed_pin_attempts = ?, pin_locked_until = ? WHERE id = ?"_s,
                         {failed, locked_until, QVariant::fromValue(user_id)});
    }
    static QJsonObject json_of(const Row& row, const QString& column) {
        return QJsonDocument::fromJson(row.text(column).toUtf8()).object();
    }

    // A manual discount as the cashier page would describe it.
    static QJsonObject discount_context() {
        return QJsonObject{
            {u"action"_s, u"MANUAL_DISCOUNT_APPLY"_s},
            {u"module"_s, u"manual_discount"_s},
            {u"record_type"_s, u"cart"_s},
            {u"record_id"_s, u"cart-7"_s},
            {u"reason"_s, u"  Pelanggan tetap "_s},
            {u"mode"_s, u"NOMINAL"_s},
            {u"value"_s, 5000},
            {u"member_id"_s, 12},
            {u"shift_id"_s, 3},
            {u"customer_name"_s, u"Bu Siti"_s},
            {u"items"_s, QJsonArray{QJsonObject{{u"product_id"_s, 4}, {u"qty"_s, 2}, {u"price"_s, 15000}},
                                    QJsonObject{{u"product_id"_s, 9}, {u"qty"_s, 1}, {u"price"_s, 8000}}}},
        };
    }

    SupervisorAuthorizeResult authorize(SupervisorAuthorizationService& service, const QString& username,
                                        const QString& pin, const QJsonObject& context,
                                        const UserRef& operator_session) {
        return service.authorize(username, pin, context.value(u"action"_s).toString(),
                                 context.value(u"module"_s).toString(),
                                 context.value(u"record_type"_s).toString(), context.value(u"record_id"_s),
                                 operator_session, context.value(u"reason"_s).toString(), context);
    }
    SupervisorAuthorizeResult authorize(SupervisorAuthorizationService& service, const QString& pin) {
        return authorize(service, u"supervisor"_s, pin, discount_context(), kasir_);
    }

    static inline const QString kPin = QStringLiteral("482915");
    std::int64_t admin_id_ = 0;
    std::int64_t kasir_id_ = 0;
    UserRef kasir_;
    UserRef admin_session_;
};

}  // namespace talvor::testing
