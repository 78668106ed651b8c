#include "data/refresh/friendly_error.h"
#include "data/repository.h"
#include "l10n.h"

#include <algorithm>

namespace veyra {

void Repository::startBackfill(std::shared_ptr<HttpClient> client, SnapshotPtr snapshot,
                               std::vector<QString> buckets, DateTime windowStart) {
    if (!history_ || !sources_ || !client || buckets.empty()) return;
    // Still importing what an earlier refresh asked for: the apps left are taken next time.
    if (backfill_ && !backfill_->isReady()) return;
    backfill_.emplace(runBackfill(std::move(client), std::move(snapshot), std::move(buckets), windowStart));
}

QCoro::Task<> Repository::backfilled() {
    const auto self = shared_from_this();
    if (backfill_) co_await *backfill_;
}

QCoro::Task<> Repository::runBackfill(std::shared_ptr<HttpClient> clientArg, SnapshotPtr snapshotArg,
                                      std::vector<QString> bucketsArg, DateTime windowStart) {
    // Held as locals, not parameters: they go when the import ends, not when its task is dropped.
    const auto self = shared_from_this();
    const std::shared_ptr<HttpClient> client = std::move(clientArg);
    const SnapshotPtr snapshot = std::move(snapshotArg);
    const std::vector<QString> buckets = std::move(bucketsArg);
    const std::shared_ptr<History> history = history_;
    std::vector<std::pair<Text, Text>> failures;
    const auto failed = [&failures](const QString& title, const std::exception& e) {
        failures.emplace_back(Text(t("Yorum raporları · ", "Review reports · ") + title),
                              Text(friendlyError(e) + t(" (bir sonraki yenilemeden sonra yeniden denenecek)",
                                                        " (tried again after the next refresh)")));
    };
    std::unique_ptr<ReportsBackfill> source = sources_->backfill(*client, buckets);
    if (!source) co_return;
    std::vector<Text> done;
    try {
        auto reading = history->imported();
        done = co_await reading;
    } catch (const std::exception& e) {
        failed(t("tümü", "all"), e);
        backfillFailures_ = std::move(failures);
        co_return;
    }
    for (const AppData& app : snapshot->apps) {
        if (app.app.platform != StorePlatform::android) continue;
        if (std::find(done.begin(), done.end(), app.app.id) != done.end()) continue;
        try {
            auto fetching = source->fetch(app.app.id.toQString(), windowStart);
            BackfillResult r = co_await fetching;
            // Before the import is marked done, so a failed one brings them again next time.
            auto rating = history->importRatingDays(app.app.id.toQString(), app.app.title.toQString(),
                                                    std::move(r.ratings));
            co_await rating;
            auto importing = history->importReports(app.app.id.toQString(), app.app.title.toQString(),
                                                    std::move(r.reviews), std::move(r.installs), r.files);
            co_await importing;
        } catch (const std::exception& e) {
            failed(app.app.title.toQString(), e);
        }
    }
    backfillFailures_ = std::move(failures);
}

} // namespace veyra
