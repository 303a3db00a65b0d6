/*
 * Tests the audit sanitiser and its canonical JSON writer. sanitize_audit_value drops each mapping
 * entry whose key is sensitive, at any depth and together with its whole subtree.
 * canonical_audit_json writes the result with keys sorted by code point, no whitespace, exact
 * integers and non-ASCII text unescaped. Conversion of QVariant values, is_sensitive_key on its
 * own, and the username snapshot that collapses whitespace and cuts by characters are checked as
 * well.
 */
#include "utils/audit_sanitizer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// A malformed fixture is reported as a failure without stopping the test; the null document then
// yields an empty object.
QJsonValue parse(const QString& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) ADD_FAILURE() << "bad fixture: " << json.toStdString();
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

struct StoredCase {
    const char* name;
    QString input;
    QString stored;
};

TEST(AuditSanitizerTest, StoredFormDropsSensitiveKeysAtAnyDepth) {
    // Keys are compared trimmed and in any letter case, and match when they contain a sensitive
    // word such as password, pin, salt, token, secret, credential or auth. That is why user_pin
    // and authorized_by_user_id go. A matching key removes its value even when the value is a list
    // or mapping.
    const StoredCase cases[] = {
        {"flat mapping, keys sorted, no blanks",
         uR"({"username": "budi", "password": "rahasia", "role": "kasir"})"_s,
         uR"({"role":"kasir","username":"budi"})"_s},
        {"mapping inside a list inside a mapping", uR"({"items": [{"pin": "123456", "qty": 2}]})"_s,
         uR"({"items":[{"qty":2}]})"_s},
        {"every sensitive part, any case, padded, as part of a longer key",
         uR"({"must_change_password": true, "user_pin": "1", "authorized_by_user_id": 5,
              " Password_Hash ": "h", "SALT": "s", "api_token": "t", "client_secret": "c",
              "credential_id": 1, "Auth": "x", "name": "kopi"})"_s,
         uR"({"name":"kopi"})"_s},
        {"a sensitive key drops its whole subtree; lists of lists recurse",
         uR"([[{"token": 1, "a": 1}], {"b": {"secret": {"x": 1}, "c": [1, {"pin": 0}]}}])"_s,
         uR"([[{"a":1}],{"b":{"c":[1,{}]}}])"_s},
        {"only keys are examined", uR"({"note": "password lupa, pin 1234"})"_s,
         uR"({"note":"password lupa, pin 1234"})"_s},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonical_audit_json(sanitize_audit_value(parse(c.input))), c.stored);
    }
}

TEST(AuditSanitizerTest, CanonicalJsonForm) {
    QJsonObject numbers;
    numbers.insert(u"big"_s, QJsonValue(qint64{9007199254740993}));  // 2^53 + 1 must not round
    numbers.insert(u"neg"_s, -3);
    numbers.insert(u"half"_s, 1.5);
    numbers.insert(u"whole_double"_s, 2.0);

    // The last two keys separate the orders: by code point U+FF5A comes before U+1F600. Comparing
    // UTF-16 units would put the emoji first, because its first unit is 0xD83D.
    const struct {
        const char* name;
        QJsonValue value;
        QString expected;
    } cases[] = {
        {"keys by code point: upper case before lower, non-ASCII last",
         parse(uR"({"b": 1, "a": 2, "B": 3, "é": 4, "z": 5, "😀": 6, "ｚ": 7})"_s),
         uR"({"B":3,"a":2,"b":1,"z":5,"é":4,"ｚ":7,"😀":6})"_s},
        {"non-ASCII written as is, control characters escaped",
         parse(uR"({"nama": "Kopi Susu ☕ é", "q": "a\"b\\c\n\t\u0001"})"_s),
         u"{\"nama\":\"Kopi Susu ☕ é\",\"q\":\"a\\\"b\\\\c\\n\\t\\u0001\"}"_s},
        {"numbers", numbers, uR"({"big":9007199254740993,"half":1.5,"neg":-3,"whole_double":2})"_s},
        {"scalars and empty containers", parse(uR"([true, false, null, "", {}, []])"_s),
         uR"([true,false,null,"",{},[]])"_s},
        {"top-level text", QJsonValue(u"teks"_s), uR"("teks")"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonical_audit_json(c.value), c.expected);
    }
}

TEST(AuditSanitizerTest, VariantValuesBecomeJsonAndOddTypesTheirTextForm) {
    // The date-time at +07:00 is written as 07:30, which is the UTC time of 14:30 at that offset,
    // with no zone suffix. A plain date becomes yyyy-MM-dd, an invalid QVariant becomes null, and
    // the nested supervisor_pin entry is dropped.
    const QVariantMap value{
        {u"at"_s, QDateTime(QDate(2025, 5, 5), QTime(14, 30), QTimeZone(7 * 3600))},
        {u"day"_s, QDate(2025, 5, 5)},
        {u"lines"_s, QVariantList{QVariantMap{{u"supervisor_pin"_s, u"1"_s}, {u"qty"_s, 2}}, 1.25, true}},
        {u"missing"_s, QVariant()},
        {u"password"_s, u"x"_s},
        {u"total"_s, qlonglong{15000}},
    };
    const QString expected =
        uR"({"at":"2025-05-05 07:30:00","day":"2025-05-05",)"_s
        uR"("lines":[{"qty":2},1.25,true],"missing":null,"total":15000})"_s;
    EXPECT_EQ(canonical_audit_json(sanitize_audit_value(QVariant(value))), expected);
}

TEST(AuditSanitizerTest, SensitiveKeys) {
    for (const QString& key :
         {u"password"_s, u"Must_Change_Password"_s, u" user_pin "_s, u"authorized_by_user_id"_s,
          u"refresh_token"_s, u"salt"_s, u"credential"_s, u"secret_answer"_s}) {
        EXPECT_TRUE(is_sensitive_key(key)) << key.toStdString();
    }
    // An empty key and user_id are not sensitive, so keys that only mention a user survive.
    for (const QString& key : {u"username"_s, u"role"_s, u"user_id"_s, u"qty"_s, u"amount"_s, QString()}) {
        EXPECT_FALSE(is_sensitive_key(key)) << key.toStdString();
    }
}

TEST(AuditSanitizerTest, UsernameSnapshot) {
    // Each emoji takes two UTF-16 units, so 200 of them fill 400 units. A 120-character cap keeps
    // 120 emoji, which is left(240) counted in units.
    QString emoji_name;
    for (int i = 0; i < 200; ++i)
        emoji_name += u"😀"_s;
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {u"  Budi   Santoso "_s, u"Budi Santoso"_s},
        {u"\tAni\n\r Dewi\u00a0"_s, u"Ani Dewi"_s},
        {QString(200, u'a'), QString(120, u'a')},
        // Cut by characters: 120 emoji, never half a surrogate pair.
        {emoji_name, emoji_name.left(240)},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitize_username(c.input), c.expected) << c.input.toStdString();
}

}  // namespace
}  // namespace talvor
