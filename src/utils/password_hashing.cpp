/*
 * Creates and checks salted scrypt hashes stored as seven '$'-separated fields, plus unsalted
 * SHA-256 hex digests. make_scrypt_hash draws a random salt, derives a key through OpenSSL with
 * the default parameters and writes scheme, version, n, r, p, salt and key.
 * is_well_formed_scrypt_hash and verify_scrypt_hash both go through parse_scrypt_hash, which
 * refuses any field or bound violation before deriving. Each derivation runs in derive, which
 * bumps a process-wide counter, and key and digest comparisons use constant_time_equal.
 */
#include "utils/password_hashing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QStringList>
#include <array>
#include <atomic>
#include <optional>

#include "utils/errors.h"

namespace talvor::password_hashing {
namespace {

constexpr char kVersionField[] = "v=1";

// Relaxed ordering is enough because the counter only tallies calls and orders no other memory.
std::atomic<std::uint64_t> derivations{0};

bool is_power_of_two(std::uint64_t value) {
    // Zero is excluded by hand since 0 & (0 - 1) is 0; 16384 & 16383 is 0, while 12 & 11 is 8.
    return value != 0 && (value & (value - 1)) == 0;
}

// Plain ASCII digits only, at most ten of them: no sign, blank or exponent sneaks a number through.
std::optional<std::uint64_t> parse_count(QStringView text) {
    // Ten digits reach at most 9999999999, so value * 10 + digit cannot overflow the 64-bit value.
    if (text.isEmpty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(ch.unicode() - u'0');
    }
    return value;
}

// Fields 3 to 5: "n=", "r=" and "p=" pairs, each exactly once, in any order.
std::optional<ScryptParameters> parse_parameters(const QStringList& fields) {
    std::array<std::optional<std::uint64_t>, 3> values;  // n, r, p
    // Indices 2 to 4 exist because the caller has already checked for seven fields. A repeated or
    // unknown name is refused, so three accepted fields fill all three slots and the dereferences
    // at the end hold.
    for (int i = 2; i <= 4; ++i) {
        const QString& field = fields.at(i);
        const qsizetype eq = field.indexOf(u'=');
        if (eq < 0) return std::nullopt;
        const QStringView name = QStringView(field).left(eq);
        const int slot = name == u"n" ? 0 : name == u"r" ? 1 : name == u"p" ? 2 : -1;
        if (slot < 0 || values[static_cast<std::size_t>(slot)]) return std::nullopt;
        values[static_cast<std::size_t>(slot)] = parse_count(QStringView(field).mid(eq + 1));
        if (!values[static_cast<std::size_t>(slot)]) return std::nullopt;
    }
    return ScryptParameters{*values[0], *values[1], *values[2]};
}

bool derive(const QByteArray& secret, const QByteArray& salt, const ScryptParameters& parameters,
            QByteArray& key) {
    // Counted before the call, so a failing derivation still counts.
    derivations.fetch_add(1, std::memory_order_relaxed);
    // The output length is key.size(), so callers size the key first; OpenSSL refuses parameters
    // whose memory would exceed kMaxMemBytes.
    return EVP_PBE_scrypt(secret.constData(), static_cast<std::size_t>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<std::size_t>(salt.size()), parameters.n, parameters.r, parameters.p,
                          kMaxMemBytes, reinterpret_cast<unsigned char*>(key.data()),
                          static_cast<std::size_t>(key.size())) == 1;
}

QByteArray random_bytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw RuntimeError(QStringLiteral("Sumber acak kriptografis tidak tersedia."));
    }
    return bytes;
}

}  // namespace

std::uint64_t derivation_count() {
    return derivations.load(std::memory_order_relaxed);
}

bool parameters_within_bounds(const ScryptParameters& parameters) {
    const auto [n, r, p] = parameters;
    if (n < 2 || !is_power_of_two(n)) return false;
    // r and p of at least 1 keep the later divisor r·p nonzero. The n < 2^(16·r) test that follows
    // only runs while 16·r < 64, since a shift by 64 or more is undefined and such a bound exceeds
    // any 64-bit n anyway. With r = 1, n must stay below 65536.
    if (r < 1 || r > kMaxR || p < 1 || p > kMaxP || r * p > kMaxRTimesP) return false;
    // OpenSSL's own limit on the cost for a block size: n < 2^(16·r).
    if (16 * r < 64 && n >= (std::uint64_t{1} << (16 * r))) return false;
    // r·p <= 16 here, so the products below cannot overflow once n is bounded.
    if (n > kMaxWork / (r * p)) return false;
    // The defaults n = 16384, r = 8, p = 1 need 1024 · 16386 + 1024 = 16780288 bytes, under the
    // 17825792 of kMaxMemBytes.
    const std::uint64_t memory = 128 * r * (n + 2) + 128 * r * p;
    return memory <= kMaxMemBytes;
}

