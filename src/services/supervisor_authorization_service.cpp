/*
 * Manages each administrator's own supervisor PIN and turns a correct PIN into a short-lived,
 * one-time approval handle for a cashier's sensitive action. authorize checks the operator and the
 * action, looks up the approver, refuses a locked one, and runs the slow PIN check outside any
 * transaction. settle_attempt then re-reads the row inside a write transaction to update the
 * failure counter, set a lock or issue a handle. Handles live in the in-memory issued_ map under a
 * random token. consume extracts a handle and compares its expiry, its operator and a digest of
 * the context the owner rebuilt. Failed and locked attempts become audit rows.
 */
#include "services/supervisor_authorization_service.h"

#include <algorithm>

#include "models/user_model.h"
#include "utils/audit_sanitizer.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/password_hashing.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

namespace hashing = password_hashing;

// Needed by the operator session before any PIN status read or PIN change. require_own_pin checks
// it first.
const QString kManagePermission = u"supervisor_pin.manage"_s;
const QString kPinModule = u"supervisor_pin"_s;

const QString kOwnPinOnlyMessage = u"Admin hanya dapat mengelola PIN miliknya."_s;
const QString kPinAccessDeniedMessage = u"Akses pengaturan Supervisor PIN ditolak."_s;
const QString kConfirmMismatchMessage = u"Konfirmasi PIN tidak sama."_s;
const QString kWrongPasswordMessage = u"Password admin tidak sesuai."_s;
const QString kSamePinMessage = u"PIN baru tidak boleh sama dengan PIN lama."_s;
const QString kPinChangedMessage = u"Supervisor PIN berhasil diganti."_s;
const QString kPinCreatedMessage = u"Supervisor PIN berhasil dibuat."_s;
const QString kJustLockedMessage = u"Verifikasi sementara dikunci selama 60 detik."_s;
// refuse_locked fills %1 with the remaining whole seconds, which is never below 1.
const QString kStillLockedMessage = u"Verifikasi sementara dikunci. Coba lagi dalam %1 detik."_s;
const QString kHandleInvalidMessage = u"Otorisasi supervisor wajib dan tidak valid."_s;
const QString kHandleGoneMessage = u"Otorisasi supervisor sudah tidak berlaku."_s;
const QString kContextChangedMessage = u"Isi tindakan berubah. Minta otorisasi supervisor kembali."_s;

// Any valid PIN will do: its hash only gives an unusable approver the cost of a real check.
const QString kDummyPin = u"580317"_s;

// The operator must have a positive id and be an administrator or a cashier. Otherwise authorize
// returns the generic result and consume throws, both before any approver lookup.
bool operator_counts(const NormalizedUser& user) {
    return user.id && *user.id > 0 &&
           (user.role == PermissionService::kRoleAdmin || user.role == PermissionService::kRoleKasir);
}

// Every condition must hold: the approver can log in, normalises to the admin role, holds the
// action's permission through that role, and has a PIN. Checked once before the PIN check and
// again on the row re-read inside the write transaction.
bool is_usable_approver(const std::optional<SupervisorPinUser>& user, QStringView permission) {
    return user && user->can_log_in &&
           PermissionService::normalize_role(user->role) == PermissionService::kRoleAdmin &&
           PermissionService::role_has_permission(user->role, permission) && user->has_pin();
}

// Absent when no lock is stored. Callers count a lock only while this time is after now, so a past
// time means unlocked.
std::optional<QDateTime> locked_until(const SupervisorPinUser& user) {
    if (!user.pin_locked_until) return std::nullopt;
    return parse_db_datetime(*user.pin_locked_until);
}

// Null and undefined become absent and a string is kept as it is. Any other value, such as the
// number 42 or an object, is stored as its canonical audit JSON text.
std::optional<QString> record_id_text(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (value.isString()) return value.toString();
    return canonical_audit_json(value);
}

// Empty text becomes absent, so the audit entry gets no value rather than an empty string.
std::optional<QString> present(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// A missing row and a non-admin row are refused alike, so neither can be told apart.
void require_admin_row(const std::optional<SupervisorPinUser>& user) {
    if (!user || PermissionService::normalize_role(user->role) != PermissionService::kRoleAdmin) {
        throw PermissionError(kPinAccessDeniedMessage);
    }
}

// Stored times have whole seconds; rounding up keeps a lock from ending early.
QDateTime ceil_to_second(const QDateTime& instant) {
    // For example, 12:00:00.250 becomes 12:00:01.000, while a time with 0 ms is returned
    // unchanged.
    const int ms = instant.time().msec();
    return ms == 0 ? instant : instant.addMSecs(1000 - ms);
}

}  // namespace

