#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "models/user_model.h"
#include "utils/errors.h"
#include "utils/password_hashing.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

namespace hashing = password_hashing;

// Known answer computed independently: scrypt("rahasia-123", salt 00..0f, n=1024, r=8, p=1, 32 bytes).
const QString kSalt = u"AAECAwQFBgcICQoLDA0ODw=="_s;
const QString kKey = u"uv6daeKmdBUaiK+U/e8i7HAIysIr50D3X5kEA3i/x2w="_s;
const QString kKnownHash = u"scrypt$v=1$n=1024$r=8$p=1$"_s + kSalt + u"$"_s + kKey;
const QString kPassword = u"rahasia-123"_s;

TEST(PasswordHash, NewHashHasTheSevenFieldFormAndVerifies) {
    const QString stored = UserModel::hash_password(kPassword);
    const QStringList fields = stored.split(u'$');
    ASSERT_EQ(fields.size(), 7) << stored.toStdString();
    EXPECT_EQ(fields.mid(0, 5), (QStringList{u"scrypt"_s, u"v=1"_s, u"n=16384"_s, u"r=8"_s, u"p=1"_s}));
    QByteArray salt;
    QByteArray key;
    ASSERT_TRUE(hashing::decode_strict_base64(fields[5], salt));
    ASSERT_TRUE(hashing::decode_strict_base64(fields[6], key));
    EXPECT_EQ(salt.size(), 16);
    EXPECT_EQ(key.size(), 32);

    EXPECT_TRUE(UserModel::verify_password(kPassword, stored));
    EXPECT_FALSE(UserModel::verify_password(u"rahasia-124"_s, stored));
    // A fresh salt every time: the same password never gives the same text.
    EXPECT_NE(UserModel::hash_password(kPassword), stored);
}

TEST(PasswordHash, StoredParametersAndKeyLengthAreHonoured) {
    struct Case {
        const char* label;
        QString password;
        QString stored;
    };
    const std::vector<Case> cases{
        {"known answer", kPassword, kKnownHash},
        {"parameters in another order", kPassword, u"scrypt$v=1$p=1$n=1024$r=8$"_s + kSalt + u"$"_s + kKey},
        // Non-ASCII password as UTF-8, 20-byte key, r·p = 6.
        {"utf-8 and short key", u"sandi-ÄÖ-🙂"_s,
         u"scrypt$v=1$n=16$r=2$p=3$"_s + kSalt + u"$EtnMEqkhz9qOsexpwT9f3OxY5cs="_s},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(UserModel::verify_password(c.password, c.stored)) << c.label;
    }
    // The same key under the PIN scheme is a PIN hash, never a password hash.
    QString pin_form = kKnownHash;
    pin_form.replace(0, 6, u"scrypt-pin"_s);
    EXPECT_TRUE(hashing::verify_scrypt_hash(hashing::kPinScheme, kPassword.toUtf8(), pin_form));
    EXPECT_FALSE(UserModel::verify_password(kPassword, pin_form));
}

