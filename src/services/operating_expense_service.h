/*
 * Declares two services that act for the signed-in user given at construction: one lists and edits
 * expense categories, the other runs operating expenses through draft, update, cancel and post,
 * with list, lookup and summary queries. Both keep that user and their own model, built over the
 * optional database. OperatingExpenseService holds its authorisation service through a shared
 * pointer, so the screen that passes it in keeps using the same instance. An approval, if one is
 * given, is passed to post together with the expense id.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/expense_category_model.h"
#include "models/operating_expense_model.h"
#include "services/supervisor_authorization_service.h"

namespace talvor {

// Expense categories: everyone who sees expenses lists them; only administrators change them.
class ExpenseCategoryService {
  public:
    explicit ExpenseCategoryService(UserRef current_user, std::optional<Database> db = std::nullopt);

    std::vector<ExpenseCategory> list_all(bool active_only = false) const;
    ExpenseCategory save(const QString& code, const QString& name, const QString& description = {},
                         std::optional<std::int64_t> category_id = std::nullopt) const;
    ExpenseCategory deactivate(std::int64_t category_id) const;

  private:
    UserRef current_user_;
    ExpenseCategoryModel model_;
};

// Operating expenses for the session that owns the service. A cashier's posting needs a supervisor's
// approval, issued and consumed by the one authorisation service the screen and this service share.
class OperatingExpenseService {
  public:
    // An authorisation service is optional here and defaults to nullptr.
    explicit OperatingExpenseService(UserRef current_user,
                                     std::shared_ptr<SupervisorAuthorizationService> authorization = nullptr,
                                     std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }
    // Dereferences the shared pointer without a check.
    SupervisorAuthorizationService& authorization_service() const { return *authorization_; }
    bool needs_authorization() const;  // a cashier's postings do

    OperatingExpense create_draft(const ExpenseFields& fields,
                                  const std::optional<QString>& request_key = std::nullopt) const;
    OperatingExpense update_draft(std::int64_t expense_id, const ExpenseFields& fields) const;
    OperatingExpense cancel(std::int64_t expense_id, const QString& reason) const;
    QJsonObject build_authorization_context(std::int64_t expense_id) const;
    OperatingExpense post(std::int64_t expense_id,
                          const std::optional<SupervisorAuthorization>& authorization = std::nullopt) const;

    std::optional<OperatingExpense> get(std::int64_t expense_id) const;
    std::vector<OperatingExpense> list_filtered(const ExpenseFilter& filter = {}) const;
    ExpenseSummary summary(const std::optional<QString>& date_from = std::nullopt,
                           const std::optional<QString>& date_to = std::nullopt) const;

  private:
    UserRef current_user_;
    // Shared ownership keeps the authorisation service alive for as long as either the screen or
    // this service holds it.
    std::shared_ptr<SupervisorAuthorizationService> authorization_;
    OperatingExpenseModel model_;
};

}  // namespace talvor
