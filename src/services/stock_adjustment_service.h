#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/stock_adjustment_model.h"
#include "models/stock_count.h"
#include "services/supervisor_authorization_service.h"

namespace talvor {

// Stock counts and direct stock adjustments for the session that owns the service. A cashier's
// posting that changes stock needs an administrator's approval, issued and consumed by the
// authorization service given here (or one of its own): the page and its approval dialog share it.
// An administrator needs none.
class StockAdjustmentService {
  public:
    explicit StockAdjustmentService(UserRef current_user,
                                    std::shared_ptr<SupervisorAuthorizationService> authorization = nullptr,
                                    std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }
    SupervisorAuthorizationService& authorization_service() const { return *authorization_; }
    const std::shared_ptr<SupervisorAuthorizationService>& shared_authorization_service() const {
        return authorization_;
    }
    // True when postings with differences by this session need an approval (a cashier).
    bool needs_approval() const;

    StockCount create_count() const;
    StockCountItem save_count_item(std::int64_t count_id, std::int64_t product_id, std::int64_t physical_qty,
                                   const QString& reason = {}) const;
    StockCountItem update_count_item(std::int64_t count_id, std::int64_t product_id, std::int64_t physical_qty,
                                     const QString& reason = {}) const;
    bool delete_count_item(std::int64_t count_id, std::int64_t product_id) const;
    QJsonObject build_count_context(std::int64_t count_id) const;
    StockCount complete_count(std::int64_t count_id,
                              const std::optional<SupervisorAuthorization>& authorization = std::nullopt) const;
    StockCount cancel_count(std::int64_t count_id, const QString& reason) const;

    QJsonObject build_adjustment_context(std::int64_t product_id, std::int64_t qty_delta,
                                         const QString& adjustment_type, const QString& reason = {}) const;
    // `request_key` is made once per form and sent with every attempt: a repeat is refused instead
    // of adjusting twice.
    StockAdjustment create_adjustment(std::int64_t product_id, std::int64_t qty_delta,
                                      const QString& adjustment_type, const QString& reason = {},
                                      const std::optional<SupervisorAuthorization>& authorization = std::nullopt,
                                      const std::optional<QString>& request_key = std::nullopt) const;

    std::vector<StockCount> list_counts(int limit = 100) const;
    std::vector<StockCountItem> get_count_items(std::int64_t count_id) const;
    std::vector<StockAdjustment> list_adjustments(const QString& adjustment_type = {}, int limit = 100) const;

    // The physical quantity as typed: ASCII digits only after trimming, else absent.
    static std::optional<std::int64_t> read_physical_qty(const QString& text);

  private:
    // Absent for an administrator; the consumed approval for a cashier; a refusal for anyone else.
    std::optional<ApprovalAudit> consume_if_required(const std::optional<SupervisorAuthorization>& authorization,
                                                     const QJsonObject& context) const;

    UserRef current_user_;
    std::shared_ptr<SupervisorAuthorizationService> authorization_;
    StockAdjustmentModel model_;
};

}  // namespace talvor
