#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "access/user_session.h"
#include "models/supervisor_pin_model.h"

namespace talvor {

// The opaque one-time handle an approval yields. It means nothing outside the service instance
// that issued it. Immutable, yet assignable as a whole so screens can keep one in a member.
class SupervisorAuthorization {
  public:
    explicit SupervisorAuthorization(QString token) : token_(std::move(token)) {}
    const QString& token() const { return token_; }

  private:
    QString token_;
};

// The administrator who approved.
struct SupervisorIdentity {
    std::int64_t id = 0;
    QString username;
    QString role = QStringLiteral("admin");
};

// The answer of authorize: (true, absent, handle) or (false, message, absent).
struct SupervisorAuthorizeResult {
    bool ok = false;
    std::optional<QString> message;
    std::optional<SupervisorAuthorization> authorization;
};

struct SupervisorPinStatus {
    bool configured = false;
    std::optional<QString> updated_at;
};

// What consume hands to the owning service, which performs the action with this supervisor.
struct ConsumedSupervisorAuthorization {
    NormalizedUser operator_user;  // the cashier's normalised session
    SupervisorIdentity supervisor;
    QString action;
    QString module;
    QString record_type;
    std::optional<QString> record_id;
    QString reason;
    QJsonObject context;  // the expected context the owner rebuilt
};

// Supervisor PIN management and approval of a cashier's sensitive action by an administrator who
// is present. Issued approvals live only in this instance's memory: the instance that issues a
// handle must be the one that consumes it, and nothing survives the instance.
class SupervisorAuthorizationService {
  public:
    static constexpr int MAX_FAILED_ATTEMPTS = 5;
    static constexpr int LOCKOUT_SECONDS = 60;
    static constexpr int AUTHORIZATION_TTL_SECONDS = 120;
    static inline const QString GENERIC_FAILURE = QStringLiteral("Otorisasi tidak dapat diverifikasi.");

    static constexpr QStringView kReturnProcess = u"RETURN_PROCESS";
    static constexpr QStringView kStockAdjustment = u"STOCK_ADJUSTMENT";
    static constexpr QStringView kOperatingExpensePost = u"OPERATING_EXPENSE_POST";
    static constexpr QStringView kManualDiscountApply = u"MANUAL_DISCOUNT_APPLY";

    struct ActionPermission {
        QStringView action;
        QStringView permission;  // what the approver's role must hold
    };
    static constexpr std::array<ActionPermission, 4> ACTION_PERMISSIONS{{
        {kReturnProcess, u"supervisor_pin.authorize_return"},
        {kStockAdjustment, u"supervisor_pin.authorize_stock_adjustment"},
        {kOperatingExpensePost, u"supervisor_pin.authorize_operating_expense"},
        {kManualDiscountApply, u"supervisor_pin.authorize_manual_discount"},
    }};

    // The audit action the owning model writes together with the approved change.
    static inline const QString kSuccessAuditAction = QStringLiteral("SUPERVISOR_AUTH_SUCCESS");

    // Defaults: a model and an audit service on the shared connection.
    explicit SupervisorAuthorizationService(std::shared_ptr<SupervisorPinModel> model = nullptr,
                                            std::optional<AuditLogService> audit = std::nullopt);

    bool has_configured_admin() const;

    // The administrator's own PIN status. Throws PermissionError for an inactive session, a role
    // without "supervisor_pin.manage", another user's id, or a user that is not an administrator.
    SupervisorPinStatus get_pin_status(std::int64_t user_id, const UserRef& operator_session) const;

    // Sets or changes the administrator's own PIN after checking their password. Refusals come back
    // as (false, message); permission and database errors are thrown after rolling back.
    Outcome set_pin(std::int64_t user_id, const QString& current_password, const QString& new_pin,
                    const QString& confirm_pin, const UserRef& operator_session);

    // One approval attempt by the administrator `admin_username` for the cashier's session. Every
    // refusal is a message (the generic one unless the approver is locked out); only database
    // errors are thrown. `record_id` is stored as text (absent for null); `reason` is trimmed.
    SupervisorAuthorizeResult authorize(const QString& admin_username, const QString& pin,
                                        const QString& action, const QString& module,
                                        const QString& record_type, const QJsonValue& record_id,
                                        const UserRef& operator_session, const QString& reason,
                                        const QJsonObject& context);

    // Takes the handle out for good, then checks expiry, operator and the digest of the context the
    // owner rebuilt from what it is about to write. Throws PermissionError on any failure; an
    // absent handle is the "required and invalid" refusal.
    ConsumedSupervisorAuthorization consume(const std::optional<SupervisorAuthorization>& authorization,
                                            const QJsonObject& expected_context,
                                            const UserRef& operator_session);

    // Forgets every issued approval (logout).
    void clear_authorizations();
    // Approvals issued and neither consumed nor purged yet.
    std::size_t issued_count() const { return issued_.size(); }

    // SHA-256 (lower-case hex) of the context's canonical JSON: keys sorted at every level, no
    // blanks, non-ASCII written as is, UTF-8.
    static QString context_digest(const QJsonObject& context);
    // The permission an approver needs for the action, or absent for an action that cannot be
    // approved.
    static std::optional<QStringView> permission_for_action(const QString& action);
    // The new value every "SUPERVISOR_AUTH_SUCCESS" row carries at least; owners add the identity
    // of their result.
    static QJsonObject success_audit_value(const ConsumedSupervisorAuthorization& consumed);

  private:
    struct IssuedAuthorization {
        QString context_digest;
        std::int64_t operator_user_id = 0;
        SupervisorIdentity authorizer;
        QString action;
        QString module;
        QString record_type;
        std::optional<QString> record_id;
        QString reason;
        QDateTime expires_at;
    };
    // What the attempt rows describe.
    struct Attempt {
        QStringView permission;  // the approver's, for the action
        UserRef operator_session;
        std::int64_t operator_user_id = 0;
        QString action;
        QString module;
        QString record_type;
        std::optional<QString> record_id;
        QString reason;
    };
    enum class AttemptResult { Failed, Locked };

    // The permission and own-account checks of PIN management.
    static void require_own_pin(std::int64_t user_id, const UserRef& operator_session);
    // One scrypt derivation whatever the stored hash: an unusable hash costs a check of the dummy.
    bool check_pin(const QString& pin, const std::optional<QString>& stored_hash);
    const QString& dummy_hash();
    void record_attempt(Cursor* cursor, const Attempt& attempt, AttemptResult outcome,
                        const std::optional<SupervisorPinUser>& supervisor) const;
    SupervisorAuthorizeResult refuse_locked(const Attempt& attempt, const SupervisorPinUser& supervisor,
                                            const QDateTime& locked_until, const QDateTime& now) const;
    // Counter, lock and handle, decided on the row as it is inside the write transaction.
    SupervisorAuthorizeResult settle_attempt(const Attempt& attempt, const SupervisorPinUser& checked,
                                             bool pin_matches, const QJsonObject& context);
    SupervisorAuthorization issue(const Attempt& attempt, const SupervisorPinUser& supervisor,
                                  const QJsonObject& context, const QDateTime& now);
    void purge_expired(const QDateTime& now);

    std::shared_ptr<SupervisorPinModel> model_;
    AuditLogService audit_;
    std::optional<QString> dummy_hash_;
    std::map<QString, IssuedAuthorization> issued_;
};

}  // namespace talvor