// A null model gets a default SupervisorPinModel and an absent audit gets a default
// AuditLogService, so model_ is never null afterwards.
SupervisorAuthorizationService::SupervisorAuthorizationService(std::shared_ptr<SupervisorPinModel> model,
                                                               std::optional<AuditLogService> audit)
    : model_(model ? std::move(model) : std::make_shared<SupervisorPinModel>()),
      audit_(audit ? std::move(*audit) : AuditLogService()) {}

bool SupervisorAuthorizationService::has_configured_admin() const {
    return model_->has_configured_admin();
}

// PermissionService::require runs first. Then the session's own id must equal user_id; a session
// without an id is refused like another user's.
void SupervisorAuthorizationService::require_own_pin(std::int64_t user_id, const UserRef& operator_session) {
    PermissionService::require(operator_session, kManagePermission);
    const NormalizedUser user = PermissionService::normalize_user(operator_session);
    if (!user.id || *user.id != user_id) throw PermissionError(kOwnPinOnlyMessage);
}

SupervisorPinStatus SupervisorAuthorizationService::get_pin_status(std::int64_t user_id,
                                                                   const UserRef& operator_session) const {
    require_own_pin(user_id, operator_session);
    // Read outside any transaction. A row that is no longer an administrator's gets the same
    // access-denied error as a missing row.
    const std::optional<SupervisorPinUser> user = model_->get_by_id(user_id);
    require_admin_row(user);
    return {user->has_pin(), user->supervisor_pin_updated_at};
}

Outcome SupervisorAuthorizationService::set_pin(std::int64_t user_id, const QString& current_password,
                                                const QString& new_pin, const QString& confirm_pin,
                                                const UserRef& operator_session) {
    require_own_pin(user_id, operator_session);
    // The cheap checks (permission, PIN rules, confirmation) run before a transaction opens.
    // Refusals of the PIN itself return an Outcome rather than throwing.
    const Outcome rules = SupervisorPinModel::validate_pin(new_pin);
    if (!rules.ok) return rules;
    if (new_pin != confirm_pin) return Outcome::refused(kConfirmMismatchMessage);

    // Row read, password check, same-PIN check, store and audit share one write transaction, so
    // the audit row commits only together with the stored PIN.
    Cursor cursor(model_->connection());
    WriteTransaction transaction(cursor);
    const std::optional<SupervisorPinUser> user = model_->get_by_id(user_id, &cursor);
    require_admin_row(user);
    // A wrong password here is not a PIN failure: it counts nothing and locks nothing.
    if (!UserModel::verify_password(current_password, user->password_hash)) {
        transaction.rollback();
        return Outcome::refused(kWrongPasswordMessage);
    }
    // Chooses between the SET and CHANGED audit actions, the reason text and the success message.
    const bool replacing = user->has_pin();
    // Only a replacement can repeat the old PIN. The new PIN is verified against the stored hash,
    // which costs one derivation.
    if (replacing && SupervisorPinModel::verify_pin(new_pin, *user->supervisor_pin_hash)) {
        transaction.rollback();
        return Outcome::refused(kSamePinMessage);
    }

    const QString pin_hash = SupervisorPinModel::hash_pin(new_pin);
    // The same timestamp goes into the row and into the audit value, so the two agree.
    const QString updated_at = utc_now_string();
    SupervisorPinModel::store_pin(cursor, user_id, pin_hash, updated_at);
    AuditLogService::record_with_cursor(
        cursor,
        AuditEntry{
            .action = replacing ? u"SUPERVISOR_PIN_CHANGED"_s : u"SUPERVISOR_PIN_SET"_s,
            .module = kPinModule,
            .record_type = u"user"_s,
            .record_id = QString::number(user_id),
            .new_value = QJsonObject{{u"user_id"_s, QJsonValue(static_cast<qint64>(user_id))},
                                     {u"username"_s, user->username},
                                     {u"updated_at"_s, updated_at}},
            .reason = replacing ? u"Mengganti Supervisor PIN"_s : u"Mengatur Supervisor PIN"_s,
        },
        operator_session);
    transaction.commit();
    return Outcome::success(replacing ? kPinChangedMessage : kPinCreatedMessage);
}

