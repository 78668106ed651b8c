#pragma once

#include "data/http/failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace veyra {

// Query entries in order; an entry whose value is absent is dropped.
using QueryList = std::vector<std::pair<QString, std::optional<QString>>>;
using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url; // base and path; the query comes from `query`
    QueryList query;
    HeaderList headers;
    QByteArray body; // sent as is with the Content-Type header of `headers`
    // A request fails when nothing arrives for this long; a download that keeps flowing
    // runs as long as it needs. A small JSON call answers at once or not at all, so it gives
    // up soon; large downloads and reports, which a server may take a while to start, wait
    // the long silence.
    int idleTimeoutMs = shortSilenceMs;
    // The silence allowed before the answer begins (its status line and headers), when shorter
    // than idleTimeoutMs: a download's server answers at once and may pause only later. Where
    // it is the short one, a service that left a call of the last minutes without any answer
    // gets only silenceAfterStallMs: once it has stalled, waiting the whole short silence
    // again on each of its calls is what makes a faulted refresh long, while a service that
    // answers never sees the shorter limit.
    int answerStartTimeoutMs = shortSilenceMs;
    // A limit on the whole request, for callers that must answer soon; 0: none.
    int timeoutMs = 0;
    // A longer answer is aborted (ConnectionError tooLarge): a hostile or broken server
    // must not fill the memory. Counted as the bytes arrive, whatever the transfer encoding.
    qint64 maxBodyBytes = maxJsonBody;
    // When set, the body of a 2xx answer is handed over here piece by piece as it arrives
    // and HttpResponse::body stays empty; other answers are kept whole. The pieces still count
    // against maxBodyBytes, and whatever the sink throws fails the request with that failure.
    std::function<void(QByteArrayView)> bodySink;
    // Set by callers whose request holds a secret the client cannot recognise by itself
    // (an authorization code, a refresh token or client secret in a form). See keepsToOrigin().
    bool carriesSecret = false;

    static constexpr int shortSilenceMs = 5000;
    static constexpr int longSilenceMs = 20000;
    static constexpr int silenceAfterStallMs = 3000;
    static constexpr int stallRememberedMs = 10 * 60 * 1000;
    static constexpr qint64 maxJsonBody = qint64(16) << 20;
    static constexpr qint64 maxDownloadBody = qint64(64) << 20;

    // The final URL: `url` with the encoded `query` appended (no "?" when empty).
    QUrl fullUrl() const;
    // Whether a redirect may only lead to the same scheme, host and port: for a request
    // that carries a secret in a header (Authorization), the query (a key or token) or the
    // body (a 307 or 308 sends the body again), or is marked with carriesSecret.
    bool keepsToOrigin() const;
};

struct HttpResponse {
    int status = 0;
    HeaderList headers;
    QByteArray body;

    bool ok() const { return status >= 200 && status < 300; }
    // First header of that name, compared without case.
    QByteArray header(const QByteArray& name) const;
};

// The server answered with a status outside 2xx.
class HttpStatusError : public Failure {
public:
    HttpStatusError(int status, QByteArray body, QString message = {});
    int status() const noexcept { return status_; }
    const QByteArray& body() const noexcept { return body_; }

private:
    int status_;
    QByteArray body_;
};

// No HTTP answer: refused, host lookup, reset, aborted, TLS, time-out.
// The refresh guard counts it as status 503.
class ConnectionError : public Failure {
public:
    // redirectRefused: a request that carries a secret was redirected to another origin
    // (not followed).
    enum class Kind {
        refused,
        hostLookup,
        reset,
        aborted,
        tls,
        timeout,
        closed,
        tooLarge,
        redirectRefused,
        other
    };
    ConnectionError(Kind kind, QString text) : Failure(std::move(text)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// One interface for the plain and the authenticated client, so sources take either.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Any HTTP status is an answer; only a missing answer raises ConnectionError.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    // Releases the client; later requests fail with ConnectionError(closed).
    virtual void close() = 0;

    QCoro::Task<HttpResponse> get(QUrl url, QueryList query = {}, HeaderList headers = {});
    // A 2xx answer's body, else HttpStatusError.
    QCoro::Task<QByteArray> fetch(HttpRequest request);
};

// Percent-encodes a query the way every service here expects (RFC 3986 unreserved kept).
QByteArray encodeQuery(const QueryList& query);
// One path segment, "/" included, percent-encoded.
QString encodePathSegment(const QString& segment);

} // namespace veyra
