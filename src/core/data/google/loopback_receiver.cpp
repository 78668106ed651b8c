#include "data/google/loopback_receiver.h"

#include "data/http/http_client.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace veyra {

namespace {

// A browser's GET with its headers fits easily; anything longer is not Google's redirect.
constexpr qint64 maxRequestBytes = 16 * 1024;
// A browser that never reads the answer must not keep the socket forever.
constexpr int lingerMs = 10000;

QByteArray errorPage() {
    return LoopbackReceiver::page(QStringLiteral("Giriş tamamlanamadı · Sign-in not completed"),
                                  QStringLiteral("Veyra'ya dönüp tekrar deneyebilirsin."),
                                  QStringLiteral("You can return to Veyra and try again."));
}

} // namespace

LoopbackReceiver::LoopbackReceiver(QString state, QByteArray successPage, int deadlineMs)
    : state_(std::move(state)), successPage_(std::move(successPage)), server_(new QTcpServer(this)),
      deadlineMs_(deadlineMs) {
    // 127.0.0.1 only: nothing on the network may reach the listener.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw ConnectionError(ConnectionError::Kind::other,
                              QStringLiteral("127.0.0.1: ") + server_->errorString());
    port_ = server_->serverPort();
    connect(server_, &QTcpServer::newConnection, this, &LoopbackReceiver::accept);
}

LoopbackReceiver::~LoopbackReceiver() = default;

QString LoopbackReceiver::redirectUri() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_);
}

QCoro::Task<LoopbackReceiver::Redirect> LoopbackReceiver::wait() {
    if (!redirect_) co_await qCoro(this, &LoopbackReceiver::arrived);
    co_return *redirect_;
}

LoopbackReceiver::Request LoopbackReceiver::parseRequest(const QByteArray& bytes) {
    using Kind = Request::Kind;
    Request r;
    const QByteArray head = bytes.left(maxRequestBytes + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > maxRequestBytes) r.kind = Kind::tooLarge;
        return r;
    }
    r.headerBytes = end + 4;

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || !requestLine[1].startsWith('/')) {
        r.kind = Kind::malformed;
        return r;
    }
    if (requestLine[0] != "GET") {
        r.kind = Kind::notGet;
        return r;
    }
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine[1]),
                      QUrl::StrictMode);
    if (!target.isValid() || target.path() != QLatin1String("/")) {
        r.kind = Kind::notRoot;
        return r;
    }
    const QUrlQuery query(target);
    r.kind = Kind::redirect;
    r.state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    r.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    r.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    return r;
}

void LoopbackReceiver::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Half-sent or silent connections would otherwise hold a descriptor each for ever.
        QTimer::singleShot(deadlineMs_, socket, [this, socket] {
            if (!socket->property("answered").toBool()) drop(socket);
        });
        waiting_.removeAll(nullptr);
        waiting_.append(socket);
        // The oldest goes: a browser sends its redirect at once, an idle flood does not.
        while (waiting_.size() > maxWaiting)
            drop(waiting_.first());
        if (socket->bytesAvailable() > 0) handle(socket);
    }
}

void LoopbackReceiver::drop(QTcpSocket* socket) {
    waiting_.removeAll(socket);
    socket->abort();
    socket->deleteLater();
}

void LoopbackReceiver::handle(QTcpSocket* socket) {
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    using Kind = Request::Kind;
    const Request request = parseRequest(socket->peek(maxRequestBytes + 1));
    switch (request.kind) {
    case Kind::incomplete:
        return; // wait for the rest of the header
    case Kind::tooLarge:
        return respond(socket, 431, "Request Header Fields Too Large", errorPage());
    case Kind::malformed:
        socket->read(request.headerBytes);
        return respond(socket, 400, "Bad Request", errorPage());
    case Kind::notGet:
        socket->read(request.headerBytes);
        return respond(socket, 405, "Method Not Allowed", errorPage());
    case Kind::notRoot:
        socket->read(request.headerBytes);
        return respond(socket, 404, "Not Found", errorPage());
    case Kind::redirect:
        socket->read(request.headerBytes);
        break;
    }

    // Only the redirect that carries our state may end the wait: any other page
    // or program on this machine can reach the port, but cannot know the state.
    if (redirect_ || request.state.isEmpty() || request.state != state_)
        return respond(socket, 400, "Bad Request", errorPage());

    Redirect redirect{request.code, request.error};
    if (redirect.error.isEmpty() && redirect.code.isEmpty())
        return respond(socket, 400, "Bad Request", errorPage());
    if (!redirect.error.isEmpty()) redirect.code.clear();

    respond(socket, redirect.error.isEmpty() ? 200 : 400, redirect.error.isEmpty() ? "OK" : "Bad Request",
            redirect.error.isEmpty() ? successPage_ : errorPage());
    redirect_ = std::move(redirect);
    server_->close();
    // Nobody else can complete the sign-in now.
    for (const QPointer<QTcpSocket>& other : QList(waiting_))
        if (other) drop(other);
    Q_EMIT arrived();
}

void LoopbackReceiver::respond(QTcpSocket* socket, int status, const QByteArray& reason,
                               const QByteArray& page) {
    socket->setProperty("answered", true);
    waiting_.removeAll(socket);
    socket->write(
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(page.size()) +
        "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page);
    // The answer must reach the browser even after the receiver is gone.
    socket->setParent(nullptr);
    QTimer::singleShot(lingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

QByteArray LoopbackReceiver::page(const QString& heading, const QString& line1, const QString& line2) {
    return QStringLiteral("<!DOCTYPE html>\n"
                          "<html>\n"
                          "<head>\n"
                          "<meta charset=\"utf-8\">\n"
                          "<title>Veyra</title>\n"
                          "<style>body{margin:0;height:100vh;display:flex;align-items:center;"
                          "justify-content:center;font-family:-apple-system,sans-serif;"
                          "background:#0d1117;color:#e6edf3}</style>\n"
                          "</head>\n"
                          "<body>\n"
                          "<div>\n"
                          "<h2>%1</h2>\n"
                          "<p>%2<br>%3</p>\n"
                          "</div>\n"
                          "</body>\n"
                          "</html>\n")
        .arg(heading.toHtmlEscaped(), line1.toHtmlEscaped(), line2.toHtmlEscaped())
        .toUtf8();
}

} // namespace veyra
