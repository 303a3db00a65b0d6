/*
 * Compares a database file's schema with the schema the program itself creates at the file's
 * version, and can rewrite a file's triggers and views from that reference. The reference is built
 * in an in-memory database by the same creation steps and migrations a new file goes through, then
 * cached per version. schema_difference matches sqlite_master rows by type and name, and at the
 * newest version by exact SQL, accepting a widened table only when it carries no code of its own.
 * blank_literals underlies both that test and check_expressions.
 */
#include "database/schema_audit.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <map>
#include <mutex>

#include "database/baseline_schema.h"
#include "database/ledger_guards.h"
#include "database/migration_runner.h"
#include "database/schema_utils.h"
#include "utils/app_metadata.h"
#include "utils/errors.h"

namespace talvor::schema_audit {
namespace {

using namespace Qt::Literals::StringLiterals;

// The reference at one version: its objects in query order, and each table's column names for the
// widened-table test.
struct ProgramSchema {
    std::vector<SchemaObject> objects;
    QHash<QString, QStringList> columns;  // table -> column names
};

// Ordering by type and name keeps the program's and the file's lists in the same order, whatever
// order the objects were created in.
const QString kObjectsQuery =
    u"SELECT type, name, tbl_name, sql FROM sqlite_master "
    u"WHERE type IN ('table', 'index', 'trigger', 'view') ORDER BY type, name"_s;

// SQLite's own objects: internal tables and the indexes it makes for UNIQUE and PRIMARY KEY
// constraints (they carry no SQL; the table's statement defines them).
bool sqlite_internal(const QString& type, const QString& name, const QVariant& sql) {
    // Skipping these on both sides keeps SQLite's own bookkeeping, such as the sqlite_stat tables
    // that ANALYZE creates, from reading as a foreign object.
    if (type == u"index"_s && sql.isNull()) return true;
    return type == u"table"_s && (name == u"sqlite_sequence"_s || name.startsWith(u"sqlite_stat"_s));
}

std::vector<SchemaObject> read_objects(Cursor& cursor) {
    std::vector<SchemaObject> objects;
    for (const Row& row : cursor.execute(kObjectsQuery).fetchall()) {
        const QString type = row.at(0).toString();
        const QString name = row.at(1).toString();
        if (sqlite_internal(type, name, row.at(3))) continue;
        objects.push_back({type, name, row.at(2).toString(), row.at(3).toString()});
    }
    return objects;
}

ProgramSchema build_program_schema(int version) {
    auto connection = Connection::open(u":memory:"_s);
    Cursor cursor(connection);
    // The steps a new file goes through when the program first opens it.
    baseline::create_tables(cursor);
    baseline::update_schema(cursor);
    baseline::backfill_missing_invoices(cursor);
    baseline::create_indexes(cursor);
    std::vector<Migration> migrations = default_migrations(cursor);
    // Migrations above the requested version are dropped, so the reference matches a file that
    // stopped at that version.
    std::erase_if(migrations, [version](const Migration& migration) { return migration.version > version; });
    MigrationRunner(connection, u":memory:"_s, std::move(migrations), QString()).run_all(false);
    ledger_guards::ensure_guards(cursor);

    ProgramSchema schema;
    schema.objects = read_objects(cursor);
    for (const SchemaObject& object : schema.objects) {
        if (object.type == u"table"_s) schema.columns.insert(object.name, schema::table_columns(cursor, object.name));
    }
    return schema;
}

const ProgramSchema& program(int version) {
    static std::mutex mutex;
    static std::map<int, ProgramSchema> built;
    // The lock also covers the build, so two threads asking for the same version build it once;
    // entries are never removed, and std::map keeps returned references valid across later
    // insertions.
    std::lock_guard lock(mutex);
    auto found = built.find(version);
    if (found == built.end()) found = built.emplace(version, build_program_schema(version)).first;
    return found->second;
}

// The statement with the inside of every string literal, quoted name and comment blanked out,
// position for position, so keywords and brackets can be found in what is left.
QString blank_literals(const QString& sql) {
    // Every blanked character becomes a space, so the output keeps the input's length and an index
    // found in it points at the same place in the original, which check_expressions relies on.
    QString out = sql;
    const qsizetype size = sql.size();
    qsizetype i = 0;
    const auto blank = [&out](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < out.size(); ++k) out[k] = u' ';
    };
    while (i < size) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            qsizetype j = i + 1;
            while (j < size) {
                if (sql.at(j) == c) {
                    // A doubled quote is an escaped quote inside the literal, so 'it''s' stays one
                    // literal; an unterminated literal blanks to the end of the statement.
                    if (j + 1 < size && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            blank(i, j + 1);
            i = j + 1;
        } else if (c == u'[') {
            qsizetype j = sql.indexOf(u']', i + 1);
            if (j < 0) j = size;
            blank(i, j + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < size && sql.at(i + 1) == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0) j = size;
            // A line comment is blanked up to its newline but not including it.
            blank(i, j);
            i = j;
        } else if (c == u'/' && i + 1 < size && sql.at(i + 1) == u'*') {
            qsizetype j = sql.indexOf(u"*/"_s, i + 2);
            j = j < 0 ? size : j + 2;
            blank(i, j);
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

// The word goes into the pattern as given, so callers pass plain letters; the word boundaries keep
// CHECK from matching CHECKED.
bool has_word(const QString& blanked, const QString& word) {
    const QRegularExpression pattern(u"\\b"_s + word + u"\\b"_s, QRegularExpression::CaseInsensitiveOption);
    return pattern.match(blanked).hasMatch();
}

// A table the program created, widened by an earlier release's columns (a shop database adopted from
// that release keeps its own CREATE TABLE text with the program's columns appended), is accepted when
// it holds every column of the program's table and carries no code of its own: no CHECK, no generated
// or hidden column, no collation, and defaults that call at most the date and time functions.
bool widened_table_is_plain(Cursor& cursor, const SchemaObject& table, const QStringList& program_columns) {
    const QString blanked = blank_literals(table.sql);
    // AS is refused anywhere outside literals and names because it introduces a generated column's
    // expression.
    for (const QString& word : {u"CHECK"_s, u"GENERATED"_s, u"AS"_s, u"COLLATE"_s}) {
        if (has_word(blanked, word)) return false;
    }
    static const QSet<QString> allowed_calls{u"datetime"_s, u"date"_s, u"time"_s, u"strftime"_s,
                                            u"julianday"_s, u"unixepoch"_s};
    static const QRegularExpression call(u"([A-Za-z_][A-Za-z0-9_]*)\\s*\\("_s);
    QStringList columns;
    for (const Row& row :
         cursor.execute(u"SELECT name, dflt_value, hidden FROM pragma_table_xinfo(?)"_s, {table.name}).fetchall()) {
        // A non-zero hidden flag marks a hidden or generated column, which a plain table does not
        // have.
        if (row.at(2).toInt() != 0) return false;
        columns.append(row.at(0).toString());
        // The default is blanked first so a function name inside a string does not count: DEFAULT
        // (datetime('now')) passes and DEFAULT (random()) fails.
        const QString fallback = blank_literals(row.at(1).toString());
        for (auto it = call.globalMatch(fallback); it.hasNext();) {
            if (!allowed_calls.contains(it.next().captured(1).toLower())) return false;
        }
    }
    // Extra columns from the earlier release are allowed; only a missing program column refuses
    // the table.
    for (const QString& column : program_columns) {
        if (!columns.contains(column)) return false;
    }
    return true;
}

// Type and name together form the lookup key, e.g. "table:cashier_shifts".
QString key(const QString& type, const QString& name) {
    return type + u':' + name;
}

QString type_word(const QString& type) {
    if (type == u"table"_s) return u"tabel"_s;
    return type;
}

}  // namespace

const std::vector<SchemaObject>& program_schema(int version) {
    return program(version).objects;
}

std::vector<SchemaObject> file_schema(Cursor& cursor) {
    return read_objects(cursor);
}

std::optional<QString> schema_difference(Cursor& cursor) {
    const int version = schema::schema_version(cursor);
    // A file from a newer program is reported before any comparison, since no reference exists for
    // its version.
    if (version > MAX_SCHEMA_VERSION) {
        return u"versi skema %1 lebih baru daripada versi aplikasi (%2)"_s.arg(version).arg(MAX_SCHEMA_VERSION);
    }
    const ProgramSchema& reference = program(std::max(version, 0));
    QHash<QString, const SchemaObject*> own;
    for (const SchemaObject& object : reference.objects) own.insert(key(object.type, object.name), &object);

    const std::vector<SchemaObject> found = read_objects(cursor);
    QSet<QString> present;
    for (const SchemaObject& object : found) {
        const QString object_key = key(object.type, object.name);
        present.insert(object_key);
        const SchemaObject* expected = own.value(object_key);
        // The first object the reference lacks ends the check with a message naming it; type_word
        // translates only "table".
        if (!expected) return u"%1 %2 bukan bagian dari aplikasi"_s.arg(type_word(object.type), object.name);
        if (version < MAX_SCHEMA_VERSION) continue;  // older files: by name and type
        if (object.sql == expected->sql) continue;
        if (object.type == u"table"_s &&
            widened_table_is_plain(cursor, object, reference.columns.value(object.name))) {
            continue;
        }
        return u"%1 %2 berbeda dari milik aplikasi"_s.arg(type_word(object.type), object.name);
    }
    // Missing objects are looked for only at the newest version, so an older file passes when
    // every object it has is known to the reference.
    if (version == MAX_SCHEMA_VERSION) {
        for (const SchemaObject& object : reference.objects) {
            if (!present.contains(key(object.type, object.name))) {
                return u"%1 %2 tidak ada"_s.arg(type_word(object.type), object.name);
            }
        }
    }
    return std::nullopt;
}

void replace_schema_code(Cursor& cursor, int version) {
    // The version is clamped to 0..MAX_SCHEMA_VERSION, so a file from a newer program gets the
    // newest reference code.
    const ProgramSchema& reference = program(std::clamp(version, 0, MAX_SCHEMA_VERSION));
    // Every drop and re-creation shares one write transaction, committed only after the last
    // statement.
    WriteTransaction transaction(cursor);
    QSet<QString> tables;
    std::vector<SchemaObject> code;
    for (const SchemaObject& object : read_objects(cursor)) {
        if (object.type == u"table"_s) tables.insert(object.name);
        if (object.type == u"trigger"_s || object.type == u"view"_s) code.push_back(object);
    }
    // Triggers are dropped before views and views are created before triggers, because an INSTEAD
    // OF trigger is defined on a view and needs that view to exist.
    for (const QString& type : {u"trigger"_s, u"view"_s}) {
        for (const SchemaObject& object : code) {
            if (object.type != type) continue;
            cursor.execute(u"DROP %1 IF EXISTS %2"_s.arg(type.toUpper(), schema::quote_identifier(object.name)));
        }
    }
    for (const QString& type : {u"view"_s, u"trigger"_s}) {
        for (const SchemaObject& object : reference.objects) {
            if (object.type != type) continue;
            // An older file may lack a table the program has at that version; its triggers go with it.
            if (type == u"trigger"_s && !tables.contains(object.table)) continue;
            cursor.execute(object.sql);
        }
    }
    transaction.commit();
}

QStringList check_expressions(const QString& create_table_sql) {
    const QString blanked = blank_literals(create_table_sql);
    static const QRegularExpression check(u"\\bCHECK\\s*\\("_s, QRegularExpression::CaseInsensitiveOption);
    QStringList expressions;
    for (auto it = check.globalMatch(blanked); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // capturedEnd points just past the opening bracket, so open is that bracket's index;
        // counting depth over the blanked text ignores brackets inside literals.
        const qsizetype open = match.capturedEnd() - 1;
        int depth = 0;
        for (qsizetype i = open; i < blanked.size(); ++i) {
            if (blanked.at(i) == u'(') ++depth;
            if (blanked.at(i) == u')' && --depth == 0) {
                // The body is cut from the original statement so its literals come back intact:
                // CHECK (kind IN ('a','b')) gives kind IN ('a','b'), and an unclosed CHECK adds
                // nothing.
                expressions.append(create_table_sql.mid(open + 1, i - open - 1).trimmed());
                break;
            }
        }
    }
    return expressions;
}

}  // namespace talvor::schema_audit