TEST(PasswordHash, MalformedAndHostileStoredHashesNeverVerify) {
    const QString prefix = u"scrypt$v=1$"_s;
    const QString params = u"n=1024$r=8$p=1$"_s;
    const QString tail = kSalt + u"$"_s + kKey;
    struct Case {
        const char* label;
        QString stored;
    };
    const std::vector<Case> cases{
        {"empty", u""_s},
        {"plain text", kPassword},
        {"six fields", prefix + u"n=1024$r=8$"_s + tail},
        {"eight fields", kKnownHash + u"$x"_s},
        {"version 2", u"scrypt$v=2$"_s + params + tail},
        {"upper-case scheme", u"SCRYPT$v=1$"_s + params + tail},
        // An empty key would "match" through a zero-length comparison.
        {"empty key", prefix + params + kSalt + u"$"_s},
        // Prefixes of the real key: a derivation of that length would match them.
        {"8-byte key prefix", prefix + params + kSalt + u"$uv6daeKmdBU="_s},
        {"1-byte key prefix", prefix + params + kSalt + u"$ug=="_s},
        {"15-byte key prefix", prefix + params + kSalt + u"$uv6daeKmdBUaiK+U/e8i"_s},
        // Correct key for a 4-byte salt: refused only by the salt bound.
        {"short salt", prefix + params + u"AAECAw==$v8/owgvyaj4C+dpDLiVQbIogTJLMku9czzgN+DHyoKU="_s},
        {"empty salt", prefix + params + u"$"_s + kKey},
        {"n not a power of two", prefix + u"n=1000$r=8$p=1$"_s + tail},
        {"n huge", prefix + u"n=1073741824$r=8$p=1$"_s + tail},
        {"n just above the maximum", prefix + u"n=2097152$r=1$p=1$"_s + tail},
        {"n overflowing", prefix + u"n=18446744073709551616$r=8$p=1$"_s + tail},
        {"n one", prefix + u"n=1$r=8$p=1$"_s + tail},
        {"n zero", prefix + u"n=0$r=8$p=1$"_s + tail},
        {"r huge", prefix + u"n=1024$r=1000000$p=1$"_s + tail},
        {"p huge", prefix + u"n=1024$r=8$p=4294967295$"_s + tail},
        {"r·p too large", prefix + u"n=1024$r=16$p=2$"_s + tail},
        {"r zero", prefix + u"n=1024$r=0$p=1$"_s + tail},
        {"negative n", prefix + u"n=-1024$r=8$p=1$"_s + tail},
        {"signed n", prefix + u"n=+1024$r=8$p=1$"_s + tail},
        {"blank in n", prefix + u"n= 1024$r=8$p=1$"_s + tail},
        {"hex n", prefix + u"n=0x400$r=8$p=1$"_s + tail},
        {"n twice, p missing", prefix + u"n=1024$r=8$n=1024$"_s + tail},
        {"unknown parameter", prefix + u"n=1024$r=8$x=1$"_s + tail},
        {"parameter without value", prefix + u"n=$r=8$p=1$"_s + tail},
        {"parameter without name", prefix + u"=1024$r=8$p=1$"_s + tail},
        {"salt with a foreign character", prefix + params + u"AAECAwQFBgcICQoLDA0OD*==$"_s + kKey},
        {"salt without padding", prefix + params + u"AAECAwQFBgcICQoLDA0ODw$"_s + kKey},
        {"salt with stray bits", prefix + params + u"AAECAwQFBgcICQoLDA0ODx==$"_s + kKey},
        {"url-safe key", prefix + params + kSalt + u"$uv6daeKmdBUaiK-U_e8i7HAIysIr50D3X5kEA3i_x2w="_s},
        {"blank inside key", prefix + params + kSalt + u"$uv6daeKmdBUaiK+U/e8i7HAIysIr50D3X5kEA3i/x2w= "_s},
        {"non-ascii in key", prefix + params + kSalt + u"$uv6daeKmdBUaiK+U/e8i7HAIysIr50D3X5kEA3i/x2é="_s},
        {"64 characters but not hex", QString(63, u'a') + u"g"_s},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(UserModel::verify_password(kPassword, c.stored)) << c.label;
    }
}

// Whether OpenSSL itself takes the parameters under the memory the program hands it: with a null key
// EVP_PBE_scrypt only checks them.
bool openssl_accepts(std::uint64_t n, std::uint64_t r, std::uint64_t p) {
    return EVP_PBE_scrypt(nullptr, 0, nullptr, 0, n, r, p, hashing::kMaxMemBytes, nullptr, 0) == 1;
}

