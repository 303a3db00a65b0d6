#pragma once

#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

#include "database/database.h"

namespace talvor {

// Base of every model: a database handle (its own unless one is passed in to share a cursor)
// and thin statement helpers. Values always travel as bound parameters.
class BaseModel {
  public:
    explicit BaseModel(std::optional<Database> db = std::nullopt) : db_(db ? std::move(*db) : Database()) {}
    virtual ~BaseModel() = default;

    const Database& db() const { return db_; }
    Cursor& cursor() const { return db_.cursor(); }
    const std::shared_ptr<Connection>& connection() const { return db_.connection(); }

    // Parameters as Cursor::execute takes them: typed in order, or one QVariantList.
    template <typename... Args>
    std::optional<Row> fetch_one(const QString& query, const Args&... params) const {
        std::optional<Row> row = cursor().execute(query, params...).fetchone();
        cursor().reset();
        return row;
    }
    std::optional<Row> fetch_one(const QString& query, const QVariantList& params) const {
        return fetch_one<QVariantList>(query, params);
    }
    template <typename... Args>
    std::vector<Row> fetch_all(const QString& query, const Args&... params) const {
        return cursor().execute(query, params...).fetchall();
    }
    std::vector<Row> fetch_all(const QString& query, const QVariantList& params) const {
        return fetch_all<QVariantList>(query, params);
    }
    template <typename... Args>
    Cursor& execute(const QString& query, const Args&... params) const {
        return cursor().execute(query, params...);
    }
    Cursor& execute(const QString& query, const QVariantList& params) const {
        return cursor().execute(query, params);
    }
    Cursor& executemany(const QString& query, const std::vector<QVariantList>& rows) const {
        return cursor().executemany(query, rows);
    }

  private:
    Database db_;
};

}  // namespace talvor
