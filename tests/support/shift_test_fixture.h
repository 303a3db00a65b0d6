#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>

#include "models/cash_movement_model.h"
#include "database/write_transaction.h"
#include "services/cash_book_service.h"
#include "services/cash_movement_service.h"
#include "services/shift_service.h"
#include "support/builders.h"
#include "support/test_database.h"

// A shop with an administrator and two cashiers, and helpers that write what later parts of the
// program will write into a shift: sales with their payment methods and automatic cash movements.
namespace talvor::testing {

class ShiftTest : public ::testing::Test {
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

    ShiftService shifts(const UserRef& user) const { return ShiftService(user); }
    CashMovementService cash(const UserRef& user) const { return CashMovementService(user); }
    CashBookService book(const UserRef& user) const { return CashBookService(user); }

    std::int64_t scalar(const QString& sql, const QVariantList& params = {}) {
        return db_.cursor().scalar(sql, params).toLongLong();
    }
    std::int64_t audit_count(const QString& action) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM audit_logs WHERE action = ?"), {action});
    }

    // A sale row as checkout will write it (method and total only), attached to the shift.
    std::int64_t sale(std::int64_t shift_id, const QString& method, Rupiah total, const QString& invoice) {
        const Rupiah debt = method == QStringLiteral("Hutang") ? total : 0;
        db_.cursor().execute(
            QStringLiteral("INSERT INTO transactions (invoice, total, cash, change_amount, payment_method, "
                           "debt_amount, shift_id) VALUES (?, ?, 0, 0, ?, ?, ?)"),
            {invoice, QVariant::fromValue(total), method, QVariant::fromValue(debt),
             QVariant::fromValue(shift_id)});
        return db_.cursor().lastrowid();
    }

    // An automatic movement through the writer, in a transaction of the caller's making.
    std::int64_t automatic(std::int64_t shift_id, std::int64_t user_id, const QString& type, Rupiah amount,
                           const QString& reference_type, std::int64_t reference_id) {
        Cursor cursor(Database().connection());
        WriteTransaction transaction(cursor);
        const std::int64_t id = CashMovementModel::create_automatic(cursor, shift_id, user_id, type, amount,
                                                                    reference_type, reference_id);
        transaction.commit();
        return id;
    }
};

}  // namespace talvor::testing
