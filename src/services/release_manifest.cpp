/*
 * Checks a downloaded release manifest before any update is trusted. read_envelope splits the
 * document into a payload object and a 64-byte signature. verify_signature rebuilds the payload's
 * canonical bytes with canonical_json and checks them against an Ed25519 PEM key.
 * validate_manifest then checks each field against the running BuildIdentity and decides
 * update_available by comparing VersionKeys. Every failure is thrown as an UpdateError rather than
 * returned, so a ReleaseManifest coming back means all of validate_manifest's checks passed.
 */
#include "services/release_manifest.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>

#include "utils/errors.h"

namespace talvor::release {
namespace {

using namespace Qt::Literals::StringLiterals;

// The one message for every envelope, canonical-form and signature failure, so those steps never
// tell the caller which of them failed.
const QString kUnchecked = u"Informasi update belum dapat diperiksa."_s;

// A JSON whole number, as the manifest's numbers must be (not a string, not a fraction).
std::optional<std::int64_t> whole_number(const QJsonValue& value) {
    // A JSON number arrives as a double, and strings, booleans and absent values are refused here.
    // The bound is 2^53 − 1, the largest magnitude at which every whole double is exact, which
    // also keeps the cast below within int64. So 3.0 gives 3, while 3.5, NaN and 1e300 give
    // nothing.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9007199254740991.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

// Strips leading zeros but keeps the last digit: "007" gives "7" and "000" gives "0". Equal
// numbers therefore always have equal digit strings.
QString without_leading_zeros(const QString& digits) {
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits.at(first) == u'0') ++first;
    return digits.mid(first);
}

// Compares digit strings that have no leading zeros as numbers. A longer string is the larger
// number ("10" after "9"), and strings of one length compare character by character, which for
// digits is numeric order.
int compare_numbers(const QString& a, const QString& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

void append_string(QByteArray& out, const QString& text) {
    out.append('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"':
                out.append("\\\"");
                break;
            case u'\\':
                out.append("\\\\");
                break;
            case u'\n':
                out.append("\\n");
                break;
            case u'\r':
                out.append("\\r");
                break;
            case u'\t':
                out.append("\\t");
                break;
            case u'\b':
                out.append("\\b");
                break;
            case u'\f':
                out.append("\\f");
                break;
            default:
                if (u < 0x20) {
                    out.append(QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0')).toLatin1());
                } else {
                    out.append(QString(c).toUtf8());
                }
        }
    }
    out.append('"');
}

// Declared ahead because objects and values recurse into each other.
void append_value(QByteArray& out, const QJsonValue& value, int depth);

void append_object(QByteArray& out, const QJsonObject& object, int depth) {
    QStringList keys = object.keys();
    // By code point, as the signing side sorts.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    out.append('{');
    bool first = true;
    for (const QString& key : keys) {
        if (!first) out.append(',');
        first = false;
        append_string(out, key);
        out.append(':');
        // The child value goes one level deeper, so the depth limit in append_value counts object
        // nesting as well as array nesting.
        append_value(out, object.value(key), depth + 1);
    }
    out.append('}');
}

void append_value(QByteArray& out, const QJsonValue& value, int depth) {
    // Refusing nesting past 64 levels bounds the recursion on deeply nested input; the refusal
    // uses the shared unchecked message.
    if (depth > 64) throw UpdateError(kUnchecked);
    switch (value.type()) {
        case QJsonValue::Null:
            out.append("null");
            break;
        case QJsonValue::Bool:
            out.append(value.toBool() ? "true" : "false");
            break;
        case QJsonValue::Double: {
            // Only whole numbers have one written form the signing side shares.
            const std::optional<std::int64_t> number = whole_number(value);
            if (!number) throw UpdateError(kUnchecked);
            out.append(QByteArray::number(static_cast<qint64>(*number)));
            break;
        }
        case QJsonValue::String:
            append_string(out, value.toString());
            break;
        case QJsonValue::Array: {
            out.append('[');
            const QJsonArray array = value.toArray();
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (i > 0) out.append(',');
                append_value(out, array.at(i), depth + 1);
            }
            out.append(']');
            break;
        }
        case QJsonValue::Object:
            append_object(out, value.toObject(), depth);
            break;
        // Undefined has no JSON form to write, so it fails like any other value the canonical form
        // cannot hold.
        case QJsonValue::Undefined:
            throw UpdateError(kUnchecked);
    }
}

// Deleters for std::unique_ptr, so every OpenSSL object made in verify_signature is freed on each
// throw as well as on success.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};


}  // namespace

// Example: "1.02.3-rc4" gives parts 1, 2, 3, 2, 4 and "1.2.3" gives 1, 2, 3, 3, 0. A release
// candidate therefore sorts before its plain release, and the leading zero makes no difference.
// The pattern is anchored with \A and \z, so trailing text such as "1.2.3x" is refused.
std::optional<VersionKey> version_key(const QString& text) {
    static const QRegularExpression pattern(
        uR"(\A([0-9]+)\.([0-9]+)\.([0-9]+)(?:-(rc|beta|alpha)([0-9]+))?\z)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    VersionKey key;
    for (int group = 1; group <= 3; ++group) key.parts.append(without_leading_zeros(match.captured(group)));
    const QString stage = match.captured(4);
    // A plain release has no stage capture and takes 3, above every pre-release stage; its serial
    // is 0 because it has none.
    key.parts.append(stage == u"alpha"_s ? u"0"_s : stage == u"beta"_s ? u"1"_s : stage == u"rc"_s ? u"2"_s : u"3"_s);
    key.parts.append(stage.isEmpty() ? u"0"_s : without_leading_zeros(match.captured(5)));
    return key;
}

std::optional<VersionKey> build_key(const QString& text) {
    // An empty key: compare_keys puts it before any key with parts, since a shorter key that
    // matches as far as it goes sorts first.
    if (text == u"dev"_s) return VersionKey{};  // before every build
    static const QRegularExpression pattern(uR"(\A[0-9]+(?:\.[0-9]+)*\z)"_s);
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    VersionKey key;
    // Example: "5.02" gives parts 5, 2 and sorts after "5", because the longer key wins when the
    // shared parts are equal.
    for (const QString& group : text.split(u'.')) key.parts.append(without_leading_zeros(group));
    return key;
}

int compare_keys(const VersionKey& a, const VersionKey& b) {
    const qsizetype common = std::min(a.parts.size(), b.parts.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const int order = compare_numbers(a.parts.at(i), b.parts.at(i)); order != 0) return order < 0 ? -1 : 1;
    }
    // Once the shared parts match, the shorter key is the lower one. Version keys always have five
    // parts, so between versions only the numbers decide.
    if (a.parts.size() == b.parts.size()) return 0;
    return a.parts.size() < b.parts.size() ? -1 : 1;
}

// The exact bytes the signature covers. Any change in key order, spacing or escaping here would
// make every correctly signed manifest fail to verify.
QByteArray canonical_json(const QJsonObject& object) {
    QByteArray out;
    append_object(out, object, 0);
    return out;
}

// Only the JSON syntax, the top-level object, the payload's type and the signature's form are
// checked here; the payload's fields are left to validate_manifest.
Envelope read_envelope(const QByteArray& document) {
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) throw UpdateError(kUnchecked);
    const QJsonObject envelope = json.object();
    const QJsonValue payload = envelope.value(u"payload"_s);
    const QJsonValue signature = envelope.value(u"signature"_s);
    if (!payload.isObject() || !signature.isString()) throw UpdateError(kUnchecked);
    const QByteArray encoded = signature.toString().toLatin1();
    static const QRegularExpression url_safe(uR"(\A[A-Za-z0-9_-]+\z)"_s);
    // The signature must be unpadded URL-safe base64. The pattern refuses "=", "+", "/" and blanks
    // before decoding, and AbortOnBase64DecodingErrors refuses anything the decoder still rejects.
    if (!url_safe.match(signature.toString()).hasMatch()) throw UpdateError(kUnchecked);
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                     QByteArray::AbortOnBase64DecodingErrors);
    // Ed25519 signatures are exactly 64 bytes, so any other length cannot verify and is refused
    // before the key is even loaded.
    if (!decoded || decoded.decoded.size() != 64) throw UpdateError(kUnchecked);
    return {payload.toObject(), decoded.decoded};
}

