#pragma once

#include "data/model/models.h"
#include "data/refresh/app_store_step.h"
#include "data/refresh/guard.h"
#include "data/refresh/play_assembly.h"
#include "data/refresh/sources.h"
#include "data/store/local_files.h"
#include "data/store/settings.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace veyra {

// The encoded snapshot does not read back with the reader; nothing was written.
class SnapshotNotReadable : public FormatError {
public:
    using FormatError::FormatError;
};

// "asc.json" exists but holds no key (damaged): not a disconnection.
class AscKeyUnreadable : public FormatError {
public:
    using FormatError::FormatError;
};

// The one gateway to the stored data: settings, the App Store key and the snapshot.
// Holds only the file store; the refresh pipeline adds its operations in its own files.
// Always held by shared_ptr: each operation keeps the repository alive until it ends,
// also when its caller has gone.
class Repository : public std::enable_shared_from_this<Repository> {
public:
    static constexpr const char* snapshotFile = "snapshot.json";
    static constexpr const char* settingsFile = "settings.json";
    static constexpr const char* ascFile = "asc.json";

    explicit Repository(std::shared_ptr<LocalFiles> files, std::shared_ptr<SourceFactory> sources = nullptr)
        : files_(std::move(files)), sources_(std::move(sources)) {}

    // The stored settings, or the defaults without a file. A damaged file fails (FormatError).
    QCoro::Task<Settings> settings();
    QCoro::Task<> saveSettings(Settings settings);

    // The stored key, or absent; a damaged key file counts as no key.
    QCoro::Task<std::optional<AscCredentials>> ascCredentials();
    // The same for a refresh, which must tell the two apart: absent only without the file,
    // AscKeyUnreadable when the file is damaged.
    QCoro::Task<std::optional<AscCredentials>> storedAscCredentials();
    // Written owner-only from its first byte.
    QCoro::Task<> saveAsc(AscCredentials credentials);
    QCoro::Task<> clearAsc();
    // Removes the key as clearAsc() does and returns the file's bytes, for an undo.
    QCoro::Task<std::optional<QByteArray>> takeAsc();
    // Writes back bytes takeAsc() returned, owner-only.
    QCoro::Task<> restoreAsc(QByteArray bytes);

    // The last stored snapshot, or null when there is none or it cannot be read. Decoded on a
    // worker thread: a large file must not stall the window.
    QCoro::Task<SnapshotPtr> cached();
    // Writes "snapshot.json", encoded on a worker thread. The text is read back with the
    // reader first: one it cannot read would cost every review kept so far at the next start,
    // so it is not written (SnapshotNotReadable) and the stored file stays.
    QCoro::Task<> storeSnapshot(SnapshotPtr snapshot);

    // Refresh (repository_refresh.cpp).
    static constexpr const char* damagedSnapshotFile = "snapshot.damaged.json";

    // Fetches everything again over the signed-in client, falls back to `previous` source by
    // source, stores the new snapshot and gives it back. Fails only outside the source calls.
    QCoro::Task<SnapshotPtr> refresh(std::shared_ptr<HttpClient> client, SnapshotPtr previous);
    // A new snapshot with the published reply recorded (every other record shared), stored.
    QCoro::Task<SnapshotPtr> withReply(SnapshotPtr snapshot, QString appId, QString reviewId, QString text);

    const std::shared_ptr<SourceFactory>& sources() const { return sources_; }
    void setAppStoreStep(AppStoreStep step) { appStore_ = std::move(step); }
    // The wait between attempts of a source call (tests avoid real sleeping).
    void setWait(WaitFn wait) { wait_ = std::move(wait); }

private:
    // Stores a snapshot the program made; gives the error map entry when it did not read back.
    QCoro::Task<std::optional<std::pair<Text, Text>>> storeFresh(SnapshotPtr snapshot);

    std::shared_ptr<LocalFiles> files_;
    std::shared_ptr<SourceFactory> sources_;
    AppStoreStep appStore_;
    WaitFn wait_;
    // Whether "snapshot.json" is known to be readable (or absent): then a write needs no check.
    bool storedReadable_ = false;
};

} // namespace veyra
