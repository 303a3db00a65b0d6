/*
 * Checks the session's permissions before passing each customer-return query or action to the
 * return model, which does the database work. Every call needs return.request. process_return then
 * branches on the normalised role: an administrator also needs return.manage and posts directly, a
 * cashier needs an approval, and any other role is refused. A cashier's approval comes from the
 * shared supervisor authorization service through authorize and is consumed in process_return
 * against a context rebuilt from the same request.
 */
#include "services/return_service.h"

#include "access/permission_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Checked by every public call, reading or writing.
constexpr QStringView kRequest = u"return.request";
// Needed only on the administrator's path of process_return, in addition to kRequest.
constexpr QStringView kManage = u"return.manage";

}  // namespace

// A null authorization service is replaced by one owned by this service alone, so a PIN dialog
// that issues approvals must be handed the same instance passed here.
ReturnService::ReturnService(UserRef current_user, std::shared_ptr<SupervisorAuthorizationService> authorization,
                             std::optional<Database> db)
    : current_user_(std::move(current_user)),
      authorization_(authorization ? std::move(authorization)
                                   : std::make_shared<SupervisorAuthorizationService>()),
      model_(std::move(db)) {}

// Any normalised role other than the administrator's counts as needing a supervisor, including
// roles that process_return refuses outright.
bool ReturnService::needs_supervisor() const {
    return PermissionService::normalize_user(current_user_).role != PermissionService::kRoleAdmin;
}

std::optional<ReturnSale> ReturnService::find_invoice(const QString& invoice) const {
    PermissionService::require(current_user_, kRequest);
    return model_.find_invoice(invoice);
}

std::vector<ReturnableSale> ReturnService::list_returnable_transactions(const QString& keyword,
                                                                        std::int64_t limit) const {
    PermissionService::require(current_user_, kRequest);
    return model_.list_returnable_transactions(keyword, limit);
}

bool ReturnService::is_returnable_transaction(std::int64_t transaction_id) const {
    PermissionService::require(current_user_, kRequest);
    return model_.is_returnable_transaction(transaction_id);
}

std::vector<ReturnableLine> ReturnService::get_items(std::int64_t transaction_id) const {
    PermissionService::require(current_user_, kRequest);
    return model_.get_items(transaction_id);
}

std::vector<ReturnHistoryRow> ReturnService::get_history(std::optional<std::int64_t> limit) const {
    PermissionService::require(current_user_, kRequest);
    return model_.get_history(limit);
}

std::optional<StoredReturn> ReturnService::get_by_id(std::int64_t return_id) const {
    PermissionService::require(current_user_, kRequest);
    return model_.get_by_id(return_id);
}

ReturnPreview ReturnService::preview_return(std::int64_t transaction_id,
                                            const std::vector<ReturnItemRequest>& items) const {
    PermissionService::require(current_user_, kRequest);
    return model_.preview_return(transaction_id, items);
}

QJsonObject ReturnService::build_authorization_context(const ReturnRequest& request) const {
    PermissionService::require(current_user_, kRequest);
    return model_.build_authorization_context(request, current_user_);
}

SupervisorAuthorizeResult ReturnService::authorize(const QString& admin_username, const QString& pin,
                                                   const ReturnRequest& request) {
    // Built first, so a request the return would refuse throws ValueError before any PIN is
    // checked.
    const QJsonObject context = build_authorization_context(request);
    // The transaction id goes in as a qint64 JSON value, and the reason is trimmed of surrounding
    // whitespace.
    return authorization_->authorize(admin_username, pin, kAction, kModule, kRecordType,
                                     QJsonValue(static_cast<qint64>(request.transaction_id)), current_user_,
                                     request.reason.trimmed(), context);
}

ReturnResult ReturnService::process_return(const ReturnRequest& request,
                                           const std::optional<SupervisorAuthorization>& authorization) const {
    PermissionService::require(current_user_, kRequest);
    // Normalised once; the role alone chooses between the administrator path, the kRoleKasir path
    // and refusal.
    const QString role = PermissionService::normalize_user(current_user_).role;
    if (role == PermissionService::kRoleAdmin) {
        // An administrator needs no approval, and any authorization passed in is ignored on this
        // path.
        PermissionService::require(current_user_, kManage);
        return model_.process_return(request, current_user_);
    }
    if (role != PermissionService::kRoleKasir) throw PermissionError(kDeniedMessage);
    // A cashier without an approval is stopped before any context is built or any approval
    // consumed.
    if (!authorization) throw PermissionError(ReturnModel::kKasirApprovalMessage);
    // A return the checks before the transaction would refuse leaves the approval unspent.
    QJsonObject context;
    try {
        // Calls the model directly because this method's own permission check has already run.
        context = model_.build_authorization_context(request, current_user_);
    } catch (const ValueError& error) {
        // Only ValueError becomes a refused result; any other error still propagates to the
        // caller.
        return ReturnResult::refused(error.message());
    }
    // Per the header, a spent or mismatched approval throws PermissionError here, and a matching
    // one is used up before the model posts the return.
    const ConsumedSupervisorAuthorization consumed = authorization_->consume(authorization, context, current_user_);
    ReturnApproval approval;
    approval.context = consumed.context;
    // An operator without an id is recorded as 0.
    approval.operator_user_id = consumed.operator_user.id.value_or(0);
    approval.supervisor_user_id = consumed.supervisor.id;
    approval.supervisor_username = consumed.supervisor.username;
    approval.action = consumed.action;
    approval.module = consumed.module;
    approval.record_type = consumed.record_type;
    approval.record_id = consumed.record_id;
    // The approval passed on is built from what consume returned, not from the caller's
    // authorization object.
    return model_.process_return(request, current_user_, approval);
}

}  // namespace talvor
