#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/return_model.h"
#include "services/supervisor_authorization_service.h"

namespace talvor {

// Customer returns for the session that owns the service; everything needs `return.request`, an
// administrator's return also `return.manage`. A cashier's return is approved by an administrator's PIN
// through the authorization service given here (or one of its own), which must be the instance that
// issued the approval: the returns page and its PIN dialog share it.
class ReturnService {
  public:
    static inline const QString kAction = QStringLiteral("RETURN_PROCESS");
    static inline const QString kModule = QStringLiteral("return");
    static inline const QString kRecordType = QStringLiteral("transaction");
    static inline const QString kDeniedMessage = QStringLiteral("Akses retur ditolak.");

    explicit ReturnService(UserRef current_user,
                           std::shared_ptr<SupervisorAuthorizationService> authorization = nullptr,
                           std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }
    SupervisorAuthorizationService& authorization_service() const { return *authorization_; }
    bool needs_supervisor() const;

    std::optional<ReturnSale> find_invoice(const QString& invoice) const;
    std::vector<ReturnableSale> list_returnable_transactions(const QString& keyword = {},
                                                             std::int64_t limit = 100) const;
    bool is_returnable_transaction(std::int64_t transaction_id) const;
    std::vector<ReturnableLine> get_items(std::int64_t transaction_id) const;
    std::vector<ReturnHistoryRow> get_history(std::optional<std::int64_t> limit = std::nullopt) const;
    std::optional<StoredReturn> get_by_id(std::int64_t return_id) const;
    // ValueError with the sentence for a request the return would refuse.
    ReturnPreview preview_return(std::int64_t transaction_id, const std::vector<ReturnItemRequest>& items) const;

    // What the supervisor approves; ValueError for a return that would be refused anyway.
    QJsonObject build_authorization_context(const ReturnRequest& request) const;
    // One approval attempt by an administrator for this session's return.
    SupervisorAuthorizeResult authorize(const QString& admin_username, const QString& pin,
                                        const ReturnRequest& request);

    // The stored return, or the sentence that refused it. Missing permissions, a cashier without a
    // valid approval and a spent or mismatched approval are PermissionError; a cashier's approval is
    // used up once the return's checks before the transaction pass.
    ReturnResult process_return(const ReturnRequest& request,
                                const std::optional<SupervisorAuthorization>& authorization = std::nullopt) const;

  private:
    UserRef current_user_;
    std::shared_ptr<SupervisorAuthorizationService> authorization_;
    ReturnModel model_;
};

}  // namespace talvor
