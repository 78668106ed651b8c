// veyra-logo: writes the logo as PNG files at build time, for the installed icon.
//   veyra-logo OUT_DIR SIZE...   writes OUT_DIR/veyra-SIZE.png
#include "ui/style/logo.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: veyra-logo OUT_DIR SIZE...\n", stderr);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        const QString path = dir.filePath(QStringLiteral("veyra-%1.png").arg(size));
        if (size <= 0 || !veyra::style::logoImage(size).save(path, "PNG")) {
            std::fprintf(stderr, "veyra-logo: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
