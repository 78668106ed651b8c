#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace veyra::host {

namespace {
const QByteArray raiseLine = QByteArrayLiteral("raise\n");
const QByteArray doneLine = QByteArrayLiteral("ok\n");
constexpr int peerLimitMs = 2000;
constexpr int retryMs = 100;
} // namespace

QString instanceName(const QString& dataDir) {
#ifdef Q_OS_UNIX
    const QByteArray user = QByteArray::number(::getuid());
#else
    const QByteArray user = QDir::homePath().toUtf8();
#endif
    const QByteArray dir = QDir::cleanPath(QDir(dataDir).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(user + '\0' + dir, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("veyra-") + QString::fromLatin1(hash.left(32));
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
    // Only this user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection())
            serve(peer);
    });
}

bool InstanceServer::listen(const QString& name) {
    if (server_.listen(name)) return true;
    // Left by a run that crashed: this program holds the lock, so nobody listens there.
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

void InstanceServer::serve(QLocalSocket* peer) {
    // A peer says one short line, then goes; anything else is dropped.
    QTimer::singleShot(peerLimitMs, peer, [peer] { peer->abort(); });
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->bytesAvailable() < raiseLine.size()) return;
        const QByteArray line = peer->read(raiseLine.size());
        if (line != raiseLine) {
            peer->abort();
            return;
        }
        peer->write(doneLine);
        peer->flush();
        peer->disconnectFromServer();
        Q_EMIT raiseRequested();
    });
}

bool askToRaise(const QString& name, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The holder may have taken the lock a moment ago and not be listening yet.
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        if (deadline.remainingTime() < retryMs) return false;
        QThread::msleep(retryMs);
    }
    socket.write(raiseLine);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    QByteArray answer;
    while (answer.size() < doneLine.size() && socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.read(doneLine.size() - answer.size());
    return answer == doneLine;
}

void bringToFront(QWidget* window) {
    if (!window) return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace veyra::host