SupervisorAuthorizeResult SupervisorAuthorizationService::authorize(
    const QString& admin_username, const QString& pin, const QString& action, const QString& module,
    const QString& record_type, const QJsonValue& record_id, const UserRef& operator_session,
    const QString& reason, const QJsonObject& context) {
    // Every attempt drops handles past their expiry, so abandoned approvals do not pile up in
    // issued_.
    purge_expired(Clock::utc_now());
    // An unusable operator or an unknown action returns this result at once, with no PIN work and
    // no audit row.
    const SupervisorAuthorizeResult generic{false, GENERIC_FAILURE, std::nullopt};
    const NormalizedUser operator_user = PermissionService::normalize_user(operator_session);
    if (!operator_counts(operator_user)) return generic;
    // The action is trimmed before lookup, so " STOCK_ADJUSTMENT " matches. Module and record type
    // are kept untrimmed.
    const QString action_name = action.trimmed();
    const std::optional<QStringView> permission = permission_for_action(action_name);
    if (!permission) return generic;

    const Attempt attempt{
        .permission = *permission,
        .operator_session = operator_session,
        .operator_user_id = *operator_user.id,
        .action = action_name,
        .module = module,
        .record_type = record_type,
        .record_id = record_id_text(record_id),
        .reason = reason.trimmed(),
    };
    // Looked up by name outside any transaction. settle_attempt later re-reads the row by id.
    const std::optional<SupervisorPinUser> approver = model_->get_by_username(admin_username);
    if (!is_usable_approver(approver, *permission)) {
        // Costs what a real check costs, so the caller cannot tell an unknown name, a cashier, an
        // administrator without PIN and a wrong PIN apart.
        check_pin(pin, std::nullopt);
        record_attempt(nullptr, attempt, AttemptResult::Failed, std::nullopt);
        return generic;
    }

    const QDateTime now = Clock::utc_now();
    // A locked approver is refused before any PIN check. No derivation runs and the counter is
    // untouched, but a "locked" audit row is still written.
    if (const std::optional<QDateTime> until = locked_until(*approver); until && *until > now) {
        return refuse_locked(attempt, *approver, *until, now);
    }
    // The slow derivation runs before the write lock is taken.
    const bool pin_matches = check_pin(pin, approver->supervisor_pin_hash);
    return settle_attempt(attempt, *approver, pin_matches, context);
}

SupervisorAuthorizeResult SupervisorAuthorizationService::settle_attempt(const Attempt& attempt,
                                                                         const SupervisorPinUser& checked,
                                                                         bool pin_matches,
                                                                         const QJsonObject& context) {
    // From here on, every decision uses the row re-read inside the write transaction, not
    // `checked`.
    Cursor cursor(model_->connection());
    WriteTransaction transaction(cursor);
    const std::optional<SupervisorPinUser> current = model_->get_by_id(checked.id, &cursor);
    const QDateTime now = Clock::utc_now();

    // The check above ran against the hash read before the transaction. A PIN changed, removed or
    // an approver demoted since then makes that result worthless either way.
    if (!is_usable_approver(current, attempt.permission) ||
        current->supervisor_pin_hash != checked.supervisor_pin_hash) {
        transaction.rollback();
        // Written through audit_ outside the rolled-back transaction, naming the approver as it
        // was first read.
        record_attempt(nullptr, attempt, AttemptResult::Failed, checked);
        return {false, GENERIC_FAILURE, std::nullopt};
    }
    // Another dialog may have locked the approver meanwhile; a lock is a lock, right PIN or not.
    if (const std::optional<QDateTime> until = locked_until(*current); until && *until > now) {
        transaction.rollback();
        return refuse_locked(attempt, *current, *until, now);
    }

    if (!pin_matches) {
        // The counter is capped at MAX_FAILED_ATTEMPTS. With 4 stored failures it becomes 5, which
        // sets a lock until now plus 60 s rounded up. The counter stays at 5 while locked, so
        // after the lock ends one more wrong PIN gives min(6, 5) = 5 and locks again.
        const std::int64_t failures =
            std::min<std::int64_t>(current->failed_pin_attempts + 1, MAX_FAILED_ATTEMPTS);
        const bool locks = failures >= MAX_FAILED_ATTEMPTS;
        const std::optional<QString> lock_text =
            locks ? std::optional(to_db_string(ceil_to_second(now.addSecs(LOCKOUT_SECONDS)))) : std::nullopt;
        SupervisorPinModel::store_attempts(cursor, current->id, failures, lock_text);
        // Uses the cursor, so the attempt row commits or rolls back together with the counter.
        record_attempt(&cursor, attempt, locks ? AttemptResult::Locked : AttemptResult::Failed, current);
        transaction.commit();
        return {false, locks ? kJustLockedMessage : GENERIC_FAILURE, std::nullopt};
    }

    // A right PIN resets the counter to 0 and clears any expired lock. The handle is issued only
    // after the commit returns.
    SupervisorPinModel::store_attempts(cursor, current->id, 0, std::nullopt);
    transaction.commit();
    return {true, std::nullopt, issue(attempt, *current, context, now)};
}

