#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "database/connection.h"

// INSERT OR REPLACE deletes the row it collides with, on the id or on a unique key, without firing
// that table's delete trigger unless the connection turned recursive triggers on, which only the
// program's own connection does. Any other connection could so rewrite or erase a ledger row. Each
// table whose rows are protected by update or delete triggers therefore gets a BEFORE INSERT guard
// that refuses a new row colliding with an existing one.
namespace talvor::ledger_guards {

// One key a new row may not share with an existing row.
struct GuardKey {
    // Compared between the existing row and the new one: a column name, or an expression whose
    // columns are marked with "@" ("LOWER(@label)").
    QStringList terms;
    // The partial unique index's condition with its columns marked with "@"; empty for a full key.
    // Both rows must meet it for the two to collide.
    QString condition = {};
    // Refusal text of this key when it differs from the guard's.
    QString message = {};
};

struct LedgerGuard {
    QString table;
    QString trigger;
    QString message;
    std::vector<GuardKey> keys;
};

// Every guard, in a fixed order.
const std::vector<LedgerGuard>& guards();

// The lookup of an existing row colliding with the row whose columns are reached through
// `new_row` ("NEW." inside a trigger): an EXISTS over one indexed search, preceded by the key's
// condition on the new row.
QString collision_condition(const LedgerGuard& guard, const GuardKey& key, const QString& new_row);

// CREATE TRIGGER IF NOT EXISTS for the guard.
QString trigger_sql(const LedgerGuard& guard);

// Creates the guards that are missing on tables that exist, in one transaction. When all are in
// place this costs one query and writes nothing.
void ensure_guards(Cursor& cursor);

}  // namespace talvor::ledger_guards
