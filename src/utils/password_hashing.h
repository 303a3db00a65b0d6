#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Salted scrypt hashes in the seven-field text form "<scheme>$v=1$n=..$r=..$p=..$<salt>$<key>"
// (salt and key in standard Base64 with padding), shared by login passwords ("scrypt") and
// supervisor PINs ("scrypt-pin"), plus the unsalted SHA-256 hex digests of earlier releases.
namespace talvor::password_hashing {

inline constexpr char kPasswordScheme[] = "scrypt";
inline constexpr char kPinScheme[] = "scrypt-pin";

// Parameters of every new hash.
inline constexpr std::uint64_t kScryptN = 16384;
inline constexpr std::uint64_t kScryptR = 8;
inline constexpr std::uint64_t kScryptP = 1;
inline constexpr int kSaltBytes = 16;
inline constexpr int kKeyBytes = 32;

// What a stored hash may ask for. The numbers come from the database, so anything outside these
// bounds is refused before a single byte is derived: huge costs would freeze or exhaust the
// workstation, an empty key would "match" through a zero-length comparison, and parameters that
// OpenSSL refuses would make a hash look usable when it can never verify.
inline constexpr int kMinSaltBytes = 16;
inline constexpr int kMaxSaltBytes = 64;
inline constexpr int kMinKeyBytes = 16;
inline constexpr int kMaxKeyBytes = 64;
inline constexpr std::uint64_t kMaxR = 16;
inline constexpr std::uint64_t kMaxP = 16;
inline constexpr std::uint64_t kMaxRTimesP = 16;
// n·r·p, proportional to the time of one derivation. Held at the cost of the parameters written
// today: on the shop's workstation that already takes a good part of a second under load, and every
// failed PIN or password check pays it in full.
inline constexpr std::uint64_t kMaxWork = kScryptN * kScryptR * kScryptP;
// Memory handed to OpenSSL as maxmem. A derivation needs 128·r·(n + 2) + 128·r·p bytes; at the work
// bound that is just over 16 MiB.
inline constexpr std::uint64_t kMaxMemBytes = std::uint64_t{17} * 1024 * 1024;

struct ScryptParameters {
    std::uint64_t n = kScryptN;
    std::uint64_t r = kScryptR;
    std::uint64_t p = kScryptP;
};

// True when OpenSSL can derive with the parameters under kMaxMemBytes and they lie inside the bounds
// above: n a power of two above 1 and below 2^(16·r), r, p and r·p bounded, n·r·p <= kMaxWork.
bool parameters_within_bounds(const ScryptParameters& parameters);

// How many scrypt derivations this process has run. Lets tests see that a check did the full work
// whatever the outcome, without measuring time.
std::uint64_t derivation_count();

// A new hash of `secret` under `scheme` with a fresh random salt and the default parameters.
// Throws RuntimeError when the random source or the derivation fails.
QString make_scrypt_hash(const char* scheme, const QByteArray& secret);

// `bytes` fresh random bytes as URL-safe Base64 without padding, for session ids and one-time
// tokens. Throws RuntimeError when the random source fails.
QString random_token(int bytes = 32);

// Whether `stored` is a well-formed hash of `scheme` within the bounds, without deriving anything.
bool is_well_formed_scrypt_hash(const char* scheme, const QString& stored);

// Whether `stored` is a well-formed hash of `scheme` within the bounds whose key matches `secret`
// (constant-time comparison). Never throws; anything malformed is simply false.
bool verify_scrypt_hash(const char* scheme, const QByteArray& secret, const QString& stored);

// Base64 that is exactly the canonical encoding of its bytes: the alphabet, correct padding, and
// nothing else. Returns false for anything else.
bool decode_strict_base64(const QString& text, QByteArray& out);

// Lower-case hex SHA-256 of the bytes.
QString sha256_hex(const QByteArray& data);
// Exactly 64 hexadecimal digits, either letter case.
bool is_legacy_hash(const QString& stored);
// SHA-256 of `secret` against a legacy hash, case-insensitively and in constant time.
bool verify_legacy_hash(const QByteArray& secret, const QString& stored);

bool constant_time_equal(const QByteArray& a, const QByteArray& b);

}  // namespace talvor::password_hashing
