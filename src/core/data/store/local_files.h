#pragma once

#include "data/http/failure.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace veyra {

// Appended to a file's name for the temporary file of a write.
inline constexpr QLatin1StringView tmpSuffix(".tmp");

// How many damaged copies of one file are kept beside it; the oldest goes first.
inline constexpr int keptDamagedCopies = 3;

// Whether a file holds a secret: then it is created owner-only before any byte is written.
enum class Access { normal, restricted };

// The one store of the program's files: plain names inside the per-user data directory.
// Reads and writes run on a worker thread and are awaited; writes of one name are
// serialised in arrival order, so a reply saved during a refresh cannot interleave.
class LocalFiles {
public:
    // The per-user application support directory.
    static QString defaultDirectory();
    // Binds to the application support directory (created owner-only when missing).
    static QCoro::Task<std::shared_ptr<LocalFiles>> open();
    // Binds to a given directory (tests and developer tools).
    static QCoro::Task<std::shared_ptr<LocalFiles>> openAt(QString directory);

    const QString& directory() const { return dir_; }
    QString path(const QString& name) const;

    QCoro::Task<QString> read(QString name);
    QCoro::Task<std::optional<QString>> tryRead(QString name);
    // The same, as validated UTF-8 bytes: spares a large file the round trip through UTF-16.
    QCoro::Task<QByteArray> readUtf8(QString name);
    QCoro::Task<std::optional<QByteArray>> tryReadUtf8(QString name);
    // The bytes as stored, not checked for UTF-8 (to keep a damaged file aside).
    QCoro::Task<std::optional<QByteArray>> tryReadBytes(QString name);
    // Fills the buffer it is given with the file's bytes from an offset (fewer at its end, 0 past
    // it); safe to call from several threads at once.
    using ReadAt = std::function<std::size_t(std::size_t offset, char* buffer, std::size_t capacity)>;
    // Opens a file for `use` on a worker thread, which reads it piece by piece, so a large file
    // never sits whole in memory; `use` is given the file's size. False when the file does not
    // exist. The bytes are not checked for UTF-8 (the consumer checks them as it goes). Failures
    // of reading and of `use` pass on to the caller.
    QCoro::Task<bool> tryReadAt(QString name, std::function<void(const ReadAt&, std::size_t size)> use);

    QCoro::Task<> write(QString name, QString text, Access access = Access::normal);
    // Writes the bytes as given.
    QCoro::Task<> writeUtf8(QString name, QByteArray utf8, Access access = Access::normal);
    // The pieces one after another, as one file.
    QCoro::Task<> writeUtf8(QString name, QByteArrayList pieces, Access access = Access::normal);
    // Keeps the bytes of a damaged file beside it as "NAME.damaged-TIME.EXT" (UTC, to the
    // millisecond) before the file is replaced, so a second damage never overwrites the first;
    // only the newest `keptDamagedCopies` stay. Gives the name it wrote.
    QCoro::Task<QString> keepDamaged(QString name, QByteArray bytes);
    QCoro::Task<bool> exists(QString name);
    QCoro::Task<> remove(QString name); // "delete"
    QCoro::Task<> restrict(QString name);

    explicit LocalFiles(QString directory) : dir_(std::move(directory)) {}

private:
    QString dir_;
    QHash<QString, QFuture<QString>> lastWrite_; // per name; the error text, empty on success
};

// Makes the directory and its parents when missing, the directory itself owner-only (it
// holds the secrets); an existing one keeps its mode. False when it cannot be made.
bool ensureDirectory(const QString& directory);

// Strict UTF-8 check (no overlongs, no surrogates).
bool isValidUtf8(const QByteArray& bytes);

} // namespace veyra
