#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <functional>

// HTTPS requests for the update check, through Qt Network on the calling thread (its own event loop
// runs while it waits, so it works on a pool thread). Certificates are always verified; a redirect is
// followed only to another https address.
namespace talvor {

struct HttpsRequest {
    QUrl url;
    QByteArray accept;            // Accept header, when set
    int timeout_ms = 10000;       // the request fails when no byte moves for this long
    std::int64_t max_bytes = 0;   // more than this fails the request
    // Authorities trusted in addition to the system's, for a private release server or a test. The
    // check of the server's certificate itself is never switched off.
    QList<QSslCertificate> extra_ca_certificates;
    const std::atomic<bool>* cancel = nullptr;
    // Bytes received so far and the announced total (-1 when unknown).
    std::function<void(std::int64_t received, std::int64_t total)> progress;
};

// Why a request failed, in words for the log (the caller shows its own sentence).
class HttpsFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline const QByteArray kUpdateUserAgent = QByteArrayLiteral("TALVOR-POS-Update-Client/1.0");

// Hands every received piece (at most 1 MiB each) to `sink`; throws HttpsFailure on any failure,
// a stop through `cancel` included.
void https_get(const HttpsRequest& request, const std::function<void(const QByteArray& piece)>& sink);

}  // namespace talvor
