#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

namespace veyra::test {

// A session bus of the test's own (dbus-daemon), so nothing reaches the desktop's.
class PrivateBus {
public:
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }

    // Starts the daemon; false (with a message) when it cannot be had.
    bool start() {
        daemon_.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        if (!daemon_.waitForStarted(5000)) {
            qWarning("dbus-daemon (package dbus-daemon) is needed");
            return false;
        }
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 5000)) return false;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !address_.isEmpty();
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace veyra::test
