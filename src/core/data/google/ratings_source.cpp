#include "data/google/ratings_source.h"

#include "data/google/installs_source.h"

#include <QDate>
#include <algorithm>
#include <set>
#include <unordered_map>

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

QStringList headerOf(const QStringList& first) {
    QStringList header;
    for (const QString& cell : first)
        header.append(cell.trimmed().toLower());
    return header;
}

QString ratingsObject(const QString& package, const QString& month, const char* dimension) {
    return QStringLiteral("stats/ratings/ratings_") + package + u'_' + month + u'_' +
           QLatin1String(dimension) + QStringLiteral(".csv");
}

// "202612" -> "202611".
QString monthBefore(const QString& month) {
    const QDate first = QDate::fromString(month + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
    return first.addMonths(-1).toString(QStringLiteral("yyyyMM"));
}

} // namespace

std::vector<RatingDay> parseRatingsCsv(const QByteArray& bytes) {
    const std::vector<QStringList> all = parseCsv(decodeReport(bytes));
    std::vector<RatingDay> days;
    if (all.empty()) return days;
    const QStringList header = headerOf(all.front());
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

std::vector<CountryRating> parseRatingsCountryCsv(const QByteArray& bytes) {
    const std::vector<QStringList> all = parseCsv(decodeReport(bytes));
    std::vector<CountryRating> out;
    if (all.empty()) return out;
    const QStringList header = headerOf(all.front());
    const qsizetype date = header.indexOf(QStringLiteral("date"));
    const qsizetype country = header.indexOf(QStringLiteral("country"));
    const qsizetype daily = header.indexOf(QStringLiteral("daily average rating"));
    const qsizetype total = header.indexOf(QStringLiteral("total average rating"));
    if (date < 0 || country < 0) return out;
    struct Entry {
        QString code;
        std::optional<RatingDay> latest; // the latest day with a total average
        std::set<std::int64_t> rated;    // days with new ratings, each counted once
    };
    std::vector<Entry> entries;
    std::unordered_map<QString, std::size_t> index;
    for (auto row = all.begin() + 1; row != all.end(); ++row) {
        if (date >= row->size() || country >= row->size()) continue;
        const QString code = (*row)[country].trimmed().toUpper();
        if (code.isEmpty()) continue;
        const auto day = DateTime::parse((*row)[date].trimmed());
        if (!day || !day->inRange()) continue;
        const auto [it, added] = index.try_emplace(code, entries.size());
        if (added) entries.push_back({code, std::nullopt, {}});
        Entry& e = entries[it->second];
        if (averageCell(*row, daily)) e.rated.insert(day->startOfDay().microsSinceEpoch());
        const auto t = averageCell(*row, total);
        if (t && (!e.latest || *day >= e.latest->day)) e.latest = RatingDay{*day, std::nullopt, t};
    }
    for (Entry& e : entries)
        if (e.latest)
            out.push_back(
                {Text(e.code), e.latest->day, *e.latest->totalAverage, std::int64_t(e.rated.size())});
    std::sort(out.begin(), out.end(), [](const CountryRating& a, const CountryRating& b) {
        if (a.ratedDays != b.ratedDays) return a.ratedDays > b.ratedDays;
        return a.country < b.country;
    });
    return out;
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
    if (months.empty()) co_return RatingsResult{};
    // One file at a time: the refresh reads them beside the install reports, off the app's chain
    // of calls, where a burst of downloads would only queue other calls behind the per-host
    // connection limit. Any failure other than a missing file fails the whole fetch.
    RatingsResult result;
    std::vector<std::optional<QByteArray>> files;
    bool anyMonth = false;
    for (const QString& month : months) {
        auto reading =
            downloadReport(client_, storageBase_, bucket_, ratingsObject(package, month, "overview"));
        files.push_back(co_await reading);
        anyMonth = anyMonth || files.back().has_value();
    }
    // A bucket without this app's reports is not asked for its countries. Early in a month its
    // files may not exist yet, or its country file may have no row: the month before holds the
    // latest countries then.
    if (anyMonth) {
        QString month = months.back();
        if (files.back()) {
            auto latest =
                downloadReport(client_, storageBase_, bucket_, ratingsObject(package, month, "country"));
            const std::optional<QByteArray> bytes = co_await latest;
            if (bytes) result.countries = parseRatingsCountryCsv(*bytes);
        }
        if (result.countries.empty()) {
            auto before = downloadReport(client_, storageBase_, bucket_,
                                         ratingsObject(package, monthBefore(month), "country"));
            const std::optional<QByteArray> bytes = co_await before;
            if (bytes) result.countries = parseRatingsCountryCsv(*bytes);
        }
    }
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
