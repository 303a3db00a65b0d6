#pragma once

#include <QString>
#include <memory>

#include "database/database.h"
#include "support/temp_environment.h"

namespace talvor::testing {

// A fresh database file in a temporary application folder, opened (and so fully migrated)
// through the shared connection. The connection is closed again when the fixture ends.
class TestDatabase {
  public:
    // With `open` false the path is configured but nothing is created yet.
    explicit TestDatabase(bool open = true);
    ~TestDatabase();

    const QString& path() const { return path_; }
    const QString& backups_dir() const { return backups_dir_; }
    TemporaryEnvironment& environment() { return environment_; }
    Database handle() const { return Database(); }
    Cursor& cursor() { return db_->cursor(); }

  private:
    TemporaryEnvironment environment_;
    QString path_;
    QString backups_dir_;
    std::unique_ptr<Database> db_;
};

}  // namespace talvor::testing
