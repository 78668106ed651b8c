#include "kit/fake_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <memory>
#include <utility>

namespace veyra::test {

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QString RecordedRequest::queryValue(const QString& key) const {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return {};
}

QStringList RecordedRequest::queryValues(const QString& key) const {
    QStringList out;
    for (const auto& [k, v] : query)
        if (k == key) out << v;
    return out;
}

FakeResponse FakeResponse::json(QByteArray body, int status) {
    return {status, {{"Content-Type", "application/json; charset=utf-8"}}, std::move(body)};
}

FakeResponse FakeResponse::text(QByteArray body, int status, QByteArray contentType) {
    return {status, {{"Content-Type", std::move(contentType)}}, std::move(body)};
}

FakeResponse FakeResponse::closeConnection() {
    FakeResponse r;
    r.fault = Fault::close;
    return r;
}

FakeResponse FakeResponse::stall() {
    FakeResponse r;
    r.fault = Fault::stall;
    return r;
}

FakeResponse FakeResponse::chunkedStream(QByteArray head, QByteArray piece, qint64 total,
                                         QByteArray contentType, QByteArray tail) {
    FakeResponse r;
    r.headers = {{"Content-Type", std::move(contentType)}};
    r.chunked = true;
    r.body = std::move(head);
    const qint64 rest = total < 0 ? -1 : std::max<qint64>(0, total - r.body.size());
    r.stream = [piece = std::move(piece), rest, tail = std::move(tail)] {
        return [piece, left = rest, ending = tail]() mutable -> QByteArray {
            if (left < 0) return piece;
            if (left == 0) return std::exchange(ending, {});
            const QByteArray next = piece.left(qsizetype(std::min<qint64>(left, piece.size())));
            left -= next.size();
            return next;
        };
    };
    return r;
}

FakeResponse FakeResponse::endless(QByteArray chunk, int everyMs, QByteArray contentType) {
    FakeResponse r{200, {{"Content-Type", std::move(contentType)}}, std::move(chunk)};
    r.fault = Fault::endless;
    r.everyMs = everyMs;
    return r;
}

FakeServer::FakeServer(QObject* parent) : QObject(parent) {
    fallback_ = [](const RecordedRequest&) { return FakeResponse::text("not found", 404); };
    connect(&server_, &QTcpServer::newConnection, this, &FakeServer::onNewConnection);
    if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("fake server cannot listen");
    port_ = server_.serverPort();
}

FakeServer::~FakeServer() {
    shutdown();
}

quint16 FakeServer::port() const {
    return port_;
}

QString FakeServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeServer::route(const QByteArray& method, const QByteArray& rawPath, FakeResponse response) {
    route(method, rawPath, [response](const RecordedRequest&) { return response; });
}

void FakeServer::route(const QByteArray& method, const QByteArray& rawPath, Handler handler) {
    routes_.insert(method + ' ' + rawPath, std::move(handler));
}

void FakeServer::setFallback(Handler handler) {
    fallback_ = std::move(handler);
}

int FakeServer::count(const QByteArray& method, const QByteArray& rawPath) const {
    int n = 0;
    for (const auto& r : requests_)
        if (r.method == method && r.rawPath == rawPath) ++n;
    return n;
}

void FakeServer::clearRecords() {
    requests_.clear();
    maxInFlight_ = inFlight_;
}

void FakeServer::shutdown() {
    server_.close();
    const auto sockets = buffers_.keys();
    for (QTcpSocket* s : sockets)
        s->abort();
    buffers_.clear();
}

void FakeServer::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        buffers_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeServer::onReadyRead(QTcpSocket* socket) {
    if (!buffers_.contains(socket)) return;
    buffers_[socket] += socket->readAll();
    for (;;) {
        // Looked up afresh each time: answering may close the socket and drop its buffer.
        auto it = buffers_.find(socket);
        if (it == buffers_.end()) return;
        QByteArray& buf = *it;
        const int headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        RecordedRequest req;
        req.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0) continue;
            QByteArray name = line.left(colon).trimmed();
            QByteArray value = line.mid(colon + 1).trimmed();
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
            req.headers.emplace_back(std::move(name), std::move(value));
        }
        if (buf.size() < headerEnd + 4 + contentLength) return;
        req.body = buf.mid(headerEnd + 4, contentLength);
        buf.remove(0, headerEnd + 4 + contentLength);

