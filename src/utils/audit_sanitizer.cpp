/*
 * Prepares values for the audit log. sanitize_audit_value drops entries whose keys look sensitive,
 * recursing through JSON objects and arrays and through variant maps, hashes and lists, and turns
 * other variant types into JSON numbers, booleans, text or null. canonical_audit_json writes a
 * JSON value as one deterministic text: keys in UTF-8 byte order, no whitespace, whole numbers
 * without a fraction. The same value therefore always gives the same text. sanitize_username
 * collapses whitespace and shortens the name without splitting a surrogate pair.
 */
#include "utils/audit_sanitizer.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "utils/time_utils.h"

namespace talvor {
namespace {

// Sensitive entries are left out entirely, not masked. Kept values are sanitised recursively, so
// nested objects and lists are cleaned too.
QJsonObject sanitize_object(const QJsonObject& object) {
    QJsonObject clean;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (is_sensitive_key(it.key())) continue;
        clean.insert(it.key(), sanitize_audit_value(it.value()));
    }
    return clean;
}

// Serves both QVariantMap and QVariantHash. Building a QJsonObject means the hash's iteration
// order has no effect on the result.
template <typename Map>
QJsonObject sanitize_variant_map(const Map& map) {
    QJsonObject clean;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (is_sensitive_key(it.key())) continue;
        clean.insert(it.key(), sanitize_audit_value(it.value()));
    }
    return clean;
}

// Fallback for variant types without a JSON form. Date-times go through to_db_string, and an
// invalid one becomes empty text. Dates become ISO text, and byte arrays are decoded as UTF-8.
// Anything convertible uses toString; anything else yields only its type name.
QString text_form(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QDateTime: {
            const QDateTime instant = value.toDateTime();
            return instant.isValid() ? to_db_string(instant) : QString();
        }
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate);
        case QMetaType::QByteArray:
            return QString::fromUtf8(value.toByteArray());
        default:
            break;
    }
    if (value.canConvert<QString>()) return value.toString();
    return QString::fromLatin1(value.typeName());
}

// JSON numbers: whole values as integers, the others in their shortest exact decimal form.
void append_number(QString& out, const QJsonValue& value) {
    const double number = value.toDouble();
    // NaN and infinities have no JSON form and are written as null.
    if (!std::isfinite(number)) {
        out += u"null";
        return;
    }
    if (std::trunc(number) == number) {
        // toInteger() keeps integers beyond 2^53 exact; the fallback marks values out of range.
        constexpr qint64 out_of_range = std::numeric_limits<qint64>::min();
        const qint64 whole = value.toInteger(out_of_range);
        // The fallback value is returned both on failure and for a real qint64 minimum; the second
        // test tells these apart. Example: 1e20 is whole but too large, so it falls through and is
        // written as "1e+20".
        if (whole != out_of_range || number == static_cast<double>(out_of_range)) {
            out += QString::number(whole);
            return;
        }
    }
    out += QString::number(number, 'g', QLocale::FloatingPointShortest);
}

void append_string(QString& out, const QString& text) {
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t code = ch.unicode();
        switch (code) {
            case u'"':
                out += u"\\\"";
                continue;
            case u'\\':
                out += u"\\\\";
                continue;
            case u'\n':
                out += u"\\n";
                continue;
            case u'\r':
                out += u"\\r";
                continue;
            case u'\t':
                out += u"\\t";
                continue;
            case u'\b':
                out += u"\\b";
                continue;
            case u'\f':
                out += u"\\f";
                continue;
            default:
                break;
        }
        bool escape = code < 0x20;
        // A valid high/low pair is copied unchanged and both units are consumed, so characters
        // outside the basic plane stay unescaped.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += ch;
            out += text.at(++i);
            continue;
        }
        // A lone surrogate has no UTF-8 form; the escape keeps it without corrupting the text.
        if (ch.isSurrogate()) escape = true;
        if (escape) {
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += u'"';
}

void append_value(QString& out, const QJsonValue& value);

void append_object(QString& out, const QJsonObject& object) {
    // UTF-8 byte order is code point order, which is how the keys must be sorted.
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    out += u'{';
    bool first = true;
    for (const QString& key : keys) {
        if (!first) out += u',';
        first = false;
        append_string(out, key);
        out += u':';
        append_value(out, object.value(key));
    }
    out += u'}';
}

