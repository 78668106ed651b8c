#include "data/google/loopback_receiver.h"
#include "kit/await.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <vector>

using namespace veyra;

namespace {

std::unique_ptr<QTcpSocket> connectTo(quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000)) return nullptr;
    // Let the listener take it, as it would while the program runs.
    QCoreApplication::processEvents();
    return socket;
}

// Runs the event loop until the socket is closed by the other side (or the limit passes).
bool closedWithin(QTcpSocket& socket, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socket.waitForReadyRead(20);
    }
    return socket.state() != QAbstractSocket::ConnectedState;
}

} // namespace

class LoopbackReceiverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseRequest_data() {
        using Kind = LoopbackReceiver::Request::Kind;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::newRow("redirect") << QByteArray("GET /?state=s&code=4%2F0A HTTP/1.1\r\nHost: x\r\n\r\n")
                                  << int(Kind::redirect) << u"4/0A"_qs;
        QTest::newRow("header not ended") << QByteArray("GET /?state=s&code=c HTTP/1.1\r\nHost: x\r\n")
                                          << int(Kind::incomplete) << QString();
        QTest::newRow("header too long")
            << (QByteArray("GET /?x=") + QByteArray(17 * 1024, 'a')) << int(Kind::tooLarge) << QString();
        QTest::newRow("two words") << QByteArray("GET /\r\n\r\n") << int(Kind::malformed) << QString();
        QTest::newRow("POST") << QByteArray("POST /?state=s&code=c HTTP/1.1\r\n\r\n") << int(Kind::notGet)
                              << QString();
        QTest::newRow("other path") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << int(Kind::notRoot)
                                    << QString();
    }
    void parseRequest() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(QString, code);
        const LoopbackReceiver::Request r = LoopbackReceiver::parseRequest(bytes);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.code, code);
        if (r.kind == LoopbackReceiver::Request::Kind::redirect) {
            QCOMPARE(r.state, u"s"_qs);
            QCOMPARE(r.headerBytes, bytes.size());
        }
    }

    // A connection that never finishes its request loses its socket at the deadline.
    void silentAndHalfSentConnectionsAreClosed() {
        LoopbackReceiver receiver(u"s"_qs, "ok", 300);
        auto silent = connectTo(receiver.port());
        auto halfSent = connectTo(receiver.port());
        QVERIFY(silent && halfSent);
        halfSent->write("GET /?state=s&code=c HTTP/1.1\r\nHost: 127");
        halfSent->flush();
        QVERIFY(closedWithin(*silent, 5000));
        QVERIFY(closedWithin(*halfSent, 5000));
        QCOMPARE(silent->bytesAvailable(), 0);
    }

    // A flood of idle connections costs only the oldest of them their socket.
    void idleFloodDoesNotBlockTheRedirect() {
        LoopbackReceiver receiver(u"s"_qs, "signed in");
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 100; ++i) {
            idle.push_back(connectTo(receiver.port()));
            QVERIFY(idle.back());
        }
        QCoreApplication::processEvents();
        auto browser = connectTo(receiver.port());
        QVERIFY(browser);
        browser->write("GET /?state=s&code=abc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const LoopbackReceiver::Redirect redirect = test::await(receiver.wait(), 10000);
        QCOMPARE(redirect.code, u"abc"_qs);
        QVERIFY(closedWithin(*browser, 5000));
        QVERIFY(browser->readAll().endsWith("signed in"));

        // No more than the allowed number were kept open while waiting, and none after.
        int open = 0;
        for (const auto& s : idle)
            if (!closedWithin(*s, 50)) ++open;
        QCOMPARE(open, 0);
    }

    void idleConnectionsBeyondTheLimitAreClosedOldestFirst() {
        LoopbackReceiver receiver(u"s"_qs, "ok");
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < LoopbackReceiver::maxWaiting + 5; ++i)
            idle.push_back(connectTo(receiver.port()));
        for (int i = 0; i < 5; ++i)
            QVERIFY2(closedWithin(*idle[i], 5000), qPrintable(QString::number(i)));
        for (std::size_t i = 5; i < idle.size(); ++i)
            QVERIFY(!closedWithin(*idle[i], 10));
    }
};

QTEST_GUILESS_MAIN(LoopbackReceiverTest)
#include "loopback_receiver_test.moc"
