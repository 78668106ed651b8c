#include "data/store/data_dir_lock.h"
#include "data/store/local_files.h"
#include "main_window.h"
#include "single_instance.h"

#include <QApplication>
#include <QMessageBox>
#include <optional>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // No organisation name: the data directory is ~/.local/share/Veyra
    // (~/Library/Application Support/Veyra on macOS).
    QApplication::setApplicationName(QStringLiteral("Veyra"));
    QApplication::setApplicationVersion(QStringLiteral(VEYRA_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    // One program per data directory: a second start shows the first window instead.
    const QString dataDir = veyra::LocalFiles::defaultDirectory();
    std::optional<veyra::DataDirLock> lock;
    auto outcome = veyra::DataDirLock::Outcome::unavailable; // without a directory the window says why
    if (!dataDir.isEmpty()) outcome = lock.emplace(dataDir).acquire();
    const QString name = lock ? veyra::host::instanceName(lock->directory()) : QString();
    if (outcome == veyra::DataDirLock::Outcome::busy) {
        if (veyra::host::askToRaise(name)) return 0;
        // Held by a program without a window (a developer tool's refresh).
        QMessageBox::warning(nullptr, QStringLiteral("Veyra"), veyra::directoryBusyText(*lock));
        return 1;
    }

    veyra::host::InstanceServer instance;
    if (outcome == veyra::DataDirLock::Outcome::held) instance.listen(name);
    veyra::host::MainWindow window;
    QObject::connect(&instance, &veyra::host::InstanceServer::raiseRequested, &window,
                     [&window] { veyra::host::bringToFront(&window); });
    window.show();
    return app.exec();
}
