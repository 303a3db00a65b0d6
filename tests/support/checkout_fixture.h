#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

#include "database/models/ledger_check_model.h"
#include "services/cashier_service.h"
#include "services/member_service.h"
#include "services/product_service.h"
#include "services/shift_service.h"
#include "services/transaction_service.h"
#include "support/builders.h"
#include "support/test_database.h"

// A shop with an administrator, two cashiers, a few products and the cashier's open shift, and the
// helpers a checkout test needs: a cart, paying it as a user, and the row count of every table.
namespace talvor::testing {

class CheckoutTest : public ::testing::Test {
  protected:
    TestDatabase db_;
    TestClock clock_;
    UserBuilder users_;
    TestUser admin_user_ = users_.admin();
    TestUser kasir_user_ = users_.kasir();
    TestUser kasir2_user_ = users_.kasir(QStringLiteral("kasir2"));
    UserRef admin_ = session_for(admin_user_);
    UserRef kasir_ = session_for(kasir_user_);
    UserRef kasir2_ = session_for(kasir2_user_);
    ProductBuilder products_{admin_};
    CashierService cart_;

    Shift open_shift(const UserRef& user, Rupiah opening_cash = 100000) const {
        return ShiftService(user).open_shift(opening_cash);
    }

    std::int64_t add_member(const QString& name, bool active = true) const {
        MemberFields fields;
        fields.name = name;
        fields.is_active = active;
        return MemberService(admin_).insert(fields);
    }
    Member member(std::int64_t id) const { return MemberModel().get_by_id(id).value(); }

    // Adds `qty` of the product's unit to the cart, failing the test on a refusal.
    void put(const Product& product, std::int64_t qty = 1, const QString& unit = QStringLiteral("base")) {
        for (std::int64_t i = 0; i < qty; ++i) {
            const CartOutcome added = cart_.add_product(product, unit);
            ASSERT_TRUE(added.ok) << added.message.value_or(QString()).toStdString();
        }
    }

    CheckoutOutcome pay(const UserRef& seller, const CheckoutPayment& payment) {
        return cart_.checkout(payment, TransactionService(seller), ProductService(seller));
    }
    static CheckoutPayment cash(Rupiah tendered) {
        CheckoutPayment payment;
        payment.cash = QVariant::fromValue<qint64>(tendered);
        return payment;
    }

    std::int64_t scalar(const QString& sql, const QVariantList& params = {}) {
        return db_.cursor().scalar(sql, params).toLongLong();
    }

    // Rows of every table of the schema, by table name.
    std::map<QString, std::int64_t> table_counts() {
        std::map<QString, std::int64_t> counts;
        const std::vector<Row> tables =
            db_.cursor()
                .execute(QStringLiteral(
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))
                .fetchall();
        for (const Row& table : tables) {
            const QString name = table.at(0).toString();
            counts[name] = scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(name));
        }
        return counts;
    }

    std::vector<LedgerDisagreement> ledger_disagreements() const { return LedgerCheckModel().run(); }
};

}  // namespace talvor::testing
