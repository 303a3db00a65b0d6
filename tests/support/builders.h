#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "access/user_session.h"
#include "models/product.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/money.h"

// Builders for the records most tests need, each made through the program's own path so a test
// starts from rows the program itself could have written. They compose: a fixture holds the ones it
// needs as members instead of inheriting them.
namespace talvor::testing {

// The one instant tests pin the clock to: 5 May 2025, 07:30 UTC (14:30 WIB).
QDateTime pinned_now();

// Pins the shared clock to pinned_now() for its lifetime.
class TestClock : public PinnedClock {
  public:
    TestClock() : PinnedClock(pinned_now()) {}
};

// Satisfies the password rules; every built user has it unless a test gives another.
inline const QString kTestPassword = QStringLiteral("Rahasia-Uji-1");

struct TestUser {
    std::int64_t id = 0;
    QString username;
    QString role;  // "admin" or "kasir"
    QString password;
    bool must_change_password = false;
};

// Users as the program makes them: the first administrator through first-run setup, everyone else
// by an administrator through user management, each with a real password hash, a profile and the
// audit row of its creation. Each build costs one password derivation.
class UserBuilder {
  public:
    // Adds a user of `role`. The first user of a fresh database must be an administrator made
    // through first-run setup; asking for a cashier first makes that administrator ("pemilik.awal") too.
    TestUser add(const QString& username, const QString& role, const QString& password = kTestPassword,
                 bool must_change_password = false);
    TestUser admin(const QString& username = QStringLiteral("admin")) {
        return add(username, QStringLiteral("admin"));
    }
    TestUser kasir(const QString& username = QStringLiteral("kasir")) {
        return add(username, QStringLiteral("kasir"));
    }

  private:
    // The administrator that adds the others.
    std::optional<TestUser> creator_;
};

// A session for `user`, registered as login registers one.
UserRef session_for(const TestUser& user);

// Products made through ProductService by an administrator's session.
class ProductBuilder {
  public:
    explicit ProductBuilder(UserRef admin) : admin_(std::move(admin)) {}

    // `cost` is the purchase price of one base unit; `stock` the opening stock.
    Product add(const QString& name, Rupiah price = 0, double cost = 0, std::int64_t stock = 0,
                const QString& barcode = {}) const;
    // A product with a pack unit of `content` base units bought at `pack_price` per pack, so its
    // base cost is the exact quotient (100 per 12 keeps 8.333…).
    Product add_with_pack(const QString& name, const QString& pack_unit, std::int64_t content,
                          Rupiah pack_price, Rupiah price = 0, std::int64_t stock = 0) const;
    Product add(const ProductFields& fields, std::int64_t stock = 0) const;

  private:
    UserRef admin_;
};

// Members made through MemberService by an administrator's session, with their audit rows and codes.
class MemberBuilder {
  public:
    explicit MemberBuilder(UserRef admin) : admin_(std::move(admin)) {}

    // A member named `name`; a blank `code` gets the generated one. Returns the member's id.
    std::int64_t add(const QString& name, bool active = true, const QString& phone = {},
                     const QString& code = {}) const;

  private:
    UserRef admin_;
};

// Runs `action`, which must refuse with a `Refusal` (by default either a ValueError or a
// PermissionError), and returns the refusal's message; the test fails when the action completes or
// throws anything else.
template <class Refusal = void, class Action>
QString refusal_message(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (const TalvorError& error) {
        constexpr bool any_refusal = std::is_void_v<Refusal>;
        if constexpr (any_refusal) {
            if (dynamic_cast<const ValueError*>(&error) || dynamic_cast<const PermissionError*>(&error))
                return error.message();
        } else {
            if (dynamic_cast<const Refusal*>(&error)) return error.message();
        }
        ADD_FAILURE() << "expected a refusal, got " << error.type_name() << ": " << error.what();
        return {};
    } catch (const std::exception& error) {
        ADD_FAILURE() << "expected a refusal, got " << error.what();
        return {};
    }
    ADD_FAILURE() << "expected a refusal, but the action completed";
    return {};
}

}  // namespace talvor::testing
