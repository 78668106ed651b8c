#include "data/google/review_reports_source.h"

#include "data/google/installs_source.h"
#include "data/google/ratings_source.h"
#include "data/refresh/pooled.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_map>

namespace veyra {

namespace {

struct Columns {
    qsizetype submitMillis = -1, submitText = -1, updateMillis = -1, updateText = -1, stars = -1, title = -1,
              text = -1, reply = -1, link = -1, language = -1, version = -1, device = -1;
};

Columns columnsOf(const QStringList& header) {
    QStringList names;
    for (const QString& cell : header)
        names.append(cell.trimmed().toLower());
    const auto at = [&](const char* name) { return names.indexOf(QString::fromLatin1(name)); };
    Columns c;
    c.submitMillis = at("review submit millis since epoch");
    c.submitText = at("review submit date and time");
    c.updateMillis = at("review last update millis since epoch");
    c.updateText = at("review last update date and time");
    c.stars = at("star rating");
    c.title = at("review title");
    c.text = at("review text");
    c.reply = at("developer reply text");
    c.link = at("review link");
    c.language = at("reviewer language");
    c.version = at("app version name");
    c.device = at("device");
    return c;
}

QString field(const QStringList& row, qsizetype col) {
    return col >= 0 && col < row.size() ? row[col].trimmed() : QString();
}

// Whole seconds, as the reviews API gives its times: the same review reads the same from both.
std::optional<DateTime> timeOf(const QStringList& row, qsizetype millisCol, qsizetype textCol) {
    bool ok = false;
    const qlonglong millis = field(row, millisCol).toLongLong(&ok);
    if (ok && millis >= 0) return DateTime::checkedFromSecs(millis / 1000);
    const QString text = field(row, textCol);
    if (text.isEmpty()) return std::nullopt;
    const auto parsed = DateTime::parse(text);
    if (!parsed || !parsed->inRange()) return std::nullopt;
    return DateTime::checkedFromSecs(parsed->secsSinceEpoch());
}

MaybeText maybe(const QString& s) {
    return s.isEmpty() ? MaybeText() : MaybeText(Text(s));
}

// "YYYYMM" of the objects `names` that match `pattern`, oldest first.
std::vector<QString> monthsOf(const std::vector<QString>& names, const QRegularExpression& pattern) {
    std::vector<QString> months;
    for (const QString& name : names)
        if (const auto m = pattern.match(name); m.hasMatch()) months.push_back(m.captured(1));
    std::sort(months.begin(), months.end());
    months.erase(std::unique(months.begin(), months.end()), months.end());
    return months;
}

QString monthOf(const DateTime& day) {
    const DateFields f = day.toLocal().fields();
    return QStringLiteral("%1%2").arg(f.year).arg(f.month, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QString> reviewIdOfLink(const QString& link) {
    const QUrl url(link.trimmed());
    if (!url.isValid()) return std::nullopt;
    // The console's links have carried the id in the query and in the fragment.
    for (const QString& part : {url.query(), url.fragment()}) {
        const qsizetype q = part.indexOf(u'?');
        const QUrlQuery query(q >= 0 ? part.mid(q + 1) : part);
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
            if (key.compare(QLatin1String("reviewId"), Qt::CaseInsensitive) == 0 && !value.isEmpty())
                return value;
    }
    return std::nullopt;
}

std::vector<Review> parseReviewReport(const QByteArray& bytes) {
    const std::vector<QStringList> rows = parseCsv(decodeReport(bytes));
    std::vector<Review> out;
    if (rows.empty()) return out;
    const Columns c = columnsOf(rows.front());
    out.reserve(rows.size() - 1);
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
        const QString title = field(*row, c.title);
        const QString body = field(*row, c.text);
        // A rating without text: the reviews API never lists one either.
        if (title.isEmpty() && body.isEmpty()) continue;
        bool ok = false;
        const int stars = field(*row, c.stars).toInt(&ok);
        if (!ok || stars < 1 || stars > 5) continue;
        const auto submitted = timeOf(*row, c.submitMillis, c.submitText);
        const auto updated = timeOf(*row, c.updateMillis, c.updateText);
        if (!submitted && !updated) continue;
        Review r;
        const std::optional<QString> id = reviewIdOfLink(field(*row, c.link));
        if (id) {
            r.id = Text(*id);
        } else if (submitted) {
            r.id = Text(QStringLiteral("report:") + QString::number(submitted->secsSinceEpoch() * 1000));
        } else {
            continue;
        }
        r.author = Text(QStringLiteral("Anonim"));
        r.stars = stars;
        r.text = Text(title.isEmpty() ? body : body.isEmpty() ? title : title + u'\t' + body);
        r.time = updated ? *updated : *submitted;
        r.language = maybe(field(*row, c.language));
        r.appVersion = maybe(field(*row, c.version));
        r.device = maybe(field(*row, c.device));
        r.reply = maybe(field(*row, c.reply));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Review> latestPerId(std::vector<Review> reviews) {
    std::stable_sort(reviews.begin(), reviews.end(),
                     [](const Review& a, const Review& b) { return a.time < b.time; });
    std::unordered_map<Text, std::size_t> at;
    std::vector<Review> out;
    out.reserve(reviews.size());
    for (Review& r : reviews) {
        const auto [it, added] = at.try_emplace(r.id, out.size());
        if (added)
            out.push_back(std::move(r));
        else
            out[it->second] = std::move(r); // a later update of the same review
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Review& a, const Review& b) { return a.time < b.time; });
    return out;
}

ReviewReportsSource::ReviewReportsSource(HttpClient& client, QString storageBase,
                                         std::vector<QString> buckets)
    : client_(client), storageBase_(std::move(storageBase)), buckets_(std::move(buckets)) {}

QCoro::Task<BackfillResult> ReviewReportsSource::fetch(QString package, DateTime windowStart) {
    std::exception_ptr failure;
    for (const QString& bucket : buckets_) {
        try {
            auto reading = fromBucket(bucket, package, windowStart);
            BackfillResult r = co_await reading;
            if (r.files > 0) co_return r;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return BackfillResult{};
}

QCoro::Task<BackfillResult> ReviewReportsSource::fromBucket(QString bucket, QString package,
                                                            DateTime windowStart) {
    const QString escaped = QRegularExpression::escape(package);
    const QString reviewsPrefix = QStringLiteral("reviews/reviews_") + package + u'_';
    const QString installsPrefix = QStringLiteral("stats/installs/installs_") + package + u'_';
    const QString ratingsPrefix = QStringLiteral("stats/ratings/ratings_") + package + u'_';
    auto listingReviews = listReports(client_, storageBase_, bucket, reviewsPrefix);
    const std::vector<QString> reviewNames = co_await listingReviews;
    auto listingInstalls = listReports(client_, storageBase_, bucket, installsPrefix);
    const std::vector<QString> installNames = co_await listingInstalls;
    auto listingRatings = listReports(client_, storageBase_, bucket, ratingsPrefix);
    const std::vector<QString> ratingNames = co_await listingRatings;

    // Install and rating months the refresh window does not cover (its first month included,
    // for the days before the window's first).
    const QString lastOlder = monthOf(windowStart);
    const auto older = [&](std::vector<QString> months) {
        std::erase_if(months, [&](const QString& m) { return m > lastOlder; });
        return months;
    };
    struct File {
        enum Kind { reviews, installs, ratings } kind;
        QString object;
    };
    std::vector<File> files;
    for (const QString& m : monthsOf(reviewNames, QRegularExpression(QRegularExpression::anchoredPattern(
                                                      QStringLiteral("reviews/reviews_") + escaped +
                                                      QStringLiteral("_(\\d{6})\\.csv")))))
        files.push_back({File::reviews, reviewsPrefix + m + QStringLiteral(".csv")});
    for (const QString& m :
         older(monthsOf(installNames, QRegularExpression(QRegularExpression::anchoredPattern(
                                          QStringLiteral("stats/installs/installs_") + escaped +
                                          QStringLiteral("_(\\d{6})_overview\\.csv"))))))
        files.push_back({File::installs, installsPrefix + m + QStringLiteral("_overview.csv")});
    for (const QString& m :
         older(monthsOf(ratingNames, QRegularExpression(QRegularExpression::anchoredPattern(
                                         QStringLiteral("stats/ratings/ratings_") + escaped +
                                         QStringLiteral("_(\\d{6})_overview\\.csv"))))))
        files.push_back({File::ratings, ratingsPrefix + m + QStringLiteral("_overview.csv")});

    std::function<QCoro::Task<std::optional<QByteArray>>(const File&)> download =
        [this, bucket](const File& f) { return downloadReport(client_, storageBase_, bucket, f.object); };
    auto downloading = pooled(files, std::move(download), filesInFlight);
    const std::vector<std::optional<QByteArray>> bytes = co_await downloading;

    BackfillResult result;
    const DateTime before = windowStart.toLocal().startOfDay();
    std::vector<Review> reviews;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Listed a moment ago and gone now: as if it had not been listed.
        if (!bytes[i]) continue;
        ++result.files;
        switch (files[i].kind) {
        case File::reviews:
            for (Review& r : parseReviewReport(*bytes[i]))
                reviews.push_back(std::move(r));
            break;
        case File::installs:
            for (InstallDay& d : parseOverviewCsv(*bytes[i]))
                if (d.day.inRange() && d.day.startOfDay() < before) result.installs.push_back(std::move(d));
            break;
        case File::ratings:
            for (RatingDay& d : parseRatingsCsv(*bytes[i]))
                if (d.day.startOfDay() < before) result.ratings.push_back(std::move(d));
            break;
        }
    }
    result.reviews = latestPerId(std::move(reviews));
    const auto byDay = [](const auto& a, const auto& b) { return a.day < b.day; };
    std::stable_sort(result.installs.begin(), result.installs.end(), byDay);
    std::stable_sort(result.ratings.begin(), result.ratings.end(), byDay);
    co_return result;
}

} // namespace veyra
