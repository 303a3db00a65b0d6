#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "models/customer_return.h"
#include "services/return_service.h"
#include "support/sale_fixtures.h"

// A shop whose sales are returned: two products, a member with points to redeem, sales made through
// the real cart and checkout, and the return requests and approvals a test needs.
namespace talvor::testing {

class ReturnTest : public CheckoutTest {
  protected:
    static inline const QString kPin = QStringLiteral("482915");

    Product beras_ = products_.add(QStringLiteral("Beras"), 20000, 15000, 100);
    Product minyak_ = products_.add(QStringLiteral("Minyak"), 10000, 8000, 100);

    // A member holding `points` from an opening balance.
    std::int64_t member_with_points(const QString& name, std::int64_t points);
    // Sells `lines` (product, quantity) as `seller`, failing the test on a refusal; the sale's id.
    std::int64_t sell(const UserRef& seller, const std::vector<std::pair<Product, std::int64_t>>& lines,
                      const CheckoutPayment& payment);
    // The sale's line ids by product id.
    std::map<std::int64_t, std::int64_t> line_ids(std::int64_t transaction_id);
    static ReturnRequest request(std::int64_t transaction_id, std::vector<ReturnItemRequest> items,
                                 std::optional<QString> refund_method = std::nullopt,
                                 const QString& reason = QStringLiteral("Kemasan rusak"));
    // Gives the administrator the supervisor PIN kPin.
    void give_admin_pin();
    // The approval of `request` for the cashier of `service` by the administrator.
    SupervisorAuthorization approve(ReturnService& service, const ReturnRequest& request);
    std::int64_t stock_of(const Product& product);
};

}  // namespace talvor::testing
