#include "data/google/ratings_source.h"

#include "data/google/installs_source.h"
#include "data/refresh/pooled.h"

#include <algorithm>
#include <functional>

namespace veyra {

namespace {

std::optional<double> averageCell(const QStringList& row, qsizetype col) {
    if (col < 0 || col >= row.size()) return std::nullopt;
    bool ok = false;
    const double v = row[col].trimmed().toDouble(&ok);
    if (!ok || !(v >= 1.0 && v <= 5.0)) return std::nullopt;
    return v;
}

bool hasDays(const RatingsResult& r) {
    return !r.days.empty();
}

} // namespace

std::vector<RatingDay> parseRatingsCsv(const QByteArray& bytes) {
    const std::vector<QStringList> all = parseCsv(decodeReport(bytes));
    std::vector<RatingDay> days;
    if (all.empty()) return days;
    QStringList header;
    for (const QString& cell : all.front())
        header.append(cell.trimmed().toLower());
    const qsizetype date = header.indexOf(QStringLiteral("date"));
    const qsizetype daily = header.indexOf(QStringLiteral("daily average rating"));
    const qsizetype total = header.indexOf(QStringLiteral("total average rating"));
    if (date < 0) return days;
    for (auto row = all.begin() + 1; row != all.end(); ++row) {
        if (date >= row->size()) continue;
        const auto day = DateTime::parse((*row)[date].trimmed());
        if (!day || !day->inRange()) continue;
        days.push_back({*day, averageCell(*row, daily), averageCell(*row, total)});
    }
    return days;
}

std::optional<StoreRating> latestStoreRating(const std::vector<RatingDay>& days) {
    const RatingDay* latest = nullptr;
    for (const RatingDay& d : days)
        if (d.totalAverage && (!latest || d.day >= latest->day)) latest = &d;
    if (!latest) return std::nullopt;
    return StoreRating{.average = *latest->totalAverage, .day = latest->day};
}

RatingsSource::RatingsSource(HttpClient& client, QString storageBase, QString bucket)
    : client_(client), storageBase_(std::move(storageBase)), bucket_(std::move(bucket)) {}

QCoro::Task<RatingsResult> RatingsSource::fetch(QString package, DateTime start, DateTime end) {
    const DateTime from = start.toLocal().startOfDay();
    const DateTime to = end.toLocal().startOfDay();
    const std::vector<QString> months = reportMonths(from, to);
    // The months are independent files: reading them side by side keeps the app's chain of
    // calls one download long. Any failure other than a missing month fails the whole fetch.
    std::function<QCoro::Task<std::optional<QByteArray>>(const QString&)> readMonth =
        [this, package](const QString& month) {
            return downloadReport(client_, storageBase_, bucket_,
                                  QStringLiteral("stats/ratings/ratings_") + package + u'_' + month +
                                      QStringLiteral("_overview.csv"));
        };
    auto reading = pooled(months, std::move(readMonth), monthsInFlight);
    const std::vector<std::optional<QByteArray>> files = co_await reading;
    RatingsResult result;
    for (const std::optional<QByteArray>& bytes : files) {
        if (!bytes) continue;
        for (RatingDay& d : parseRatingsCsv(*bytes)) {
            const DateTime day = d.day.startOfDay();
            if (day >= from && day <= to) result.days.push_back(std::move(d));
        }
    }
    std::stable_sort(result.days.begin(), result.days.end(),
                     [](const RatingDay& a, const RatingDay& b) { return a.day < b.day; });
    result.latest = latestStoreRating(result.days);
    co_return result;
}

MultiRatingsSource::MultiRatingsSource(std::vector<std::unique_ptr<RatingsFetcher>> fetchers)
    : fetchers_(std::move(fetchers)) {}

QCoro::Task<RatingsResult> MultiRatingsSource::fetch(QString package, DateTime start, DateTime end) {
    auto fetching = firstWithData<RatingsResult>(fetchers_, package, start, end, &hasDays);
    co_return co_await fetching;
}

} // namespace veyra
