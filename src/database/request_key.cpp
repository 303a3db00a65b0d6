#include "database/request_key.h"

#include <QUuid>

#include "database/connection.h"
#include "database/write_transaction.h"
#include "utils/errors.h"

namespace talvor {

QString RequestKey::take(const std::optional<QString>& given, const QString& invalid_message) {
    if (!given) return QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString key = given->trimmed();
    if (key.isEmpty()) throw ValueError(invalid_message);
    return key;
}

std::optional<std::int64_t> RequestKey::find(Cursor& cursor, const RequestKeyColumn& where,
                                             const QString& key) {
    require_transaction(cursor, "RequestKey::find");
    const QString sql = QStringLiteral("SELECT %3 FROM %1 WHERE %2 = ? ORDER BY %3 LIMIT 1")
                            .arg(QLatin1StringView(where.table), QLatin1StringView(where.column),
                                 QLatin1StringView(where.id));
    const QVariant id = cursor.scalar(sql, {key});
    if (id.isNull()) return std::nullopt;
    return id.toLongLong();
}

void RequestKey::refuse_replay(Cursor& cursor, const RequestKeyColumn& where, const QString& key,
                               const QString& message) {
    if (find(cursor, where, key)) throw ValueError(message);
}

}  // namespace talvor
