/*
 * Puts permission checks in front of the expense-category and operating-expense models and adds
 * the approval step needed for posting. Categories are listed under the expense view permission
 * and changed under the category permission. Drafts are created, edited and cancelled under the
 * create permission. Posting needs the post permission: an administrator posts directly, a cashier
 * only with a supervisor approval that the shared authorization service consumes against a context
 * rebuilt from the stored expense, and any other role is refused.
 */
#include "services/operating_expense_service.h"

#include "access/permission_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr QStringView kView = u"operating_expense.view";
constexpr QStringView kCreate = u"operating_expense.create";
constexpr QStringView kPost = u"operating_expense.post";
constexpr QStringView kManageCategories = u"expense_category.manage";

}  // namespace

ExpenseCategoryService::ExpenseCategoryService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

std::vector<ExpenseCategory> ExpenseCategoryService::list_all(bool active_only) const {
    PermissionService::require(current_user_, kView);
    return model_.list_all(active_only);
}

ExpenseCategory ExpenseCategoryService::save(const QString& code, const QString& name, const QString& description,
                                             std::optional<std::int64_t> category_id) const {
    PermissionService::require(current_user_, kManageCategories);
    return model_.save(code, name, description, category_id, current_user_);
}

ExpenseCategory ExpenseCategoryService::deactivate(std::int64_t category_id) const {
    PermissionService::require(current_user_, kManageCategories);
    return model_.deactivate(category_id, current_user_);
}

// Without an injected service the instance creates its own. An approval issued through another
// instance therefore cannot be consumed here.
OperatingExpenseService::OperatingExpenseService(UserRef current_user,
                                                 std::shared_ptr<SupervisorAuthorizationService> authorization,
                                                 std::optional<Database> db)
    : current_user_(std::move(current_user)),
      authorization_(authorization ? std::move(authorization)
                                   : std::make_shared<SupervisorAuthorizationService>()),
      model_(std::move(db)) {}

// True only for the cashier role. Administrators post without approval, and other roles are
// refused by `post` whatever this returns.
bool OperatingExpenseService::needs_authorization() const {
    return PermissionService::normalize_user(current_user_).role == PermissionService::kRoleKasir;
}

OperatingExpense OperatingExpenseService::create_draft(const ExpenseFields& fields,
                                                       const std::optional<QString>& request_key) const {
    PermissionService::require(current_user_, kCreate);
    return model_.create_draft(fields, request_key, current_user_);
}

OperatingExpense OperatingExpenseService::update_draft(std::int64_t expense_id, const ExpenseFields& fields) const {
    PermissionService::require(current_user_, kCreate);
    return model_.update_draft(expense_id, fields, current_user_);
}

// Cancelling needs the create permission, not the post permission.
OperatingExpense OperatingExpenseService::cancel(std::int64_t expense_id, const QString& reason) const {
    PermissionService::require(current_user_, kCreate);
    return model_.cancel(expense_id, reason, current_user_);
}

// This is the context shown to the approver. `post` rebuilds it with the same model call before
// consuming, so the approval is checked against the expense as stored at posting time.
QJsonObject OperatingExpenseService::build_authorization_context(std::int64_t expense_id) const {
    PermissionService::require(current_user_, kPost);
    return model_.build_authorization_context(expense_id, current_user_);
}

OperatingExpense OperatingExpenseService::post(std::int64_t expense_id,
                                               const std::optional<SupervisorAuthorization>& authorization) const {
    PermissionService::require(current_user_, kPost);
    const QString role = PermissionService::normalize_user(current_user_).role;
    // An administrator's post skips approval entirely.
    if (role == PermissionService::kRoleAdmin) return model_.post(expense_id, current_user_);
    // Holding the post permission is not enough for any role other than administrator or cashier.
    if (role != PermissionService::kRoleKasir) throw PermissionError(u"Posting pengeluaran ditolak."_s);
    // The context is built before the missing-approval check, so any error the model raises for
    // this expense comes first.
    const QJsonObject context = model_.build_authorization_context(expense_id, current_user_);
    if (!authorization) throw PermissionError(u"Pengeluaran kasir memerlukan otorisasi supervisor."_s);
    // The consumed context, the supervisor's identity and the audit value go to the model together
    // with the post.
    const ConsumedSupervisorAuthorization consumed = authorization_->consume(authorization, context, current_user_);
    ExpenseApproval approval;
    approval.context = consumed.context;
    approval.supervisor_user_id = consumed.supervisor.id;
    approval.supervisor_username = consumed.supervisor.username;
    approval.success_audit_value = SupervisorAuthorizationService::success_audit_value(consumed);
    return model_.post(expense_id, current_user_, approval);
}

std::optional<OperatingExpense> OperatingExpenseService::get(std::int64_t expense_id) const {
    PermissionService::require(current_user_, kView);
    return model_.get(expense_id, current_user_);
}

std::vector<OperatingExpense> OperatingExpenseService::list_filtered(const ExpenseFilter& filter) const {
    PermissionService::require(current_user_, kView);
    return model_.list_filtered(current_user_, filter);
}

// Either date bound can be absent and is passed to the model as given.
ExpenseSummary OperatingExpenseService::summary(const std::optional<QString>& date_from,
                                                const std::optional<QString>& date_to) const {
    PermissionService::require(current_user_, kView);
    return model_.summary(current_user_, date_from, date_to);
}

}  // namespace talvor
