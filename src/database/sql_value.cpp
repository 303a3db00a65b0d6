/*
 * Binds parameter values to a prepared SQLite statement. SqlValue::bind dispatches on the kind
 * recorded at construction. The Variant kind goes to bind_variant, which maps a QVariant's runtime
 * type onto one of SQLite's storage classes and throws DatabaseError for any type it does not
 * handle.
 */
#include "database/sql_value.h"

#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <limits>

#include "utils/errors.h"

namespace talvor {
namespace {

int bind_text(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 is a
    // local that is freed when this function returns.
    return sqlite3_bind_text64(statement, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bind_bytes(sqlite3_stmt* statement, int index, const QByteArray& bytes) {
    return sqlite3_bind_blob64(statement, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                               SQLITE_TRANSIENT);
}

int bind_variant(sqlite3_stmt* statement, int index, const QVariant& value) {
    // Both a null variant and an invalid, default-constructed one bind as SQL NULL.
    if (value.isNull() || !value.isValid()) return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
        case QMetaType::Bool:
            return sqlite3_bind_int64(statement, index, value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        case QMetaType::ULongLong: {
            const qulonglong v = value.toULongLong();
            // Values above 9223372036854775807 do not fit SQLite's signed 64-bit integer, so they
            // are refused instead of wrapping to a negative number.
            if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                throw DatabaseError(QStringLiteral("Nilai parameter terlalu besar."));
            }
            return sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(v));
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(statement, index, value.toDouble());
        case QMetaType::QByteArray:
            return bind_bytes(statement, index, value.toByteArray());
        case QMetaType::QDateTime:
            // Date-times are stored as UTC text with second precision, so milliseconds are
            // dropped.
            return bind_text(statement, index,
                             value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        case QMetaType::QDate:
            // Dates bind as ISO text in yyyy-MM-dd form.
            return bind_text(statement, index, value.toDate().toString(Qt::ISODate));
        case QMetaType::QString:
        case QMetaType::QChar:
            return bind_text(statement, index, value.toString());
        default:
            throw DatabaseError(QStringLiteral("Tipe parameter tidak didukung: %1")
                                    .arg(QString::fromLatin1(value.typeName())));
    }
}

}  // namespace

int SqlValue::bind(sqlite3_stmt* statement, int index) const {
    switch (kind_) {
        case Kind::Null:
            return sqlite3_bind_null(statement, index);
        case Kind::Integer:
            return sqlite3_bind_int64(statement, index, integer_);
        case Kind::Real:
            return sqlite3_bind_double(statement, index, real_);
        case Kind::Text:
            return bind_text(statement, index, *text_);
        case Kind::Blob:
            return bind_bytes(statement, index, *bytes_);
        case Kind::Variant:
            return bind_variant(statement, index, *variant_);
    }
    // This line runs only if kind_ holds a value outside the enumeration, and the case is reported
    // with SQLite's misuse code.
    return SQLITE_MISUSE;
}

}  // namespace talvor