SupervisorAuthorizeResult SupervisorAuthorizationService::refuse_locked(const Attempt& attempt,
                                                                        const SupervisorPinUser& supervisor,
                                                                        const QDateTime& locked_until,
                                                                        const QDateTime& now) const {
    record_attempt(nullptr, attempt, AttemptResult::Locked, supervisor);
    // Rounds up to whole seconds with a floor of 1. For example, 1500 ms left gives (1500 + 999) /
    // 1000 = 2, and 1 ms left gives 1.
    const qint64 remaining = std::max<qint64>(1, (now.msecsTo(locked_until) + 999) / 1000);
    return {false, kStillLockedMessage.arg(remaining), std::nullopt};
}

bool SupervisorAuthorizationService::check_pin(const QString& pin,
                                               const std::optional<QString>& stored_hash) {
    // These cases never match: a PIN with any non-ASCII character, an absent hash, or a hash that
    // is_verifiable_hash rejects. Each still pays one scrypt verification against the dummy hash,
    // so the time taken does not show which case applied.
    const bool ascii = std::all_of(pin.begin(), pin.end(), [](QChar ch) { return ch.unicode() < 0x80; });
    if (ascii && stored_hash && SupervisorPinModel::is_verifiable_hash(*stored_hash)) {
        return SupervisorPinModel::verify_pin(pin, *stored_hash);
    }
    // A hash that cannot verify (or a PIN that cannot match) would otherwise answer at once.
    hashing::verify_scrypt_hash(hashing::kPinScheme, pin.toUtf8(), dummy_hash());
    return false;
}

const QString& SupervisorAuthorizationService::dummy_hash() {
    // Hashed once per instance on first use and cached, so the first unusable attempt also pays
    // for hashing the dummy PIN.
    if (!dummy_hash_) dummy_hash_ = SupervisorPinModel::hash_pin(kDummyPin);
    return *dummy_hash_;
}

void SupervisorAuthorizationService::record_attempt(
    Cursor* cursor, const Attempt& attempt, AttemptResult outcome,
    const std::optional<SupervisorPinUser>& supervisor) const {
    QJsonObject value{
        {u"operator_user_id"_s, QJsonValue(static_cast<qint64>(attempt.operator_user_id))},
        {u"approved_action"_s, attempt.action},
        {u"target_module"_s, attempt.module},
        {u"target_record_type"_s, attempt.record_type},
        {u"target_record_id"_s, attempt.record_id ? QJsonValue(*attempt.record_id) : QJsonValue()},
        {u"result"_s, outcome == AttemptResult::Locked ? u"locked"_s : u"failed"_s},
    };
    // An unknown or unusable approver name is written without supervisor fields, so the typed
    // username is not stored.
    if (supervisor) {
        value.insert(u"supervisor_user_id"_s, QJsonValue(static_cast<qint64>(supervisor->id)));
        value.insert(u"supervisor_username"_s, supervisor->username);
    }
    const AuditEntry entry{
        .action =
            outcome == AttemptResult::Locked ? u"SUPERVISOR_AUTH_LOCKED"_s : u"SUPERVISOR_AUTH_FAILED"_s,
        .module = attempt.module,
        .record_type = present(attempt.record_type),
        .record_id = attempt.record_id,
        .new_value = value,
        .reason = present(attempt.reason),
    };
    // With a cursor the row joins the caller's transaction; with nullptr it is recorded on its own
    // through audit_.
    if (cursor) {
        AuditLogService::record_with_cursor(*cursor, entry, attempt.operator_session);
    } else {
        audit_.record(entry, attempt.operator_session);
    }
}