QString make_scrypt_hash(const char* scheme, const QByteArray& secret) {
    const QByteArray salt = random_bytes(kSaltBytes);
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // ScryptParameters{} holds the same kScrypt constants written out below, so the stored fields
    // describe the derivation actually run.
    if (!derive(secret, salt, ScryptParameters{}, key)) {
        throw RuntimeError(QStringLiteral("Hash password gagal dibuat."));
    }
    return QStringList{QString::fromLatin1(scheme),          QString::fromLatin1(kVersionField),
                       QStringLiteral("n=%1").arg(kScryptN), QStringLiteral("r=%1").arg(kScryptR),
                       QStringLiteral("p=%1").arg(kScryptP), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(u'$');
}

QString random_token(int bytes) {
    // 32 bytes become 43 characters with no '=' padding.
    return QString::fromLatin1(
        random_bytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

namespace {

struct ParsedScryptHash {
    ScryptParameters parameters;
    QByteArray salt;
    QByteArray key;
};

// Every rule a stored hash must meet before a single byte is derived.
std::optional<ParsedScryptHash> parse_scrypt_hash(const char* scheme, const QString& stored) {
    const QStringList fields = stored.split(u'$');
    // The scheme must match exactly, so a "scrypt" hash never passes as "scrypt-pin" or the
    // reverse.
    if (fields.size() != 7 || fields.at(0) != QLatin1String(scheme) ||
        fields.at(1) != QLatin1String(kVersionField)) {
        return std::nullopt;
    }
    const std::optional<ScryptParameters> parameters = parse_parameters(fields);
    if (!parameters || !parameters_within_bounds(*parameters)) return std::nullopt;
    ParsedScryptHash parsed{*parameters, {}, {}};
    if (!decode_strict_base64(fields.at(5), parsed.salt) || !decode_strict_base64(fields.at(6), parsed.key))
        return std::nullopt;
    if (parsed.salt.size() < kMinSaltBytes || parsed.salt.size() > kMaxSaltBytes) return std::nullopt;
    if (parsed.key.size() < kMinKeyBytes || parsed.key.size() > kMaxKeyBytes) return std::nullopt;
    return parsed;
}

}  // namespace

bool is_well_formed_scrypt_hash(const char* scheme, const QString& stored) {
    return parse_scrypt_hash(scheme, stored).has_value();
}

bool verify_scrypt_hash(const char* scheme, const QByteArray& secret, const QString& stored) {
    const std::optional<ParsedScryptHash> parsed = parse_scrypt_hash(scheme, stored);
    if (!parsed) return false;
    // Sized to the stored key, so hashes with any allowed key length verify; a failed derivation
    // yields false instead of throwing.
    QByteArray actual(parsed->key.size(), '\0');
    if (!derive(secret, parsed->salt, parsed->parameters, actual)) return false;
    return constant_time_equal(actual, parsed->key);
}

bool decode_strict_base64(const QString& text, QByteArray& out) {
    if (text.size() % 4 != 0) return false;
    for (const QChar ch : text) {
        // Only ASCII goes on, so toLatin1 below sees only characters it maps one to one.
        if (ch.unicode() > 0x7f) return false;
    }
    const QByteArray ascii = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding catches what the decoder tolerates: stray padding, non-zero trailing bits.
    if (!decoded || decoded.decoded.toBase64() != ascii) return false;
    out = std::move(decoded.decoded);
    return true;
}

QString sha256_hex(const QByteArray& data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // For SHA-256 length is set to 32, and toHex gives 64 lower-case digits.
    if (EVP_Digest(data.constData(), static_cast<std::size_t>(data.size()), digest.data(), &length,
                   EVP_sha256(), nullptr) != 1) {
        throw RuntimeError(QStringLiteral("SHA-256 gagal dihitung."));
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(length)).toHex());
}

bool is_legacy_hash(const QString& stored) {
    if (stored.size() != 64) return false;
    for (const QChar ch : stored) {
        const char16_t c = ch.unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) return false;
    }
    return true;
}

bool verify_legacy_hash(const QByteArray& secret, const QString& stored) {
    if (!is_legacy_hash(stored)) return false;
    // Lowering the stored digest lets an upper-case legacy hash match the lower-case output of
    // sha256_hex.
    return constant_time_equal(sha256_hex(secret).toLatin1(), stored.toLower().toLatin1());
}

bool constant_time_equal(const QByteArray& a, const QByteArray& b) {
    // Only equal lengths reach CRYPTO_memcmp, whose running time does not depend on where the
    // bytes differ.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<std::size_t>(a.size())) == 0;
}

}  // namespace talvor::password_hashing
