#include "data/google/vitals_source.h"

#include "data/http/json_access.h"
#include "data/http/paging.h"

#include <QRegularExpression>
#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace veyra {

using namespace Qt::StringLiterals;

namespace {

using namespace json_access;

namespace json = boost::json;

// A calendar date object ({"year", "month", "day"}) as local midnight; nothing for a date
// that does not exist or lies outside the stored range.
std::optional<DateTime> localDate(const json::object& o) {
    const auto y = integerOrWholeDoubleOf(o.if_contains("year"));
    const auto m = integerOrWholeDoubleOf(o.if_contains("month"));
    const auto d = integerOrWholeDoubleOf(o.if_contains("day"));
    if (!y || !m || !d) return std::nullopt;
    return DateTime::checkedLocal(*y, *m, *d);
}

// A Decimal's "value": text (Google's Decimal allows "" for zero) or a plain number.
std::optional<double> decimalOf(const json::value& v) {
    if (v.is_double()) return v.get_double();
    if (v.is_int64()) return double(v.get_int64());
    if (v.is_uint64()) return double(v.get_uint64());
    if (v.is_string()) {
        const QByteArray text = QByteArray(v.get_string().data(), qsizetype(v.get_string().size())).trimmed();
        if (text.isEmpty()) return 0.0;
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

template <class T> void fillMissing(std::optional<T>& into, const std::optional<T>& from) {
    if (!into) into = from;
}

QString pkgPath(const QString& package) {
    return u"/apps/"_s + encodePathSegment(package);
}

} // namespace

VitalsSource::VitalsSource(HttpClient& http, const Endpoints& endpoints)
    : http_(http), base_(endpoints.playReporting + u"/v1beta1"_s) {}

boost::json::object VitalsSource::decode(const HttpResponse& response, const QString& path) {
    if (response.status != 200)
        throw ApiError(response.status, path + u": "_s + googleErrorMessage(response.body));
    json::value v;
    try {
        v = parseJson(response.body);
    } catch (const FormatError& e) {
        throw FormatError(path + u": "_s + e.text());
    }
    if (!v.is_object()) throw FormatError(path + u": the answer is not a JSON object"_s);
    return std::move(v.get_object());
}

QCoro::Task<boost::json::object> VitalsSource::get(QString path, QueryList query) {
    HttpRequest req;
    req.url = QUrl(base_ + path);
    req.query = std::move(query);
    const HttpResponse resp = co_await http_.send(std::move(req));
    co_return decode(resp, path);
}

QCoro::Task<boost::json::object> VitalsSource::post(QString path, boost::json::value body) {
    const HttpResponse resp = co_await http_.send(jsonPost(QUrl(base_ + path), body));
    co_return decode(resp, path);
}

boost::json::object VitalsSource::dateObject(const DateTime& date) {
    const DateFields f = date.toLocal().fields();
    json::object o;
    o["year"] = f.year;
    o["month"] = f.month;
    o["day"] = f.day;
    o["timeZone"] = json::object{{"id", "America/Los_Angeles"}};
    return o;
}

std::optional<DateTime> VitalsSource::freshDailyEnd(const boost::json::object& resource) {
    const json::object* info = objectAt(resource, "freshnessInfo");
    const json::array* list = info ? arrayAt(*info, "freshnesses") : nullptr;
    if (!list) return std::nullopt;
    for (const json::value& f : *list) {
        if (!f.is_object()) continue;
        const json::object& fo = f.get_object();
        if (stringAt(fo, "aggregationPeriod") != u"DAILY"_s) continue;
        const json::object* end = objectAt(fo, "latestEndTime");
        if (!end) continue;
        return localDate(*end);
    }
    return std::nullopt;
}

QCoro::Task<std::vector<PlayApp>> VitalsSource::apps() {
    std::vector<PlayApp> apps;
    std::optional<QString> token;
    PageTokens pages;
    do {
        QueryList query{{u"pageSize"_s, u"1000"_s}, {u"pageToken"_s, token}};
        const json::object page = co_await get(u"/apps:search"_s, std::move(query));
        if (const json::array* list = arrayAt(page, "apps")) {
            for (const json::value& a : *list) {
                if (!a.is_object()) continue;
                const auto package = stringAt(a.get_object(), "packageName");
                if (!package) continue;
                PlayApp app;
                app.id = *package;
                app.title = stringAt(a.get_object(), "displayName").value_or(*package);
                app.platform = StorePlatform::android;
                apps.push_back(std::move(app));
            }
        }
        token = stringAt(page, "nextPageToken");
        if (token && !token->isEmpty()) pages.next(*token);
    } while (token && !token->isEmpty());

    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(apps.size());
    for (std::size_t i = 0; i < apps.size(); ++i)
        keys.emplace_back(apps[i].title.toQString().toLower(), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PlayApp> sorted;
    sorted.reserve(apps.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(apps[k.second]));
    co_return sorted;
}

QCoro::Task<std::vector<VitalsDay>> VitalsSource::rates(QString package, DateTime start, DateTime end) {
    // One set after the other: the per-app request budget counts on it.
    // (Initializer lists stay out of co_await expressions: GCC 12 cannot build them there.)
    std::vector<const char*> crashMetrics{"crashRate", "userPerceivedCrashRate", "distinctUsers"};
    std::vector<const char*> anrMetrics{"anrRate", "userPerceivedAnrRate"};
    const std::vector<VitalsDay> crash =
        co_await metricSet(package, u"crashRateMetricSet"_s, std::move(crashMetrics), start, end);
    const std::vector<VitalsDay> anr =
        co_await metricSet(package, u"anrRateMetricSet"_s, std::move(anrMetrics), start, end);

    std::vector<VitalsDay> merged;
    std::unordered_map<Text, std::size_t> byDay;
    for (const auto* list : {&crash, &anr}) {
        for (const VitalsDay& d : *list) {
            const Text key = dayKey(d.day);
            const auto it = byDay.find(key);
            if (it == byDay.end()) {
                byDay.emplace(key, merged.size());
                merged.push_back(d);
                continue;
            }
            VitalsDay& stored = merged[it->second];
            fillMissing(stored.crashRate, d.crashRate);
            fillMissing(stored.userCrashRate, d.userCrashRate);
            fillMissing(stored.anrRate, d.anrRate);
            fillMissing(stored.userAnrRate, d.userAnrRate);
            fillMissing(stored.users, d.users);
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.day < b.day; });
    co_return merged;
}

QCoro::Task<std::vector<VitalsDay>> VitalsSource::metricSet(QString package, QString set,
                                                            std::vector<const char*> metrics, DateTime start,
                                                            DateTime end) {
    const QString path = pkgPath(package) + QLatin1Char('/') + set;
    const std::optional<DateTime> edge = co_await freshEdge(path);
    if (!edge) co_return std::vector<VitalsDay>{};
    if (end > *edge) end = *edge;
    if (!(start < end)) co_return std::vector<VitalsDay>{};

    const QString queryPath = path + u":query"_s;
    std::optional<DateTime> retryEnd;
    try {
        co_return co_await queryMetrics(queryPath, metrics, start, end);
    } catch (const ApiError& e) {
        // The API's freshness can move back between the resource read and the query; its
        // 400 names the edge to use. Anything else passes on unchanged.
        retryEnd = freshnessEdgeFromError(e);
        if (!retryEnd || !(*retryEnd < end && start < *retryEnd)) throw;
    }
    co_return co_await queryMetrics(queryPath, metrics, start, *retryEnd);
}

QCoro::Task<std::vector<VitalsDay>> VitalsSource::queryMetrics(QString path, std::vector<const char*> metrics,
                                                               DateTime start, DateTime end) {
    json::object timeline;
    timeline["aggregationPeriod"] = "DAILY";
    timeline["startTime"] = dateObject(start);
    timeline["endTime"] = dateObject(end);
    json::array names;
    for (const char* m : metrics)
        names.emplace_back(m);
    json::object body;
    body["timelineSpec"] = std::move(timeline);
    body["metrics"] = std::move(names);
    const json::object answer = co_await post(path, std::move(body));
    co_return parseMetricRows(answer);
}

QCoro::Task<std::optional<DateTime>> VitalsSource::freshEdge(QString path) {
    if (const auto it = edges_.find(path); it != edges_.end()) co_return it->second;
    const json::object resource = co_await get(path);
    const std::optional<DateTime> edge = freshDailyEnd(resource);
    edges_[path] = edge;
    co_return edge;
}

QCoro::Task<std::vector<ErrorIssue>> VitalsSource::issues(QString package, DateTime since, DateTime until) {
    // Without an interval the API searches only the last 24 hours.
    QueryList query{{u"pageSize"_s, u"50"_s}, {u"orderBy"_s, u"errorReportCount desc"_s}};
    for (auto& p : errorSearchInterval(since, until))
        query.push_back(std::move(p));
    const json::object answer = co_await get(pkgPath(package) + u"/errorIssues:search"_s, std::move(query));
    co_return parseIssues(answer);
}

QCoro::Task<std::optional<QString>> VitalsSource::sampleReport(QString package, ErrorIssue issue) {
    // The refresh's span: 90 days back from the start of today, up to this hour.
    const DateTime now = DateTime::now();
    QueryList query{{u"pageSize"_s, u"1"_s},
                    {u"filter"_s, u"errorIssueId = "_s + issue.shortId().toQString()}};
    for (auto& p : errorSearchInterval(now.startOfDay().addSecs(-90LL * 24 * 3600), now))
        query.push_back(std::move(p));
    const json::object answer = co_await get(pkgPath(package) + u"/errorReports:search"_s, std::move(query));
    const json::array* reports = arrayAt(answer, "errorReports");
    if (!reports || reports->empty() || !reports->front().is_object()) co_return std::nullopt;
    co_return stringAt(reports->front().get_object(), "reportText");
}

QCoro::Task<std::vector<VersionVitalsDay>> VitalsSource::versionRates(QString package, DateTime start,
                                                                      DateTime end) {
    // One set after the other, as in rates().
    auto crashing = versionSet(package, u"crashRateMetricSet"_s, "userPerceivedCrashRate", start, end);
    std::vector<VersionVitalsDay> crash = co_await crashing;
    auto anrs = versionSet(package, u"anrRateMetricSet"_s, "userPerceivedAnrRate", start, end);
    const std::vector<VersionVitalsDay> anr = co_await anrs;

    std::unordered_map<QString, std::size_t> at;
    const auto key = [](const VersionVitalsDay& d) {
        return dayKey(d.day).toQString() + u'|' + d.versionCode.toQString();
    };
    for (std::size_t i = 0; i < crash.size(); ++i)
        at.emplace(key(crash[i]), i);
    for (const VersionVitalsDay& d : anr) {
        const auto it = at.find(key(d));
        if (it == at.end()) {
            crash.push_back(d);
            continue;
        }
        VersionVitalsDay& stored = crash[it->second];
        fillMissing(stored.userAnrRate, d.userAnrRate);
        fillMissing(stored.users, d.users);
    }
    co_return newestVersions(std::move(crash), versionsKept);
}

QCoro::Task<std::vector<VersionVitalsDay>>
VitalsSource::versionSet(QString package, QString set, const char* rate, DateTime start, DateTime end) {
    const QString path = pkgPath(package) + QLatin1Char('/') + set;
    const std::optional<DateTime> edge = co_await freshEdge(path);
    if (!edge) co_return std::vector<VersionVitalsDay>{};
    if (end > *edge) end = *edge;
    if (!(start < end)) co_return std::vector<VersionVitalsDay>{};

    std::vector<VersionVitalsDay> days;
    std::optional<QString> token;
    PageTokens pages;
    do {
        json::object timeline;
        timeline["aggregationPeriod"] = "DAILY";
        timeline["startTime"] = dateObject(start);
        timeline["endTime"] = dateObject(end);
        json::object body;
        body["timelineSpec"] = std::move(timeline);
        body["metrics"] = json::array{rate, "distinctUsers"};
        body["dimensions"] = json::array{"versionCode"};
        body["pageSize"] = 100000;
        if (token) body["pageToken"] = token->toStdString();
        const json::object answer = co_await post(path + u":query"_s, std::move(body));
        for (VersionVitalsDay& d : parseVersionRows(answer))
            days.push_back(std::move(d));
        token = stringAt(answer, "nextPageToken");
        if (token && !token->isEmpty()) pages.next(*token);
    } while (token && !token->isEmpty());
    co_return days;
}

QueryList errorSearchInterval(DateTime since, DateTime until) {
    constexpr std::int64_t hourUs = 3600LL * 1000000;
    QueryList query;
    const auto add = [&query](const char* edge, DateTime at) {
        // Kept dates start in 1970, so plain division rounds down.
        const DateTime hour = DateTime::fromMicros(at.microsSinceEpoch() / hourUs * hourUs, true);
        const DateFields f = hour.fields();
        const QString p = u"interval."_s + QLatin1String(edge) + u"."_s;
        query.emplace_back(p + u"year"_s, QString::number(f.year));
        query.emplace_back(p + u"month"_s, QString::number(f.month));
        query.emplace_back(p + u"day"_s, QString::number(f.day));
        query.emplace_back(p + u"hours"_s, QString::number(f.hour));
        query.emplace_back(p + u"timeZone.id"_s, u"UTC"_s);
    };
    add("startTime", since);
    add("endTime", until);
    return query;
}

std::vector<VersionVitalsDay> parseVersionRows(const boost::json::value& response) {
    std::vector<VersionVitalsDay> days;
    const json::object* root = response.if_object();
    const json::array* rows = root ? arrayAt(*root, "rows") : nullptr;
    if (!rows) return days;
    for (const json::value& r : *rows) {
        if (!r.is_object()) continue;
        const json::object& row = r.get_object();
        const json::object* startTime = objectAt(row, "startTime");
        const std::optional<DateTime> day = startTime ? localDate(*startTime) : std::nullopt;
        if (!day) continue;
        std::optional<QString> code;
        if (const json::array* dims = arrayAt(row, "dimensions")) {
            for (const json::value& d : *dims) {
                if (!d.is_object() || stringAt(d.get_object(), "dimension") != u"versionCode"_s) continue;
                const json::object& o = d.get_object();
                if (const auto n = integerOf(o.if_contains("int64Value")))
                    code = QString::number(*n);
                else
                    code = stringAt(o, "stringValue");
            }
        }
        if (!code || code->isEmpty()) continue;
        VersionVitalsDay out;
        out.day = *day;
        out.versionCode = *code;
        if (const json::array* metrics = arrayAt(row, "metrics")) {
            for (const json::value& m : *metrics) {
                if (!m.is_object()) continue;
                const json::object* decimal = objectAt(m.get_object(), "decimalValue");
                const json::value* raw = decimal ? decimal->if_contains("value") : nullptr;
                const std::optional<double> value = raw ? decimalOf(*raw) : std::nullopt;
                const std::optional<QString> name = stringAt(m.get_object(), "metric");
                if (!value || !name) continue;
                if (*name == QLatin1String("userPerceivedCrashRate"))
                    out.userCrashRate = value;
                else if (*name == QLatin1String("userPerceivedAnrRate"))
                    out.userAnrRate = value;
                else if (*name == QLatin1String("distinctUsers") && *value >= 0 && *value < 9.2e18)
                    out.users = std::llround(*value);
            }
        }
        days.push_back(std::move(out));
    }
    return days;
}

std::vector<VersionVitalsDay> newestVersions(std::vector<VersionVitalsDay> days, std::size_t keep) {
    // A code that is not a whole number sorts below every number, then by its text.
    const auto number = [](const Text& code) {
        bool ok = false;
        const qlonglong n = code.toQString().toLongLong(&ok);
        return ok ? n : -1;
    };
    std::vector<Text> codes;
    for (const VersionVitalsDay& d : days)
        if (std::find(codes.begin(), codes.end(), d.versionCode) == codes.end())
            codes.push_back(d.versionCode);
    std::stable_sort(codes.begin(), codes.end(), [&](const Text& a, const Text& b) {
        const qlonglong na = number(a), nb = number(b);
        return na != nb ? na > nb : b.view() < a.view();
    });
    if (codes.size() > keep) codes.resize(keep);
    std::erase_if(days, [&](const VersionVitalsDay& d) {
        return std::find(codes.begin(), codes.end(), d.versionCode) == codes.end();
    });
    std::stable_sort(days.begin(), days.end(),
                     [](const VersionVitalsDay& a, const VersionVitalsDay& b) { return a.day < b.day; });
    return days;
}

std::vector<VitalsDay> parseMetricRows(const boost::json::value& response) {
    std::vector<VitalsDay> days;
    const json::object* root = response.if_object();
    const json::array* rows = root ? arrayAt(*root, "rows") : nullptr;
    if (!rows) return days;
    for (const json::value& r : *rows) {
        if (!r.is_object()) continue;
        const json::object* startTime = objectAt(r.get_object(), "startTime");
        if (!startTime) continue;
        const std::optional<DateTime> day = localDate(*startTime);
        if (!day) continue;

        VitalsDay out;
        out.day = *day;
        if (const json::array* metrics = arrayAt(r.get_object(), "metrics")) {
            for (const json::value& m : *metrics) {
                if (!m.is_object()) continue;
                const json::object* decimal = objectAt(m.get_object(), "decimalValue");
                const json::value* raw = decimal ? decimal->if_contains("value") : nullptr;
                const std::optional<double> value = raw ? decimalOf(*raw) : std::nullopt;
                const std::optional<QString> name = stringAt(m.get_object(), "metric");
                if (!value || !name) continue;
                if (*name == QLatin1String("crashRate"))
                    out.crashRate = value;
                else if (*name == QLatin1String("userPerceivedCrashRate"))
                    out.userCrashRate = value;
                else if (*name == QLatin1String("anrRate"))
                    out.anrRate = value;
                else if (*name == QLatin1String("userPerceivedAnrRate"))
                    out.userAnrRate = value;
                else if (*name == QLatin1String("distinctUsers"))
                    out.users = *value >= 9.2e18    ? INT64_MAX
                                : *value <= -9.2e18 ? INT64_MIN
                                                    : std::llround(*value);
            }
        }
        days.push_back(std::move(out));
    }
    return days;
}

std::vector<ErrorIssue> parseIssues(const boost::json::value& response) {
    std::vector<ErrorIssue> issues;
    const json::object* root = response.if_object();
    const json::array* list = root ? arrayAt(*root, "errorIssues") : nullptr;
    if (!list) return issues;
    for (const json::value& v : *list) {
        if (!v.is_object()) continue;
        const json::object& o = v.get_object();
        ErrorIssue issue;
        issue.id = stringAt(o, "name").value_or(QString());
        issue.type = stringAt(o, "type").value_or(u"CRASH"_s);
        issue.cause = stringAt(o, "cause").value_or(u"(bilinmiyor)"_s);
        issue.location = stringAt(o, "location").value_or(QString());
        issue.reports = integerOrWholeDoubleOf(o.if_contains("errorReportCount")).value_or(0);
        issue.users = integerOrWholeDoubleOf(o.if_contains("distinctUsers")).value_or(0);
        if (const auto time = stringAt(o, "lastErrorReportTime")) {
            // Stored as local time, so the range is checked as that.
            if (const auto parsed = DateTime::parse(*time); parsed && parsed->toLocal().inRange())
                issue.lastReportAt = parsed->toLocal();
        }
        issues.push_back(std::move(issue));
    }
    std::stable_sort(issues.begin(), issues.end(),
                     [](const ErrorIssue& a, const ErrorIssue& b) { return a.reports > b.reports; });
    return issues;
}

std::optional<DateTime> freshnessEdgeFromError(const ApiError& error) {
    if (error.status() != 400) return std::nullopt;
    static const QRegularExpression edge(u"at most the current freshness (\\d{4})-(\\d{2})-(\\d{2})"_s);
    const QRegularExpressionMatch m = edge.match(error.message());
    if (!m.hasMatch()) return std::nullopt;
    return DateTime::checkedLocal(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace veyra
