#pragma once

#include <QString>

#include "database/connection.h"

namespace talvor {

// Copies every page of `source` into `target` in one step of SQLite's online backup.
void copy_database(Connection& source, Connection& target);

// Copies `source` into a new file at `target` with SQLite's online backup and checks the copy's
// integrity. The copy is written under a temporary name beside the target, flushed to disk and
// renamed into place only once verified, so a crash never leaves an unverified file under the
// final name. On any failure nothing remains at either name. `invalid_message` is the text of the
// error raised when the copy fails its integrity check.
void verified_sqlite_copy(Connection& source, const QString& target, const QString& invalid_message);

// Six-digit-microsecond timestamp in the shop's zone for backup file names: yyyyMMdd_HHmmss_ffffff.
QString backup_timestamp();

// Deletes a database file and its -journal, -wal and -shm companions where they exist.
void remove_database_files(const QString& path);

}  // namespace talvor
