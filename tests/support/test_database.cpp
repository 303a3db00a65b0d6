/*
 * Places the database file and the migration backups folder under the temporary environment's
 * root, lets Database settle the final path, and opens it unless `open` is false. Teardown drops
 * the handle before closing the shared connection.
 */
#include "support/test_database.h"

#include <QDir>

namespace talvor::testing {

TestDatabase::TestDatabase(bool open) {
    path_ = QDir(environment_.root()).filePath(QStringLiteral("data/pos.db"));
    backups_dir_ = QDir(environment_.root()).filePath(QStringLiteral("backups/migrations"));
    path_ = Database::configure_path(path_, backups_dir_);
    if (open) db_ = std::make_unique<Database>();
}

TestDatabase::~TestDatabase() {
    db_.reset();
    Database::close_connection();
}

}  // namespace talvor::testing
