/*
 * Shared purchasing rules: the status label, the admin check, date and count validation, trimming
 * of optional text and document numbering. Each check throws a PermissionError or ValueError with
 * a message built from the given name. next_document_number reads through the caller's cursor.
 */
#include "models/purchasing_rules.h"

#include <QDate>

#include "database/connection.h"
#include "models/purchasing.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

QString purchase_order_status_label(const QString& status) {
    // Unknown codes come back trimmed, not as given.
    const QString code = status.trimmed();
    if (code == po_status::kDraft) return u"Draft"_s;
    if (code == po_status::kOrdered) return u"Dipesan"_s;
    if (code == po_status::kPartiallyReceived) return u"Diterima Sebagian"_s;
    if (code == po_status::kReceived) return u"Diterima"_s;
    if (code == po_status::kCancelled) return u"Dibatalkan"_s;
    return code;
}

namespace purchasing {

NormalizedUser require_admin(const UserRef& user, const QString& message) {
    NormalizedUser actor = PermissionService::normalize_user(user);
    // A missing id or an id of zero or less fails the same way as a non-admin role.
    if (actor.role != PermissionService::kRoleAdmin || !actor.id || *actor.id <= 0) throw PermissionError(message);
    return actor;
}

QString require_date(const QString& text, const QString& name) {
    const QString trimmed = text.trimmed();
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    // The length check refuses any text that is not exactly ten characters, even if it parses as a
    // date.
    if (trimmed.size() != 10 || !date.isValid()) throw ValueError(name + u" harus berformat YYYY-MM-DD."_s);
    return date.toString(Qt::ISODate);
}

std::optional<QString> optional_date(const QString& text, const QString& name) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return require_date(text, name);
}

void require_count(std::int64_t value, const QString& name, bool zero_allowed) {
    // Zero passes only when zero_allowed is set; negatives never pass.
    if (value < 0 || (value == 0 && !zero_allowed)) throw ValueError(name + u" tidak valid."_s);
}

QVariant optional_text(const QString& text) {
    const QString trimmed = text.trimmed();
    // Blank text becomes an invalid QVariant.
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

QString next_document_number(Cursor& cursor, const char* table, const char* column, const QString& prefix) {
    const QString name = QString::fromLatin1(column);
    const QString from = QString::fromLatin1(table);
    // The prefix holds only letters, digits and dashes, so a range on the unique index finds its rows.
    std::int64_t number =
        cursor
            .scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 >= ? AND %2 < ?"_s.arg(from, name),
                    {prefix, prefix + u"\uffff"_s})
            .toLongLong() +
        1;
    // If "PO-0004" is already taken, the loop tries "PO-0005" and so on; numbers above 9999 simply
    // get longer than four digits.
    for (;; ++number) {
        const QString candidate = prefix + QString::number(number).rightJustified(4, u'0');
        if (cursor.scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 = ?"_s.arg(from, name), {candidate}).toLongLong() ==
            0) {
            return candidate;
        }
    }
}

}  // namespace purchasing
}  // namespace talvor
