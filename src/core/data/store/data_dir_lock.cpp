#include "data/store/data_dir_lock.h"

#include "data/store/local_files.h"
#include "l10n.h"

#include <QDir>
#include <QLockFile>

namespace veyra {

DataDirLock::DataDirLock(QString directory) : dir_(QDir(directory).absolutePath()) {}

DataDirLock::~DataDirLock() = default;

DataDirLock::Outcome DataDirLock::acquire() {
    if (lock_ && lock_->isLocked()) return Outcome::held;
    if (!ensureDirectory(dir_)) {
        reason_ = QStringLiteral("Cannot create the directory ") + dir_;
        return Outcome::unavailable;
    }
    lock_ = std::make_unique<QLockFile>(dir_ + QLatin1Char('/') + QLatin1String(fileName));
    // Held for the program's life: never stale by age, only when its process is gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return Outcome::held;
    switch (lock_->error()) {
    case QLockFile::LockFailedError:
        return Outcome::busy;
    case QLockFile::PermissionError:
        reason_ = QStringLiteral("Cannot create ") + lock_->fileName();
        return Outcome::unavailable;
    default:
        reason_ = QStringLiteral("Cannot lock ") + lock_->fileName();
        return Outcome::unavailable;
    }
}

QString DataDirLock::holder() const {
    qint64 pid = 0;
    QString host, app;
    if (!lock_ || !lock_->getLockInfo(&pid, &host, &app)) return {};
    return app.isEmpty() ? QStringLiteral("process %1").arg(pid)
                         : QStringLiteral("%1, process %2").arg(app).arg(pid);
}

QString directoryBusyText(const DataDirLock& lock) {
    const QString by = lock.holder();
    return t("Başka bir Veyra %1 klasörünü kullanıyor", "Another Veyra is using %1").arg(lock.directory()) +
           (by.isEmpty() ? QString() : QStringLiteral(" (") + by + QLatin1Char(')')) + QLatin1Char('.');
}

} // namespace veyra
