#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "database/connection.h"
#include "database/migrations/migrations.h"
#include "database/sqlite_copy.h"

namespace talvor {

// Applies pending numbered migrations, each once and each in its own transaction, after one
// verified copy of the database file.
class MigrationRunner {
  public:
    MigrationRunner(std::shared_ptr<Connection> connection, QString database_path,
                    std::optional<std::vector<Migration>> migrations = std::nullopt,
                    std::optional<QString> backup_dir = std::nullopt);

    // Numbers applied by this call, in order; empty when nothing was pending.
    std::vector<int> run_all(bool create_backup = true);

    // Online copy of the live database into the backup folder, integrity-checked; returns its path.
    QString create_verified_backup();

    const QString& backup_dir() const { return backup_dir_; }
    // Path of the backup written by the last run_all, if any.
    const std::optional<QString>& last_backup_path() const { return last_backup_path_; }
    const std::vector<Migration>& migrations() const { return migrations_; }

  private:
    std::shared_ptr<Connection> connection_;
    QString database_path_;
    std::vector<Migration> migrations_;
    QString backup_dir_;
    std::optional<QString> last_backup_path_;
};

}  // namespace talvor