void verify_signature(const Envelope& envelope, const QByteArray& public_key_pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(public_key_pem.constData(), static_cast<int>(public_key_pem.size())));
    if (!bio) throw UpdateError(kUnchecked);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Any other key type is refused even when it parses, so a PEM key of another algorithm is
    // never used to verify.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) throw UpdateError(kUnchecked);
    const QByteArray message = canonical_json(envelope.payload);
    std::unique_ptr<EVP_MD_CTX, MdFree> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null digest type. It also verifies in a single
    // EVP_DigestVerify call over the whole message rather than through update steps.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        throw UpdateError(kUnchecked);
    }
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(envelope.signature.constData()),
        static_cast<size_t>(envelope.signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
        static_cast<size_t>(message.size()));
    // EVP_DigestVerify returns 1 only for a good signature; 0 for a bad one and negative values
    // for errors both throw.
    if (verified != 1) throw UpdateError(kUnchecked);
}

// StrictMode refuses addresses the lenient parser would repair. A host is required too, so an
// https address with no host is refused.
void require_https(const QString& address, const QString& label) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty()) {
        throw UpdateError(label + u" HTTPS belum dikonfigurasi."_s);
    }
}

// All fields are read and type-checked first under one shared message. The remaining checks then
// run in a fixed order, so the message the user sees belongs to the first check that fails.
ReleaseManifest validate_manifest(const QJsonObject& payload, const BuildIdentity& build) {
    const QString incomplete = u"Manifest release tidak lengkap."_s;
    for (const QString& field : {u"product"_s, u"version"_s, u"build"_s, u"channel"_s, u"key_id"_s, u"published_at"_s,
                                 u"download_url"_s, u"sha256"_s, u"release_notes"_s}) {
        if (!payload.value(field).isString()) throw UpdateError(incomplete);
    }
    if (!payload.value(u"published"_s).isBool()) throw UpdateError(incomplete);
    const std::optional<std::int64_t> size = whole_number(payload.value(u"size"_s));
    const std::optional<std::int64_t> minimum = whole_number(payload.value(u"minimum_schema"_s));
    const std::optional<std::int64_t> maximum = whole_number(payload.value(u"maximum_schema"_s));
    if (!size || !minimum || !maximum) throw UpdateError(incomplete);

    ReleaseManifest manifest;
    manifest.product = payload.value(u"product"_s).toString();
    manifest.version = payload.value(u"version"_s).toString();
    manifest.build = payload.value(u"build"_s).toString();
    manifest.channel = payload.value(u"channel"_s).toString();
    manifest.key_id = payload.value(u"key_id"_s).toString();
    manifest.published = payload.value(u"published"_s).toBool();
    manifest.published_at = payload.value(u"published_at"_s).toString();
    manifest.download_url = payload.value(u"download_url"_s).toString();
    manifest.size = *size;
    manifest.sha256 = payload.value(u"sha256"_s).toString();
    manifest.minimum_schema = *minimum;
    manifest.maximum_schema = *maximum;
    manifest.release_notes = payload.value(u"release_notes"_s).toString();

    if (manifest.product != build.product) throw UpdateError(u"Manifest bukan untuk TALVOR POS."_s);
    // An empty key_id in the build rejects every manifest, even one whose key_id is also empty.
    if (build.key_id.isEmpty() || manifest.key_id != build.key_id) {
        throw UpdateError(u"Key ID release tidak sesuai build aplikasi."_s);
    }
    if (manifest.channel != build.channel) throw UpdateError(u"Channel update tidak sesuai."_s);
    if (!manifest.published) throw UpdateError(u"Release belum dipublikasikan."_s);
    require_https(manifest.download_url, u"Download update"_s);
    // The release's schema range must overlap the build's. For example, a build taking schemas 3
    // to 5 refuses a release needing minimum 6 and a release supporting at most 2.
    if (manifest.minimum_schema > build.max_schema) {
        throw UpdateError(u"Update membutuhkan schema yang belum didukung."_s);
    }
    if (manifest.maximum_schema < build.min_schema) {
        throw UpdateError(u"Update tidak mendukung database aplikasi ini."_s);
    }
    const std::optional<VersionKey> offered = version_key(manifest.version);
    if (!offered) throw UpdateError(u"Versi release tidak valid."_s);
    const std::optional<VersionKey> offered_build = build_key(manifest.build);
    // build_key accepts "dev" as the lowest build, but a release may not carry it.
    if (!offered_build || manifest.build == u"dev"_s) throw UpdateError(u"Build release tidak valid."_s);
    const std::optional<VersionKey> current = version_key(build.version);
    const std::optional<VersionKey> current_build = build_key(build.build);
    if (!current || !current_build) throw UpdateError(u"Versi release tidak valid."_s);
    // Only the version decides a downgrade. With equal versions the build decides whether anything
    // is offered: a higher build sets update_available, while a lower or equal one leaves it false
    // without an error.
    const int order = compare_keys(*offered, *current);
    if (order < 0) throw UpdateError(u"Downgrade aplikasi ditolak."_s);
    manifest.update_available = order > 0 || compare_keys(*offered_build, *current_build) > 0;
    // The checksum must be exactly 64 hex digits in either case; only its form is checked here.
    static const QRegularExpression hex(uR"(\A[0-9A-Fa-f]{64}\z)"_s);
    if (!hex.match(manifest.sha256).hasMatch()) throw UpdateError(u"Checksum release tidak valid."_s);
    if (manifest.size <= 0) throw UpdateError(u"Ukuran installer tidak valid."_s);
    return manifest;
}