TEST(PasswordHash, CostBoundsAcceptOnlyWhatOpenSslComputesWithinTheWorkBound) {
    constexpr std::uint64_t k = 1024;
    struct Case {
        std::uint64_t n, r, p;
        bool openssl;   // what OpenSSL answers under the program's maxmem
        bool accepted;  // what the program accepts
    };
    const std::vector<Case> cases{
        // What the program writes, and other shapes of the same work.
        {16384, 8, 1, true, true},
        {32 * k, 4, 1, true, true},
        {64 * k, 2, 1, true, true},
        {8 * k, 16, 1, true, true},
        {32 * k, 1, 4, true, true},
        {8 * k, 1, 16, true, true},
        {2, 1, 1, true, true},
        {32 * k, 1, 1, true, true},
        // OpenSSL needs n < 2^(16·r): within the work bound, yet never derivable.
        {64 * k, 1, 1, false, false},
        {64 * k, 1, 2, false, false},
        {1024 * k, 1, 1, false, false},
        // Derivable, but more work than one check may cost.
        {16384, 8, 2, true, false},
        {16384, 4, 4, true, false},
        {32 * k, 1, 8, true, false},
        // Beyond the memory handed to OpenSSL (128·r·n bytes and a little more).
        {32 * k, 8, 1, false, false},
        {128 * k, 2, 1, false, false},
        {1024 * k, 8, 1, false, false},
        // Malformed for anyone.
        {16383, 8, 1, false, false},
        {1, 8, 1, false, false},
        {0, 8, 1, false, false},
        {16384, 0, 1, false, false},
        {16384, 8, 0, false, false},
        // OpenSSL takes these; the program bounds r, p and r·p.
        {1024, 17, 1, true, false},
        {1024, 1, 17, true, false},
        {1024, 16, 2, true, false},
        {std::uint64_t{1} << 63, 16, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n=" << c.n << " r=" << c.r << " p=" << c.p);
        EXPECT_EQ(openssl_accepts(c.n, c.r, c.p), c.openssl);
        EXPECT_EQ(hashing::parameters_within_bounds({c.n, c.r, c.p}), c.accepted);
        EXPECT_FALSE(c.accepted && !c.openssl) << "the table itself accepts what OpenSSL refuses";
    }
}

TEST(PasswordHash, HashWithParametersOpenSslRefusesIsNotWellFormed) {
    // n = 2^20 with r = 1 passed a bound on n and work alone; OpenSSL refuses it, so a PIN stored like
    // this would look set and never verify.
    const QString refused = u"scrypt-pin$v=1$n=1048576$r=1$p=1$"_s + kSalt + u"$"_s + kKey;
    EXPECT_FALSE(hashing::is_well_formed_scrypt_hash(hashing::kPinScheme, refused));
    EXPECT_FALSE(hashing::verify_scrypt_hash(hashing::kPinScheme, kPassword.toUtf8(), refused));

    // The largest accepted parameters really derive under the memory handed to OpenSSL.
    QByteArray key(32, '\0');
    const QByteArray salt = QByteArray::fromBase64(kSalt.toLatin1());
    for (const auto [n, r, p] : {std::array<std::uint64_t, 3>{16384, 8, 1}, {32768, 1, 4}, {8192, 1, 16}}) {
        SCOPED_TRACE(::testing::Message() << "n=" << n << " r=" << r << " p=" << p);
        ASSERT_TRUE(hashing::parameters_within_bounds({n, r, p}));
        EXPECT_EQ(EVP_PBE_scrypt("x", 1, reinterpret_cast<const unsigned char*>(salt.constData()),
                                 static_cast<std::size_t>(salt.size()), n, r, p, hashing::kMaxMemBytes,
                                 reinterpret_cast<unsigned char*>(key.data()), 32),
                  1);
    }
}

TEST(PasswordHash, LegacySha256Hashes) {
    const QString digest = u"ac6f127063202f868b736c6483e0befc08ba37be0aa4ddde7a5bff240fc86d82"_s;
    const QString password = u"sandi-ÄÖ-🙂"_s;
    EXPECT_TRUE(UserModel::is_legacy_hash(digest));
    EXPECT_TRUE(UserModel::is_legacy_hash(digest.toUpper()));
    EXPECT_TRUE(UserModel::verify_password(password, digest));
    EXPECT_TRUE(UserModel::verify_password(password, digest.toUpper()));
    EXPECT_FALSE(UserModel::verify_password(u"sandi-ÄÖ-🙃"_s, digest));
    for (const QString& other : {digest.left(63), digest + u"0"_s, u" "_s + digest.left(63), kKnownHash}) {
        EXPECT_FALSE(UserModel::is_legacy_hash(other)) << other.toStdString();
    }
}

TEST(PasswordRules, Validation) {
    struct Case {
        QString password;
        std::optional<QString> message;
    };
    const std::vector<Case> cases{
        {u""_s, UserModel::kEmptyPasswordMessage},
        {u"        "_s, UserModel::kEmptyPasswordMessage},
        {u"\t\n  \t\n  "_s, UserModel::kEmptyPasswordMessage},
        {u"1234567"_s, UserModel::kShortPasswordMessage},
        // Seven emoji are seven characters even though they are fourteen UTF-16 units.
        {u"🙂🙂🙂🙂🙂🙂🙂"_s, UserModel::kShortPasswordMessage},
        {u"12345678"_s, std::nullopt},
        {u"       a"_s, std::nullopt},  // blanks count towards the length
        {u"🙂🙂🙂🙂🙂🙂🙂🙂"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const Outcome result = UserModel::validate_password(c.password);
        EXPECT_EQ(result.ok, !c.message) << c.password.toStdString();
        EXPECT_EQ(result.message, c.message) << c.password.toStdString();
    }
    try {
        UserModel::hash_password(u"1234567"_s);
        ADD_FAILURE() << "a short password was hashed";
    } catch (const ValueError& error) {
        EXPECT_EQ(error.message(), UserModel::kShortPasswordMessage);
    }
}

TEST(PasswordRules, DefaultPasswordDenyList) {
    struct Case {
        QString username;
        QString password;
        bool is_default;
    };
    const std::vector<Case> cases{
        {u"admin"_s, u"admin123"_s, true},     {u" ADMIN "_s, u"admin123"_s, true},
        {u"admin"_s, u"admin"_s, true},        {u"admin"_s, u"12345678"_s, true},
        {u"kasir"_s, u"kasir123"_s, true},     {u"Kasir"_s, u"password"_s, true},
        {u"admin"_s, u"Admin123"_s, false},    {u"admin"_s, u"kasir123"_s, false},
        {u"kasir"_s, u"admin123"_s, false},    {u"budi"_s, u"admin123"_s, false},
        {u"admin"_s, u"rahasia-123"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserModel::is_default_password(c.username, c.password), c.is_default)
            << c.username.toStdString() << " / " << c.password.toStdString();
    }
}

}  // namespace
}  // namespace talvor
