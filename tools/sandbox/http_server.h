#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace veyra::sandbox {

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method;
    QByteArray rawPath;                             // still percent-encoded, without the query
    std::vector<std::pair<QString, QString>> query; // decoded, in order
    Headers headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    // First value of a query key, or a null QString.
    QString param(const QString& key) const;
    // Decoded path segments after splitting the raw path at "/" (so "%2F" stays inside one).
    QStringList segments() const;
};

struct Response {
    enum class Fault { none, drop, stall };
    int status = 200;
    Headers headers;
    QByteArray body;
    int delayMs = 0;
    Fault fault = Fault::none;
    int stallMs = 0; // how long a stalled answer holds the connection before dropping it

    static Response json(QByteArray body, int status = 200);
    static Response text(QByteArray body, int status = 200, QByteArray type = "text/plain; charset=utf-8");
    static Response html(QByteArray body, int status = 200);
};

using Handler = std::function<Response(const Request&)>;

// A small HTTP/1.1 server on 127.0.0.1 with keep-alive. Requests of one connection are
// answered in order; answers may be delayed, dropped or stalled.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Port 0 lets the system choose. False when the port cannot be had.
    bool listen(quint16 port);
    quint16 port() const { return server_.serverPort(); }
    void close();

private:
    struct Connection {
        QByteArray buffer;
        std::deque<Request> pending;
        bool busy = false;
    };
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void next(QTcpSocket* socket);
    void answer(QPointer<QTcpSocket> socket, const Response& response);

    Handler handler_;
    QTcpServer server_;
    QHash<QTcpSocket*, Connection> connections_;
};

} // namespace veyra::sandbox
