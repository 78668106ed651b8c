#include "data/http/network_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace veyra {

namespace {

ConnectionError connectionError(QNetworkReply::NetworkError code, bool timedOut, const QString& text) {
    using E = QNetworkReply::NetworkError;
    using K = ConnectionError::Kind;
    if (timedOut || code == E::TimeoutError)
        return {K::timeout, QStringLiteral("Connection timed out: ") + text};
    switch (code) {
    case E::ConnectionRefusedError:
        return {K::refused, QStringLiteral("Connection refused: ") + text};
    case E::HostNotFoundError:
        return {K::hostLookup, QStringLiteral("Host lookup failed: ") + text};
    case E::RemoteHostClosedError:
        return {K::reset, QStringLiteral("Connection closed: ") + text};
    case E::OperationCanceledError:
        return {K::aborted, QStringLiteral("Request aborted: ") + text};
    case E::SslHandshakeFailedError:
        return {K::tls, QStringLiteral("TLS failed: ") + text};
    default:
        return {K::other, QStringLiteral("Connection failed: ") + text};
    }
}

} // namespace

NetworkClient::NetworkClient() : manager_(new QNetworkAccessManager) {
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

NetworkClient::~NetworkClient() {
    manager_->deleteLater();
}

void NetworkClient::close() {
    closed_ = true;
}

QCoro::Task<HttpResponse> NetworkClient::send(HttpRequest request) {
    if (closed_) throw ConnectionError(ConnectionError::Kind::closed, QStringLiteral("Client closed"));
    QNetworkRequest req(request.fullUrl());
    for (const auto& [k, v] : request.headers)
        req.setRawHeader(k, v);
    // Every answer comes from the network; nothing is cached on disk.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply* raw = nullptr;
    if (request.method == "GET" && request.body.isEmpty())
        raw = manager_->get(req);
    else
        raw = manager_->sendCustomRequest(req, request.method, request.body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });

    // A whole-request deadline: a stalled server must not hold a refresh for ever.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    deadline.start(request.timeoutMs);

    co_await qCoro(raw).waitForFinished();
    deadline.stop();

    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto err = raw->error();
    // Codes below 200 are transport failures (Qt's numbering); above are HTTP answers.
    const bool transport = err != QNetworkReply::NoError && static_cast<int>(err) < 200;
    if (timedOut || transport || !statusAttr.isValid())
        throw connectionError(err, timedOut, raw->errorString());

    HttpResponse resp;
    resp.status = statusAttr.toInt();
    for (const auto& pair : raw->rawHeaderPairs())
        resp.headers.emplace_back(pair.first, pair.second);
    resp.body = raw->readAll();
    co_return resp;
}

} // namespace veyra