// Numbers go in as doubles because that is how QJsonObject stores JSON numbers; values that passed
// whole_number when read fit exactly. update_available is left out because it is not a payload
// field.
QJsonObject payload_of(const ReleaseManifest& manifest) {
    return QJsonObject{
        {u"product"_s, manifest.product},
        {u"version"_s, manifest.version},
        {u"build"_s, manifest.build},
        {u"channel"_s, manifest.channel},
        {u"key_id"_s, manifest.key_id},
        {u"published"_s, manifest.published},
        {u"published_at"_s, manifest.published_at},
        {u"download_url"_s, manifest.download_url},
        {u"size"_s, static_cast<double>(manifest.size)},
        {u"sha256"_s, manifest.sha256},
        {u"minimum_schema"_s, static_cast<double>(manifest.minimum_schema)},
        {u"maximum_schema"_s, static_cast<double>(manifest.maximum_schema)},
        {u"release_notes"_s, manifest.release_notes},
    };
}

// Version and build are joined with '-' after the fixed prefix; download_name differs only in
// ending with .download instead of .exe.
QString installer_name(const QString& version, const QString& build) {
    return u"TALVOR-POS-Setup-"_s + version + u'-' + build + u"-x64.exe"_s;
}

QString download_name(const QString& version, const QString& build) {
    return u"TALVOR-POS-Setup-"_s + version + u'-' + build + u"-x64.download"_s;
}

}  // namespace talvor::release
