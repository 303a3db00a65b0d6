/*
 * Drives the supervisor approval flow of SupervisorAuthorizationService against the
 * SupervisorPinTest fixture. authorize checks an approver's PIN, counts misses, locks on the fifth
 * miss and writes audit rows; on success it returns a handle that the issuing instance holds.
 * consume redeems that handle once, only for the same operator session and an identical context,
 * and throws PermissionError otherwise. Time moves only through Clock, so lock and expiry edges
 * are exact, and user and audit rows are read back from the fixture's database. A final test pins
 * context_digest to a SHA-256 of canonical JSON text.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <vector>

#include "support/supervisor_pin_test_fixture.h"
#include "utils/errors.h"
#include "utils/password_hashing.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

using Service = SupervisorAuthorizationService;

// The expected messages below are compared verbatim with what the service returns, so any change
// of wording in the service breaks these tests.
const QString kWrongPin = u"739164"_s;
const QString kGeneric = u"Otorisasi tidak dapat diverifikasi."_s;
const QString kJustLocked = u"Verifikasi sementara dikunci selama 60 detik."_s;
const QString kChanged = u"Isi tindakan berubah. Minta otorisasi supervisor kembali."_s;
const QString kGone = u"Otorisasi supervisor sudah tidak berlaku."_s;
const QString kRequired = u"Otorisasi supervisor wajib dan tidak valid."_s;

// Seconds are the whole seconds left in the lock as the service reports them, e.g. 50 after ten of
// sixty seconds have passed.
QString still_locked(int seconds) {
    return u"Verifikasi sementara dikunci. Coba lagi dalam %1 detik."_s.arg(seconds);
}

// The PermissionError message of a consume, or nothing when it succeeded.
std::optional<QString> consume_error(Service& service, const std::optional<SupervisorAuthorization>& handle,
                                     const QJsonObject& context, const UserRef& session) {
    // Only PermissionError is caught, so any other exception escapes and fails the test; a case
    // that expects nullopt therefore also proves nothing else was thrown.
    try {
        service.consume(handle, context, session);
    } catch (const PermissionError& error) {
        return error.message();
    }
    return std::nullopt;
}

// gtest builds a new fixture for each test, so service_ and its store of handles start empty every
// time.
class SupervisorApprovalTest : public testing::SupervisorPinTest {
  protected:
    Row admin_row() { return user_row(admin_id_); }
    // Reads the counter from a fresh database row on each call, so it sees writes made by the
    // service.
    std::int64_t admin_failures() { return admin_row().integer(u"failed_pin_attempts"_s); }

    Service service_;
};

// Misses 1 to 4 only raise the counter and give the generic message. The fifth sets the counter to
// 5 and stores a lock end sixty seconds after the pinned clock, i.e. 07:31:00.
TEST_F(SupervisorApprovalTest, FiveWrongPinsLockForSixtySecondsThenTheRightPinPasses) {
    for (int attempt = 1; attempt <= 4; ++attempt) {
        const SupervisorAuthorizeResult result = authorize(service_, kWrongPin);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, kGeneric) << attempt;
        EXPECT_EQ(admin_failures(), attempt);
    }
    SupervisorAuthorizeResult result = authorize(service_, kWrongPin);
    EXPECT_EQ(result.message, kJustLocked);
    EXPECT_EQ(admin_failures(), 5);
    EXPECT_EQ(admin_row().text(u"pin_locked_until"_s), u"2025-05-05 07:31:00"_s);

    // Locked: the right PIN is not even checked, and the counter stays.
    Clock::advance_ms(10'000);
    // Ten seconds into the lock, 60 − 10 = 50 seconds remain, which the message reports.
    result = authorize(service_, kPin);
    EXPECT_FALSE(result.authorization.has_value());
    EXPECT_EQ(result.message, still_locked(50));
    EXPECT_EQ(admin_failures(), 5);

    // This brings the clock to exactly the stored lock end. The lock is already over then, so the
    // correct PIN passes, the counter resets to 0 and the lock is cleared.
    Clock::advance_ms(50'000);
    result = authorize(service_, kPin);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.message.has_value());
    EXPECT_EQ(admin_failures(), 0);
    EXPECT_TRUE(admin_row().is_null(u"pin_locked_until"_s));

    // Expected: four FAILED rows for misses 1 to 4, and two LOCKED rows, one for the fifth miss
    // and one for the refused try at ten seconds.
    const std::vector<Row> failed = audit_rows(u"SUPERVISOR_AUTH_FAILED"_s);
    const std::vector<Row> locked = audit_rows(u"SUPERVISOR_AUTH_LOCKED"_s);
    ASSERT_EQ(failed.size(), 4u);
    ASSERT_EQ(locked.size(), 2u);
    // The audit row's user_id is the operator's; the supervisor appears only inside the new_value
    // JSON.
    EXPECT_EQ(failed[0].integer(u"user_id"_s), kasir_id_) << "attempt rows belong to the operator";
    EXPECT_EQ(failed[0].text(u"module"_s), u"manual_discount"_s);
    EXPECT_EQ(failed[0].text(u"record_type"_s), u"cart"_s);
    EXPECT_EQ(failed[0].text(u"record_id"_s), u"cart-7"_s);
    EXPECT_EQ(failed[0].text(u"reason"_s), u"Pelanggan tetap"_s);
    // new_value is compact JSON with its keys sorted, and %1 and %2 take the operator and
    // supervisor ids.
    EXPECT_EQ(failed[0].text(u"new_value"_s),
              u"{\"approved_action\":\"MANUAL_DISCOUNT_APPLY\",\"operator_user_id\":%1,\"result\":\"failed\","
              "\"supervisor_user_id\":%2,\"supervisor_username\":\"supervisor\",\"target_module\":"
              "\"manual_discount\",\"target_record_id\":\"cart-7\",\"target_record_type\":\"cart\"}"_s
                  .arg(kasir_id_)
                  .arg(admin_id_));
    for (const Row& row : locked) {
        const QJsonObject value = json_of(row, u"new_value"_s);
        EXPECT_EQ(value.value(u"result"_s).toString(), u"locked"_s);
        EXPECT_EQ(value.value(u"supervisor_user_id"_s).toInteger(), admin_id_);
    }
    EXPECT_TRUE(audit_rows(u"SUPERVISOR_AUTH_SUCCESS"_s).empty()) << "approval alone records no success";
}

TEST_F(SupervisorApprovalTest, LockSecondsAreRoundedUpAndAnExpiredLockRelocksOnTheNextMiss) {
    // Each case starts from five failures and a stored lock end, and sets the clock to a fixed
    // instant.
    struct Case {
        const char* label;
        qint64 clock_ms;  // after 07:30:00
        QString locked_until;
        QString pin;
        QString message;
        QString locked_after;
    };
    // Rounding up: at +500 ms with a lock end ten seconds after the start, 9.5 s remain, reported
    // as 10; at +999 ms with one second, 0.001 s remains, reported as 1. For the fraction case the
    // new end is +60.25 s, stored as 07:31:01.
    const std::vector<Case> cases{
        {"9.5 s left", 500, u"2025-05-05 07:30:10"_s, kPin, still_locked(10), u"2025-05-05 07:30:10"_s},
        {"1 ms left", 999, u"2025-05-05 07:30:01"_s, kPin, still_locked(1), u"2025-05-05 07:30:01"_s},
        // The counter stays at 5 after a lockout: one more miss locks again at once.
        {"lock ran out", 0, u"2025-05-05 07:30:00"_s, kWrongPin, kJustLocked, u"2025-05-05 07:31:00"_s},
        // A lock never ends early because stored times lack milliseconds.
        {"miss at a fraction", 250, u"2025-05-05 07:29:00"_s, kWrongPin, kJustLocked,
         u"2025-05-05 07:31:01"_s},
    };
    // set_attempts overwrites both counter and lock, and Clock::pin sets an absolute time, so no
    // case depends on the one before it.
    for (const Case& c : cases) {
        set_attempts(admin_id_, 5, c.locked_until);
        Clock::pin(QDateTime(QDate(2025, 5, 5), QTime(7, 30), Qt::UTC).addMSecs(c.clock_ms));
        const SupervisorAuthorizeResult result = authorize(service_, c.pin);
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_EQ(result.message, c.message) << c.label;
        // The count holds at 5 in every case: a refused try adds nothing, and a miss after an
        // expired lock locks again without going to 6.
        EXPECT_EQ(admin_failures(), 5) << c.label;
        EXPECT_EQ(admin_row().text(u"pin_locked_until"_s), c.locked_after) << c.label;
    }
}

// Six names that cannot approve all give the generic message, so the reply does not tell which
// reason applied. Each still writes a FAILED audit row, but one that carries no supervisor fields,
// and no counter moves.
TEST_F(SupervisorApprovalTest, UnusableApproversFailLikeAWrongPinWithoutSupervisorFields) {
    // The hash is stored as given, so an empty QVariant stores NULL and a blank string stays
    // blank.
    const auto add_admin = [this](const QString& name, const QVariant& pin_hash) {
        const std::int64_t id = add_user(name, u"admin"_s);
        set_pin_hash(id, pin_hash);
        return id;
    };
    // The cashier gets a hash that matches kPin, so only the cashier role keeps that account from
    // approving.
    set_pin_hash(kasir_id_, testing::low_cost_pin_hash(kPin));
    add_admin(u"tanpa-pin"_s, QVariant());
    add_admin(u"pin-kosong"_s, u"  "_s);
    const std::int64_t inactive = add_admin(u"nonaktif"_s, testing::low_cost_pin_hash(kPin));
    set_profile_text(inactive, uR"({"name":"Nonaktif","is_active":false})"_s);

    // "Supervisor" differs from the fixture's approver only by case, so names are matched
    // case-sensitively.
    const std::vector<const char*> usernames{"tidak-ada",  "kasir1",   "tanpa-pin",
                                             "pin-kosong", "nonaktif", "Supervisor"};
    for (const char* username : usernames) {
        const SupervisorAuthorizeResult result =
            authorize(service_, QString::fromLatin1(username), kPin, discount_context(), kasir_);
        EXPECT_FALSE(result.ok) << username;
        EXPECT_EQ(result.message, kGeneric) << username;
    }
    const std::vector<Row> failed = audit_rows(u"SUPERVISOR_AUTH_FAILED"_s);
    ASSERT_EQ(failed.size(), usernames.size());
    for (const Row& row : failed) {
        const QJsonObject value = json_of(row, u"new_value"_s);
        EXPECT_EQ(value.value(u"result"_s).toString(), u"failed"_s);
        EXPECT_FALSE(value.contains(u"supervisor_user_id"_s) || value.contains(u"supervisor_username"_s))
            << row.text(u"new_value"_s).toStdString();
    }
    // A sum of zero over all users shows that none of the six attempts raised any counter.
    EXPECT_EQ(cursor().scalar(u"SELECT SUM(failed_pin_attempts) FROM users"_s).toInt(), 0);

    // A real approver with a broken hash is simply a wrong PIN: counted, and named in the row.
    const std::int64_t broken =
        add_admin(u"rusak"_s, u"scrypt-pin$v=1$n=16$r=1$p=1$c3Nzc3Nzc3Nzc3Nzc3Nzcw==$"_s);
    const SupervisorAuthorizeResult result =
        authorize(service_, u"rusak"_s, kPin, discount_context(), kasir_);
    EXPECT_EQ(result.message, kGeneric);
    EXPECT_EQ(user_row(broken).integer(u"failed_pin_attempts"_s), 1);
    EXPECT_EQ(json_of(audit_rows(u"SUPERVISOR_AUTH_FAILED"_s).back(), u"new_value"_s)
                  .value(u"supervisor_username"_s)
                  .toString(),
              u"rusak"_s);
}

// These refusals come before any PIN check: an ended session, no session at all, and an action
// that needs no approval. They write no audit row and issue no handle.
TEST_F(SupervisorApprovalTest, InvalidOperatorOrActionIsRefusedWithoutWritingAnything) {
    const UserRef revoked = session_for(kasir_id_, u"kasir1"_s, u"kasir"_s);
    SessionRegistry::revoke(revoked);
    QJsonObject unknown_action = discount_context();
    // The context is otherwise valid; only the action is swapped.
    unknown_action[u"action"_s] = u"PRICE_OVERRIDE"_s;
    struct Case {
        const char* label;
        QJsonObject context;
        UserRef session;
    };
    const std::vector<Case> cases{
        {"ended session", discount_context(), revoked},
        {"no session", discount_context(), nullptr},
        {"action that needs no approval", unknown_action, kasir_},
    };
    for (const Case& c : cases) {
        const SupervisorAuthorizeResult result =
            authorize(service_, u"supervisor"_s, kPin, c.context, c.session);
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_EQ(result.message, kGeneric) << c.label;
    }
    EXPECT_EQ(audit_count(), 0);
    // issued_count is the number of handles this instance holds.
    EXPECT_EQ(service_.issued_count(), 0u);
}

TEST_F(SupervisorApprovalTest, AHandleIsConsumedOnceForItsOperatorAndExactContext) {
    // A success must reset this earlier count of 2 to 0.
    set_attempts(admin_id_, 2);
    QJsonObject context = discount_context();
    // Blanks around the name and the action are forgiven; the digits are not.
    const SupervisorAuthorizeResult result =
        service_.authorize(u"  supervisor "_s, kPin, u" MANUAL_DISCOUNT_APPLY "_s, u"manual_discount"_s,
                           u"cart"_s, QJsonValue(qint64{7}), kasir_, u"  Pelanggan tetap "_s, context);
    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(result.authorization.has_value());
    EXPECT_EQ(result.authorization->token().size(), 43);
    EXPECT_EQ(admin_failures(), 0);
    EXPECT_EQ(audit_count(), 0);

    // The stored approval comes back in normalized form: username, action and reason trimmed, and
    // the integer record id 7 as the text "7".
    const ConsumedSupervisorAuthorization consumed = service_.consume(result.authorization, context, kasir_);
    EXPECT_EQ(consumed.operator_user.id, kasir_id_);
    EXPECT_EQ(consumed.supervisor.id, admin_id_);
    EXPECT_EQ(consumed.supervisor.username, u"supervisor"_s);
    EXPECT_EQ(consumed.supervisor.role, u"admin"_s);
    EXPECT_EQ(consumed.action, u"MANUAL_DISCOUNT_APPLY"_s);
    EXPECT_EQ(consumed.record_id, u"7"_s);
    EXPECT_EQ(consumed.reason, u"Pelanggan tetap"_s);
    EXPECT_EQ(consumed.context, context);
    // Only these four keys go into the success audit value; record and reason are left out.
    EXPECT_EQ(Service::success_audit_value(consumed),
              (QJsonObject{{u"operator_user_id"_s, qint64{kasir_id_}},
                           {u"supervisor_user_id"_s, qint64{admin_id_}},
                           {u"supervisor_username"_s, u"supervisor"_s},
                           {u"approved_action"_s, u"MANUAL_DISCOUNT_APPLY"_s}}));

    // A redeemed handle is removed at once. A missing handle gives kRequired, while an unknown
    // token gives kGone, just as a spent one does.
    EXPECT_EQ(consume_error(service_, result.authorization, context, kasir_), kGone) << "second use";
    EXPECT_EQ(consume_error(service_, std::nullopt, context, kasir_), kRequired);
    EXPECT_EQ(consume_error(service_, SupervisorAuthorization(u"bukan-token"_s), context, kasir_), kGone);
    // Handles live in the instance that issued them.
    const SupervisorAuthorizeResult elsewhere = authorize(service_, kPin);
    // A separate instance has its own empty store, so a handle from service_ is unknown there.
    Service other_instance;
    EXPECT_EQ(consume_error(other_instance, elsewhere.authorization, discount_context(), kasir_), kGone);
}

// Each case gets a new handle and then consumes it with a single change. Context or operator
// changes give kChanged, and an ended session gives kRequired.
TEST_F(SupervisorApprovalTest, AnyChangeOfContextOrOperatorVoidsTheHandle) {
    const std::int64_t other_kasir = add_user(u"kasir2"_s, u"kasir"_s);
    const UserRef other_session = session_for(other_kasir, u"kasir2"_s, u"kasir"_s);
    const UserRef revoked = session_for(kasir_id_, u"kasir1"_s, u"kasir"_s);
    SessionRegistry::revoke(revoked);
    // Returns a copy of discount_context with one edit applied.
    const auto changed = [](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject context = discount_context();
        edit(context);
        return context;
    };
    // QJsonArray and QJsonObject are value types here, so the edited item must be written back
    // into the array, and the array back into the context, or the edit is lost.
    const auto edit_item = [](QJsonObject& context, int index, const QString& key, int value) {
        QJsonArray items = context[u"items"_s].toArray();
        QJsonObject item = items[index].toObject();
        item[key] = value;
        items[index] = item;
        context[u"items"_s] = items;
    };
    struct Case {
        const char* label;
        QJsonObject context;
        UserRef session;
        QString message;
    };
    // The comparison is exact: 5000 versus "5000" differ by type, and a key holding null differs
    // from a key that is absent.
    const std::vector<Case> cases{
        {"quantity", changed([&](QJsonObject& c) { edit_item(c, 0, u"qty"_s, 3); }), kasir_, kChanged},
        {"price", changed([&](QJsonObject& c) { edit_item(c, 1, u"price"_s, 7000); }), kasir_, kChanged},
        {"discount", changed([](QJsonObject& c) { c[u"value"_s] = 5001; }), kasir_, kChanged},
        {"whole number turned text", changed([](QJsonObject& c) { c[u"value"_s] = u"5000"_s; }), kasir_,
         kChanged},
        {"member removed", changed([](QJsonObject& c) { c.remove(u"member_id"_s); }), kasir_, kChanged},
        {"member absent instead of missing",
         changed([](QJsonObject& c) { c[u"member_id"_s] = QJsonValue(); }), kasir_, kChanged},
        {"customer name", changed([](QJsonObject& c) { c[u"customer_name"_s] = u"Bu Sri"_s; }), kasir_,
         kChanged},
        {"shift", changed([](QJsonObject& c) { c[u"shift_id"_s] = 4; }), kasir_, kChanged},
        {"another cashier", discount_context(), other_session, kChanged},
        {"ended session", discount_context(), revoked, kRequired},
    };
    for (const Case& c : cases) {
        const SupervisorAuthorizeResult result = authorize(service_, kPin);
        ASSERT_TRUE(result.ok) << c.label;
        EXPECT_EQ(consume_error(service_, result.authorization, c.context, c.session), c.message) << c.label;
        // The follow-up check runs only for kChanged cases, where a refused consume must also have
        // removed the handle.
        if (c.message == kChanged) {
            EXPECT_EQ(consume_error(service_, result.authorization, discount_context(), kasir_), kGone)
                << c.label << ": a refused handle is gone";
        }
    }
}

// Handles stay valid until their expiry, inclusive. At 120 s the consume still succeeds; at 121 s
// it gives kChanged, and the handle is removed.
TEST_F(SupervisorApprovalTest, HandlesExpireAfterTwoMinutesAndArePurged) {
    SupervisorAuthorizeResult result = authorize(service_, kPin);
    Clock::advance_ms(120'000);
    EXPECT_EQ(consume_error(service_, result.authorization, discount_context(), kasir_), std::nullopt)
        << "valid up to and including its expiry";

    result = authorize(service_, kPin);
    Clock::advance_ms(121'000);
    EXPECT_EQ(consume_error(service_, result.authorization, discount_context(), kasir_), kChanged);
    EXPECT_EQ(service_.issued_count(), 0u);

    // Approvals nobody used do not pile up: the next approval sweeps the expired ones away.
    const SupervisorAuthorizeResult forgotten = authorize(service_, kPin);
    authorize(service_, kPin);
    // Two unused handles are held.
    EXPECT_EQ(service_.issued_count(), 2u);
    Clock::advance_ms(121'000);
    // The 121 s jump expires both. This authorize purges them before it stores its own handle,
    // which leaves 1.
    const SupervisorAuthorizeResult fresh = authorize(service_, kPin);
    EXPECT_EQ(service_.issued_count(), 1u);
    EXPECT_EQ(consume_error(service_, forgotten.authorization, discount_context(), kasir_), kGone);

    // Drops every held handle, including unexpired ones.
    service_.clear_authorizations();
    EXPECT_EQ(consume_error(service_, fresh.authorization, discount_context(), kasir_), kGone);
}

// The model runs after_lookup right after the approver row is read, on a cursor outside the
// service's transaction. Every change must be caught on the re-read, so approval fails and no
// handle is issued.
TEST_F(SupervisorApprovalTest, AChangeBetweenTheCheckAndTheRereadNeverApproves) {
    auto model = std::make_shared<testing::InterleavingPinModel>();
    Service service(model);
    // A valid hash of a different PIN, so the stored PIN no longer matches kPin.
    const QString new_hash = testing::low_cost_pin_hash(kWrongPin, 't');
    struct Case {
        const char* label;
        QString sql;
        QString message;
        QString audit_action;
        std::int64_t failures_after;
    };
    // A changed or removed PIN or a lost admin role gives a plain FAILED row and leaves the
    // counter at 0. A lock set by someone else is reported with all 60 s left and keeps the
    // counter at 5.
    const std::vector<Case> cases{
        {"PIN changed", u"UPDATE users SET supervisor_pin_hash = '%1' WHERE id = ?"_s.arg(new_hash), kGeneric,
         u"SUPERVISOR_AUTH_FAILED"_s, 0},
        {"PIN removed", u"UPDATE users SET supervisor_pin_hash = NULL WHERE id = ?"_s, kGeneric,
         u"SUPERVISOR_AUTH_FAILED"_s, 0},
        {"demoted", u"UPDATE users SET role = 'kasir' WHERE id = ?"_s, kGeneric, u"SUPERVISOR_AUTH_FAILED"_s,
         0},
        {"locked by another dialog",
         u"UPDATE users SET failed_pin_attempts = 5, pin_locked_until = '2025-05-05 07:31:00' WHERE id = ?"_s,
         still_locked(60), u"SUPERVISOR_AUTH_LOCKED"_s, 5},
    };
    for (const Case& c : cases) {
        // Each case starts from an admin with a matching PIN, no failures and no lock, so earlier
        // cases do not carry over.
        cursor().execute(
            u"UPDATE users SET role = 'admin', supervisor_pin_hash = ?, failed_pin_attempts = 0, "
            "pin_locked_until = NULL WHERE id = ?"_s,
            {testing::low_cost_pin_hash(kPin), QVariant::fromValue(admin_id_)});
        // Rows are counted before the call, so each case expects exactly one new row of its kind.
        const int rows_before = static_cast<int>(audit_rows(c.audit_action).size());
        // The hook captures c by reference, which holds because it runs inside authorize within
        // the same loop iteration.
        model->after_lookup = [&](Cursor& outside_transaction) {
            outside_transaction.execute(c.sql, {QVariant::fromValue(admin_id_)});
        };
        const SupervisorAuthorizeResult result = authorize(service, kPin);
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_FALSE(result.authorization.has_value()) << c.label;
        EXPECT_EQ(result.message, c.message) << c.label;
        EXPECT_EQ(service.issued_count(), 0u) << c.label;
        EXPECT_EQ(admin_failures(), c.failures_after) << c.label;
        EXPECT_EQ(static_cast<int>(audit_rows(c.audit_action).size()), rows_before + 1) << c.label;
        // An empty hook shows the model cleared it after running it once; a hook still set would
        // mean the change was never made.
        EXPECT_FALSE(model->after_lookup) << c.label << ": the change never happened";
    }
}

TEST(SupervisorContextDigest, IsTheSha256OfTheCanonicalUtf8Text) {
    const QJsonObject context{{u"b"_s, 1},
                              {u"a"_s, u"Kopi Susu é"_s},
                              {u"n"_s, QJsonObject{{u"z"_s, true}, {u"y"_s, QJsonValue()}}}};
    const QString digest = Service::context_digest(context);
    EXPECT_EQ(digest, password_hashing::sha256_hex(QByteArrayLiteral(
                          "{\"a\":\"Kopi Susu \xc3\xa9\",\"b\":1,\"n\":{\"y\":null,\"z\":true}}")));
    EXPECT_EQ(digest, digest.toLower());
    EXPECT_EQ(digest.size(), 64);
}

}  // namespace
}  // namespace talvor
