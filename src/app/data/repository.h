#pragma once

#include "data/local_files.h"
#include "data/models.h"
#include "data/settings.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace veyra {

// The one gateway to the stored data: settings, the App Store key and the snapshot.
// Holds only the file store; the refresh pipeline adds its operations in its own files.
class Repository {
public:
    static constexpr const char* snapshotFile = "snapshot.json";
    static constexpr const char* settingsFile = "settings.json";
    static constexpr const char* ascFile = "asc.json";

    explicit Repository(std::shared_ptr<LocalFiles> files) : files_(std::move(files)) {}

    const std::shared_ptr<LocalFiles>& files() const { return files_; }

    // The stored settings, or the defaults without a file. A damaged file fails (FormatError).
    QCoro::Task<Settings> settings();
    QCoro::Task<> saveSettings(Settings settings);

    // The stored key, or absent; a damaged key file counts as no key.
    QCoro::Task<std::optional<AscCredentials>> ascCredentials();
    // Written owner-only from its first byte.
    QCoro::Task<> saveAsc(AscCredentials credentials);
    QCoro::Task<> clearAsc();

    // The last stored snapshot, or null when there is none or it cannot be read. Decoded on a
    // worker thread: a large file must not stall the window.
    QCoro::Task<SnapshotPtr> cached();
    // Writes "snapshot.json", encoded on a worker thread.
    QCoro::Task<> storeSnapshot(SnapshotPtr snapshot);

private:
    std::shared_ptr<LocalFiles> files_;
};

} // namespace veyra
