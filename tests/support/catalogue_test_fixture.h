/*
 * Base for catalogue tests, adding a signed-in administrator and cashier to the users fixture.
 * SetUp first runs the base SetUp, which clears sessions, then creates both users and issues their
 * sessions. Products are created through ProductBuilder with the administrator session, and the
 * count helpers read the products, inventory and audit tables directly.
 */
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "models/product.h"
#include "services/product_service.h"
#include "support/users_test_fixture.h"

// Shared by the catalogue tests: an administrator and a cashier with sessions, and small helpers
// over the products, ledger and audit tables.
namespace talvor::testing {

class CatalogueTest : public UsersDatabaseTest {
  protected:
    void SetUp() override {
        // The base SetUp must run first, because it clears the session registry and would
        // otherwise drop the sessions issued below.
        UsersDatabaseTest::SetUp();
        const TestUser admin = add_user(QStringLiteral("admin"), QStringLiteral("admin"));
        const TestUser kasir = add_user(QStringLiteral("kasir"), QStringLiteral("kasir"));
        admin_id_ = admin.id;
        kasir_id_ = kasir.id;
        admin_ = session_for(admin);
        kasir_ = session_for(kasir);
    }

    static ProductFields fields(const QString& name, const QString& barcode = {}, Rupiah price = 0,
                                double cost = 0) {
        ProductFields values;
        values.name = name;
        values.barcode = barcode;
        values.price = price;
        values.cost_price = cost;
        return values;
    }

    Product create(const ProductFields& values, std::int64_t stock = 0) {
        // Creation goes through the service as the administrator, so the opening stock and audit
        // effects are the ones the program itself writes.
        return ProductBuilder(admin_).add(values, stock);
    }

    std::int64_t count(const QString& sql, const QVariantList& params = {}) {
        return cursor().scalar(sql, params).toLongLong();
    }
    std::int64_t movement_count(std::int64_t product_id) {
        // Counts every inventory movement of the product, whatever its kind.
        return count(QStringLiteral("SELECT COUNT(*) FROM inventory_movements WHERE product_id = ?"),
                     {QVariant::fromValue(product_id)});
    }
    Row raw_product(std::int64_t product_id) { return row_by_id(QStringLiteral("products"), product_id); }

    std::int64_t admin_id_ = 0;
    std::int64_t kasir_id_ = 0;
    UserRef admin_;
    UserRef kasir_;
    // A scratch directory for file tests, deleted together with the fixture.
    QTemporaryDir files_;
};

}  // namespace talvor::testing
