#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

namespace veyra::test {

struct DevRun {
    int exitCode = -1; // -1: crashed or killed after the time limit
    QString out;
};

// Runs veyra-dev while this event loop keeps in-process services (sandbox, bus objects)
// answering. `env` adds to the test's environment.
inline DevRun runDev(const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess process;
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    full.insert(env);
    process.setProcessEnvironment(full);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(VEYRA_DEV_BIN), args);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

} // namespace veyra::test
