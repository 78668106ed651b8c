#pragma once

#include "data/history/history.h"
#include "data/model/models.h"
#include "data/refresh/app_store_step.h"
#include "data/refresh/guard.h"
#include "data/refresh/play_assembly.h"
#include "data/refresh/progress.h"
#include "data/refresh/sources.h"
#include "data/store/local_files.h"
#include "data/store/settings.h"
#include "data/store/turns.h"

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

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
// also when its caller has gone. The program holds its data directory alone (DataDirLock),
// so what this repository last wrote is what the files hold.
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

    struct SettingsChange {
        Settings settings;                // as written (or as stored, when nothing changed)
        std::optional<QString> keptAside; // the damaged file was kept under this name first
    };
    // Applies `change` to the settings as stored and writes the result. Changes run one at a
    // time, each from what the one before wrote, so none starts from a copy that is already
    // replaced. A damaged file counts as the defaults and is kept aside before it is replaced.
    // `change` gives nullopt when there is nothing to write. Failures of reading (other than
    // damage) and writing pass to the caller; then nothing was written.
    QCoro::Task<SettingsChange>
    changeSettings(std::function<std::optional<Settings>(const Settings&)> change);
    // The name a damaged "settings.json" was kept under during this run, if it was.
    const std::optional<QString>& settingsKeptAside() const { return settingsKeptAside_; }

    // The stored key, or absent; a damaged key file counts as no key.
    QCoro::Task<std::optional<AscCredentials>> ascCredentials();
    // The same for a refresh, which must tell the two apart: absent only without the file,
    // AscKeyUnreadable when the file is damaged or cannot be read at all.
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

    // The newest snapshot this repository read at start or made since (stored or, when the
    // disk refused it, only in memory); null before either.
    const SnapshotPtr& latest() const { return latest_; }

    // Refresh (repository_refresh.cpp).

    // Fetches everything again over the signed-in client, falls back to `previous` source by
    // source, stores the new snapshot and gives it back. Fails only outside the source calls.
    // Replies recorded while it ran are carried into it. A snapshot the disk refuses is given
    // back all the same, with the reason under "Saved data" in its error map.
    // `progress` hears how many apps are done of those listed so far. The retries of every
    // source call together are bounded (retryBudget).
    QCoro::Task<SnapshotPtr> refresh(std::shared_ptr<HttpClient> client, SnapshotPtr previous,
                                     RefreshProgress::Listener progress = {});
    // The further attempts of one refresh's source calls: a base and a share per listed app,
    // so a small account still rides out a passing outage and a large one is not cut short.
    static int retryBudget(int apps) { return 8 + apps; }
    // A new snapshot with the published reply recorded (every other record shared), stored.
    // Recorded on the newest snapshot (`latest`, else the one given), so a refresh that ended
    // meanwhile is not undone.
    QCoro::Task<SnapshotPtr> withReply(SnapshotPtr snapshot, QString appId, QString reviewId, QString text);

    // The history every stored refresh is added to (after "snapshot.json" is written); none
    // by default.
    void setHistory(std::shared_ptr<History> history) { history_ = std::move(history); }
    const std::shared_ptr<History>& history() const { return history_; }
    // Ends when the report import the last refresh started (if any) has ended
    // (report_backfill.cpp). The import never fails its caller: an app whose reports could not
    // be read or kept is tried again after the next refresh, whose error map names it.
    QCoro::Task<> backfilled();

    const std::shared_ptr<SourceFactory>& sources() const { return sources_; }
    void setAppStoreStep(AppStoreStep step) { appStore_ = std::move(step); }
    // The wait between attempts of a source call (tests avoid real sleeping).
    void setWait(WaitFn wait) { wait_ = std::move(wait); }

private:
    struct RecordedReply {
        std::uint64_t seq;
        Text app, review, text;
    };
    // Makes the next snapshot from the newest one in its turn, stores it and makes it the
    // newest: snapshots land on disk in the order they were made, none from a stale copy.
    QCoro::Task<SnapshotPtr> commit(std::function<std::shared_ptr<Snapshot>(const SnapshotPtr& newest)> make);
    // Stores a snapshot the program made; gives the error map entry when it was not stored.
    QCoro::Task<std::optional<std::pair<Text, Text>>> storeFresh(SnapshotPtr snapshot);
    // Records replies published after `since` in a refresh's snapshot.
    void carryReplies(Snapshot& snapshot, std::uint64_t since) const;
    void forgetReplies();
    // After a stored refresh: imports the reports buckets' older months for every Play app of
    // `snapshot` the history has not imported yet, without holding up the refresh. One runs at
    // a time; an app is imported once.
    void startBackfill(std::shared_ptr<HttpClient> client, SnapshotPtr snapshot, std::vector<QString> buckets,
                       DateTime windowStart);
    QCoro::Task<> runBackfill(std::shared_ptr<HttpClient> client, SnapshotPtr snapshot,
                              std::vector<QString> buckets, DateTime windowStart);

    std::shared_ptr<LocalFiles> files_;
    std::shared_ptr<SourceFactory> sources_;
    std::shared_ptr<History> history_;
    AppStoreStep appStore_;
    WaitFn wait_;
    // Whether "snapshot.json" is known to be readable (or absent): then a write needs no check.
    bool storedReadable_ = false;
    SnapshotPtr latest_;
    Turns snapshotTurns_;
    Turns settingsTurns_;
    std::optional<QString> settingsKeptAside_;
    // Replies recorded while a refresh runs, for that refresh to carry.
    std::uint64_t replySeq_ = 0;
    std::vector<RecordedReply> replies_;
    std::multiset<std::uint64_t> refreshesSince_;
    // The report import under way or last run, and what it could not import.
    std::optional<QCoro::Task<>> backfill_;
    std::vector<std::pair<Text, Text>> backfillFailures_;
};

} // namespace veyra