// Writes exactly one JSON value for each case. Undefined is written as null, the same way
// sanitize_audit_value maps it.
void append_value(QString& out, const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Object:
            append_object(out, value.toObject());
            break;
        case QJsonValue::Array: {
            out += u'[';
            const QJsonArray array = value.toArray();
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (i > 0) out += u',';
                append_value(out, array.at(i));
            }
            out += u']';
            break;
        }
        case QJsonValue::String:
            append_string(out, value.toString());
            break;
        case QJsonValue::Double:
            append_number(out, value);
            break;
        case QJsonValue::Bool:
            out += value.toBool() ? u"true" : u"false";
            break;
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            out += u"null";
            break;
    }
}

}  // namespace

// Matches on substrings after trimming and lower-casing. Example: " Author" becomes "author",
// which contains "auth", so that key is treated as sensitive.
bool is_sensitive_key(QStringView key) {
    const QString name = key.trimmed().toString().toLower();
    return std::any_of(SENSITIVE_KEY_PARTS.begin(), SENSITIVE_KEY_PARTS.end(),
                       [&name](QStringView part) { return name.contains(part); });
}

// Strings, numbers, booleans and null pass through unchanged. Undefined becomes an explicit Null.
QJsonValue sanitize_audit_value(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Object:
            return sanitize_object(value.toObject());
        case QJsonValue::Array: {
            QJsonArray clean;
            for (const QJsonValue& item : value.toArray())
                clean.append(sanitize_audit_value(item));
            return clean;
        }
        case QJsonValue::Undefined:
            return QJsonValue(QJsonValue::Null);
        default:
            return value;
    }
}

QJsonValue sanitize_audit_value(const QVariant& value) {
    // Invalid or null variants become JSON null before the type is examined.
    if (!value.isValid() || value.isNull()) return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
        case QMetaType::QVariantMap:
            return sanitize_variant_map(value.toMap());
        case QMetaType::QVariantHash:
            return sanitize_variant_map(value.toHash());
        case QMetaType::QVariantList:
        // toList() gives one variant per string, so a QStringList comes back as an array of JSON
        // strings.
        case QMetaType::QStringList: {
            QJsonArray clean;
            for (const QVariant& item : value.toList())
                clean.append(sanitize_audit_value(item));
            return clean;
        }
        case QMetaType::QJsonValue:
            return sanitize_audit_value(value.toJsonValue());
        case QMetaType::QJsonObject:
            return sanitize_object(value.toJsonObject());
        case QMetaType::QJsonArray:
            return sanitize_audit_value(QJsonValue(value.toJsonArray()));
        case QMetaType::QString:
            return value.toString();
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
            return value.toLongLong();
        case QMetaType::ULongLong: {
            // Values above the qint64 maximum are kept as decimal text so no digits are lost.
            // Example: 18446744073709551615 is stored as that string.
            const qulonglong number = value.toULongLong();
            if (number <= static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                return static_cast<qint64>(number);
            }
            return QString::number(number);
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        default:
            // Every remaining type is turned into text by text_form.
            return text_form(value);
    }
}

QString canonical_audit_json(const QJsonValue& value) {
    QString out;
    append_value(out, value);
    return out;
}

QString sanitize_username(const QString& username) {
    const QString collapsed = username.simplified();
    // simplified() has already collapsed whitespace runs and trimmed the ends. The size test
    // counts UTF-16 units, so a name within the limit returns unchanged at once.
    if (collapsed.size() <= AUDIT_USERNAME_MAX_LENGTH) return collapsed;
    // Cut by characters, never through a surrogate pair.
    qsizetype end = 0;
    // Example: 119 letters followed by an emoji (two units) and more text. At count 119, end goes
    // from 119 to 121, the loop stops, and the emoji is kept whole within 120 characters.
    for (int count = 0; count < AUDIT_USERNAME_MAX_LENGTH && end < collapsed.size(); ++count) {
        end += (collapsed.at(end).isHighSurrogate() && end + 1 < collapsed.size() &&
                collapsed.at(end + 1).isLowSurrogate())
                   ? 2
                   : 1;
    }
    return collapsed.left(end);
}

}  // namespace talvor
