#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "database/connection.h"

namespace talvor {

class AppPaths;

// A handle on the one shared connection, with a cursor of its own. Creating the first handle
// opens the connection and, while the schema is not ready, runs the bootstrap: version check,
// baseline tables, legacy upgrade, invoice backfill, baseline indexes and the migrations.
// Copies of a handle share its cursor, so several models can work inside one transaction.
class Database {
  public:
    Database();

    // Closes the shared connection, sets the file to open next and the folder for verified
    // pre-migration copies; returns the normalised absolute path.
    static QString configure_path(const QString& db_path, const AppPaths& paths);
    static QString configure_path(const QString& db_path,
                                  std::optional<QString> migration_backups_dir = std::nullopt);
    static void close_connection();
    static Database reopen_connection();
    static QString database_path();
    static bool connection_open();
    static bool schema_ready();

    // A handle made before the shared connection was closed and opened again (a restore swaps the
    // file underneath) moves to the new connection on its next use; until a new one is open, uses of
    // the closed one fail with a DatabaseError.
    Cursor& cursor() const { return *bound().cursor; }
    const std::shared_ptr<Connection>& connection() const { return bound().connection; }

    int schema_version() const;
    QStringList table_columns(const QString& table) const;

    // Bootstrap steps; each commits its own work.
    void create_tables() const;
    void update_schema() const;
    void backfill_missing_invoices() const;
    void create_indexes() const;

  private:
    void bootstrap(bool file_existed) const;

    // Shared by the copies of a handle, so they keep sharing one cursor after a rebind too.
    struct Binding {
        std::shared_ptr<Connection> connection;
        std::shared_ptr<Cursor> cursor;
    };
    const Binding& bound() const;

    std::shared_ptr<Binding> binding_;
};

}  // namespace talvor
