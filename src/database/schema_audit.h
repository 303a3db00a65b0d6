#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "database/connection.h"

// A database file from outside (a restore source, a backup) brings data, never code: the schema
// objects it holds must be the ones this program creates. The program's own objects are learnt by
// building them, with the same steps as a real file, on a database in memory.
namespace talvor::schema_audit {

struct SchemaObject {
    QString type;   // table, index, trigger or view
    QString name;
    QString table;  // the table an index or trigger belongs to
    QString sql;
};

// The objects the program creates on a database of schema `version` (0 to MAX_SCHEMA_VERSION): the
// baseline, the migrations up to that version and the replace guards. Built once per version.
const std::vector<SchemaObject>& program_schema(int version);

// The objects of the file behind `cursor`, SQLite's own (sqlite_sequence, statistics, the automatic
// indexes of constraints) left out.
std::vector<SchemaObject> file_schema(Cursor& cursor);

// What keeps the file from holding exactly the program's objects, or nothing. At the current version
// every table, index, trigger and view must equal the program's by name and SQL (see
// table_matches for tables shaped by an earlier release); at an older version every object must be
// one the program creates at that version, by name and type; a newer version is refused.
std::optional<QString> schema_difference(Cursor& cursor);

// Drops every trigger and view of a writable copy of an older-version file and creates the program's
// own for that version in their place, so no code of the file survives into its migration. One
// transaction on `cursor`.
void replace_schema_code(Cursor& cursor, int version);

// The CHECK constraint expressions written in a CREATE TABLE statement, in order.
QStringList check_expressions(const QString& create_table_sql);

}  // namespace talvor::schema_audit
