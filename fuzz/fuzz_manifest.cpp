// The update manifest on any bytes: the envelope, the canonical form of its payload, the signature
// check, the payload's fields, and the version and build strings.
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "services/release_manifest.h"

namespace {

// A valid Ed25519 public key that signed nothing the fuzzer can know.
const QByteArray kKey = QByteArrayLiteral(
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAL3zn/cIPk6bSM5ogPq7BtTEf70htwRpIFVQcG2BeB9A=\n"
    "-----END PUBLIC KEY-----\n");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvor::release;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const BuildIdentity build{QStringLiteral("TALVOR POS"), QStringLiteral("1.0.0-rc3"), QStringLiteral("dev"),
                              QStringLiteral("Release Candidate"), QStringLiteral("key"), 24, 25};
    try {
        const Envelope envelope = read_envelope(bytes);
        canonical_json(envelope.payload);
        try {
            verify_signature(envelope, kKey);
        } catch (const std::exception&) {
        }
        validate_manifest(envelope.payload, build);
    } catch (const std::exception&) {
    }
    const QString text = QString::fromUtf8(bytes);
    const auto version = version_key(text);
    const auto build_number = build_key(text);
    if (version && build_number) compare_keys(*version, *build_number);
    try {
        require_https(text, QStringLiteral("Manifest update"));
    } catch (const std::exception&) {
    }
    return 0;
}