SupervisorAuthorization SupervisorAuthorizationService::issue(const Attempt& attempt,
                                                              const SupervisorPinUser& supervisor,
                                                              const QJsonObject& context,
                                                              const QDateTime& now) {
    QString token = hashing::random_token();
    // Only the context's digest is kept, together with the attempt's description and an expiry
    // AUTHORIZATION_TTL_SECONDS after the check. An entry under the same token would be replaced.
    issued_.insert_or_assign(
        token, IssuedAuthorization{
                   context_digest(context),
                   attempt.operator_user_id,
                   SupervisorIdentity{supervisor.id, supervisor.username, PermissionService::kRoleAdmin},
                   attempt.action,
                   attempt.module,
                   attempt.record_type,
                   attempt.record_id,
                   attempt.reason,
                   now.addSecs(AUTHORIZATION_TTL_SECONDS),
               });
    return SupervisorAuthorization(std::move(token));
}

ConsumedSupervisorAuthorization SupervisorAuthorizationService::consume(
    const std::optional<SupervisorAuthorization>& authorization, const QJsonObject& expected_context,
    const UserRef& operator_session) {
    const NormalizedUser operator_user = PermissionService::normalize_user(operator_session);
    // These refusals come before the map is touched, so such a call leaves any issued handle in
    // place.
    if (!operator_counts(operator_user) || !authorization || authorization->token().isEmpty()) {
        throw PermissionError(kHandleInvalidMessage);
    }
    // Out before any check: a handle is never tried twice.
    auto node = issued_.extract(authorization->token());
    const QDateTime now = Clock::utc_now();
    // The purge runs after the extraction, so an expired handle is still found and refused with
    // the context-changed message, not the gone message.
    purge_expired(now);
    if (node.empty()) throw PermissionError(kHandleGoneMessage);

    const IssuedAuthorization& issued = node.mapped();
    // All three must hold: not yet expired (expiry equal to now passes), the same operator id that
    // asked, and equal digests. Any failure gives the same message, and the handle is gone either
    // way.
    const bool valid = issued.expires_at >= now && *operator_user.id == issued.operator_user_id &&
                       hashing::constant_time_equal(context_digest(expected_context).toLatin1(),
                                                    issued.context_digest.toLatin1());
    if (!valid) throw PermissionError(kContextChangedMessage);
    // The returned context is the owner's expected one, which matched the issued digest.
    return ConsumedSupervisorAuthorization{
        operator_user,      issued.authorizer, issued.action, issued.module,
        issued.record_type, issued.record_id,  issued.reason, expected_context,
    };
}

void SupervisorAuthorizationService::clear_authorizations() {
    issued_.clear();
}

void SupervisorAuthorizationService::purge_expired(const QDateTime& now) {
    // Removes entries whose expiry is strictly before now.
    std::erase_if(issued_, [&now](const auto& entry) { return entry.second.expires_at < now; });
}

QString SupervisorAuthorizationService::context_digest(const QJsonObject& context) {
    // Equal objects give equal digests whatever their key order, because canonical JSON sorts
    // keys. Any changed value, such as a quantity, changes the digest.
    return hashing::sha256_hex(canonical_audit_json(QJsonValue(context)).toUtf8());
}

std::optional<QStringView> SupervisorAuthorizationService::permission_for_action(const QString& action) {
    // A linear scan needing an exact, case-sensitive match. An unlisted action yields absent, and
    // authorize then refuses it.
    for (const ActionPermission& entry : ACTION_PERMISSIONS) {
        if (entry.action == action) return entry.permission;
    }
    return std::nullopt;
}

QJsonObject SupervisorAuthorizationService::success_audit_value(
    const ConsumedSupervisorAuthorization& consumed) {
    return QJsonObject{
        {u"operator_user_id"_s, QJsonValue(static_cast<qint64>(consumed.operator_user.id.value_or(0)))},
        {u"supervisor_user_id"_s, QJsonValue(static_cast<qint64>(consumed.supervisor.id))},
        {u"supervisor_username"_s, consumed.supervisor.username},
        {u"approved_action"_s, consumed.action},
    };
}

}  // namespace talvor
