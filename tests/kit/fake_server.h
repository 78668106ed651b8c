#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace veyra::test {

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;
    QByteArray rawPath;                             // as sent, still percent-encoded
    QString path;                                   // decoded
    std::vector<std::pair<QString, QString>> query; // decoded, in order
    Headers headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    QString queryValue(const QString& key) const; // first value, or a null QString
    QStringList queryValues(const QString& key) const;
};

struct FakeResponse {
    enum class Fault { none, close, stall, endless };
    int status = 200;
    Headers headers;
    QByteArray body;
    int delayMs = 0;
    Fault fault = Fault::none;
    // Sent with "Transfer-Encoding: chunked" instead of a length: `body` is the first
    // chunk; then `stream` makes, for each answer afresh, a source that is asked for the next
    // chunk whenever the client has read what was sent, until it returns nothing. So an
    // answer may be endless without the server holding it.
    bool chunked = false;
    std::function<std::function<QByteArray()>()> stream;
    int everyMs = 0; // endless: the pause between chunks

    static FakeResponse json(QByteArray body, int status = 200);
    static FakeResponse text(QByteArray body, int status = 200,
                             QByteArray contentType = "text/plain; charset=utf-8");
    static FakeResponse closeConnection();
    static FakeResponse stall();
    // A chunked answer: `head`, then `piece` again and again until `total` bytes were
    // offered in all (endless when negative), then `tail`.
    static FakeResponse chunkedStream(QByteArray head, QByteArray piece, qint64 total,
                                      QByteArray contentType = "application/json; charset=utf-8",
                                      QByteArray tail = {});
    // A chunked answer that never ends: `chunk` again and again, every `everyMs` (0: as fast
    // as the client reads), until the client goes.
    static FakeResponse endless(QByteArray chunk, int everyMs = 0, QByteArray contentType = "image/png");
};

using Handler = std::function<FakeResponse(const RecordedRequest&)>;

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, run by the test's own event
// loop. Routes match the method and the raw path; unmatched requests go to the
// fallback handler (404 by default). Every request is recorded.
class FakeServer : public QObject {
    Q_OBJECT
public:
    explicit FakeServer(QObject* parent = nullptr);
    ~FakeServer() override;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    void route(const QByteArray& method, const QByteArray& rawPath, FakeResponse response);
    void route(const QByteArray& method, const QByteArray& rawPath, Handler handler);
    void setFallback(Handler handler);

    const QList<RecordedRequest>& requests() const { return requests_; }
    int count(const QByteArray& method, const QByteArray& rawPath) const;
    // The most requests that were received and not yet answered at one time.
    int maxInFlight() const { return maxInFlight_; }
    // Body bytes of chunked answers queued for sending so far (chunk framing excluded).
    qint64 chunkedBytesSent() const { return chunkedBytesSent_; }
    void clearRecords();
    // Stops accepting connections; pending stalled answers are dropped.
    void shutdown();

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void dispatch(QTcpSocket* socket, RecordedRequest request);
    void answer(QPointer<QTcpSocket> socket, const FakeResponse& response);
    void answerChunked(QTcpSocket* socket, const FakeResponse& response);
    void stream(QTcpSocket* socket, const FakeResponse& response);

    QTcpServer server_;
    QHash<QByteArray, Handler> routes_; // "METHOD rawPath"
    Handler fallback_;
    QList<RecordedRequest> requests_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    std::atomic<qint64> chunkedBytesSent_ = 0;
    quint16 port_ = 0;
};

// A FakeServer on a thread of its own: it writes as fast as the network takes the bytes,
// however busy the test's thread is. `setup` runs on that thread before the first request;
// from the test's thread only port(), baseUrl() and chunkedBytesSent() may be read.
class ServerThread {
public:
    explicit ServerThread(const std::function<void(FakeServer&)>& setup);
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    const FakeServer& server() const { return *server_; }

private:
    QThread thread_;
    QObject* anchor_;
    FakeServer* server_ = nullptr;
};

} // namespace veyra::test
