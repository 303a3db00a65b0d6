#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "database/base_model.h"

namespace talvor {

// One audit_logs row as it is stored: snapshots already normalised, values already canonical JSON.
struct AuditLogValues {
    std::optional<std::int64_t> user_id{};
    QString username_snapshot{};
    QString role_snapshot{};
    QString action{};
    QString module{};
    std::optional<QString> record_type{};
    std::optional<QString> record_id{};
    std::optional<QString> old_value{};
    std::optional<QString> new_value{};
    std::optional<QString> reason{};
    QString created_at{};
};

// The append-only audit log. Rows are only ever inserted; triggers refuse updates and deletes.
class AuditLogModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    // Inserts on the caller's cursor without committing; returns the id. AuditLogService is the writer.
    static std::int64_t insert(const AuditLogValues& values, Cursor& cursor);

    // created_at of the user's latest "LOGIN_SUCCESS" row, when there is one.
    std::optional<QString> last_login_at(std::int64_t user_id) const;
};

}  // namespace talvor
