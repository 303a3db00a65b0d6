#include "database/schema_utils.h"

#include "utils/errors.h"

namespace talvor::schema {
namespace {

// A matching row yields 1 and no row yields a null scalar, so any type and name pair absent from
// sqlite_master gives false.
bool object_exists(Cursor& cursor, const QString& type, const QString& name) {
    return !cursor
                .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"),
                        {type, name})
                .isNull();
}

}  // namespace

QString quote_identifier(const QString& name) {
    QString escaped = name;
    // Doubling each embedded double quote keeps the name one identifier: a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool table_exists(Cursor& cursor, const QString& table) {
    return object_exists(cursor, QStringLiteral("table"), table);
}

bool index_exists(Cursor& cursor, const QString& index) {
    return object_exists(cursor, QStringLiteral("index"), index);
}

bool trigger_exists(Cursor& cursor, const QString& trigger) {
    return object_exists(cursor, QStringLiteral("trigger"), trigger);
}

bool view_exists(Cursor& cursor, const QString& view) {
    return object_exists(cursor, QStringLiteral("view"), view);
}

QStringList table_columns(Cursor& cursor, const QString& table) {
    QStringList names;
    for (const Row& row :
         cursor.execute(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}).fetchall()) {
        names.append(row.text(QStringLiteral("name")));
    }
    return names;
}

bool add_column_if_missing(Cursor& cursor, const QString& table, const QString& column,
                           const QString& declaration) {
    // The column check lets a migration run twice without error, because the second run adds
    // nothing. declaration is inserted unquoted, so it must be the column type and constraints
    // written as SQL.
    if (table_columns(cursor, table).contains(column)) return false;
    cursor.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                       .arg(quote_identifier(table), quote_identifier(column), declaration));
    return true;
}

int schema_version(Cursor& cursor) {
    // An up-to-date database answers with this one query; only a missing table costs a second look.
    try {
        // MAX over an empty table gives NULL, which is read as version 0.
        const QVariant value = cursor.scalar(QStringLiteral("SELECT MAX(version) FROM schema_migrations"));
        return value.isNull() ? 0 : value.toInt();
    } catch (const DatabaseError&) {
        // If the query fails while the table exists, the error is real and is rethrown; only a
        // missing table means version 0.
        if (table_exists(cursor, QStringLiteral("schema_migrations"))) throw;
        return 0;
    }
}

// Each row of foreign_key_check is one violating child row, so the row count is the violation
// count.
std::int64_t foreign_key_violation_count(Cursor& cursor) {
    return static_cast<std::int64_t>(
        cursor.execute(QStringLiteral("PRAGMA foreign_key_check")).fetchall().size());
}

void require_no_foreign_key_violations(Cursor& cursor, const QString& message) {
    if (foreign_key_violation_count(cursor) > 0) throw IntegrityError(message);
}

void require_foreign_keys_off(Cursor& cursor, const QString& message) {
    if (cursor.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt() != 0) throw RuntimeError(message);
}

std::optional<std::int64_t> autoincrement_sequence(Cursor& cursor, const QString& table) {
    const QVariant seq =
        cursor.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
    if (seq.isNull()) return std::nullopt;
    return seq.toLongLong();
}

void restore_autoincrement_sequence(Cursor& cursor, const QString& table,
                                    std::optional<std::int64_t> sequence) {
    if (!sequence) return;
    // MAX(seq, ?) only ever raises the counter: if the copied rows left it at 50, a saved 40 keeps
    // it at 50 and a saved 60 lifts it to 60.
    cursor.execute(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"),
                   {QVariant::fromValue<qint64>(*sequence), table});
    // No row changed means the table has no counter entry yet, for example when the rebuilt table
    // is still empty, so an entry is inserted with the saved value.
    if (cursor.rowcount() == 0) {
        cursor.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                       {table, QVariant::fromValue<qint64>(*sequence)});
    }
}

}  // namespace talvor::schema
