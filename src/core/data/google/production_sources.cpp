#include "data/google/production_sources.h"

#include "data/google/admob_source.h"
#include "data/google/installs_source.h"
#include "data/google/ratings_source.h"
#include "data/google/review_reports_source.h"
#include "data/google/reviews_source.h"
#include "data/google/status_source.h"
#include "data/google/vitals_source.h"
#include "data/http/network_client.h"

namespace veyra {

ProductionSources::ProductionSources(Endpoints endpoints) : endpoints_(std::move(endpoints)) {}

std::unique_ptr<HttpClient> ProductionSources::plainClient() {
    return std::make_unique<NetworkClient>();
}

std::unique_ptr<VitalsApi> ProductionSources::vitals(HttpClient& authed) {
    return std::make_unique<VitalsSource>(authed, endpoints_);
}

std::unique_ptr<ReviewsApi> ProductionSources::reviews(HttpClient& authed) {
    return std::make_unique<ReviewsSource>(authed, endpoints_);
}

std::unique_ptr<InstallsFetcher> ProductionSources::installs(HttpClient& authed,
                                                             const std::vector<QString>& buckets) {
    std::vector<std::unique_ptr<InstallsFetcher>> fetchers;
    for (const QString& typed : buckets) {
        QString bucket = InstallsSource::normalizeBucket(typed);
        // Nothing usable in what was typed ("gs://"): no source rather than a request for bucket "".
        if (bucket.isEmpty()) continue;
        fetchers.push_back(
            std::make_unique<InstallsSource>(authed, endpoints_.cloudStorage, std::move(bucket)));
    }
    return std::make_unique<MultiInstallsSource>(std::move(fetchers));
}

std::unique_ptr<RatingsFetcher> ProductionSources::ratings(HttpClient& authed,
                                                           const std::vector<QString>& buckets) {
    std::vector<std::unique_ptr<RatingsFetcher>> fetchers;
    for (const QString& typed : buckets) {
        QString bucket = InstallsSource::normalizeBucket(typed);
        if (bucket.isEmpty()) continue;
        fetchers.push_back(
            std::make_unique<RatingsSource>(authed, endpoints_.cloudStorage, std::move(bucket)));
    }
    return std::make_unique<MultiRatingsSource>(std::move(fetchers));
}

std::unique_ptr<ReportsBackfill> ProductionSources::backfill(HttpClient& authed,
                                                             const std::vector<QString>& buckets) {
    std::vector<QString> names;
    for (const QString& typed : buckets)
        if (QString bucket = InstallsSource::normalizeBucket(typed); !bucket.isEmpty())
            names.push_back(std::move(bucket));
    if (names.empty()) return nullptr;
    return std::make_unique<ReviewReportsSource>(authed, endpoints_.cloudStorage, std::move(names));
}

std::unique_ptr<StatusApi> ProductionSources::status(HttpClient& authed, HttpClient& plain) {
    return std::make_unique<StatusSource>(authed, plain, endpoints_);
}

std::unique_ptr<AdMobApi> ProductionSources::admob(HttpClient& authed) {
    return std::make_unique<AdMobSource>(authed, endpoints_.admob);
}

} // namespace veyra
