#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "database/connection.h"

namespace talvor::schema {

// Identifier quoting for the fixed table, column, index and trigger names of the schema.
QString quote_identifier(const QString& name);

bool table_exists(Cursor& cursor, const QString& table);
bool index_exists(Cursor& cursor, const QString& index);
bool trigger_exists(Cursor& cursor, const QString& trigger);
bool view_exists(Cursor& cursor, const QString& view);
// Column names in their stored order; empty for a missing table.
QStringList table_columns(Cursor& cursor, const QString& table);
// Adds the column when the table does not list it yet; returns whether it was added.
bool add_column_if_missing(Cursor& cursor, const QString& table, const QString& column,
                           const QString& declaration);
// Highest applied migration number, 0 without the table.
int schema_version(Cursor& cursor);
std::int64_t foreign_key_violation_count(Cursor& cursor);
// Throws IntegrityError(message) when the foreign-key check reports any violation.
void require_no_foreign_key_violations(Cursor& cursor, const QString& message);

// Table rebuilds run with foreign-key enforcement off (the runner switches it before the
// transaction); with it on, dropping the old parent would count every child row as a violation.
void require_foreign_keys_off(Cursor& cursor, const QString& message);
// The AUTOINCREMENT counter of a table, absent when it has none yet.
std::optional<std::int64_t> autoincrement_sequence(Cursor& cursor, const QString& table);
// Copying rows with explicit ids leaves a rebuilt table's counter at the highest surviving id;
// this puts the old counter back so an id once handed out never comes back.
void restore_autoincrement_sequence(Cursor& cursor, const QString& table,
                                    std::optional<std::int64_t> sequence);

}  // namespace talvor::schema