        const int q = target.indexOf('?');
        req.rawPath = q < 0 ? target : target.left(q);
        req.path = QUrl::fromPercentEncoding(req.rawPath);
        if (q >= 0) {
            for (const QByteArray& pair : target.mid(q + 1).split('&')) {
                if (pair.isEmpty()) continue;
                const int eq = pair.indexOf('=');
                QByteArray k = eq < 0 ? pair : pair.left(eq);
                QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
                k.replace('+', ' ');
                v.replace('+', ' ');
                req.query.emplace_back(QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v));
            }
        }
        dispatch(socket, std::move(req));
    }
}

void FakeServer::dispatch(QTcpSocket* socket, RecordedRequest request) {
    requests_.append(request);
    ++inFlight_;
    maxInFlight_ = std::max(maxInFlight_, inFlight_);
    const Handler handler = routes_.value(request.method + ' ' + request.rawPath, fallback_);
    const FakeResponse response = handler(request);
    QPointer<QTcpSocket> guard(socket);
    if (response.fault == FakeResponse::Fault::stall) return; // never answered; stays in flight
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, [this, guard, response] { answer(guard, response); });
    } else {
        answer(guard, response);
    }
}

void FakeServer::answer(QPointer<QTcpSocket> socket, const FakeResponse& response) {
    --inFlight_;
    if (!socket) return;
    if (response.fault == FakeResponse::Fault::close) {
        socket->abort();
        return;
    }
    if (response.chunked) return answerChunked(socket, response);
    if (response.fault == FakeResponse::Fault::endless) return stream(socket, response);
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto& [k, v] : response.headers)
        out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    // One request per connection: Qt's client re-sends a request when a kept-alive
    // connection goes stale under load, which would make request counts flaky.
    socket->disconnectFromHost();
}

// The status line and headers of a chunked answer.
static void writeChunkedHead(QTcpSocket* socket, const FakeResponse& response) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto& [k, v] : response.headers)
        head += k + ": " + v + "\r\n";
    socket->write(head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
}

void FakeServer::answerChunked(QTcpSocket* socket, const FakeResponse& response) {
    writeChunkedHead(socket, response);
    // Only a little is queued at a time, so a client that stops reading stops the server too.
    constexpr qint64 queued = 256 << 10;
    auto more = std::make_shared<std::function<QByteArray()>>(
        response.stream ? response.stream() : std::function<QByteArray()>());
    auto first = std::make_shared<QByteArray>(response.body);
    auto done = std::make_shared<bool>(false);
    auto pump = [this, socket, more, first, done] {
        while (!*done && socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < queued) {
            QByteArray chunk =
                !first->isEmpty() ? std::exchange(*first, {}) : (*more ? (*more)() : QByteArray());
            if (chunk.isEmpty()) {
                *done = true;
                socket->write("0\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            chunkedBytesSent_ += chunk.size();
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

ServerThread::ServerThread(const std::function<void(FakeServer&)>& setup) : anchor_(new QObject) {
    anchor_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        anchor_,
        [this, &setup] {
            server_ = new FakeServer;
            setup(*server_);
        },
        Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread() {
    QMetaObject::invokeMethod(
        anchor_,
        [this] {
            delete server_;
            delete anchor_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void FakeServer::stream(QTcpSocket* socket, const FakeResponse& response) {
    writeChunkedHead(socket, response);
    const QByteArray chunk = QByteArray::number(response.body.size(), 16) + "\r\n" + response.body + "\r\n";
    // A chunk whenever the last has mostly left, so the server's own buffer stays small; the
    // timer goes with the socket when the client leaves.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket, chunk] {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    });
    timer->start(response.everyMs);
}

} // namespace veyra::test
