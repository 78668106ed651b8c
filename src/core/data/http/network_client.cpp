#include "data/http/network_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>

namespace veyra {

namespace {

constexpr qint64 readAhead = qint64(1) << 20;

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    case E::InsecureRedirectError:
        return {K::redirectRefused, QStringLiteral("Redirect to another origin refused: ") + text};
    default:
        return {K::other, QStringLiteral("Connection failed: ") + text};
    }
}

} // namespace

NetworkClient::NetworkClient()
    : manager_(new QNetworkAccessManager), credentialed_(new QNetworkAccessManager) {
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    credentialed_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

NetworkClient::~NetworkClient() {
    manager_->deleteLater();
    credentialed_->deleteLater();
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

    // Secrets never travel to another scheme, host or port.
    QNetworkAccessManager* manager = request.keepsToOrigin() ? credentialed_ : manager_;
    QNetworkReply* raw = nullptr;
    if (request.method == "GET" && request.body.isEmpty())
        raw = manager->get(req);
    else
        raw = manager->sendCustomRequest(req, request.method, request.body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    // Qt's network thread reads ahead without bound while this thread is busy, so a body of
    // unknown length (chunked, or ended by the close) could fill the memory before it is
    // counted below. A bounded read buffer makes that thread wait for this one.
    raw->setReadBufferSize(readAhead);

    bool timedOut = false, tooLarge = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    if (request.timeoutMs > 0) deadline.start(request.timeoutMs);
    // Context of the connections below: they end with this call, not with the reply.
    QObject scope;
    // Silence ends a request; every byte sent or received starts the wait again.
    QTimer idle;
    idle.setSingleShot(true);
    bool answered = false, silentBeforeAnswer = false;
    QObject::connect(&idle, &QTimer::timeout, raw, [&timedOut, &answered, &silentBeforeAnswer, raw] {
        timedOut = true;
        silentBeforeAnswer = !answered;
        raw->abort();
    });
    const std::shared_ptr<QHash<QString, qint64>> wentSilent = wentSilent_;
    const QUrl& url = request.url;
    const QString origin =
        url.host() + QLatin1Char(':') + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
    const qint64 startedAt = steadyMs();
    int answerStartMs = std::max(request.answerStartTimeoutMs, 1);
    if (answerStartMs <= HttpRequest::shortSilenceMs) {
        const auto last = wentSilent->constFind(origin);
        if (last != wentSilent->cend() && startedAt - *last < HttpRequest::stallRememberedMs)
            answerStartMs = std::min(answerStartMs, HttpRequest::silenceAfterStallMs);
    }
    const int idleMs = request.idleTimeoutMs;
    const int beforeAnswerMs = std::min(idleMs, answerStartMs);
    const auto moved = [&idle, &answered, idleMs, beforeAnswerMs] {
        idle.start(answered ? idleMs : beforeAnswerMs);
    };
    QObject::connect(raw, &QNetworkReply::downloadProgress, &scope, moved);
    QObject::connect(raw, &QNetworkReply::uploadProgress, &scope, moved);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &scope, [&answered, moved] {
        answered = true;
        moved();
    });
    if (idleMs > 0) moved();

    // The body is taken as it arrives, so the limit holds before the memory is spent.
    QByteArray body;
    qint64 received = 0;
    std::exception_ptr sinkFailure;
    const qint64 limit = request.maxBodyBytes;
    const auto refuse = [&tooLarge, raw] {
        tooLarge = true;
        raw->abort();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &scope, [raw, limit, &tooLarge, refuse] {
        if (tooLarge) return;
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) refuse();
    });
    const auto& sink = request.bodySink;
    // Runs inside Qt's signal delivery: nothing may throw out of it.
    const auto take = [raw, limit, &body, &received, &tooLarge, &sinkFailure, &sink, refuse] {
        if (tooLarge || sinkFailure || !raw->isOpen()) return;
        if (raw->bytesAvailable() > limit - received) return refuse();
        const QByteArray piece = raw->readAll();
        received += piece.size();
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!sink || status < 200 || status >= 300) {
            body.append(piece);
            return;
        }
        try {
            if (!piece.isEmpty()) sink(piece);
        } catch (...) {
            sinkFailure = std::current_exception();
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, &scope, take);
    QObject::connect(raw, &QNetworkReply::redirected, &scope, [&body, &received] {
        body.clear();
        received = 0;
    });

    co_await qCoro(raw).waitForFinished();
    deadline.stop();
    idle.stop();
    take();
    if (silentBeforeAnswer) wentSilent->insert(origin, steadyMs());

    if (sinkFailure) std::rethrow_exception(sinkFailure);
    if (tooLarge)
        throw ConnectionError(ConnectionError::Kind::tooLarge,
                              QStringLiteral("Answer larger than %1, aborted: %2")
                                  .arg(limit >= (1 << 20) ? QStringLiteral("%1 MiB").arg(limit >> 20)
                                                          : QStringLiteral("%1 KiB").arg(limit >> 10))
                                  .arg(raw->url().toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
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
    resp.body = std::move(body);
    co_return resp;
}

} // namespace veyra
