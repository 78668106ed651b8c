#include "main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veyra"));
    QApplication::setApplicationVersion(QStringLiteral(VEYRA_VERSION));
    veyra::host::MainWindow window;
    window.show();
    return app.exec();
}
