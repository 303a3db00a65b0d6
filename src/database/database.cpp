/*
 * Keeps one process-wide SQLite connection, its schema status and its configured paths in a
 * function-local static, and hands out Database handles bound to that connection. Making a handle
 * opens the connection when none is open, creating the folder first, and runs the bootstrap until
 * one completes. close_connection and configure_path drop the connection and clear the schema
 * flag, so the next handle opens and bootstraps again. Handles made earlier rebind in bound(). The
 * bootstrap steps pass the handle's cursor to the baseline, schema, migration and ledger guard
 * helpers.
 */
#include "database/database.h"

#include <QDir>
#include <QFileInfo>

#include "database/baseline_schema.h"
#include "database/ledger_guards.h"
#include "database/migration_runner.h"
#include "database/schema_utils.h"
#include "utils/app_metadata.h"
#include "utils/app_paths.h"
#include "utils/errors.h"

namespace talvor {
namespace {

// path stays empty until configured or first asked for. migration_backups_dir is handed to
// MigrationRunner as given, nullopt included.
struct SharedState {
    std::shared_ptr<Connection> connection;
    bool schema_ready = false;
    std::optional<QString> path;
    std::optional<QString> migration_backups_dir;
};

SharedState& state() {
    static SharedState shared;
    return shared;
}

}  // namespace

// The default from AppPaths::current() is read only once and kept, so later changes there count
// only after configure_path or a restart.
QString Database::database_path() {
    SharedState& shared = state();
    if (!shared.path) shared.path = normalise_path(AppPaths::current().database_path());
    return *shared.path;
}

QString Database::configure_path(const QString& db_path, const AppPaths& paths) {
    return configure_path(db_path, paths.migration_backups_dir());
}

// Closing first keeps an open connection from pointing at a file other than the stored path.
QString Database::configure_path(const QString& db_path, std::optional<QString> migration_backups_dir) {
    close_connection();
    SharedState& shared = state();
    shared.path = normalise_path(db_path);
    shared.migration_backups_dir = std::move(migration_backups_dir);
    return *shared.path;
}

// Clearing schema_ready even without a connection makes the next Database() bootstrap, even when
// it reopens the same file.
void Database::close_connection() {
    SharedState& shared = state();
    if (shared.connection) {
        shared.connection->close();
        shared.connection.reset();
    }
    shared.schema_ready = false;
}

Database Database::reopen_connection() {
    close_connection();
    return Database();
}

bool Database::connection_open() {
    return state().connection && state().connection->is_open();
}

bool Database::schema_ready() {
    return state().schema_ready;
}

Database::Database() {
    SharedState& shared = state();
    // Once the connection is open and the schema ready, making a handle touches no file at all.
    bool file_existed = true;
    // Whether the file existed is read before Connection::open, which by default creates a missing
    // file, so the migrations can tell a new file from an existing one.
    if (!shared.connection || !shared.connection->is_open() || !shared.schema_ready) {
        const QString path = database_path();
        const QFileInfo info(path);
        file_existed = info.exists() && info.isFile();
        if (!shared.connection || !shared.connection->is_open()) {
            if (!QDir().mkpath(info.absolutePath())) {
                throw OSError(
                    QStringLiteral("Folder database tidak dapat dibuat: %1").arg(info.absolutePath()));
            }
            shared.connection = Connection::open(path);
            shared.schema_ready = false;
        }
    }
    // Each new handle gets a cursor of its own; only copies of this handle share it, through the
    // shared Binding.
    binding_ =
        std::make_shared<Binding>(Binding{shared.connection, std::make_shared<Cursor>(shared.connection)});
    // The flag is set only after bootstrap returns, so a bootstrap that throws is tried again by
    // the next handle.
    if (!shared.schema_ready) {
        bootstrap(file_existed);
        shared.schema_ready = true;
    }
}

// Rebinds only when the shared connection is open and ready; otherwise the old binding is
// returned, and its closed connection makes every use throw.
const Database::Binding& Database::bound() const {
    Binding& binding = *binding_;
    if (!binding.connection->is_open()) {
        const SharedState& shared = state();
        if (shared.connection && shared.connection->is_open() && shared.schema_ready) {
            binding.connection = shared.connection;
            binding.cursor = std::make_shared<Cursor>(shared.connection);
        }
    }
    return binding;
}

void Database::bootstrap(bool file_existed) const {
    const int version = schema_version();
    // Closing before throwing leaves no connection open on a schema this build cannot read.
    if (version > MAX_SCHEMA_VERSION) {
        close_connection();
        throw DatabaseError(QStringLiteral("Schema database lebih baru daripada versi aplikasi."));
    }
    // At exactly MAX_SCHEMA_VERSION every step is skipped except the guards below.
    if (version < MAX_SCHEMA_VERSION) {
        create_tables();
        update_schema();
        backfill_missing_invoices();
        create_indexes();
        MigrationRunner runner(connection(), database_path(), std::nullopt, state().migration_backups_dir);
        runner.run_all(file_existed);
    }
    // Not tied to a schema version: a database that reached 25 before the guards existed gets them too.
    ledger_guards::ensure_guards(cursor());
}

int Database::schema_version() const {
    return schema::schema_version(cursor());
}

QStringList Database::table_columns(const QString& table) const {
    return schema::table_columns(cursor(), table);
}

void Database::create_tables() const {
    baseline::create_tables(cursor());
}

void Database::update_schema() const {
    baseline::update_schema(cursor());
}

void Database::backfill_missing_invoices() const {
    baseline::backfill_missing_invoices(cursor());
}

void Database::create_indexes() const {
    baseline::create_indexes(cursor());
}

}  // namespace talvor
