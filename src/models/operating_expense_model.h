#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/operating_expense.h"

namespace talvor {

class Cursor;

// What a supervisor approved for a cashier's posting, as the posting needs it.
struct ExpenseApproval {
    QJsonObject context;  // the context the approval was given for
    std::int64_t supervisor_user_id = 0;
    QString supervisor_username;
    QJsonObject success_audit_value;  // the supervisor's audit fields
};

// Operating expenses: a draft has no effect anywhere; posting makes it final and, for cash, takes it out
// of the drawer of the poster's open shift; a draft may instead be cancelled with a reason. Cashiers book
// cash only, within their own open shift. Each writer is one immediate transaction with its audit rows.
class OperatingExpenseModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kSessionMessage = QStringLiteral("Session pengeluaran operasional tidak valid.");
    static inline const QString kReplayMessage = QStringLiteral("Pengeluaran ini sudah disimpan.");
    static inline const QString kProcessedMessage = QStringLiteral("Pengeluaran sudah diproses.");
    static inline const QString kChangedMessage =
        QStringLiteral("Isi pengeluaran berubah. Minta otorisasi supervisor kembali.");

    OperatingExpense create_draft(const ExpenseFields& fields, const std::optional<QString>& request_key,
                                  const UserRef& current_user) const;
    OperatingExpense update_draft(std::int64_t expense_id, const ExpenseFields& fields,
                                  const UserRef& current_user) const;
    // The context a supervisor approves for posting this draft.
    QJsonObject build_authorization_context(std::int64_t expense_id, const UserRef& current_user) const;
    OperatingExpense post(std::int64_t expense_id, const UserRef& current_user,
                          const std::optional<ExpenseApproval>& approval = std::nullopt) const;
    OperatingExpense cancel(std::int64_t expense_id, const QString& reason, const UserRef& current_user) const;

    // For a cashier only expenses of the cashier's own open shift; `get` refuses others.
    std::optional<OperatingExpense> get(std::int64_t expense_id, const UserRef& current_user) const;
    std::vector<OperatingExpense> list_filtered(const UserRef& current_user, const ExpenseFilter& filter = {}) const;
    ExpenseSummary summary(const UserRef& current_user, const std::optional<QString>& date_from = std::nullopt,
                           const std::optional<QString>& date_to = std::nullopt) const;
};

}  // namespace talvor
