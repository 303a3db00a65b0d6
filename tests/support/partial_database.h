#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "database/connection.h"

namespace talvor::testing {

// A database file of its own, migrated only up to a given version, for proving what a migration
// does before later ones replace it.
class PartialDatabase {
  public:
    // The baseline schema, then the migrations up to `last`.
    explicit PartialDatabase(int last);
    // Older shapes: the caller creates the tables; nothing of the baseline runs.
    PartialDatabase();
    ~PartialDatabase();
    PartialDatabase(const PartialDatabase&) = delete;
    PartialDatabase& operator=(const PartialDatabase&) = delete;

    // Runs the migrations up to `last` that have not run yet; returns the versions it applied.
    std::vector<int> migrate(int last);
    Cursor& cursor() { return *cursor_; }
    QString path() const;

  private:
    QTemporaryDir dir_;
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Cursor> cursor_;
};

}  // namespace talvor::testing
