#pragma once

// Shared by the tests of migrations 10 to 17: a table of changes tried on rows that the test
// sets up, each inside a transaction that is rolled back afterwards.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "database/connection.h"
#include "utils/errors.h"

namespace migration_cases {

using namespace Qt::Literals::StringLiterals;
using talvor::Cursor;

// One change tried inside a transaction that is rolled back afterwards. An empty `expected`
// means the change must be accepted, so every refusal is checked against a guard that would
// refuse everything.
struct Case {
    std::string description;
    QString setup;
    QString statement;
    QString expected;
};

enum class Match { Exact, Contains };

inline const QString kNoSetup;
inline const QString kAccepted;

// Drops the table's guard against INSERT OR REPLACE first, so that a case reaches the unique
// constraint beneath it.
inline QString without_replace_guard(const QString& table, const QString& setup = kNoSetup) {
    return u"DROP TRIGGER prevent_%1_replace;"_s.arg(table) + setup;
}

inline void expect_outcomes(Cursor& cursor, const QString& rows, const std::vector<Case>& cases,
                            Match match = Match::Exact) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        talvor::WriteTransaction transaction(cursor);  // never committed: cases never see each other's rows
        try {
            cursor.executescript(rows + c.setup);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "setup failed: " << talvor::error_message(error).toStdString();
            continue;
        }
        try {
            cursor.execute(c.statement);
            if (!c.expected.isEmpty()) ADD_FAILURE() << "accepted, expected: " << c.expected.toStdString();
        } catch (const talvor::IntegrityError& error) {
            if (match == Match::Exact) {
                EXPECT_EQ(error.message().toStdString(), c.expected.toStdString());
            } else {
                EXPECT_FALSE(c.expected.isEmpty()) << error.message().toStdString();
                EXPECT_TRUE(error.message().contains(c.expected)) << error.message().toStdString();
            }
        }
    }
}

// Shift 1 (kasir) was closed while its hold 3 was still parked; shift 2 (admin) is open.
inline const QString kBaseRows =
    uR"sql(
INSERT INTO users (id, username, password_hash, role) VALUES (1, 'admin', 'x', 'admin'), (2, 'kasir', 'x', 'kasir');
INSERT INTO products (id, name, price, stock) VALUES (1, 'Teh Botol', 5000, 10), (2, 'Gula', 15000, 5);
INSERT INTO cashier_shifts (id, user_id, username_snapshot, role_snapshot, opening_cash, opened_at, opened_by)
VALUES (1, 2, 'kasir', 'kasir', 0, '2025-01-01 01:00:00', 2);
INSERT INTO held_carts (id, shift_id, user_id, label, total_item_snapshot, total_snapshot, created_at)
VALUES (3, 1, 2, 'Antrean #001', 1, 5000, '2025-01-01 02:00:00');
UPDATE cashier_shifts SET status = 'CLOSED', closed_at = '2025-01-01 09:00:00', expected_cash = 0, actual_cash = 0,
    cash_difference = 0, closed_by = 2 WHERE id = 1;
INSERT INTO cashier_shifts (id, user_id, username_snapshot, role_snapshot, opening_cash, opened_at, opened_by)
VALUES (2, 1, 'admin', 'admin', 0, '2025-01-02 01:00:00', 1);
)sql"_s;

inline const QString kNewPoItem =
    u"INSERT INTO purchase_order_items (purchase_order_id, product_id, product_name_snapshot, purchase_unit, "
    "conversion_qty, ordered_qty, ordered_qty_base, unit_cost_snapshot, subtotal_snapshot) VALUES "_s;

}  // namespace migration_cases
