#include "data/google/ratings_source.h"

#include "data/google/installs_source.h"
#include "l10n.h"

#include <algorithm>
#include <exception>

namespace veyra {

namespace {

std::optional<double> averageCell(const QStringList& row, qsizetype col) {
    if (col < 0 || col >= row.size()) return std::nullopt;
    bool ok = false;
    const double v = row[col].trimmed().toDouble(&ok);
    if (!ok || !(v >= 1.0 && v <= 5.0)) return std::nullopt;
    return v;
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
    RatingsResult result;
    for (const QString& month : reportMonths(from, to)) {
        const QString object = QStringLiteral("stats/ratings/ratings_") + package + u'_' + month +
                               QStringLiteral("_overview.csv");
        auto downloading = downloadReport(client_, storageBase_, bucket_, object);
        const std::optional<QByteArray> bytes = co_await downloading;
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
    std::optional<RatingsResult> empty;
    std::exception_ptr failure;
    for (const auto& fetcher : fetchers_) {
        try {
            auto fetching = fetcher->fetch(package, start, end);
            RatingsResult r = co_await fetching;
            if (!r.days.empty()) co_return r;
            empty = std::move(r);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (empty) co_return std::move(*empty);
    if (failure) std::rethrow_exception(failure);
    throw NotReady(t("Rapor kovası yok", "No reports bucket"));
}

} // namespace veyra
