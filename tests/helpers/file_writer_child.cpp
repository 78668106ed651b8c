// Writes one file over and over, alternating two contents, until killed.
#include "data/store/local_files.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    auto files = QCoro::waitFor(veyra::LocalFiles::openAt(dir));
    const QString a(200000, QChar(u'a'));
    const QString b(300000, QChar(u'ş'));
    for (int i = 0;; ++i) {
        QCoro::waitFor(files->write(QStringLiteral("data.json"), i % 2 ? a : b));
        // Tell the parent the first whole write is down, so every kill lands mid-stream.
        if (i == 0) {
            std::fputs("written\n", stdout);
            std::fflush(stdout);
        }
    }
}
