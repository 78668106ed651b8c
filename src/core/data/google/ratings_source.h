#pragma once

#include "data/http/http_client.h"
#include "data/model/models.h"
#include "data/refresh/sources.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <vector>

namespace veyra {

// Play's monthly rating reports ("stats/ratings/ratings_<package>_<YYYYMM>_overview.csv", and
// "_country.csv" of the latest month) of one Cloud Storage bucket, read like the install
// reports beside them.
class RatingsSource final : public RatingsFetcher {
public:
    // `storageBase` is the Cloud Storage endpoint; `bucket` is already normalised.
    RatingsSource(HttpClient& client, QString storageBase, QString bucket);

    // Every month from `start` to `end` (local dates), one file after the other; days outside
    // them are dropped, a month without a file adds none. When any month has a file, the last
    // month's country file follows; when it has no country, the month before it is asked.
    QCoro::Task<RatingsResult> fetch(QString package, DateTime start, DateTime end) override;

private:
    HttpClient& client_;
    QString storageBase_;
    QString bucket_;
};

// Asks the buckets in the user's order; the first with any rating day wins.
class MultiRatingsSource final : public RatingsFetcher {
public:
    explicit MultiRatingsSource(std::vector<std::unique_ptr<RatingsFetcher>> fetchers);

    QCoro::Task<RatingsResult> fetch(QString package, DateTime start, DateTime end) override;

private:
    std::vector<std::unique_ptr<RatingsFetcher>> fetchers_;
};

// One RatingDay per row with a readable date, in file order. An average that is "NA", not a
// number or outside 1-5 is absent.
std::vector<RatingDay> parseRatingsCsv(const QByteArray& bytes);
// One CountryRating per country with a total average, ordered by rated days (most first), then
// by code. Rows without a readable date or a country are skipped.
std::vector<CountryRating> parseRatingsCountryCsv(const QByteArray& bytes);
// The store rating: the total average of the latest day that has one.
std::optional<StoreRating> latestStoreRating(const std::vector<RatingDay>& days);

} // namespace veyra
