#include "data/store/picked_file.h"

#include "l10n.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra {

namespace {

struct Read {
    QString text;
    bool tooLarge = false;
    QString openError; // empty when the file opened
};

Read readLimited(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, false, file.errorString()};
    // Read one byte past the limit rather than trusting size(): pipes and special files have none.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) return {{}, true, {}};
    return {QString::fromUtf8(bytes), false, {}};
}

} // namespace

QCoro::Task<QString> readPickedFile(QString path, qint64 limit) {
    auto future = QtConcurrent::run(readLimited, path, limit);
    Read read = co_await future;
    // The texts are chosen back on the UI thread, in the current language.
    if (!read.openError.isEmpty())
        throw FileError(t("Dosya okunamadı: ", "The file could not be read: ") + read.openError);
    if (read.tooLarge)
        throw FileError(t("Dosya çok büyük (en fazla %1 KiB). Doğru dosyayı seçtiğinden emin ol.",
                          "The file is too large (at most %1 KiB). Make sure you chose the right file.")
                            .arg(limit / 1024));
    co_return QString(read.text);
}

} // namespace veyra
