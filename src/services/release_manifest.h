#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The signed release manifest: reading the envelope, the canonical form its signature covers, the
// Ed25519 check, and the checks of its fields against this build. Pure functions of their input, so
// every one of them can be fed any bytes.
namespace talvor::release {

// What the program trusts about a release, after every check passed.
struct ReleaseManifest {
    QString product;
    QString version;
    QString build;
    QString channel;
    QString key_id;
    bool published = false;
    QString published_at;
    QString download_url;
    std::int64_t size = 0;
    QString sha256;
    std::int64_t minimum_schema = 0;
    std::int64_t maximum_schema = 0;
    QString release_notes;
    bool update_available = false;
};

// This build, as the checks see it.
struct BuildIdentity {
    QString product;
    QString version;
    QString build;  // "dev" is older than any build
    QString channel;
    QString key_id;  // the release key this build accepts; empty when none was provisioned
    int min_schema = 0;
    int max_schema = 0;
};

// (major, minor, patch, stage, serial): stage alpha 0, beta 1, rc 2, a plain release 3. The numbers
// are kept as digit strings without leading zeros, so no written number can overflow.
struct VersionKey {
    QStringList parts;
};
// Absent unless the whole text is a version ("1.2.3", "1.2.3-rc4").
std::optional<VersionKey> version_key(const QString& text);
// Absent unless the whole text is a build ("20260811", "20260811.2"); "dev" is the lowest build.
std::optional<VersionKey> build_key(const QString& text);
// Negative, zero or positive, numbers compared as numbers, a shorter key before a longer one it begins.
int compare_keys(const VersionKey& a, const VersionKey& b);

// JSON with sorted keys, "," and ":" without blanks, characters outside ASCII unescaped, UTF-8.
QByteArray canonical_json(const QJsonObject& object);

struct Envelope {
    QJsonObject payload;
    QByteArray signature;  // 64 bytes
};
// The envelope read from the manifest document; throws UpdateError on anything else.
Envelope read_envelope(const QByteArray& document);
// The Ed25519 signature of the payload's canonical form against the PEM public key; throws
// UpdateError when it does not verify or the key is not an Ed25519 key.
void verify_signature(const Envelope& envelope, const QByteArray& public_key_pem);

// The payload's checks in their fixed order, each with its own sentence (UpdateError); the manifest
// with update_available on success.
ReleaseManifest validate_manifest(const QJsonObject& payload, const BuildIdentity& build);

// The payload a manifest was read from, for checking it again.
QJsonObject payload_of(const ReleaseManifest& manifest);

// Accepted only with the scheme "https" and a host; otherwise UpdateError(label + " HTTPS belum
// dikonfigurasi.").
void require_https(const QString& address, const QString& label);

// The installer's name for a release, and the name it is written under while downloading.
QString installer_name(const QString& version, const QString& build);
QString download_name(const QString& version, const QString& build);

}  // namespace talvor::release
