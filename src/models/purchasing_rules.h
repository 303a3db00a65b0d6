#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "access/permission_service.h"
#include "access/user_session.h"

namespace talvor {

class Cursor;

// Rules the purchasing models share.
namespace purchasing {

// The acting administrator: an active session of role admin with an id, else a PermissionError with
// `message` (each model says whose task it is).
NormalizedUser require_admin(const UserRef& user, const QString& message);

// A date as YYYY-MM-DD, else "{name} harus berformat YYYY-MM-DD.".
QString require_date(const QString& text, const QString& name);
// As require_date, but blank text is absent.
std::optional<QString> optional_date(const QString& text, const QString& name);

// "{name} tidak valid." for a negative value, or zero where zero is not allowed.
void require_count(std::int64_t value, const QString& name, bool zero_allowed = false);

// Absent for text that is blank after trimming.
QVariant optional_text(const QString& text);

// `prefix` + the next number of four digits after the documents already numbered with that prefix,
// skipping any number someone took out of turn. `table` and `column` are fixed names from the code.
QString next_document_number(Cursor& cursor, const char* table, const char* column, const QString& prefix);

}  // namespace purchasing
}  // namespace talvor
