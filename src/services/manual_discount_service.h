#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "access/user_session.h"
#include "models/cart_item.h"
#include "models/manual_discount_model.h"
#include "models/member.h"
#include "models/pricing_stack_model.h"
#include "services/supervisor_authorization_service.h"

namespace talvor {

// The manual discount for the session that owns the service; every operation needs
// `manual_discount.apply`. A cashier's discount is approved by an administrator's PIN through the
// authorization service given here (or one of its own), which must be the instance that issued the
// approval: the page and its approval dialog share it.
class ManualDiscountService {
  public:
    static inline const QString kAction = QStringLiteral("MANUAL_DISCOUNT_APPLY");
    static inline const QString kModule = QStringLiteral("manual_discount");
    static inline const QString kRecordType = QStringLiteral("checkout_draft");

    explicit ManualDiscountService(UserRef current_user,
                                   std::shared_ptr<SupervisorAuthorizationService> authorization = nullptr,
                                   std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }
    SupervisorAuthorizationService& authorization_service() const { return *authorization_; }
    const std::shared_ptr<SupervisorAuthorizationService>& shared_authorization_service() const {
        return authorization_;
    }

    DiscountResolution preview(const CartItems& items,
                               const std::optional<ManualDiscountRequest>& discount) const;

    // What the approver approves: the cart priced through every layer with the products' current
    // costs, without any cost or profit figure, only whether the sale would make a loss.
    QJsonObject build_authorization_context(const CartItems& items,
                                            const std::optional<ManualDiscountRequest>& discount,
                                            const std::optional<Member>& member, const QString& customer_name,
                                            std::optional<std::int64_t> shift_id) const;

    // One approval attempt by an administrator for this session's cart.
    SupervisorAuthorizeResult authorize(const QString& admin_username, const QString& pin,
                                        const CartItems& items,
                                        const std::optional<ManualDiscountRequest>& discount,
                                        const std::optional<Member>& member, const QString& customer_name,
                                        std::optional<std::int64_t> shift_id) const;

    // The discount checkout writes, or absent without a request. A cashier's approval is consumed
    // against the context rebuilt from these values (a PermissionError when it is missing, used,
    // expired or for another cart); an administrator's own sale needs none.
    std::optional<PreparedCheckoutDiscount> prepare_checkout(
        const CartItems& items, const std::optional<ManualDiscountRequest>& discount,
        const std::optional<Member>& member, const QString& customer_name,
        std::optional<std::int64_t> shift_id,
        const std::optional<SupervisorAuthorization>& authorization) const;

  private:
    // The whole-rupiah unit cost of every product of the cart as stored now; cashiers never see it.
    ProductCosts current_costs(const CartItems& items) const;

    UserRef current_user_;
    std::shared_ptr<SupervisorAuthorizationService> authorization_;
    ManualDiscountModel model_;
};

}  // namespace talvor
