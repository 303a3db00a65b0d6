#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <memory>

class QSslServer;
class QSslSocket;
class QTcpServer;

namespace talvor::testing {

// A certificate authority made at test time, and a server certificate it signed for 127.0.0.1 and
// localhost. Clients trust the authority; nothing turns verification off.
struct TestAuthority {
    QSslCertificate ca;
    QSslCertificate server_certificate;
    QSslKey server_key;
    static TestAuthority make();
};

// An Ed25519 release key made at test time.
class ReleaseKey {
  public:
    ReleaseKey();
    ~ReleaseKey();
    ReleaseKey(const ReleaseKey&) = delete;
    ReleaseKey& operator=(const ReleaseKey&) = delete;

    QByteArray public_pem() const;
    // The envelope document: {"payload": payload, "signature": base64url(sign(message))}, where
    // the message is the given bytes (the payload's canonical form unless a test says otherwise).
    QByteArray envelope(const QJsonObject& payload, const QByteArray& message) const;
    QByteArray sign(const QByteArray& message) const;

  private:
    struct Key;
    std::unique_ptr<Key> key_;
};

// One answer of the server.
struct TestResponse {
    int status = 200;
    QByteArray body;
    QByteArray location;  // for a redirect
    bool silent = false;  // accept the request and never answer
};

// An HTTPS server on the loopback interface, on the test's own thread: it serves while the client
// waits in its event loop.
class HttpsTestServer : public QObject {
  public:
    explicit HttpsTestServer(const TestAuthority& authority);
    ~HttpsTestServer() override;

    quint16 port() const;
    QString url(const QString& path) const;
    void route(const QString& path, TestResponse response) { routes_[path] = std::move(response); }

  private:
    void serve(QSslSocket* socket);

    std::unique_ptr<QSslServer> server_;
    QMap<QString, TestResponse> routes_;
};

// The QCoreApplication a test needs for event loops and networking, made once.
void ensure_core_application();

}  // namespace talvor::testing
