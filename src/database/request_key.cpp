/*
 * Makes request keys, derives the per-ledger keys of a sale from the sale's key, and looks keys up
 * in the table that stores them so a repeated submission is found or refused.
 */
#include "database/request_key.h"

#include <QUuid>

#include "database/connection.h"
#include "database/write_transaction.h"
#include "utils/errors.h"

namespace talvor {

QString RequestKey::make() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString RequestKey::sale_movement(const QString& sale_key, std::int64_t product_id) {
    // Sale key k and product 42 give "k:SALE:42"; the suffixes keep one sale's keys distinct
    // across ledgers and products.
    return sale_key + QStringLiteral(":SALE:") + QString::number(product_id);
}

QString RequestKey::point_redemption(const QString& sale_key) {
    return sale_key + QStringLiteral(":REDEEM");
}

QString RequestKey::point_earning(const QString& sale_key) {
    return sale_key + QStringLiteral(":EARN");
}

QString RequestKey::take(const std::optional<QString>& given, const QString& invalid_message) {
    if (!given) return make();
    // Surrounding spaces are dropped, so "  k " and "k" are the same key; an all-space key is
    // refused rather than replaced by a new one.
    const QString key = given->trimmed();
    if (key.isEmpty()) throw ValueError(invalid_message);
    return key;
}

std::optional<std::int64_t> RequestKey::find(Cursor& cursor, const RequestKeyColumn& where,
                                             const QString& key) {
    require_transaction(cursor, "RequestKey::find");
    // %3 is the id column, used both as the result and as the order, so the lowest id carrying the
    // key is returned.
    const QString sql = QStringLiteral("SELECT %3 FROM %1 WHERE %2 = ? ORDER BY %3 LIMIT 1")
                            .arg(QLatin1StringView(where.table), QLatin1StringView(where.column),
                                 QLatin1StringView(where.id));
    const QVariant id = cursor.scalar(sql, key);
    if (id.isNull()) return std::nullopt;
    return id.toLongLong();
}

void RequestKey::refuse_replay(Cursor& cursor, const RequestKeyColumn& where, const QString& key,
                               const QString& message) {
    if (find(cursor, where, key)) throw ValueError(message);
}

}  // namespace talvor
