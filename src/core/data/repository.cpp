#include "data/repository.h"

#include "data/http/failure.h"
#include "l10n.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>

namespace veyra {

namespace {
std::string_view view(const QByteArray& b) {
    return {b.constData(), std::size_t(b.size())};
}

// Reads the pieces back as the one text they make, as a file is read (both halves at once).
void readBack(const QByteArrayList& pieces) {
    std::size_t size = 0;
    for (const QByteArray& p : pieces)
        size += std::size_t(p.size());
    Snapshot::fromJsonAt(
        [&pieces](std::size_t offset, char* buffer, std::size_t capacity) {
            std::size_t n = 0;
            for (const QByteArray& p : pieces) {
                const std::size_t length = std::size_t(p.size());
                if (offset >= length) {
                    offset -= length;
                    continue;
                }
                const std::size_t take = std::min(capacity - n, length - offset);
                std::memcpy(buffer + n, p.constData() + offset, take);
                n += take;
                offset = 0;
                if (n == capacity) break;
            }
            return n;
        },
        size);
}
} // namespace

QCoro::Task<Settings> Repository::settings() {
    const auto self = shared_from_this();
    const std::optional<QByteArray> bytes = co_await files_->tryReadUtf8(QString::fromLatin1(settingsFile));
    if (!bytes) co_return Settings{};
    co_return Settings::decode(view(*bytes));
}

QCoro::Task<> Repository::saveSettings(Settings settings) {
    const auto self = shared_from_this();
    auto changing = changeSettings([settings](const Settings&) { return std::optional<Settings>(settings); });
    co_await changing;
}

QCoro::Task<Repository::SettingsChange>
Repository::changeSettings(std::function<std::optional<Settings>(const Settings&)> change) {
    const auto self = shared_from_this();
    auto taking = settingsTurns_.take();
    const Turns::Turn turn = co_await taking;
    const QString name = QString::fromLatin1(settingsFile);
    // Read again in this turn: the file holds what the previous change wrote.
    auto reading = files_->tryReadBytes(name);
    const std::optional<QByteArray> bytes = co_await reading;
    Settings stored;
    bool damaged = false;
    if (bytes) {
        try {
            if (!isValidUtf8(*bytes)) throw FormatError(QStringLiteral("Not valid UTF-8"));
            stored = Settings::decode(view(*bytes));
        } catch (const FormatError&) {
            damaged = true; // the defaults, as at start
        }
    }
    std::optional<Settings> next = change(stored);
    if (!next) co_return SettingsChange{stored, std::nullopt};
    std::optional<QString> kept;
    if (damaged) {
        // The user's buckets and marks may still be read from it by hand.
        auto keeping = files_->keepDamaged(name, *bytes);
        kept = co_await keeping;
        settingsKeptAside_ = kept;
    }
    auto writing = files_->writeUtf8(name, QByteArray::fromStdString(next->encode()));
    co_await writing;
    co_return SettingsChange{std::move(*next), std::move(kept)};
}

QCoro::Task<std::optional<AscCredentials>> Repository::ascCredentials() {
    const auto self = shared_from_this();
    try {
        auto reading = storedAscCredentials();
        co_return co_await reading;
    } catch (const AscKeyUnreadable&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<AscCredentials>> Repository::storedAscCredentials() {
    const auto self = shared_from_this();
    const auto unreadable = [] {
        return AscKeyUnreadable(
            t("App Store Connect anahtar dosyası okunamadı", "App Store Connect key file is unreadable"));
    };
    std::optional<QByteArray> bytes;
    try {
        auto reading = files_->tryReadBytes(QString::fromLatin1(ascFile));
        bytes = co_await reading;
    } catch (const FileError& e) {
        // Not openable (its permissions, a directory in its place): as damaged.
        throw AscKeyUnreadable(unreadable().text() + QStringLiteral(" (") + e.text() + QLatin1Char(')'));
    }
    if (!bytes) co_return std::nullopt;
    if (!isValidUtf8(*bytes)) throw unreadable();
    try {
        co_return AscCredentials::decode(view(*bytes));
    } catch (const FormatError&) {
        throw unreadable();
    }
}

QCoro::Task<> Repository::saveAsc(AscCredentials credentials) {
    const auto self = shared_from_this();
    co_await files_->writeUtf8(QString::fromLatin1(ascFile), QByteArray::fromStdString(credentials.encode()),
                               Access::restricted);
}

QCoro::Task<> Repository::clearAsc() {
    const auto self = shared_from_this();
    co_await files_->remove(QString::fromLatin1(ascFile));
    // A write cut short by a crash leaves the key in the temporary file.
    co_await files_->remove(QString::fromLatin1(ascFile) + tmpSuffix);
}

QCoro::Task<std::optional<QByteArray>> Repository::takeAsc() {
    const auto self = shared_from_this();
    auto reading = files_->tryReadBytes(QString::fromLatin1(ascFile));
    std::optional<QByteArray> bytes = co_await reading;
    auto clearing = clearAsc();
    co_await clearing;
    co_return bytes;
}

QCoro::Task<> Repository::restoreAsc(QByteArray bytes) {
    const auto self = shared_from_this();
    co_await files_->writeUtf8(QString::fromLatin1(ascFile), std::move(bytes), Access::restricted);
}

QCoro::Task<SnapshotPtr> Repository::cached() {
    const auto self = shared_from_this();
    // Decoded on the worker as the file is read: the whole file never sits beside the records.
    auto decoded = std::make_shared<SnapshotPtr>();
    bool found = false;
    try {
        auto reading = files_->tryReadAt(
            QString::fromLatin1(snapshotFile), [decoded](const LocalFiles::ReadAt& readAt, std::size_t size) {
                try {
                    *decoded = std::make_shared<const Snapshot>(Snapshot::fromJsonAt(readAt, size));
                } catch (const FormatError&) {
                    // Damaged: no cached snapshot.
                }
            });
        found = co_await reading;
    } catch (const Failure&) {
        // Unreadable counts as damaged: start without cache; the next refresh replaces it.
        co_return SnapshotPtr();
    }
    storedReadable_ = !found || *decoded;
    if (!latest_) latest_ = *decoded;
    co_return SnapshotPtr(*decoded);
}

QCoro::Task<> Repository::storeSnapshot(SnapshotPtr snapshot) {
    const auto self = shared_from_this();
    struct Encoded {
        QByteArrayList pieces;
        QString unreadable; // the reader's complaint; empty when it reads
    };
    auto encoding = QtConcurrent::run([snapshot] {
        Encoded out{snapshot->toJsonPieces(), {}};
        try {
            readBack(out.pieces);
        } catch (const std::exception& e) {
            out.unreadable = failureText(e);
        }
        return out;
    });
    Encoded encoded = co_await encoding;
    if (!encoded.unreadable.isEmpty()) throw SnapshotNotReadable(encoded.unreadable);
    co_await files_->writeUtf8(QString::fromLatin1(snapshotFile), std::move(encoded.pieces));
}

} // namespace veyra
