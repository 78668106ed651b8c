#include "main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // No organisation name: the data directory is ~/.local/share/Veyra
    // (~/Library/Application Support/Veyra on macOS).
    QApplication::setApplicationName(QStringLiteral("Veyra"));
    QApplication::setApplicationVersion(QStringLiteral(VEYRA_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    veyra::host::MainWindow window;
    window.show();
    return app.exec();
}
