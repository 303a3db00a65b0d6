/*
 * Tests the manual discount service in three steps: building the authorization context a
 * supervisor approves, authorizing with a supervisor PIN to get a one-use handle, and preparing
 * the checkout discount from that handle. The fixture adds two products with known costs and a
 * fixed two-line cart. A handle is honoured only by the authorization service that issued it, and
 * only when the cart, discount, member, customer and shift are unchanged. The handle is dropped on
 * use, whether prepare_checkout accepts or refuses it. An administrator's sale skips approval.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <functional>
#include <memory>

#include "services/manual_discount_service.h"
#include "support/supervisor_pin_test_fixture.h"
#include "support/cart_lines.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Expected refusals: the approved content changed, the handle is unknown or used, or no handle was
// given.
const QString kChanged = u"Isi tindakan berubah. Minta otorisasi supervisor kembali."_s;
const QString kGone = u"Otorisasi supervisor sudah tidak berlaku."_s;
const QString kRequired = u"Otorisasi supervisor wajib dan tidak valid."_s;

// Key sets let a test demand exactly these fields, in any order.
QSet<QString> keys_of(const QJsonObject& object) {
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

class ManualDiscountServiceTest : public SupervisorPinTest {
  protected:
    // Products are added after the base setup, which provides the sessions and the supervisor; the
    // third argument is each product's cost.
    void SetUp() override {
        SupervisorPinTest::SetUp();
        ProductBuilder products(admin_session_);
        kopi_ = products.add(u"Kopi"_s, 10000, 7000).id;
        teh_ = products.add(u"Teh"_s, 5000, 4000).id;
    }

    // Teh before Kopi in cart order: 2 × 5,000 + 3 × 10,000 = 40,000; costs 8,000 + 21,000.
    CartItems cart() const {
        CartItem teh = cart_line(teh_, 5000, 5000, 2);
        teh.name = u"Teh"_s;
        CartItem kopi = cart_line(kopi_, 10000, 10000, 3);
        kopi.name = u"Kopi"_s;
        return {teh, kopi};
    }
    // 1000 PERCENT gives 10%, 4,000 of 40,000. The reason carries blanks to check trimming.
    static ManualDiscountRequest ten_percent() {
        return discount_request(u"PERCENT"_s, 1000, u" Pelanggan tetap "_s);
    }

    std::int64_t kopi_ = 0;
    std::int64_t teh_ = 0;
};

TEST_F(ManualDiscountServiceTest, ContextDescribesTheCartInProductOrderWithoutCosts) {
    const ManualDiscountService service(kasir_);
    const QJsonObject context =
        service.build_authorization_context(cart(), ten_percent(), std::nullopt, u"  Bu Siti "_s, 7);
    // The context must hold exactly these keys, with no cost fields.
    EXPECT_EQ(keys_of(context),
              (QSet<QString>{u"action"_s, u"module"_s, u"record_type"_s, u"record_id"_s, u"items"_s,
                             u"gross_subtotal"_s, u"discount_mode"_s, u"requested_value"_s,
                             u"resolved_discount_amount"_s, u"net_total"_s, u"reason"_s, u"member_id"_s,
                             u"customer_name"_s, u"shift_id"_s, u"operator_user_id"_s, u"loss_warning"_s}));
    EXPECT_EQ(context[u"action"_s], u"MANUAL_DISCOUNT_APPLY"_s);
    EXPECT_EQ(context[u"module"_s], u"manual_discount"_s);
    EXPECT_EQ(context[u"record_type"_s], u"checkout_draft"_s);
    // The record id is "shift:" followed by the shift id passed in.
    EXPECT_EQ(context[u"record_id"_s], u"shift:7"_s);
    EXPECT_EQ(context[u"shift_id"_s].toInteger(), 7);
    EXPECT_EQ(context[u"operator_user_id"_s].toInteger(), kasir_id_);
    EXPECT_EQ(context[u"customer_name"_s], u"Bu Siti"_s);
    EXPECT_EQ(context[u"reason"_s], u"Pelanggan tetap"_s);
    EXPECT_TRUE(context[u"member_id"_s].isNull());
    EXPECT_EQ(context[u"gross_subtotal"_s].toInteger(), 40000);
    EXPECT_EQ(context[u"resolved_discount_amount"_s].toInteger(), 4000);
    EXPECT_EQ(context[u"net_total"_s].toInteger(), 36000);
    // Profit 40,000 - 4,000 - 29,000 = 7,000: no loss.
    EXPECT_EQ(context[u"loss_warning"_s], false);

    // Items are ordered by product, so kopi, added first, comes before teh even though the cart
    // lists teh first.
    const QJsonArray items = context[u"items"_s].toArray();
    ASSERT_EQ(items.size(), 2);
    const QJsonObject kopi = items[0].toObject();
    EXPECT_EQ(kopi[u"product_id"_s].toInteger(), kopi_);
    EXPECT_EQ(kopi[u"product_name"_s], u"Kopi"_s);
    EXPECT_EQ(kopi[u"sale_unit"_s], u"pcs"_s);
    EXPECT_EQ(kopi[u"subtotal_after_promo"_s].toInteger(), 30000);
    // The discount is split by share of subtotal: kopi's 30,000 of 40,000 takes 3,000 and teh
    // takes 1,000.
    EXPECT_EQ(kopi[u"allocated_manual_discount"_s].toInteger(), 3000);
    EXPECT_EQ(items[1].toObject()[u"allocated_manual_discount"_s].toInteger(), 1000);
    EXPECT_EQ(
        keys_of(kopi),
        (QSet<QString>{u"product_id"_s, u"product_name"_s, u"qty"_s, u"qty_base"_s, u"sale_unit"_s,
                       u"regular_price_snapshot"_s, u"member_price_rule_id"_s, u"effective_member_price"_s,
                       u"member_saving"_s, u"promotion_rule_id"_s, u"promo_code_snapshot"_s,
                       u"promotion_policy_version"_s, u"unit_promo_discount"_s, u"total_promo_discount"_s,
                       u"price_after_promo"_s, u"allocated_manual_discount"_s, u"subtotal_after_promo"_s}));

    // The cost is read afresh from the catalogue, not from anything the cart carries.
    cursor().execute(u"UPDATE products SET purchase_price_base = 20000, cost_price = 20000 WHERE id = ?"_s,
                     {QVariant::fromValue(kopi_)});
    // With kopi costing 20,000 each, costs reach 60,000 + 8,000 = 68,000 against a net 36,000, so
    // the loss warning turns on.
    EXPECT_EQ(
        service.build_authorization_context(cart(), ten_percent(), std::nullopt, {}, 7)[u"loss_warning"_s],
        true);
}

TEST_F(ManualDiscountServiceTest, ContextRefusals) {
    const ManualDiscountService service(kasir_);
    // A product id missing from the catalogue.
    CartItems vanished = cart();
    vanished[0].id = 999999;
    const struct {
        CartItems items;
        std::optional<ManualDiscountRequest> request;
        QString message;
    } cases[] = {
        {cart(), std::nullopt, u"Tidak ada diskon yang perlu diotorisasi."_s},
        {vanished, ten_percent(), u"Produk pricing tidak ditemukan."_s},
        {cart(), discount_request(u"NOMINAL"_s, 40001), u"Diskon tidak boleh melebihi subtotal barang."_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal_message<ValueError>(
                      [&] { service.build_authorization_context(c.items, c.request, std::nullopt, {}, 1); }),
                  c.message);
    }
    // A service without a session is refused before any pricing.
    EXPECT_EQ(
        refusal_message<PermissionError>([&] { ManualDiscountService({}).preview(cart(), ten_percent()); }),
        u"Session sudah tidak aktif. Silakan masuk kembali."_s);
}

TEST_F(ManualDiscountServiceTest, CashierApprovalIsConsumedOnceForTheSameCart) {
    // The page and the service share one authorization service: it issues and consumes.
    auto approvals = std::make_shared<SupervisorAuthorizationService>();
    const ManualDiscountService service(kasir_, approvals);
    const SupervisorAuthorizeResult approved =
        service.authorize(u"supervisor"_s, kPin, cart(), ten_percent(), std::nullopt, u"Bu Siti"_s, 3);
    ASSERT_TRUE(approved.ok) << approved.message.value_or(QString()).toStdString();

    // The customer is compared after trimming, so " Bu Siti" still matches the approved "Bu Siti".
    const std::optional<PreparedCheckoutDiscount> prepared = service.prepare_checkout(
        cart(), ten_percent(), std::nullopt, u" Bu Siti"_s, 3, approved.authorization);
    ASSERT_TRUE(prepared.has_value());
    // The approving supervisor, not the cashier, is recorded.
    EXPECT_EQ(prepared->authorized_by_user_id, admin_id_);
    EXPECT_EQ(prepared->authorized_by_username_snapshot, u"supervisor"_s);
    EXPECT_EQ(prepared->discount_mode, u"PERCENT"_s);
    EXPECT_EQ(prepared->requested_value, 1000);
    EXPECT_EQ(prepared->resolved_discount_amount, 4000);
    EXPECT_EQ(prepared->gross_subtotal, 40000);
    EXPECT_EQ(prepared->net_total, 36000);
    EXPECT_EQ(prepared->reason, u"Pelanggan tetap"_s);
    EXPECT_EQ(prepared->policy_version, u"MANUAL_DISCOUNT_POLICY_V1"_s);
    EXPECT_EQ(prepared->authorization_context[u"record_id"_s], u"shift:3"_s);
    ASSERT_EQ(prepared->resolution.allocations.size(), 2u);
    // Allocations follow cart order, so index 1 is kopi with 3,000.
    EXPECT_EQ(prepared->resolution.allocations[1].allocated_discount, 3000);

    // Replayed: the handle is gone.
    EXPECT_EQ(refusal_message<PermissionError>([&] {
                  service.prepare_checkout(cart(), ten_percent(), std::nullopt, u"Bu Siti"_s, 3,
                                           approved.authorization);
              }),
              kGone);
    EXPECT_EQ(refusal_message<PermissionError>([&] {
                  service.prepare_checkout(cart(), ten_percent(), std::nullopt, u"Bu Siti"_s, 3,
                                           std::nullopt);
              }),
              kRequired);
    // Another instance never issued it.
    const SupervisorAuthorizeResult elsewhere = ManualDiscountService(kasir_).authorize(
        u"supervisor"_s, kPin, cart(), ten_percent(), std::nullopt, {}, 3);
    ASSERT_TRUE(elsewhere.ok);
    EXPECT_EQ(refusal_message<PermissionError>([&] {
                  service.prepare_checkout(cart(), ten_percent(), std::nullopt, {}, 3,
                                           elsewhere.authorization);
              }),
              kGone);
    // No handle is left after the replay and the foreign attempt.
    EXPECT_EQ(approvals->issued_count(), 0u);
}

TEST_F(ManualDiscountServiceTest, AnyChangeAfterApprovalVoidsIt) {
    const ManualDiscountService service(kasir_);
    Member member;
    member.id = 12;
    const struct {
        const char* change;
        // Each case alters one part of what was approved: the cart, the request, the member, the
        // customer or the shift.
        std::function<void(CartItems&, ManualDiscountRequest&, std::optional<Member>&, QString&,
                           std::int64_t&)>
            apply;
    } cases[] = {
        {"quantity",
         [](CartItems& items, auto&, auto&, auto&, auto&) { ++items[1].qty, ++items[1].qty_base; }},
        {"price", [](CartItems& items, auto&, auto&, auto&,
                     auto&) { items[0].price = items[0].regular_price = 4900; }},
        {"discount",
         [](auto&, ManualDiscountRequest& request, auto&, auto&, auto&) { request.requested_value = 1001; }},
        {"reason",
         [](auto&, ManualDiscountRequest& request, auto&, auto&, auto&) { request.reason = u"Lain"_s; }},
        {"member", [&](auto&, auto&, std::optional<Member>& chosen, auto&, auto&) { chosen = member; }},
        {"customer", [](auto&, auto&, auto&, QString& name, auto&) { name = u"Pak Budi"_s; }},
        {"shift", [](auto&, auto&, auto&, auto&, std::int64_t& shift) { shift = 4; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        CartItems items = cart();
        ManualDiscountRequest request = ten_percent();
        std::optional<Member> chosen;
        QString customer = u"Bu Siti"_s;
        std::int64_t shift = 3;
        const SupervisorAuthorizeResult approved =
            service.authorize(u"supervisor"_s, kPin, items, request, chosen, customer, shift);
        ASSERT_TRUE(approved.ok);
        // The approved handle is presented after the change.
        c.apply(items, request, chosen, customer, shift);
        EXPECT_EQ(refusal_message<PermissionError>([&] {
                      service.prepare_checkout(items, request, chosen, customer, shift,
                                               approved.authorization);
                  }),
                  kChanged);
        // A refused handle is dropped as well, so it cannot be retried after changing the cart
        // back.
        EXPECT_EQ(service.authorization_service().issued_count(), 0u);
    }
}

TEST_F(ManualDiscountServiceTest, AdministratorSaleNeedsNoApprovalAndNoRequestPreparesNothing) {
    const ManualDiscountService service(admin_session_);
    // An administrator's sale prepares the discount without a handle and leaves both approver
    // fields empty; 40,000 − 2,500 = 37,500.
    const std::optional<PreparedCheckoutDiscount> prepared = service.prepare_checkout(
        cart(), discount_request(u"NOMINAL"_s, 2500), std::nullopt, {}, std::nullopt, std::nullopt);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_FALSE(prepared->authorized_by_user_id.has_value());
    EXPECT_FALSE(prepared->authorized_by_username_snapshot.has_value());
    EXPECT_EQ(prepared->net_total, 37500);
    // A missing shift appears as "shift:0".
    EXPECT_EQ(prepared->authorization_context[u"record_id"_s], u"shift:0"_s);
    // With no discount request, nothing is prepared, for an administrator or a cashier alike.
    EXPECT_FALSE(
        service.prepare_checkout(cart(), std::nullopt, std::nullopt, {}, 1, std::nullopt).has_value());
    EXPECT_FALSE(ManualDiscountService(kasir_)
                     .prepare_checkout(cart(), std::nullopt, std::nullopt, {}, 1, std::nullopt)
                     .has_value());
}

}  // namespace
}  // namespace talvor::testing
