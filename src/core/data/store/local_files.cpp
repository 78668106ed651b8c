#include "data/store/local_files.h"

#include "data/model/utf8.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veyra {

namespace {

struct ReadResult {
    QByteArray bytes;
    bool missing = false;
    QString error;
};

QString errnoText(const char* what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

ReadResult readFile(const QString& path, bool checkUtf8) {
    ReadResult r;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            r.missing = true;
        else
            r.error = errnoText("Cannot open", path);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) r.bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = errnoText("Cannot read", path);
            break;
        }
        r.bytes.append(buf, n);
    }
    ::close(fd);
    if (checkUtf8 && r.error.isEmpty() && !isValidUtf8(r.bytes))
        r.error = QStringLiteral("Not valid UTF-8: ") + path;
    return r;
}

// Replace by rename: the target always holds a whole old or a whole new content.
QString writeAtomically(const QString& path, const QByteArrayList& pieces, Access access) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray tmp = target + QByteArray(tmpSuffix.data(), tmpSuffix.size());
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    mode_t mode = 0666;
    if (access == Access::restricted) {
        // A secret is never readable by others, not even while being written.
        ::unlink(tmp.constData());
        flags |= O_EXCL;
        mode = 0600;
    }
    const int fd = ::open(tmp.constData(), flags, mode);
    if (fd < 0) return errnoText("Cannot create", path + QStringLiteral(".tmp"));
    if (access == Access::restricted) ::fchmod(fd, 0600);
    for (const QByteArray& data : pieces) {
        const char* p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                const QString err = errnoText("Cannot write", path + QStringLiteral(".tmp"));
                ::close(fd);
                ::unlink(tmp.constData());
                return err;
            }
            p += n;
            left -= n;
        }
    }
    if (::fsync(fd) != 0) {
        const QString err = errnoText("Cannot flush", path + QStringLiteral(".tmp"));
        ::close(fd);
        ::unlink(tmp.constData());
        return err;
    }
    ::close(fd);
    // A failed write leaves no half file beside the target.
    if (::rename(tmp.constData(), target.constData()) != 0) {
        const QString err = errnoText("Cannot replace", path);
        ::unlink(tmp.constData());
        return err;
    }
    // Make the rename itself durable.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

// "snapshot.json" -> {"snapshot", ".json"}
std::pair<QString, QString> splitName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString keepDamagedNow(const QString& dir, const QString& name, const QByteArray& bytes) {
    const auto [stem, ext] = splitName(name);
    const QString prefix = stem + QStringLiteral(".damaged-");
    // Two damages within one millisecond still get two names.
    QDateTime at = QDateTime::currentDateTimeUtc();
    QString kept;
    for (;;) {
        kept = prefix + at.toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'")) + ext;
        if (!QFileInfo::exists(dir + QLatin1Char('/') + kept)) break;
        at = at.addMSecs(1);
    }
    const QString error = writeAtomically(dir + QLatin1Char('/') + kept, {bytes}, Access::normal);
    if (!error.isEmpty()) throw FileError(error);
    // The stamp sorts by time: drop all but the newest few.
    QStringList copies;
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QRegularExpression::escape(prefix) +
                                                                         QStringLiteral("\\d{8}T\\d{9}Z") +
                                                                         QRegularExpression::escape(ext)));
    for (const QString& entry : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (pattern.match(entry).hasMatch()) copies << entry;
    copies.sort();
    for (qsizetype i = 0; i + keptDamagedCopies < copies.size(); ++i)
        QFile::remove(dir + QLatin1Char('/') + copies[i]);
    return kept;
}

} // namespace

bool ensureDirectory(const QString& directory) {
    const QString absolute = QDir(directory).absolutePath();
    if (QFileInfo(absolute).isDir()) return true; // its mode is the user's choice
    if (!QDir().mkpath(QFileInfo(absolute).path())) return false;
    // Created owner-only: it holds the secrets and the user's data.
    const QByteArray native = QFile::encodeName(absolute);
    return ::mkdir(native.constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(absolute).isDir());
}

