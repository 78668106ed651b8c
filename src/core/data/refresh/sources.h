#pragma once

#include "data/http/failure.h"
#include "data/http/http_client.h"
#include "data/model/models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The narrow faces of the remote sources as the refresh sees them. The real sources
// implement them over HTTP; tests of the refresh use fakes.

namespace veyra {

// Play Developer Reporting: the app list, daily rates, error issues, sample reports.
class VitalsApi {
public:
    virtual ~VitalsApi() = default;
    virtual QCoro::Task<std::vector<PlayApp>> apps() = 0;
    // Daily rates between two local dates (local midnights).
    virtual QCoro::Task<std::vector<VitalsDay>> rates(QString package, DateTime start, DateTime end) = 0;
    // Issues with reports between two instants (the source aligns them to whole UTC hours),
    // most reports first.
    virtual QCoro::Task<std::vector<ErrorIssue>> issues(QString package, DateTime since, DateTime until) = 0;
    virtual QCoro::Task<std::optional<QString>> sampleReport(QString package, ErrorIssue issue) = 0;
    // Daily user-perceived rates of the newest versions (at most `versionsKept`) between two
    // local dates; asked after `rates`, whose freshness it may reuse.
    virtual QCoro::Task<std::vector<VersionVitalsDay>> versionRates(QString package, DateTime start,
                                                                    DateTime end) = 0;
    static constexpr std::size_t versionsKept = 5;
};

// Play reviews and replies.
class ReviewsApi {
public:
    virtual ~ReviewsApi() = default;
    virtual QCoro::Task<std::vector<Review>> recent(QString package) = 0;
    virtual QCoro::Task<> reply(QString package, QString reviewId, QString text) = 0;
};

struct InstallsResult {
    std::vector<InstallDay> daily;          // oldest first
    std::vector<CountryInstalls> countries; // most installs first
};

// Install figures from the reports bucket(s).
class InstallsFetcher {
public:
    virtual ~InstallsFetcher() = default;
    virtual QCoro::Task<InstallsResult> fetch(QString package, DateTime start, DateTime end) = 0;
};

struct RatingsResult {
    std::vector<RatingDay> days; // oldest first
    std::optional<StoreRating> latest;
    std::vector<CountryRating> countries; // the latest month with any, most rated days first
};

// Rating reports from the reports bucket(s).
class RatingsFetcher {
public:
    virtual ~RatingsFetcher() = default;
    virtual QCoro::Task<RatingsResult> fetch(QString package, DateTime start, DateTime end) = 0;
};

// What a reports bucket holds of one app beyond what the APIs give: read once into the history.
struct BackfillResult {
    std::vector<Review> reviews;      // one per review id (its latest form), oldest first
    std::vector<InstallDay> installs; // days before the refresh window, oldest first
    std::vector<RatingDay> ratings;   // the same
    int files = 0;                    // report files read
};

// The monthly review reports and older install and rating months of the reports bucket(s).
class ReportsBackfill {
public:
    virtual ~ReportsBackfill() = default;
    // Every month the bucket lists for the package: its reviews, and its install and rating
    // days before `windowStart` (a local date).
    virtual QCoro::Task<BackfillResult> fetch(QString package, DateTime windowStart) = 0;
};

enum class Listed { yes, no, unknown };

struct StorePage {
    Listed listed = Listed::unknown;
    std::optional<Text> iconUrl; // only when listed
};

struct ConsoleInfo {
    std::vector<TrackRelease> releases;
    std::optional<Text> iconUrl;
    std::optional<Text> featureUrl;
};

// Play refused the edit because the app is suspended.
class AppSuspended : public Failure {
public:
    AppSuspended() : Failure(QStringLiteral("The app is suspended.")) {}
};

// Publishing status: the public store page and the read-only console edit.
class StatusApi {
public:
    virtual ~StatusApi() = default;
    virtual QCoro::Task<StorePage> storePage(QString package) = 0;
    // Raises AppSuspended or the API's failure.
    virtual QCoro::Task<ConsoleInfo> console(QString package) = 0;
};

struct AdMobResult {
    std::vector<AdMobApp> apps;
    std::vector<RevenueDay> days;
    Text currency = "USD";
};

// AdMob revenue for a window of local dates.
class AdMobApi {
public:
    virtual ~AdMobApi() = default;
    virtual QCoro::Task<AdMobResult> fetch(DateTime start, DateTime end) = 0;
};

// How a refresh makes its sources. The production factory makes the real ones on the
// given clients and its Endpoints; tests hand in fakes. Sources live as long as the
// refresh that made them and never outlive the clients they were given.
class SourceFactory {
public:
    virtual ~SourceFactory() = default;
    virtual std::unique_ptr<HttpClient> plainClient() = 0;
    virtual std::unique_ptr<VitalsApi> vitals(HttpClient& authed) = 0;
    virtual std::unique_ptr<ReviewsApi> reviews(HttpClient& authed) = 0;
    // One source per bucket (names as the user typed them), first with data wins.
    virtual std::unique_ptr<InstallsFetcher> installs(HttpClient& authed,
                                                      const std::vector<QString>& buckets) = 0;
    // Like installs(); none from a factory without rating reports.
    virtual std::unique_ptr<RatingsFetcher> ratings(HttpClient& /*authed*/,
                                                    const std::vector<QString>& /*buckets*/) {
        return nullptr;
    }
    // Like installs(); none from a factory without report imports.
    virtual std::unique_ptr<ReportsBackfill> backfill(HttpClient& /*authed*/,
                                                      const std::vector<QString>& /*buckets*/) {
        return nullptr;
    }
    virtual std::unique_ptr<StatusApi> status(HttpClient& authed, HttpClient& plain) = 0;
    virtual std::unique_ptr<AdMobApi> admob(HttpClient& authed) = 0;
};

} // namespace veyra
