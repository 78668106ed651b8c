// Takes the data directory's lock, says what came of it and, when it holds the lock, keeps
// it until its input closes or it is killed.
#include "data/store/data_dir_lock.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lock_holder_child"));
    if (argc < 2) return 2;
    veyra::DataDirLock lock(QString::fromLocal8Bit(argv[1]));
    const auto outcome = lock.acquire();
    const char* said = outcome == veyra::DataDirLock::Outcome::held   ? "held"
                       : outcome == veyra::DataDirLock::Outcome::busy ? "busy"
                                                                      : "unavailable";
    std::printf("%s\n", said);
    std::fflush(stdout);
    if (outcome != veyra::DataDirLock::Outcome::held) return 0;
    while (std::getchar() != EOF) {
    }
    return 0;
}
