#include "data/google/ratings_source.h"

#include "data/google/installs_source.h"
#include "data/refresh/pooled.h"

#include <QDate>
#include <algorithm>
#include <functional>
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
    // The months are independent files: reading them side by side, with the last month's
    // country file in a lane of its own, keeps the app's chain of calls one download long. Any
    // failure other than a missing file fails the whole fetch.
    std::vector<QString> objects;
    for (const QString& month : months)
        objects.push_back(ratingsObject(package, month, "overview"));
    objects.push_back(ratingsObject(package, months.back(), "country"));
    std::function<QCoro::Task<std::optional<QByteArray>>(const QString&)> read =
        [this](const QString& object) { return downloadReport(client_, storageBase_, bucket_, object); };
    auto reading = pooled(objects, std::move(read), monthsInFlight + 1);
    std::vector<std::optional<QByteArray>> files = co_await reading;
    RatingsResult result;
    if (files.back()) result.countries = parseRatingsCountryCsv(*files.back());
    files.pop_back();
    // Early in a month its file may not exist yet: the month before holds the latest countries.
    // A bucket without this app's reports is not asked again.
    const bool anyMonth =
        std::any_of(files.begin(), files.end(), [](const auto& f) { return f.has_value(); });
    if (result.countries.empty() && anyMonth) {
        auto before = downloadReport(client_, storageBase_, bucket_,
                                     ratingsObject(package, monthBefore(months.back()), "country"));
        const std::optional<QByteArray> bytes = co_await before;
        if (bytes) result.countries = parseRatingsCountryCsv(*bytes);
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
