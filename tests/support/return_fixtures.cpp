/*
 * Implements the ReturnTest helpers over the checkout fixture: seeding a member's points, selling
 * through the real cart, mapping a sale's lines, building return requests and getting supervisor
 * approval. approve succeeds only once give_admin_pin has stored the hash of kPin for the
 * administrator.
 */
#include "support/return_fixtures.h"

#include "support/supervisor_pin_test_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {

std::int64_t ReturnTest::member_with_points(const QString& name, std::int64_t points) {
    const std::int64_t id = add_member(name);
    // The opening-balance row uses the member id as source id and OPEN:<id> as request key, so
    // each member's key differs.
    db_.cursor().execute(
        u"INSERT INTO member_point_ledger (member_id, event_type, points_delta, source_type, source_id, "
        u"policy_version, request_key, created_at) VALUES (?, 'OPENING_BALANCE', ?, 'migration_v21', ?, "
        u"'MIGRATION_V21', ?, '2025-01-01 00:00:00')"_s,
        {QVariant::fromValue(id), QVariant::fromValue(points), QVariant::fromValue(id),
         u"OPEN:%1"_s.arg(id)});
    return id;
}

std::int64_t ReturnTest::sell(const UserRef& seller, const std::vector<std::pair<Product, std::int64_t>>& lines,
                              const CheckoutPayment& payment) {
    // Clearing first keeps lines from an earlier sale out of this one.
    cart_.clear();
    for (const auto& [product, qty] : lines)
        put(product, qty);
    const CheckoutOutcome outcome = pay(seller, payment);
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    // A refused checkout records a test failure and returns 0 as the id.
    return outcome.ok ? outcome.result->transaction_id : 0;
}

std::map<std::int64_t, std::int64_t> ReturnTest::line_ids(std::int64_t transaction_id) {
    std::map<std::int64_t, std::int64_t> ids;
    for (const Row& row : db_.cursor()
                              .execute(u"SELECT product_id, id FROM transaction_items WHERE transaction_id = ?"_s,
                                       {QVariant::fromValue(transaction_id)})
                              .fetchall())
        ids[row.at(0).toLongLong()] = row.at(1).toLongLong();
    return ids;
}

ReturnRequest ReturnTest::request(std::int64_t transaction_id, std::vector<ReturnItemRequest> items,
                                  std::optional<QString> refund_method, const QString& reason) {
    ReturnRequest request;
    request.transaction_id = transaction_id;
    request.items = std::move(items);
    request.refund_method = std::move(refund_method);
    request.reason = reason;
    return request;
}

void ReturnTest::give_admin_pin() {
    db_.cursor().execute(u"UPDATE users SET supervisor_pin_hash = ? WHERE id = ?"_s,
                         {low_cost_pin_hash(kPin), QVariant::fromValue(admin_user_.id)});
}

SupervisorAuthorization ReturnTest::approve(ReturnService& service, const ReturnRequest& request) {
    const SupervisorAuthorizeResult approved = service.authorize(admin_user_.username, kPin, request);
    EXPECT_TRUE(approved.ok) << approved.message.value_or(QString()).toStdString();
    // A refusal records a failure and yields an authorization built from an empty string.
    return approved.authorization.value_or(SupervisorAuthorization(QString()));
}

std::int64_t ReturnTest::stock_of(const Product& product) {
    // Reads the stored stock column directly.
    return scalar(u"SELECT stock FROM products WHERE id = ?"_s, {QVariant::fromValue(product.id)});
}

}  // namespace talvor::testing
