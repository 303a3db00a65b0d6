/*
 * A test database in its own temporary directory. The default constructor only opens pos.db. The
 * numbered one builds the baseline schema and then migrates up to a chosen version.
 */
#include "support/partial_database.h"

#include <QDir>

#include "database/baseline_schema.h"
#include "database/migration_runner.h"

namespace talvor::testing {

PartialDatabase::PartialDatabase() {
    connection_ = Connection::open(path());
    cursor_ = std::make_unique<Cursor>(connection_);
}

PartialDatabase::PartialDatabase(int last) : PartialDatabase() {
    baseline::create_tables(*cursor_);
    baseline::update_schema(*cursor_);
    baseline::backfill_missing_invoices(*cursor_);
    baseline::create_indexes(*cursor_);
    migrate(last);
}

PartialDatabase::~PartialDatabase() {
    // The cursor is released before its connection is closed.
    cursor_.reset();
    connection_->close();
}

std::vector<int> PartialDatabase::migrate(int last) {
    std::vector<Migration> list;
    for (Migration& migration : default_migrations(*cursor_)) {
        // Only migrations at or below `last` reach the runner: with last 12, versions up to 12
        // run.
        if (migration.version <= last) list.push_back(std::move(migration));
    }
    // Backups go to a backups folder inside the temporary directory and are removed with it.
    MigrationRunner runner(connection_, path(), std::move(list),
                           QDir(dir_.path()).filePath(QStringLiteral("backups")));
    return runner.run_all(false);
}

QString PartialDatabase::path() const {
    return QDir(dir_.path()).filePath(QStringLiteral("pos.db"));
}

}  // namespace talvor::testing
