#pragma once

#include "sandbox/sandbox.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

namespace veyra::test {

struct DevRun {
    int exitCode = -1; // -1: crashed or killed after the time limit
    QString out;
    QString err;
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
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

// A started sandbox, its files, and a data directory holding its settings: what
// `veyra-dev --refresh` runs against.
struct DevSetup {
    explicit DevSetup(sandbox::SandboxOptions options = {}) : sandbox(std::move(options)) {}

    bool start() {
        if (!sandbox.start() || !QDir().mkpath(dir.filePath(QStringLiteral("sandbox"))) ||
            !QDir().mkpath(data))
            return false;
        sandbox.writeFiles(endpoints);
        return QFile::copy(dir.filePath(QStringLiteral("sandbox/settings.json")),
                           data + QStringLiteral("/settings.json"));
    }
    QStringList refreshArgs() const {
        return {QStringLiteral("--endpoints"), endpoints, QStringLiteral("--data-dir"), data,
                QStringLiteral("--refresh")};
    }
    // The same, importing the sandbox's Google client first.
    QStringList firstRefreshArgs() const {
        return refreshArgs() +
               QStringList{QStringLiteral("--client"), dir.filePath(QStringLiteral("sandbox/client.json"))};
    }

    sandbox::Sandbox sandbox;
    QTemporaryDir dir;
    const QString endpoints = dir.filePath(QStringLiteral("sandbox/endpoints.json"));
    const QString data = dir.filePath(QStringLiteral("data"));
};

} // namespace veyra::test
