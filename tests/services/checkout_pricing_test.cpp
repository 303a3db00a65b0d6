/*
 * Sells carts through every pricing layer and checks the stored evidence of each. SetUp gives the
 * member a 9,000 base price on kopi, adds a 10 % promotion on kopi and sets the administrator's
 * supervisor PIN. fill_priced_cart then prices kopi × 3 and teh × 2, first by member price and
 * then by promotion, and every figure depends on that order. The tests pay as administrator, or as
 * cashier with an approval from approve, and read back the snapshot, allocation, summary and audit
 * rows; the last test also shows that checkouts refused on stale claims change no table and keep
 * the cart.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "support/sale_fixtures.h"

// A sale through every pricing layer: member price, automatic promotion, manual discount, points.
namespace talvor::testing {
namespace {

// The administrator's supervisor PIN, set in SetUp and presented by approve for every cashier
// discount.
const QString kPin = QStringLiteral("482915");

class CheckoutPricingTest : public CheckoutTest {
  protected:
    void SetUp() override {
        member_id_ = add_member(QStringLiteral("Bu Sari"));
        // A member price of 9,000 per base unit of kopi against its catalog 10,000, a saving of
        // 1,000 a unit.
        ProductMemberPriceService(admin_).save(kopi_.id, QStringLiteral("BASE"),
                                               QVariant::fromValue<qint64>(9000));
        PromotionRuleValues rule;
        rule.promo_code = QStringLiteral("KOPI10");
        rule.name = QStringLiteral("Kopi hemat");
        rule.product_id = QVariant::fromValue(kopi_.id);
        rule.sale_unit = QStringLiteral("BASE");
        rule.customer_scope = QStringLiteral("ALL");
        rule.discount_mode = QStringLiteral("PERCENT");
        // Percentages are in hundredths of a percent: 1000 is 10 %, so the member's 9,000 becomes
        // 8,100. The manual discounts below use the same scale, with 500 for 5 %, 2000 for 20 %
        // and 10000 for the whole price.
        rule.requested_value = QVariant::fromValue<qint64>(1000);
        rule.minimum_qty = QVariant::fromValue<qint64>(1);
        rule.starts_at = QStringLiteral("2025-05-01 00:00:00");
        rule.ends_at = QStringLiteral("2025-06-01 00:00:00");
        rule.priority = QVariant::fromValue<qint64>(0);
        promotion_id_ = ProductPromotionService(admin_).save(rule).id;
        // approve authorizes with the administrator's username and this PIN, so the fixture stops
        // here if setting it fails.
        const Outcome pin =
            SupervisorAuthorizationService().set_pin(admin_user_.id, kTestPassword, kPin, kPin, admin_);
        ASSERT_TRUE(pin.ok) << pin.message.value_or(QString()).toStdString();
    }

    // Kopi × 3 at the member price with 10 % off, teh × 2 at its regular price, as the page prices them.
    void fill_priced_cart(const UserRef& seller) {
        put(kopi_, 3);
        put(teh_, 2);
        reprice(seller);
    }
    // Member price runs before promotion, so the promotion's 10 % is taken from 9,000 rather than
    // 10,000; swapping the two calls would change every figure below. Both calls look the member
    // up again from member_id_.
    void reprice(const UserRef& seller) {
        const std::optional<Member> chosen = member(member_id_);
        ProductMemberPriceService(seller).reprice_items(cart_.get_items(), chosen);
        ProductPromotionService(seller).reprice_items(cart_.get_items(), chosen);
    }
    CheckoutPayment member_cash(Rupiah tendered) {
        CheckoutPayment payment = cash(tendered);
        payment.member = member(member_id_);
        payment.customer_name = QStringLiteral("Bu Sari");
        return payment;
    }
    // The approval is asked for the cart's current items and manual discount, for this member and
    // shift, so it covers the cart only as it stands now; a later change to the cart makes
    // checkout refuse it. A refused approval fails the expectation and yields an authorization
    // built from an empty string.
    SupervisorAuthorization approve(const TransactionService& sales, std::int64_t shift_id) {
        const SupervisorAuthorizeResult approval = sales.manual_discount_service().authorize(
            admin_user_.username, kPin, cart_.get_items(), cart_.get_manual_discount(), member(member_id_),
            QStringLiteral("Bu Sari"), shift_id);
        EXPECT_TRUE(approval.ok) << approval.message.value_or(QString()).toStdString();
        return approval.authorization.value_or(SupervisorAuthorization(QString()));
    }
    // Reads the audit row's new_value JSON for this action and sale. When there is no row, the
    // empty text parses to an empty object.
    QJsonObject audit_value(const QString& action, std::int64_t sale_id) {
        const QString text =
            db_.cursor()
                .scalar(QStringLiteral("SELECT new_value FROM audit_logs WHERE action = ? AND "
                                       "record_id = ?"),
                        {action, QString::number(sale_id)})
                .toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    // Kopi costs 7,000 and teh 4,000 against catalog prices of 10,000 and 5,000, so the priced
    // cart costs 3 × 7,000 + 2 × 4,000 = 29,000. Every profit below is measured against that cost.
    Product kopi_ = products_.add(QStringLiteral("Kopi"), 10000, 7000, 50);
    Product teh_ = products_.add(QStringLiteral("Teh"), 5000, 4000, 50);
    std::int64_t member_id_ = 0;
    std::int64_t promotion_id_ = 0;
};

// The pricing stack's worked example, sold: 34,300 after member price and promotion, 5 % off (1,715).
TEST_F(CheckoutPricingTest, AnAdministratorsDiscountedMemberSaleKeepsEveryLayersEvidence) {
    open_shift(admin_);
    fill_priced_cart(admin_);
    ASSERT_EQ(cart_.get_items()[0].price_after_promo, 8100);
    cart_.apply_manual_discount({QStringLiteral("PERCENT"), 500, QStringLiteral(" Pelanggan tetap ")});
    // The subtotal after promotion is 3 × 8,100 + 2 × 5,000 = 34,300; 5 % of it is 1,715, which
    // leaves 32,585.
    ASSERT_EQ(cart_.get_total(), 32585);
    CheckoutPayment payment = member_cash(20000);
    // The two rows add up to the total, 20,000 in cash and 12,585 by QRIS, so no change is due.
    payment.payments = std::vector<PaymentRow>{{QStringLiteral("Cash"), 20000, std::nullopt},
                                               {QStringLiteral("QRIS"), 12585, std::nullopt}};
    const CheckoutOutcome outcome = pay(admin_, payment);
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    const CheckoutResult& sale = *outcome.result;
    const QVariant id = QVariant::fromValue(sale.transaction_id);

    EXPECT_EQ(sale.total, 32585);
    // 32,585 − 29,000 = 3,585. Before the manual discount the profit was 34,300 − 29,000 = 5,300.
    EXPECT_EQ(sale.gross_profit, 3585);
    EXPECT_EQ(sale.catalog_subtotal, 40000);
    // Catalog 3 × 10,000 + 2 × 5,000 = 40,000; member price 3 × 9,000 + 10,000 = 37,000, a saving
    // of 3,000; promotion 3 × 900 = 2,700.
    EXPECT_EQ(sale.member_price_subtotal, 37000);
    EXPECT_EQ(sale.member_saving, 3000);
    EXPECT_EQ(sale.automatic_promo_discount, 2700);
    EXPECT_EQ(sale.subtotal_after_promo, 34300);
    EXPECT_EQ(sale.member_points_earned, 358);
    ASSERT_TRUE(sale.discount.has_value());
    EXPECT_EQ(sale.discount->resolved_discount_amount, 1715);
    EXPECT_EQ(sale.discount->gross_profit_before_discount, 5300);
    // The reason is stored without the surrounding spaces it was entered with.
    EXPECT_EQ(sale.discount->reason, QStringLiteral("Pelanggan tetap"));

    const Row member_price =
        db_.cursor()
            .execute(QStringLiteral("SELECT member_id, sale_unit, regular_unit_price_snapshot, "
                                    "effective_member_unit_price, unit_saving, qty, total_member_saving "
                                    "FROM transaction_item_member_price_snapshots WHERE transaction_id = ?"),
                     {id})
            .fetchone()
            .value();
    db_.cursor().reset();
    EXPECT_EQ(member_price.at(0).toLongLong(), member_id_);
    EXPECT_EQ(member_price.at(1).toString(), QStringLiteral("BASE"));
    EXPECT_EQ(member_price.at(2).toLongLong(), 10000);
    EXPECT_EQ(member_price.at(3).toLongLong(), 9000);
    // Only kopi has a member price, so there is one snapshot row, and its total saving is 3 ×
    // 1,000.
    EXPECT_EQ(member_price.at(6).toLongLong(), 3000);
    const Row promotion =
        db_.cursor()
            .execute(QStringLiteral("SELECT promotion_rule_id, promo_code_snapshot, unit_promo_discount, "
                                    "total_promo_discount, unit_price_after_promo FROM "
                                    "transaction_item_promotion_snapshots WHERE transaction_id = ?"),
                     {id})
            .fetchone()
            .value();
    db_.cursor().reset();
    EXPECT_EQ(promotion.at(0).toLongLong(), promotion_id_);
    EXPECT_EQ(promotion.at(1).toString(), QStringLiteral("KOPI10"));
    // Only kopi has the promotion: 3 × 900 off, leaving 8,100 a unit.
    EXPECT_EQ(promotion.at(3).toLongLong(), 2700);
    EXPECT_EQ(promotion.at(4).toLongLong(), 8100);
    const Row summary =
        db_.cursor()
            .execute(QStringLiteral("SELECT resolved_discount_amount, gross_subtotal, net_total, "
                                    "gross_profit_before_discount, gross_profit_after_discount, "
                                    "authorized_by_user_id, created_by FROM "
                                    "transaction_discount_summaries WHERE transaction_id = ?"),
                     {id})
            .fetchone()
            .value();
    db_.cursor().reset();
    // In column order: discount 1,715, subtotal after promotion 34,300, net 32,585, profit before
    // the discount 5,300 and after it 3,585.
    const std::vector<qint64> summary_values{1715, 34300, 32585, 5300, 3585};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(summary.at(i).toLongLong(), summary_values[std::size_t(i)]) << "column " << i;
    EXPECT_TRUE(summary.at(5).isNull());  // an administrator's own discount has no approver
    EXPECT_EQ(summary.at(6).toLongLong(), admin_user_.id);
    const std::vector<Row> allocations =
        db_.cursor()
            .execute(
                QStringLiteral("SELECT gross_subtotal, allocated_discount, net_subtotal, original_qty FROM "
                               "transaction_item_discount_allocations WHERE transaction_id = ? "
                               "ORDER BY transaction_item_id"),
                {id})
            .fetchall();
    ASSERT_EQ(allocations.size(), 2u);
    // The 1,715 falls on the lines in proportion to their subtotals after promotion: kopi 24,300 ×
    // 5 % = 1,215, leaving 23,085, and teh 10,000 × 5 % = 500.
    EXPECT_EQ(allocations[0].at(1).toLongLong(), 1215);
    EXPECT_EQ(allocations[0].at(2).toLongLong(), 23085);
    EXPECT_EQ(allocations[1].at(1).toLongLong(), 500);
    EXPECT_EQ(allocations[1].at(3).toLongLong(), 2);

    // The stored sale rebuilds to the same figures.
    Rupiah net = 0;
    Rupiah profit = 0;
    // Summing the rows rebuilt from storage must reproduce the stored net total and profit, so the
    // stored snapshots are enough to recompute the sale.
    for (const StoredPricingRow& row :
         PricingStackModel::transaction_items(db_.cursor(), sale.transaction_id)) {
        net += row.net_subtotal_before_points;
        profit += row.gross_profit_after_pricing;
    }
    EXPECT_EQ(net, 32585);
    EXPECT_EQ(profit, 3585);

    const QJsonObject applied = audit_value(QStringLiteral("MANUAL_DISCOUNT_APPLIED"), sale.transaction_id);
    EXPECT_EQ(applied.value(QStringLiteral("resolved_discount_amount")).toInteger(), 1715);
    EXPECT_TRUE(applied.value(QStringLiteral("supervisor_user_id")).isNull());
    const QJsonObject success = audit_value(QStringLiteral("TRANSACTION_SUCCESS"), sale.transaction_id);
    EXPECT_EQ(success.value(QStringLiteral("member_saving")).toInteger(), 3000);
    EXPECT_EQ(success.value(QStringLiteral("automatic_promo_discount")).toInteger(), 2700);
    EXPECT_EQ(success.value(QStringLiteral("manual_discount")).toInteger(), 1715);
    // An administrator's own discount needs no approval, so no supervisor approval is logged
    // against this sale.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM audit_logs WHERE action = 'SUPERVISOR_AUTH_SUCCESS' "
                              "AND record_id = ?"),
               {QString::number(sale.transaction_id)}),
        0);
    EXPECT_TRUE(ledger_disagreements().empty());
}

TEST_F(CheckoutPricingTest, ACashiersDiscountCarriesItsApprover) {
    const Shift shift = open_shift(kasir_);
    fill_priced_cart(kasir_);
    // 2,000 off 34,300 gives 32,300, and 50,000 tendered leaves 17,700 in change.
    cart_.apply_manual_discount({QStringLiteral("NOMINAL"), 2000, QStringLiteral("Kemasan penyok")});
    const TransactionService sales(kasir_);
    CheckoutPayment payment = member_cash(50000);
    // The approval is taken after the discount is applied, so it matches the cart that is checked
    // out.
    payment.supervisor_authorization = approve(sales, shift.id);
    // A fixed key lets the retry below be recognized as the same press.
    payment.request_key = QStringLiteral("bayar-diskon");
    const CheckoutOutcome outcome = cart_.checkout(payment, sales, ProductService(kasir_));
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.result->total, 32300);
    EXPECT_EQ(outcome.result->change, 50000 - 32300);
    EXPECT_EQ(scalar(QStringLiteral("SELECT authorized_by_user_id FROM transaction_discount_summaries "
                                    "WHERE transaction_id = ?"),
                     {QVariant::fromValue(outcome.result->transaction_id)}),
              admin_user_.id);
    const QJsonObject approved =
        audit_value(QStringLiteral("SUPERVISOR_AUTH_SUCCESS"), outcome.result->transaction_id);
    EXPECT_EQ(approved.value(QStringLiteral("supervisor_username")).toString(), admin_user_.username);
    EXPECT_EQ(approved.value(QStringLiteral("approved_action")).toString(),
              QStringLiteral("MANUAL_DISCOUNT_APPLY"));

    // The same press retried (its approval already used) finds the sale instead of asking again.
    SaleRequest retry;
    // The retry is rebuilt from the sold lines with the same discount, member, cash and key, and
    // carries the approval that was already used. It must return the stored sale as a replay and
    // add no row to any table.
    retry.items = outcome.result->items;
    retry.total = outcome.result->total;
    retry.cash = 50000;
    retry.member = member(member_id_);
    retry.customer_name = QStringLiteral("Bu Sari");
    retry.manual_discount =
        ManualDiscountRequest{QStringLiteral("NOMINAL"), 2000, QStringLiteral("Kemasan penyok")};
    retry.request_key = QStringLiteral("bayar-diskon");
    const auto before = table_counts();
    const SaleResult again = sales.create(retry, payment.supervisor_authorization);
    ASSERT_TRUE(again.ok()) << again.error.value_or(QString()).toStdString();
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(*again.transaction_id, outcome.result->transaction_id);
    EXPECT_EQ(table_counts(), before);
}

// Only an administrator's own loss needs a confirmation; a cashier's approver saw the warning.
TEST_F(CheckoutPricingTest, ACashiersApprovedLossIsSoldWithoutConfirmation) {
    const Shift shift = open_shift(kasir_);
    fill_priced_cart(kasir_);
    cart_.apply_manual_discount({QStringLiteral("PERCENT"), 2000, QStringLiteral("Cuci gudang")});
    const TransactionService sales(kasir_);
    CheckoutPayment payment = member_cash(50000);
    payment.supervisor_authorization = approve(sales, shift.id);
    const CheckoutOutcome outcome = cart_.checkout(payment, sales, ProductService(kasir_));
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    // 34,300 less 6,860, against costs of 29,000.
    EXPECT_EQ(outcome.result->gross_profit, -1560);
    // A sale sold at a loss earns the member no points.
    EXPECT_EQ(outcome.result->member_points_earned, 0);
}

TEST_F(CheckoutPricingTest, NothingDueMeansNoPaymentRowAndNoCash) {
    open_shift(admin_);
    put(teh_, 2);
    // 10000 is 100 %, so the two teh at 5,000 each are given away and their cost of 8,000 is lost.
    // Being an administrator's loss, the sale needs loss_confirmed.
    cart_.apply_manual_discount({QStringLiteral("PERCENT"), 10000, QStringLiteral("Hadiah")});
    CheckoutPayment payment = cash(0);
    payment.loss_confirmed = true;  // given away below cost
    const CheckoutOutcome outcome = pay(admin_, payment);
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.result->total, 0);
    // With nothing due, no payment row and no cash movement is written, yet the sale still records
    // Cash as its method.
    EXPECT_EQ(outcome.result->payment_method, QStringLiteral("Cash"));
    EXPECT_TRUE(outcome.result->payments.empty());
    EXPECT_FALSE(outcome.result->cash_movement_id.has_value());
    EXPECT_EQ(outcome.result->gross_profit, -8000);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM transaction_payments")), 0);
    EXPECT_TRUE(ledger_disagreements().empty());
}

TEST_F(CheckoutPricingTest, ClaimsThatNoLongerHoldAreRefusedWithoutATrace) {
    // Each case prices a cart as its seller, then makes one claim stale or invalid before
    // checkout; message is the refusal the case expects.
    struct Case {
        const char* name;
        const UserRef* seller;
        std::function<CheckoutPayment(const TransactionService&, std::int64_t shift)> prepare;
        QString message;
    };
    // The cart is emptied first because a refused checkout leaves it filled, and each case must
    // start from the same two lines.
    const auto priced = [this](const UserRef& seller) {
        cart_.clear();
        fill_priced_cart(seller);
    };
    const Case cases[] = {
        {"promotion ended after pricing", &kasir_,
         [&](const TransactionService&, std::int64_t) {
             priced(kasir_);
             // The promotion stays deactivated for the rest of the test, so every later case
             // prices kopi without it.
             ProductPromotionService(admin_).deactivate(promotion_id_, QStringLiteral("Stok promo habis"));
             return member_cash(50000);
         },
         QStringLiteral(
             "Promo telah berubah atau tidak lagi berlaku. Perbarui keranjang sebelum melanjutkan.")},
        {"member price changed after pricing", &kasir_,
         [&](const TransactionService&, std::int64_t) {
             priced(kasir_);
             // The new 8,500 also stays, so every cart priced after this case uses it.
             ProductMemberPriceService(admin_).save(kopi_.id, QStringLiteral("BASE"),
                                                    QVariant::fromValue<qint64>(8500));
             return member_cash(50000);
         },
         QStringLiteral("Harga member telah berubah. Perbarui keranjang sebelum melanjutkan.")},
        {"member left the sale after pricing", &kasir_,
         [&](const TransactionService&, std::int64_t) {
             priced(kasir_);
             // The cart was priced for the member but this payment names none, and the sale
             // reports that as a changed member price.
             return cash(50000);
         },
         QStringLiteral("Harga member telah berubah. Perbarui keranjang sebelum melanjutkan.")},
        {"cashier's discount without approval", &kasir_,
         [&](const TransactionService&, std::int64_t) {
             priced(kasir_);
             cart_.apply_manual_discount({QStringLiteral("NOMINAL"), 1000, QStringLiteral("Langganan")});
             return member_cash(50000);
         },
         QStringLiteral("Otorisasi supervisor wajib dan tidak valid.")},
        {"approval given for another quantity", &kasir_,
         [&](const TransactionService& sales, std::int64_t shift) {
             priced(kasir_);
             cart_.apply_manual_discount({QStringLiteral("NOMINAL"), 1000, QStringLiteral("Langganan")});
             CheckoutPayment payment = member_cash(60000);
             payment.supervisor_authorization = approve(sales, shift);
             // Raising teh's quantity after the approval makes the cart differ from what the
             // supervisor approved.
             cart_.increase_qty(QStringLiteral("%1:pcs").arg(teh_.id));
             return payment;
         },
         QStringLiteral("Isi tindakan berubah. Minta otorisasi supervisor kembali.")},
        {"administrator's loss not confirmed", &admin_,
         [&](const TransactionService&, std::int64_t) {
             priced(admin_);
             cart_.apply_manual_discount({QStringLiteral("PERCENT"), 2000, QStringLiteral("Cuci gudang")});
             return member_cash(50000);
         },
         QStringLiteral("Diskon membuat transaksi merugi. Konfirmasi admin diperlukan.")},
        {"points above the member's balance", &admin_,
         [&](const TransactionService&, std::int64_t) {
             priced(admin_);
             CheckoutPayment payment = member_cash(50000);
             payment.redeemed_points = QVariant::fromValue<qint64>(1000);
             return payment;
         },
         QStringLiteral("Saldo poin tidak mencukupi.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A shift owned by someone other than the case's seller is closed with its expected cash,
        // so each seller checks out on a shift of its own. The seller's open shift is reused if
        // there is one, and otherwise one is opened.
        const std::optional<Shift> open = ShiftService(admin_).get_active_shift();
        if (open && open->user_id != PermissionService::normalize_user(*c.seller).id) {
            ShiftService(admin_).close_shift(ShiftService(admin_).get_active_summary().expected_cash,
                                             QStringLiteral("Ganti kasir"), open->id);
        }
        const std::optional<Shift> current = ShiftService(*c.seller).get_active_shift();
        const std::int64_t shift_id = current ? current->id : open_shift(*c.seller).id;
        const TransactionService sales(*c.seller);
        const CheckoutPayment payment = c.prepare(sales, shift_id);
        const auto before = table_counts();
        const CheckoutOutcome outcome = cart_.checkout(payment, sales, ProductService(*c.seller));
        // A refusal must leave both every table count and the cart as they were.
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message.value_or(QString()), c.message);
        EXPECT_EQ(table_counts(), before);
        EXPECT_FALSE(cart_.is_empty());
    }
    // The administrator's loss, once confirmed, is sold.
    cart_.clear();
    // Earlier cases deactivated the promotion and set kopi's member price to 8,500. This cart is
    // therefore 25,500 + 10,000 = 35,500, less 20 % (7,100), giving 28,400 against costs of
    // 29,000, a loss of 600.
    fill_priced_cart(admin_);
    cart_.apply_manual_discount({QStringLiteral("PERCENT"), 2000, QStringLiteral("Cuci gudang")});
    CheckoutPayment confirmed = member_cash(50000);
    confirmed.loss_confirmed = true;
    const CheckoutOutcome sold = pay(admin_, confirmed);
    ASSERT_TRUE(sold.ok) << sold.message.value_or(QString()).toStdString();
    EXPECT_LT(sold.result->gross_profit, 0);
    EXPECT_TRUE(ledger_disagreements().empty());
}

}  // namespace
}  // namespace talvor::testing
