#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace veyra {

// The browser's way back from Google's consent page: an HTTP listener on
// 127.0.0.1 at a port the system picks. It takes exactly one redirect, the one
// carrying our `state`, answers it, and stops listening.
class LoopbackReceiver : public QObject {
    Q_OBJECT

public:
    // What the matching redirect brought: a code, or Google's error (e.g. "access_denied").
    struct Redirect {
        QString code;
        QString error;
    };

    // One request as read from a connection, before its state is compared.
    struct Request {
        enum class Kind {
            incomplete, // the header has not ended yet
            tooLarge,   // 431
            malformed,  // 400
            notGet,     // 405
            notRoot,    // 404
            redirect,   // a GET of "/": the query below
        };
        Kind kind = Kind::incomplete;
        qsizetype headerBytes = 0; // up to and including the blank line
        QString state;
        QString code;
        QString error;
    };
    // Reads the request at the start of `bytes` (what a connection sent so far).
    static Request parseRequest(const QByteArray& bytes);

    // A connection must send its whole request within this time.
    static constexpr int defaultDeadlineMs = 10000;
    // Connections waiting for their request at once; beyond, the oldest is closed.
    static constexpr int maxWaiting = 32;

    // Listens at once; throws ConnectionError when no port can be had.
    LoopbackReceiver(QString state, QByteArray successPage, int deadlineMs = defaultDeadlineMs);
    ~LoopbackReceiver() override;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT/", the redirect URI to register with the request.
    QString redirectUri() const;
    // Waits, with no limit of its own, for the matching redirect.
    QCoro::Task<Redirect> wait();

    // The small dark page shown in the browser: a heading and two lines.
    static QByteArray page(const QString& heading, const QString& line1, const QString& line2);

Q_SIGNALS:
    void arrived();

private:
    void accept();
    void handle(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    void respond(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& page);

    QString state_;
    QByteArray successPage_;
    QTcpServer* server_;
    quint16 port_ = 0;
    int deadlineMs_;
    QList<QPointer<QTcpSocket>> waiting_; // oldest first
    std::optional<Redirect> redirect_;
};

} // namespace veyra
