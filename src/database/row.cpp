/*
 * Reads values out of a result row by position or by column name, with typed readers that turn a
 * null or unreadable value into the caller's fallback.
 */
#include "database/row.h"

#include <cmath>
#include <limits>

#include "utils/errors.h"
#include "utils/money.h"

namespace talvor {

const QStringList& Row::columns() const {
    static const QStringList empty;
    // A default-constructed Row has no column list and answers with one shared empty list.
    return columns_ ? *columns_ : empty;
}

int Row::index_of(const QString& name) const {
    if (!columns_) return -1;
    return static_cast<int>(columns_->indexOf(name));
}

const QVariant& Row::at(int index) const {
    if (index < 0 || index >= size()) {
        throw DatabaseError(QStringLiteral("Kolom ke-%1 tidak ada pada hasil query.").arg(index));
    }
    return values_.at(index);
}

const QVariant& Row::at(const QString& name) const {
    const int index = index_of(name);
    if (index < 0) throw DatabaseError(QStringLiteral("Kolom %1 tidak ada pada hasil query.").arg(name));
    return values_.at(index);
}

std::int64_t Row::integer(const QString& name, std::int64_t fallback) const {
    const QVariant& value = at(name);
    if (value.isNull()) return fallback;
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return fallback;
        // REAL values round to the nearest integer, ties to even under the default rounding mode:
        // 2.5 gives 2 and 3.5 gives 4; infinity and NaN give the fallback.
        return static_cast<std::int64_t>(std::nearbyint(d));
    }
    bool ok = false;
    // Other values convert through QVariant: the text "12" gives 12, and text that is not a number
    // gives the fallback.
    const qlonglong parsed = value.toLongLong(&ok);
    return ok ? parsed : fallback;
}

double Row::real(const QString& name, double fallback) const {
    const QVariant& value = at(name);
    if (value.isNull()) return fallback;
    bool ok = false;
    const double parsed = value.toDouble(&ok);
    return ok ? parsed : fallback;
}

QString Row::text(const QString& name, const QString& fallback) const {
    const QVariant& value = at(name);
    if (value.isNull()) return fallback;
    return value.toString();
}

std::int64_t Row::money(const QString& name) const {
    return money_from_db(at(name), StoredMoneyPolicy::ZeroWhenUnreadable);
}

QVariantMap Row::to_map() const {
    QVariantMap map;
    for (int i = 0; i < size(); ++i)
        map.insert(columns().at(i), values_.at(i));
    return map;
}

}  // namespace talvor
