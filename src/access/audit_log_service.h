#pragma once

#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "access/user_session.h"
#include "database/database.h"

namespace talvor {

// One audit event as a caller describes it. Only action and module are required; the rest is
// absent unless given. Values are sanitised and stored as canonical JSON; a null value counts
// as absent.
struct AuditEntry {
    QString action{};
    QString module{};
    // Explicit snapshots; when absent they come from the acting user.
    std::optional<QString> username{};
    std::optional<QString> role{};
    std::optional<QString> record_type{};
    std::optional<QString> record_id{};
    std::optional<QJsonValue> old_value{};
    std::optional<QJsonValue> new_value{};
    std::optional<QString> reason{};

    // The common start of an entry: what happened, where, and to which record.
    static AuditEntry about(QString action, QString module, std::optional<QString> record_type = {},
                            std::optional<QString> record_id = {}) {
        AuditEntry entry;
        entry.action = std::move(action);
        entry.module = std::move(module);
        entry.record_type = std::move(record_type);
        entry.record_id = std::move(record_id);
        return entry;
    }
};

// Writes rows of the append-only audit log. The acting user is a session pointer, null for nobody;
// only a session still registered as active yields an identity, anything else is recorded as
// nobody (no id, empty user name, role "unknown").
class AuditLogService {
  public:
    explicit AuditLogService(std::optional<Database> db = std::nullopt);

    // One row in a transaction of its own; returns its id. Must not be called while a transaction
    // is open on the connection (SQLite refuses the nested BEGIN): use record_with_cursor there.
    std::int64_t record(const AuditEntry& entry, const UserRef& user = {}) const;

    // One row through the caller's cursor, inside the caller's open transaction; returns its id.
    // Never commits or rolls back: an error propagates and takes the caller's change with it.
    static std::int64_t record_with_cursor(Cursor& cursor, const AuditEntry& entry, const UserRef& user = {});

  private:
    Database db_;
};

}  // namespace talvor
