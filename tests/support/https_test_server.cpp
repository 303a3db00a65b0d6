#include "support/https_test_server.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <stdexcept>

namespace talvor::testing {
namespace {

// These deleters free the OpenSSL objects on every exit path, including the exceptions thrown by
// require.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Certificate = std::unique_ptr<X509, X509Free>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

Pkey ec_key() {
    // prime256v1 is the NIST P-256 curve.
    Pkey key(EVP_EC_gen("prime256v1"));
    require(key != nullptr, "EC key");
    return key;
}

void add_extension(X509* certificate, X509V3_CTX* context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    require(extension != nullptr, "extension");
    // X509_add_ext stores its own copy, so the extension can be freed right after.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// With no issuer, the certificate is self-signed and made a CA; with one, it becomes a leaf signed
// by the issuer's key. Validity runs from an hour ago to a day ahead, so small clock differences
// do not reject it.
Certificate certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
    Certificate made(X509_new());
    X509* x = made.get();
    // A version field of 2 marks an X.509 v3 certificate, which the extensions below require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context names the signing certificate, or the certificate itself when self-signed, for
    // the extensions that refer to it.
    X509V3_set_ctx(&context, issuer ? issuer : x, x, nullptr, nullptr, 0);
    if (issuer) {
        add_extension(x, &context, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(x, &context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(x, &context, NID_ext_key_usage, "serverAuth");
        add_extension(x, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        add_extension(x, &context, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(x, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Both kinds of certificate get a subject key identifier hashed from the public key.
    add_extension(x, &context, NID_subject_key_identifier, "hash");
    require(X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign certificate");
    return made;
}

// Writes into a memory BIO and copies its bytes into the QByteArray before the BIO is freed.
QByteArray pem_of(X509* x) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return pem;
}

QByteArray pem_of_private(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // The private key is written as unencrypted PEM, with no cipher and no passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return pem;
}

}  // namespace

// The authority gets serial 1 and the server serial 2. The OpenSSL objects are freed when make
// returns, leaving only the Qt copies parsed from PEM.
TestAuthority TestAuthority::make() {
    const Pkey ca_key = ec_key();
    const Certificate ca = certificate(ca_key.get(), "TALVOR Test Authority", nullptr, nullptr, 1);
    const Pkey server_key = ec_key();
    const Certificate server = certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2);
    TestAuthority authority;
    authority.ca = QSslCertificate(pem_of(ca.get()));
    authority.server_certificate = QSslCertificate(pem_of(server.get()));
    authority.server_key = QSslKey(pem_of_private(server_key.get()), QSsl::Ec);
    // Qt yields null objects for PEM it cannot parse, so this catches output Qt does not accept.
    require(!authority.ca.isNull() && !authority.server_certificate.isNull() && !authority.server_key.isNull(),
            "certificates for Qt");
    return authority;
}

struct ReleaseKey::Key {
    Pkey pkey;
};

ReleaseKey::ReleaseKey() : key_(std::make_unique<Key>()) {
    // The key is generated anew for every ReleaseKey, so signatures from one instance never verify
    // under another's public key.
    key_->pkey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    require(key_->pkey != nullptr, "Ed25519 key");
}

ReleaseKey::~ReleaseKey() = default;

QByteArray ReleaseKey::public_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_->pkey.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return pem;
}

// Ed25519 signs the whole message in one EVP_DigestSign call with no separate digest. Its
// signatures are always 64 bytes, which sets the buffer size.
QByteArray ReleaseKey::sign(const QByteArray& message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    require(EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->pkey.get()) == 1, "sign init");
    unsigned char signature[64];
    size_t length = sizeof(signature);
    require(EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<size_t>(message.size())) == 1,
            "sign");
    EVP_MD_CTX_free(context);
    return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(length));
}

QByteArray ReleaseKey::envelope(const QJsonObject& payload, const QByteArray& message) const {
    const QByteArray signature =
        sign(message).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QJsonObject document{{QStringLiteral("payload"), payload},
                         {QStringLiteral("signature"), QString::fromLatin1(signature)}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// Listening on port 0 lets the system pick a free port, which port() and url() read back.
HttpsTestServer::HttpsTestServer(const TestAuthority& authority) : server_(std::make_unique<QSslServer>()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(authority.server_certificate);
    tls.setPrivateKey(authority.server_key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server asks no certificate of its clients
    server_->setSslConfiguration(tls);
    // QSslServer signals a pending connection once its handshake has finished; the loop drains
    // every connection waiting at that moment.
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (server_->hasPendingConnections()) {
            if (auto* socket = qobject_cast<QSslSocket*>(server_->nextPendingConnection())) serve(socket);
        }
    });
    require(server_->listen(QHostAddress::LocalHost, 0), "listen");
}

HttpsTestServer::~HttpsTestServer() = default;

quint16 HttpsTestServer::port() const {
    return server_->serverPort();
}

QString HttpsTestServer::url(const QString& path) const {
    // `path` is appended as given, so callers include the leading slash.
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpsTestServer::serve(QSslSocket* socket) {
    // The request buffer lives on the heap for as long as the socket and is deleted when the
    // socket is destroyed.
    auto* request = new QByteArray();
    QObject::connect(socket, &QObject::destroyed, [request] { delete request; });
    // A socket deletes itself once either side has closed it.
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
        request->append(socket->readAll());
        // Data is gathered until the blank line that ends the headers; any request body is
        // ignored.
        if (!request->contains("\r\n\r\n")) return;
        const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
        // The path is the second word of the request line, query string included: "GET /a?b
        // HTTP/1.1" gives "/a?b".
        const QString path = line.size() > 1 ? QString::fromLatin1(line.at(1)) : QString();
        // A path with no route gets status 404 and the body "not found".
        const TestResponse response = routes_.value(path, TestResponse{404, "not found", {}, false});
        // A silent route leaves the connection open with no reply, so the client waits on its own
        // timeout.
        if (response.silent) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
        if (!response.location.isEmpty()) head += "Location: " + response.location + "\r\n";
        // Content-Length and Connection: close tell the client where the body ends; the socket
        // then closes once the write is flushed.
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + response.body);
        socket->disconnectFromHost();
    });
}

void ensure_core_application() {
    // An existing application is reused, so at most one is ever made here.
    if (QCoreApplication::instance()) return;
    // argc and argv are static because QCoreApplication keeps references to them for its whole
    // life; the application made below is never deleted.
    static int argc = 1;
    static char name[] = "talvor_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

}  // namespace talvor::testing
