/*
 * A localhost-only HTTP/1.1 server built on QTcpServer that buffers each connection's bytes,
 * parses complete requests and hands them one at a time to a handler callback. onReadyRead parses
 * and queues requests per socket; next dequeues one only when that socket is not busy; answer
 * writes the reply, clears busy and calls next again, so replies on a socket leave in request
 * order. A response can ask for a delay, or for a stall or drop fault that closes the connection
 * instead of replying. The connections_ map is shared state, and every slot ignores sockets no
 * longer in it.
 */
#include "sandbox/http_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace veyra::sandbox {

namespace {

// Codes not listed get the generic phrase "Status", so the status line is still well formed.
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
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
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

// Form-style decoding: '+' becomes a space before percent decoding, so "a+b%21" yields "a b!".
QString decode(QByteArray part) {
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

// Bodies above this are refused rather than buffered.
constexpr qsizetype maxBody = 64 * 1024 * 1024;

} // namespace

// The match is case-insensitive and the first match wins; a missing header gives an empty array.
QByteArray Request::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// The match is case-sensitive, and for a repeated key the first occurrence wins.
QString Request::param(const QString& key) const {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return {};
}

QStringList Request::segments() const {
    QStringList out;
    const QList<QByteArray> parts = rawPath.split('/');
    // This starts at 1 to skip the empty piece before the leading slash, so "/a/b%20c" gives ["a",
    // "b c"]. Unlike decode, '+' is kept as is here.
    for (qsizetype i = 1; i < parts.size(); ++i)
        out << QUrl::fromPercentEncoding(parts[i]);
    return out;
}

Response Response::json(QByteArray body, int status) {
    return {status, {{"Content-Type", "application/json; charset=UTF-8"}}, std::move(body)};
}

Response Response::text(QByteArray body, int status, QByteArray type) {
    return {status, {{"Content-Type", std::move(type)}}, std::move(body)};
}

Response Response::html(QByteArray body, int status) {
    return text(std::move(body), status, "text/html; charset=utf-8");
}

HttpServer::HttpServer(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    connect(&server_, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() {
    close();
}

bool HttpServer::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void HttpServer::close() {
    server_.close();
    // Entries leave the map and signals to this are cut before the abort, so the disconnected
    // lambda and any pending timed answer find nothing to act on.
    const auto sockets = connections_.keys();
    connections_.clear();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void HttpServer::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        // An entry in this map is what later slots check to know the connection is still live.
        connections_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    Connection& c = *it;
    c.buffer += socket->readAll();
    // Several pipelined requests may arrive in one read; the loop stops once the headers or the
    // body are incomplete.
    for (;;) {
        const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = c.buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request req;
        req.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Lines are split on '\n' and trimmed, which drops the '\r'. A later Content-Length
            // overrides an earlier one, and a non-numeric value counts as 0.
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            QByteArray name = line.left(colon).trimmed();
            QByteArray value = line.mid(colon + 1).trimmed();
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
            req.headers.emplace_back(std::move(name), std::move(value));
        }
        // An oversized or negative length aborts the connection before any body is buffered.
        if (contentLength < 0 || contentLength > maxBody) {
            socket->abort();
            return;
        }
        // For example, with headerEnd 40 and Content-Length 10 the buffer needs 54 bytes, since 4
        // bytes are the blank-line separator.
        if (c.buffer.size() < headerEnd + 4 + contentLength) return;
        req.body = c.buffer.mid(headerEnd + 4, contentLength);
        c.buffer.remove(0, headerEnd + 4 + contentLength);

        const qsizetype q = target.indexOf('?');
        req.rawPath = q < 0 ? target : target.left(q);
        if (q >= 0) {
            for (const QByteArray& pair : target.mid(q + 1).split('&')) {
                if (pair.isEmpty()) continue;
                const qsizetype eq = pair.indexOf('=');
                req.query.emplace_back(decode(eq < 0 ? pair : pair.left(eq)),
                                       decode(eq < 0 ? QByteArray() : pair.mid(eq + 1)));
            }
        }
        c.pending.push_back(std::move(req));
        // next does nothing while an earlier request on this socket still awaits its reply.
        next(socket);
    }
}

void HttpServer::next(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end() || it->busy || it->pending.empty()) return;
    Request req = std::move(it->pending.front());
    it->pending.pop_front();
    it->busy = true;
    const Response response = handler_(req);
    // The QPointer lets a delayed answer see that the socket was deleted in the meantime.
    QPointer<QTcpSocket> guard(socket);
    // On a stall the handler's status and body are discarded; after the larger of stallMs and
    // delayMs the connection is closed with no reply.
    if (response.fault == Response::Fault::stall) {
        Response drop;
        drop.fault = Response::Fault::drop;
        QTimer::singleShot(std::max(response.stallMs, response.delayMs), this,
                           [this, guard, drop] { answer(guard, drop); });
    } else if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, [this, guard, response] { answer(guard, response); });
    } else {
        answer(guard, response);
    }
}

void HttpServer::answer(QPointer<QTcpSocket> socket, const Response& response) {
    if (!socket || !connections_.contains(socket)) return;
    // Any fault ends the connection without writing, and requests still queued on it are dropped
    // along with its entry.
    if (response.fault != Response::Fault::none) {
        connections_.remove(socket);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        return;
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto& [k, v] : response.headers)
        out += k + ": " + v + "\r\n";
    // Content-Length is always computed from the body and comes after the handler's own headers.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    out += response.body;
    socket->write(out);
    // busy is cleared only after the write, so next can start the following queued request,
    // possibly answering it at once.
    connections_[socket].busy = false;
    next(socket);
}

} // namespace veyra::sandbox