bool isValidUtf8(const QByteArray& bytes) {
    return isValidUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString LocalFiles::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QCoro::Task<std::shared_ptr<LocalFiles>> LocalFiles::open() {
    const QString dir = defaultDirectory();
    if (dir.isEmpty()) throw FileError(QStringLiteral("No application support directory is available."));
    co_return co_await openAt(dir);
}

QCoro::Task<std::shared_ptr<LocalFiles>> LocalFiles::openAt(QString directory) {
    // GCC 12 destroys a capturing lambda inside a co_await expression twice: bind it first.
    auto made = QtConcurrent::run([directory] { return ensureDirectory(directory); });
    const bool ok = co_await made;
    if (!ok) throw FileError(QStringLiteral("Cannot create the directory ") + directory);
    co_return std::make_shared<LocalFiles>(QDir(directory).absolutePath());
}

QString LocalFiles::path(const QString& name) const {
    return dir_ + QLatin1Char('/') + name;
}

QCoro::Task<std::optional<QByteArray>> LocalFiles::tryReadUtf8(QString name) {
    auto reading = QtConcurrent::run(readFile, path(name), true);
    ReadResult r = co_await reading;
    if (r.missing) co_return std::nullopt;
    if (!r.error.isEmpty()) throw FileError(r.error);
    co_return std::move(r.bytes);
}

QCoro::Task<std::optional<QByteArray>> LocalFiles::tryReadBytes(QString name) {
    auto reading = QtConcurrent::run(readFile, path(name), false);
    ReadResult r = co_await reading;
    if (r.missing) co_return std::nullopt;
    if (!r.error.isEmpty()) throw FileError(r.error);
    co_return std::move(r.bytes);
}

QCoro::Task<bool> LocalFiles::tryReadAt(QString name, std::function<void(const ReadAt&, std::size_t)> use) {
    struct Outcome {
        bool found = true;
        std::exception_ptr failure;
    };
    auto reading = QtConcurrent::run([target = path(name), use = std::move(use)]() -> Outcome {
        const QByteArray native = QFile::encodeName(target);
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return {false, nullptr};
            return {true, std::make_exception_ptr(FileError(errnoText("Cannot open", target)))};
        }
        Outcome out;
        try {
            struct stat st {};
            if (::fstat(fd, &st) != 0) throw FileError(errnoText("Cannot read", target));
            use(
                [&](std::size_t offset, char* buffer, std::size_t capacity) -> std::size_t {
                    for (;;) {
                        const ssize_t n = ::pread(fd, buffer, capacity, off_t(offset));
                        if (n >= 0) return std::size_t(n);
                        if (errno != EINTR) throw FileError(errnoText("Cannot read", target));
                    }
                },
                std::size_t(st.st_size));
        } catch (...) {
            // QtConcurrent passes on only its own exception type: carry it across instead.
            out.failure = std::current_exception();
        }
        ::close(fd);
        return out;
    });
    const Outcome out = co_await reading;
    if (out.failure) std::rethrow_exception(out.failure);
    co_return out.found;
}

QCoro::Task<QByteArray> LocalFiles::readUtf8(QString name) {
    auto bytes = co_await tryReadUtf8(name);
    if (!bytes) throw FileError(QStringLiteral("No such file: ") + path(name));
    co_return std::move(*bytes);
}

QCoro::Task<std::optional<QString>> LocalFiles::tryRead(QString name) {
    auto bytes = co_await tryReadUtf8(std::move(name));
    if (!bytes) co_return std::nullopt;
    co_return QString::fromUtf8(*bytes);
}

QCoro::Task<QString> LocalFiles::read(QString name) {
    co_return QString::fromUtf8(co_await readUtf8(std::move(name)));
}

QCoro::Task<> LocalFiles::write(QString name, QString text, Access access) {
    co_await writeUtf8(std::move(name), text.toUtf8(), access);
}

QCoro::Task<> LocalFiles::writeUtf8(QString name, QByteArray utf8, Access access) {
    QByteArrayList pieces;
    pieces.append(std::move(utf8));
    return writeUtf8(std::move(name), std::move(pieces), access);
}

QCoro::Task<> LocalFiles::writeUtf8(QString name, QByteArrayList pieces, Access access) {
    // Chain behind the previous write of this name, so writes land in arrival order.
    QFuture<QString> previous = lastWrite_.value(name);
    const QFuture<QString> mine =
        QtConcurrent::run([previous, target = path(name), pieces = std::move(pieces), access]() mutable {
            if (previous.isValid()) previous.waitForFinished();
            return writeAtomically(target, pieces, access);
        });
    lastWrite_.insert(name, mine);
    const QString error = co_await mine;
    if (!error.isEmpty()) throw FileError(error);
}

QCoro::Task<QString> LocalFiles::keepDamaged(QString name, QByteArray bytes) {
    struct Kept {
        QString name;
        std::exception_ptr failure;
    };
    auto keeping = QtConcurrent::run([dir = dir_, name, bytes = std::move(bytes)]() -> Kept {
        try {
            return {keepDamagedNow(dir, name, bytes), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    });
    const Kept kept = co_await keeping;
    if (kept.failure) std::rethrow_exception(kept.failure);
    co_return kept.name;
}

QCoro::Task<bool> LocalFiles::exists(QString name) {
    co_return QFileInfo::exists(path(name));
}

QCoro::Task<> LocalFiles::remove(QString name) {
    const QByteArray native = QFile::encodeName(path(name));
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        throw FileError(errnoText("Cannot delete", path(name)));
    co_return;
}

QCoro::Task<> LocalFiles::restrict(QString name) {
    // A failure to change the mode is ignored: the file keeps its permissions.
    const QByteArray native = QFile::encodeName(path(name));
    ::chmod(native.constData(), 0600);
    co_return;
}

} // namespace veyra
