/*
 * SetUp must run the base SetUp first, because insert_user and session_for work on the database it
 * prepares. The inserted ids feed both the sessions and admin_id_, which ledger tests compare
 * against the user_id of movement rows. Products are created through ProductService as the
 * administrator, so fixture-made products go through the same service checks and audit writes as
 * the tests' own calls.
 */
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "database/models/product_model.h"
#include "services/product_service.h"
#include "users_test_fixture.h"

// Shared by the catalogue tests: an administrator and a cashier with sessions, and small helpers
// over the products, ledger and audit tables.
namespace talvor::testing {

class CatalogueTest : public UsersDatabaseTest {
  protected:
    void SetUp() override {
        UsersDatabaseTest::SetUp();
        // Sessions are built from the inserted ids and roles by session_for rather than by logging
        // in.
        admin_id_ = insert_user(QStringLiteral("admin"), legacy_hash(QStringLiteral("unused-1")),
                                QStringLiteral("admin"));
        kasir_id_ = insert_user(QStringLiteral("kasir"), legacy_hash(QStringLiteral("unused-2")),
                                QStringLiteral("kasir"));
        admin_ = session_for(admin_id_, QStringLiteral("admin"), QStringLiteral("admin"));
        kasir_ = session_for(kasir_id_, QStringLiteral("kasir"), QStringLiteral("kasir"));
    }

    // Defaults leave the barcode empty and price and cost at zero; tests override single fields on
    // the returned value before calling create.
    static ProductFields fields(const QString& name, const QString& barcode = {}, Rupiah price = 0,
                                double cost = 0) {
        ProductFields values;
        values.name = name;
        values.barcode = barcode;
        values.price = price;
        values.cost_price = cost;
        return values;
    }

    // With the default stock of 0 the ledger tests expect no opening-stock movement.
    Product create(const ProductFields& values, std::int64_t stock = 0) {
        return ProductService(admin_).insert(values, stock);
    }

    std::int64_t count(const QString& sql, const QVariantList& params = {}) {
        // A null or non-numeric scalar result becomes 0 through QVariant's conversion.
        return cursor().scalar(sql, params).toLongLong();
    }
    std::int64_t movement_count(std::int64_t product_id) {
        return count(QStringLiteral("SELECT COUNT(*) FROM inventory_movements WHERE product_id = ?"),
                     {QVariant::fromValue(product_id)});
    }
    Row raw_product(std::int64_t product_id) { return row_by_id(QStringLiteral("products"), product_id); }

    std::int64_t admin_id_ = 0;
    std::int64_t kasir_id_ = 0;
    UserRef admin_;
    UserRef kasir_;
    QTemporaryDir files_;
};

}  // namespace talvor::testing
