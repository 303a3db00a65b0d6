/*
 * Performs one HTTPS GET and streams the body to a caller's sink in pieces, throwing HttpsFailure
 * on a refused address, cancellation, size overrun, sink exception, network error or non-200
 * answer. It runs its own QEventLoop until the reply finishes, so the call blocks the calling
 * thread. Meanwhile readyRead drains available bytes into the sink, and a timer polls the cancel
 * flag. The first recorded failure wins and aborts the reply; the remaining bytes are then
 * drained, and the checks run in order.
 */
#include "services/https_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace talvor {
namespace {

constexpr qint64 kPiece = 1048576;

}  // namespace

void https_get(const HttpsRequest& request, const std::function<void(const QByteArray& piece)>& sink) {
    if (request.url.scheme() != QStringLiteral("https") || request.url.host().isEmpty()) {
        throw HttpsFailure("not an https address");
    }
    if (request.cancel && request.cancel->load()) throw HttpsFailure("cancelled");
    QNetworkAccessManager manager;
    // The reply is owned by the unique_ptr below, so the manager must not delete it as well.
    manager.setAutoDeleteReplies(false);
    QNetworkRequest outgoing(request.url);
    outgoing.setHeader(QNetworkRequest::UserAgentHeader, kUpdateUserAgent);
    if (!request.accept.isEmpty()) outgoing.setRawHeader("Accept", request.accept);
    // https to http is refused by the policy; a chain of redirects ends after five.
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    outgoing.setMaximumRedirectsAllowed(5);
    outgoing.setTransferTimeout(request.timeout_ms);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!request.extra_ca_certificates.isEmpty()) tls.addCaCertificates(request.extra_ca_certificates);
    outgoing.setSslConfiguration(tls);

    std::unique_ptr<QNetworkReply> reply(manager.get(outgoing));
    QEventLoop loop;
    std::int64_t received = 0;
    QString failure;
    // Only the first reason is kept, so anything that fails after the abort cannot overwrite the
    // original cause.
    const auto fail = [&](const QString& why) {
        if (failure.isEmpty()) failure = why;
        reply->abort();
    };
    const auto drain = [&] {
        while (failure.isEmpty() && reply->bytesAvailable() > 0) {
            if (request.cancel && request.cancel->load()) {
                fail(QStringLiteral("cancelled"));
                return;
            }
            // Reads at most kPiece bytes at a time, so a large buffered body reaches the sink in
            // bounded chunks.
            const QByteArray piece = reply->read(std::min<qint64>(kPiece, reply->bytesAvailable()));
            if (piece.isEmpty()) break;
            received += piece.size();
            // A max_bytes of zero or less means no limit. The test is on the running total, so the
            // piece that crosses the limit is never passed to the sink.
            if (request.max_bytes > 0 && received > request.max_bytes) {
                fail(QStringLiteral("more than %1 bytes").arg(request.max_bytes));
                return;
            }
            try {
                sink(piece);
            } catch (const std::exception& error) {
                fail(QString::fromUtf8(error.what()));
                return;
            }
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64, qint64 total) {
        if (request.progress) request.progress(received, total);
    });
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        // Each hop is checked as it happens, in addition to the redirect policy.
        if (to.scheme() != QStringLiteral("https")) fail(QStringLiteral("redirect to a plain address"));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer stop_watch;
    if (request.cancel) {
        QObject::connect(&stop_watch, &QTimer::timeout, &loop, [&] {
            if (request.cancel->load()) fail(QStringLiteral("cancelled"));
        });
        stop_watch.start(50);
    }
    // A reply that has already finished would never emit finished again, so the loop is entered
    // only while the reply is still running.
    if (!reply->isFinished()) loop.exec();
    stop_watch.stop();
    // Bytes can remain unread after finished. They are drained here unless a failure already ended
    // the transfer.
    if (failure.isEmpty()) drain();
    if (!failure.isEmpty()) throw HttpsFailure(failure.toStdString());
    if (reply->error() != QNetworkReply::NoError) throw HttpsFailure(reply->errorString().toStdString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) throw HttpsFailure(QStringLiteral("HTTP status %1").arg(status).toStdString());
    if (reply->url().scheme() != QStringLiteral("https")) throw HttpsFailure("answered from a plain address");
}

}  // namespace talvor
