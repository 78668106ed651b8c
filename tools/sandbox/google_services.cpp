// The Google services: Play Developer Reporting, Android Publisher, Cloud Storage,
// AdMob and the public Play listing page.
#include "sandbox/formats.h"
#include "sandbox/sandbox.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <tuple>

namespace veyra::sandbox {

namespace {

const QString reportingScope = QStringLiteral("https://www.googleapis.com/auth/playdeveloperreporting");
const QString publisherScope = QStringLiteral("https://www.googleapis.com/auth/androidpublisher");
const QString storageScope = QStringLiteral("https://www.googleapis.com/auth/devstorage.read_only");
const QString admobScopes[] = {QStringLiteral("https://www.googleapis.com/auth/admob.readonly"),
                               QStringLiteral("https://www.googleapis.com/auth/admob.report")};

QString pageToken(qsizetype offset) {
    return QString::fromLatin1(
        QByteArray("o" + QByteArray::number(offset)).toBase64(QByteArray::Base64UrlEncoding));
}

// Offset from a page token; -1 for one this sandbox never issued.
qsizetype offsetOf(const QString& token) {
    if (token.isEmpty()) return 0;
    const QByteArray raw = QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding);
    bool ok = false;
    const qsizetype n = raw.startsWith('o') ? raw.mid(1).toLongLong(&ok) : -1;
    return ok && n >= 0 ? n : -1;
}

int pageSizeOf(const QString& text, int fallback, int max) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0) return fallback;
    return std::min(n, max);
}

Response notFound(const QString& message) {
    return googleError(404, message, QStringLiteral("NOT_FOUND"));
}

Response invalid(const QString& message) {
    return googleError(400, message, QStringLiteral("INVALID_ARGUMENT"));
}

// An error search's "interval.startTime.*" / "interval.endTime.*": whole UTC hours. Without
// any, the API's default: the 24 hours up to now (the sandbox's today at this hour).
std::optional<std::pair<QDateTime, QDateTime>> searchInterval(const Request& request, QDate today,
                                                              QString* why) {
    const auto edge = [&](const char* name) -> std::optional<QDateTime> {
        const QString p = QStringLiteral("interval.") + QLatin1String(name) + u'.';
        const QString zone = request.param(p + QStringLiteral("timeZone.id"));
        if (!zone.isEmpty() && zone != QLatin1String("UTC")) {
            *why = QStringLiteral("Error searches take UTC intervals only.");
            return std::nullopt;
        }
        for (const char* part : {"minutes", "seconds", "nanos"})
            if (request.param(p + QLatin1String(part)).toInt() != 0) {
                *why = QStringLiteral("The interval must be aligned to whole hours.");
                return std::nullopt;
            }
        const QDate day(request.param(p + QStringLiteral("year")).toInt(),
                        request.param(p + QStringLiteral("month")).toInt(),
                        request.param(p + QStringLiteral("day")).toInt());
        const int hours = request.param(p + QStringLiteral("hours")).toInt();
        if (!day.isValid() || hours < 0 || hours > 23) {
            *why = QStringLiteral("Invalid interval.");
            return std::nullopt;
        }
        return QDateTime(day, QTime(hours, 0), Qt::UTC);
    };
    if (request.param(QStringLiteral("interval.startTime.year")).isEmpty() &&
        request.param(QStringLiteral("interval.endTime.year")).isEmpty()) {
        const QDateTime now(today, QTime(QTime::currentTime().hour(), 0), Qt::UTC);
        return std::pair{now.addDays(-1), now};
    }
    const auto start = edge("startTime");
    if (!start) return std::nullopt;
    const auto end = edge("endTime");
    if (!end) return std::nullopt;
    if (!(*start < *end)) {
        *why = QStringLiteral("The interval's start must lie before its end.");
        return std::nullopt;
    }
    return std::pair{*start, *end};
}

QString csvField(const QString& s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r')) return s;
    QString quoted = s;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Play's monthly review report: one row per review submitted or last updated in the month,
// ratings without text included (no link then), times as text and as milliseconds.
QString reviewReportCsv(const SandboxApp& app, const std::vector<SandboxReview>& reviews) {
    QString csv = QStringLiteral(
        "Package Name,App Version Code,App Version Name,Reviewer Language,Device,Review Submit Date and Time,"
        "Review Submit Millis Since Epoch,Review Last Update Date and Time,Review Last Update Millis Since "
        "Epoch,Star Rating,Review Title,Review Text,Developer Reply Date and Time,Developer Reply Millis "
        "Since "
        "Epoch,Developer Reply Text,Review Link\r\n");
    for (const SandboxReview& r : reviews) {
        const QDateTime submitted = r.firstTime.isValid() ? r.firstTime : r.time;
        const bool text = !r.body.isEmpty() || !r.title.isEmpty();
        QStringList row;
        row << app.package << QString::number(100 + r.appVersion.section(u'.', 1, 1).toInt()) << r.appVersion
            << r.language << r.device.toLower().remove(u' ') << rfc3339(submitted)
            << QString::number(submitted.toMSecsSinceEpoch()) << rfc3339(r.time)
            << QString::number(r.time.toMSecsSinceEpoch()) << QString::number(r.stars) << r.title << r.body;
        if (r.reply && text)
            row << rfc3339(r.replyTime) << QString::number(r.replyTime.toMSecsSinceEpoch()) << *r.reply;
        else
            row << QString() << QString() << QString();
        row << (text ? QStringLiteral("http://play.google.com/console/developers/app/%1/user-feedback/"
                                      "review-details?reviewId=%2&corpus=PUBLIC_REVIEWS")
                           .arg(app.package, QString::fromLatin1(QUrl::toPercentEncoding(r.id)))
                     : QString());
        for (QString& f : row)
            f = csvField(f);
        csv += row.join(u',') + QStringLiteral("\r\n");
    }
    return csv;
}

json::object timestamp(const QDateTime& t) {
    json::object o;
    o["seconds"] = js(QString::number(t.toSecsSinceEpoch()));
    o["nanos"] = 0;
    return o;
}

} // namespace

// --- Play Developer Reporting -------------------------------------------------------

Response Sandbox::reporting(const Request& request) {
    if (auto refused = checkBearer(request, reportingScope)) return *refused;
    const QStringList seg = request.segments(); // "v1beta1", ...
    if (seg.size() == 2 && seg[1] == QLatin1String("apps:search") && request.method == "GET") {
        std::vector<const SandboxApp*> apps;
        for (const SandboxApp& app : account_.apps())
            if (!app.isIos()) apps.push_back(&app);
        const qsizetype offset = offsetOf(request.param(QStringLiteral("pageToken")));
        if (offset < 0) return invalid(QStringLiteral("Invalid page token."));
        const int size = pageSizeOf(request.param(QStringLiteral("pageSize")), 50, 1000);
        json::array list;
        for (qsizetype i = offset; i < qsizetype(apps.size()) && i < offset + size; ++i) {
            json::object a;
            a["name"] = js(QStringLiteral("apps/") + apps[size_t(i)]->package);
            a["packageName"] = js(apps[size_t(i)]->package);
            a["displayName"] = js(apps[size_t(i)]->title);
            list.push_back(std::move(a));
        }
        json::object body;
        body["apps"] = std::move(list);
        if (offset + size < qsizetype(apps.size())) body["nextPageToken"] = js(pageToken(offset + size));
        return Response::json(toBytes(body));
    }
    if (seg.size() != 4 || seg[0] != QLatin1String("v1beta1") || seg[1] != QLatin1String("apps"))
        return notFound(QStringLiteral("Method not found."));
    const SandboxApp* app = account_.byPackage(seg[2]);
    if (!app)
        return googleError(403, QStringLiteral("The caller does not have permission"),
                           QStringLiteral("PERMISSION_DENIED"));
    const QString& resource = seg[3];
    const QDate freshEnd = account_.vitalsFreshUntil().addDays(1); // exclusive

    if ((resource == QLatin1String("crashRateMetricSet") || resource == QLatin1String("anrRateMetricSet")) &&
        request.method == "GET") {
        json::object daily;
        daily["aggregationPeriod"] = "DAILY";
        daily["latestEndTime"] = dateObject(freshEnd, true);
        json::object hourlyEnd;
        hourlyEnd["year"] = account_.today().year();
        hourlyEnd["month"] = account_.today().month();
        hourlyEnd["day"] = account_.today().day();
        hourlyEnd["hours"] = 3;
        hourlyEnd["timeZone"] = json::object{{"id", "UTC"}};
        json::object hourly;
        hourly["aggregationPeriod"] = "HOURLY";
        hourly["latestEndTime"] = std::move(hourlyEnd);
        json::object body;
        body["name"] = js(QStringLiteral("apps/") + app->package + u'/' + resource);
        body["freshnessInfo"] = json::object{{"freshnesses", json::array{hourly, daily}}};
        return Response::json(toBytes(body));
    }

    if ((resource == QLatin1String("crashRateMetricSet:query") ||
         resource == QLatin1String("anrRateMetricSet:query")) &&
        request.method == "POST") {
        const bool crash = resource.startsWith(QStringLiteral("crash"));
        const auto body = parseObject(request.body);
        if (!body) return invalid(QStringLiteral("Invalid JSON payload received."));
        const auto* spec = body->if_contains("timelineSpec");
        if (!spec || !spec->is_object()) return invalid(QStringLiteral("timeline_spec is required."));
        const auto& timeline = spec->get_object();
        if (qs(timeline.if_contains("aggregationPeriod")) != QLatin1String("DAILY"))
            return invalid(QStringLiteral("Only DAILY aggregation is available in this sandbox."));
        for (const char* key : {"startTime", "endTime"}) {
            const auto* t = timeline.if_contains(key);
            const auto* zone = t && t->is_object() ? t->get_object().if_contains("timeZone") : nullptr;
            if (!zone || !zone->is_object() ||
                qs(zone->get_object().if_contains("id")) != QLatin1String("America/Los_Angeles"))
                return invalid(
                    QStringLiteral("DAILY aggregation requires the time zone America/Los_Angeles."));
            if (t->get_object().contains("hours"))
                return invalid(QStringLiteral("DAILY aggregation takes dates without hours."));
        }
        const auto start = dateFrom(timeline.if_contains("startTime"));
        const auto end = dateFrom(timeline.if_contains("endTime"));
        if (!start || !end || *start >= *end)
            return invalid(QStringLiteral("Invalid timeline_spec interval."));
        if (*end > freshEnd)
            return invalid(
                QStringLiteral("'timeline_spec.end_date' field should be at most the current freshness ") +
                freshEnd.toString(Qt::ISODate) + QStringLiteral(" 00:00"));
        const QStringList allowed = crash
                                        ? QStringList{QStringLiteral("crashRate"),
                                                      QStringLiteral("crashRate7dUserWeighted"),
                                                      QStringLiteral("crashRate28dUserWeighted"),
                                                      QStringLiteral("userPerceivedCrashRate"),
                                                      QStringLiteral("userPerceivedCrashRate7dUserWeighted"),
                                                      QStringLiteral("userPerceivedCrashRate28dUserWeighted"),
                                                      QStringLiteral("distinctUsers")}
                                        : QStringList{QStringLiteral("anrRate"),
                                                      QStringLiteral("anrRate7dUserWeighted"),
                                                      QStringLiteral("anrRate28dUserWeighted"),
                                                      QStringLiteral("userPerceivedAnrRate"),
                                                      QStringLiteral("userPerceivedAnrRate7dUserWeighted"),
                                                      QStringLiteral("userPerceivedAnrRate28dUserWeighted"),
                                                      QStringLiteral("distinctUsers")};
        QStringList metrics;
        if (const auto* m = body->if_contains("metrics"); m && m->is_array())
            for (const auto& v : m->get_array())
                metrics << qs(&v);
        if (metrics.isEmpty()) return invalid(QStringLiteral("At least one metric is required."));
        for (const QString& m : metrics)
            if (!allowed.contains(m)) return invalid(QStringLiteral("Unsupported metric: ") + m);
        bool byVersion = false;
        if (const auto* d = body->if_contains("dimensions"); d && d->is_array() && !d->get_array().empty()) {
            if (d->get_array().size() != 1 || qs(&d->get_array()[0]) != QLatin1String("versionCode"))
                return invalid(
                    QStringLiteral("Only the versionCode dimension is available in this sandbox."));
            byVersion = true;
        }

        // One row per day, or per day and version (each version's share of the day's figures).
        std::vector<std::tuple<QDate, std::optional<int>, VitalsFigures>> keys;
        for (QDate day = *start; day < *end; day = day.addDays(1)) {
            const std::optional<VitalsFigures> all = account_.vitals(*app, day);
            if (!all) continue;
            if (!byVersion)
                keys.emplace_back(day, std::nullopt, *all);
            else
                for (const auto& version : app->vitalsVersions)
                    keys.emplace_back(day, version.code, Account::versionShare(*all, version));
        }
        json::array rows;
        for (const auto& [day, code, figures] : keys) {
            const VitalsFigures* v = &figures;
            json::array values;
            for (const QString& m : metrics) {
                double value = 0;
                if (m == QLatin1String("distinctUsers"))
                    value = double(v->users);
                else if (m.startsWith(QStringLiteral("userPerceivedCrash")))
                    value = v->userCrash;
                else if (m.startsWith(QStringLiteral("crash")))
                    value = v->crash;
                else if (m.startsWith(QStringLiteral("userPerceivedAnr")))
                    value = v->userAnr;
                else
                    value = v->anr;
                json::object metric;
                metric["metric"] = js(m);
                metric["decimalValue"] = json::object{{"value", js(decimalText(value))}};
                values.push_back(std::move(metric));
            }
            json::object row;
            row["aggregationPeriod"] = "DAILY";
            row["startTime"] = dateObject(day, true);
            if (code)
                row["dimensions"] = json::array{json::object{{"dimension", "versionCode"},
                                                             {"int64Value", js(QString::number(*code))},
                                                             {"valueLabel", js(QString::number(*code))}}};
            row["metrics"] = std::move(values);
            rows.push_back(std::move(row));
        }
        json::object out;
        out["rows"] = std::move(rows);
        return Response::json(toBytes(out));
    }

    // Both searches take an hour-aligned UTC interval; without one, the last 24 hours.
    std::optional<std::pair<QDateTime, QDateTime>> interval;
    if (resource == QLatin1String("errorIssues:search") || resource == QLatin1String("errorReports:search")) {
        QString why;
        interval = searchInterval(request, account_.today(), &why);
        if (!interval) return invalid(why);
    }
    const auto within = [&](const SandboxIssue& is) {
        return is.lastReport >= interval->first && is.lastReport < interval->second;
    };

    if (resource == QLatin1String("errorIssues:search") && request.method == "GET") {
        const qsizetype offset = offsetOf(request.param(QStringLiteral("pageToken")));
        if (offset < 0) return invalid(QStringLiteral("Invalid page token."));
        const int size = pageSizeOf(request.param(QStringLiteral("pageSize")), 50, 1000);
        const QString order = request.param(QStringLiteral("orderBy")).simplified();
        std::vector<const SandboxIssue*> found;
        for (const SandboxIssue& is : app->issues)
            if (within(is)) found.push_back(&is);
        if (order == QLatin1String("errorReportCount desc"))
            std::stable_sort(found.begin(), found.end(),
                             [](const auto* a, const auto* b) { return a->reports > b->reports; });
        else if (order == QLatin1String("distinctUsers desc"))
            std::stable_sort(found.begin(), found.end(),
                             [](const auto* a, const auto* b) { return a->users > b->users; });
        else if (!order.isEmpty())
            return invalid(QStringLiteral("Unsupported order: ") + order);
        json::array list;
        for (qsizetype i = offset; i < qsizetype(found.size()) && i < offset + size; ++i) {
            const SandboxIssue& is = *found[size_t(i)];
            json::object o;
            o["name"] = js(QStringLiteral("apps/%1/errorIssues/%2").arg(app->package, is.id));
            o["type"] = js(is.type);
            o["cause"] = js(is.cause);
            o["location"] = js(is.location);
            o["errorReportCount"] = js(QString::number(is.reports));
            o["distinctUsers"] = js(QString::number(is.users));
            o["lastErrorReportTime"] = js(rfc3339(is.lastReport));
            o["firstAppVersion"] = json::object{{"versionCode", js(QString::number(is.versionCode - 3))}};
            o["lastAppVersion"] = json::object{{"versionCode", js(QString::number(is.versionCode))}};
            o["issueUri"] = js(QStringLiteral("https://play.google.com/console/issues/") + is.id);
            o["sampleErrorReports"] =
                json::array{js(QStringLiteral("apps/%1/errorReports/%2").arg(app->package, is.reportId))};
            list.push_back(std::move(o));
        }
        json::object body;
        body["errorIssues"] = std::move(list);
        if (offset + size < qsizetype(found.size())) body["nextPageToken"] = js(pageToken(offset + size));
        return Response::json(toBytes(body));
    }

    if (resource == QLatin1String("errorReports:search") && request.method == "GET") {
        const QString filter = request.param(QStringLiteral("filter")).simplified();
        QString wanted;
        if (!filter.isEmpty()) {
            static const QRegularExpression re(QStringLiteral("^errorIssueId\\s*=\\s*(\\d+)$"));
            const auto m = re.match(filter);
            if (!m.hasMatch()) return invalid(QStringLiteral("Unsupported filter: ") + filter);
            wanted = m.captured(1);
        }
        const int size = pageSizeOf(request.param(QStringLiteral("pageSize")), 50, 100);
        json::array list;
        for (const SandboxIssue& is : app->issues) {
            if ((!wanted.isEmpty() && is.id != wanted) || !within(is)) continue;
            if (int(list.size()) >= size) break;
            json::object o;
            o["name"] = js(QStringLiteral("apps/%1/errorReports/%2").arg(app->package, is.reportId));
            o["type"] = js(is.type);
            o["issue"] = js(QStringLiteral("apps/%1/errorIssues/%2").arg(app->package, is.id));
            o["eventTime"] = js(rfc3339(is.lastReport));
            o["reportText"] = js(is.reportText);
            o["appVersion"] = json::object{{"versionCode", js(QString::number(is.versionCode))}};
            o["osVersion"] = json::object{{"apiLevel", "34"}};
            list.push_back(std::move(o));
        }
        json::object body;
        body["errorReports"] = std::move(list);
        return Response::json(toBytes(body));
    }
    return notFound(QStringLiteral("Method not found."));
}

// --- Android Publisher ----------------------------------------------------------------

Response Sandbox::publisher(const Request& request) {
    if (auto refused = checkBearer(request, publisherScope)) return *refused;
    const QStringList seg = request.segments(); // androidpublisher v3 applications {pkg} ...
    if (seg.size() < 5 || seg[2] != QLatin1String("applications"))
        return googleError(404, QStringLiteral("Method not found."), QStringLiteral("NOT_FOUND"), true,
                           QStringLiteral("notFound"));
    SandboxApp* app = account_.byPackage(seg[3]);
    if (!app)
        return googleError(404, QStringLiteral("Package not found: %1.").arg(seg[3]),
                           QStringLiteral("NOT_FOUND"), true, QStringLiteral("notFound"));
    const QStringList rest = seg.mid(4);
    const QByteArray& method = request.method;

    if (rest.size() == 1 && rest[0] == QLatin1String("reviews") && method == "GET") {
        const qsizetype offset = offsetOf(request.param(QStringLiteral("token")));
        if (offset < 0) return invalid(QStringLiteral("Invalid pagination token."));
        const int size = pageSizeOf(request.param(QStringLiteral("maxResults")), 100, 100);
        json::array list;
        const auto& reviews = app->reviews;
        for (qsizetype i = offset; i < qsizetype(reviews.size()) && i < offset + size; ++i) {
            const SandboxReview& r = reviews[size_t(i)];
            json::object user;
            user["text"] = js(r.title.isEmpty() ? r.body : r.title + u'\t' + r.body);
            user["lastModified"] = timestamp(r.time);
            user["starRating"] = r.stars;
            user["reviewerLanguage"] = js(r.language);
            if (!r.device.isEmpty()) {
                user["device"] = js(r.device.toLower().remove(u' '));
                user["deviceMetadata"] = json::object{{"productName", js(r.device)}};
            }
            user["androidOsVersion"] = 34;
            user["appVersionName"] = js(r.appVersion);
            user["thumbsUpCount"] = 0;
            user["thumbsDownCount"] = 0;
            json::array comments{json::object{{"userComment", std::move(user)}}};
            if (r.reply) {
                json::object dev;
                dev["text"] = js(*r.reply);
                dev["lastModified"] = timestamp(r.replyTime);
                comments.push_back(json::object{{"developerComment", std::move(dev)}});
            }
            json::object review;
            review["reviewId"] = js(r.id);
            review["authorName"] = js(r.author);
            review["comments"] = std::move(comments);
            list.push_back(std::move(review));
        }
        json::object body;
        body["reviews"] = std::move(list);
        json::object pageInfo;
        pageInfo["totalResults"] = int(reviews.size());
        pageInfo["resultPerPage"] = size;
        pageInfo["startIndex"] = int(offset);
        body["pageInfo"] = std::move(pageInfo);
        if (offset + size < qsizetype(reviews.size()))
            body["tokenPagination"] = json::object{{"nextPageToken", js(pageToken(offset + size))}};
        return Response::json(toBytes(body));
    }

    if (rest.size() == 2 && rest[0] == QLatin1String("reviews") &&
        rest[1].endsWith(QStringLiteral(":reply")) && method == "POST") {
        const QString id = rest[1].chopped(6);
        auto review = std::find_if(app->reviews.begin(), app->reviews.end(),
                                   [&](const SandboxReview& r) { return r.id == id; });
        if (review == app->reviews.end())
            return googleError(404, QStringLiteral("Review not found."), QStringLiteral("NOT_FOUND"), true,
                               QStringLiteral("notFound"));
        const auto body = parseObject(request.body);
        const QString text = body ? qs(body->if_contains("replyText")) : QString();
        if (text.trimmed().isEmpty()) return invalid(QStringLiteral("replyText is required."));
        if (text.size() > 350) return invalid(QStringLiteral("The reply is longer than 350 characters."));
        review->reply = text;
        review->replyTime = QDateTime::currentDateTimeUtc();
        json::object result;
        result["replyText"] = js(text);
        result["lastEdited"] = timestamp(review->replyTime);
        json::object out;
        out["result"] = std::move(result);
        return Response::json(toBytes(out));
    }

    if (rest.size() == 1 && rest[0] == QLatin1String("edits") && method == "POST") {
        if (app->suspended)
            return googleError(403,
                               QStringLiteral("This app has been suspended and can't be edited. "
                                              "Check the Policy status page in Play Console."),
                               QStringLiteral("PERMISSION_DENIED"), true, QStringLiteral("forbidden"));
        const QString id = QString::number(hashOf(account_.seed(), {0xed17, std::int64_t(++serial_)}));
        edits_.insert(id, app->package);
        json::object out;
        out["id"] = js(id);
        out["expiryTimeSeconds"] = js(QString::number(QDateTime::currentSecsSinceEpoch() + 3600));
        return Response::json(toBytes(out));
    }

    if (rest.size() >= 2 && rest[0] == QLatin1String("edits")) {
        const QString editId = rest[1];
        if (edits_.value(editId) != app->package)
            return googleError(404, QStringLiteral("This Edit has been deleted."),
                               QStringLiteral("NOT_FOUND"), true, QStringLiteral("editDeleted"));
        if (rest.size() == 2 && method == "DELETE") {
            edits_.remove(editId);
            return Response{204, {}, {}};
        }
        if (rest.size() == 2 && method == "GET") {
            json::object out;
            out["id"] = js(editId);
            out["expiryTimeSeconds"] = js(QString::number(QDateTime::currentSecsSinceEpoch() + 3600));
            return Response::json(toBytes(out));
        }
        if (rest.size() == 3 && rest[2] == QLatin1String("tracks") && method == "GET") {
            json::array tracks;
            QStringList order;
            for (const SandboxRelease& r : app->releases)
                if (!order.contains(r.track)) order << r.track;
            for (const QString& name : order) {
                json::array releases;
                for (const SandboxRelease& r : app->releases) {
                    if (r.track != name) continue;
                    json::object rel;
                    rel["name"] = js(r.name);
                    json::array codes;
                    for (const QString& c : r.versionCodes)
                        codes.push_back(js(c));
                    rel["versionCodes"] = std::move(codes);
                    rel["status"] = js(r.status);
                    if (r.status == QLatin1String("inProgress") || r.status == QLatin1String("halted"))
                        rel["userFraction"] = r.userFraction;
                    rel["releaseNotes"] = json::array{json::object{{"language", js(app->defaultLanguage)},
                                                                   {"text", "Bug fixes and improvements."}}};
                    releases.push_back(std::move(rel));
                }
                tracks.push_back(json::object{{"track", js(name)}, {"releases", std::move(releases)}});
            }
            json::object out;
            out["kind"] = "androidpublisher#tracksListResponse";
            out["tracks"] = std::move(tracks);
            return Response::json(toBytes(out));
        }
        if (rest.size() == 3 && rest[2] == QLatin1String("details") && method == "GET") {
            json::object out;
            out["defaultLanguage"] = js(app->defaultLanguage);
            out["contactEmail"] = "dev@veyra-sandbox.test";
            out["contactPhone"] = "";
            out["contactWebsite"] = js(origin() + QStringLiteral("/site/"));
            return Response::json(toBytes(out));
        }
        if (rest.size() == 5 && rest[2] == QLatin1String("listings") && method == "GET") {
            if (rest[3] != app->defaultLanguage)
                return googleError(404, QStringLiteral("Listing not found for language %1.").arg(rest[3]),
                                   QStringLiteral("NOT_FOUND"), true, QStringLiteral("notFound"));
            const QString& type = rest[4];
            json::object out;
            const bool hasFeature = app->kind == AppKind::live;
            if (type == QLatin1String("icon") || (type == QLatin1String("featureGraphic") && hasFeature)) {
                const QString kind =
                    type == QLatin1String("icon") ? QStringLiteral("icon") : QStringLiteral("feature");
                json::object image;
                image["id"] = js(QString::number(qHash(app->package + type), 16));
                image["url"] = js(imageAddress(kind, app->package));
                image["sha1"] = "0000000000000000000000000000000000000000";
                out["images"] = json::array{image};
            }
            return Response::json(toBytes(out));
        }
    }
    return googleError(404, QStringLiteral("Method not found."), QStringLiteral("NOT_FOUND"), true,
                       QStringLiteral("notFound"));
}

// --- Cloud Storage --------------------------------------------------------------------

Response Sandbox::storage(const Request& request) {
    if (auto refused = checkBearer(request, storageScope)) return *refused;
    QStringList seg = request.segments();
    if (!seg.isEmpty() && seg[0] == QLatin1String("download")) seg.removeFirst();
    if (request.method == "GET" && seg.size() == 5 && seg[2] == QLatin1String("b") &&
        seg[4] == QLatin1String("o"))
        return listObjects(request, seg[3]);
    // An object name must arrive as one segment ("/" sent as %2F); anything else misses
    // every route, as on Google's side.
    if (request.method != "GET" || seg.size() != 6 || seg[2] != QLatin1String("b") ||
        seg[4] != QLatin1String("o"))
        return Response::html("<!DOCTYPE html><html lang=en><title>Error 404 (Not Found)!!1</title>"
                              "<p><b>404.</b> <ins>That’s an error.</ins>",
                              404);
    const QString bucket = seg[3], object = seg[5];
    if (bucket != account_.bucket())
        return googleError(404, QStringLiteral("The specified bucket does not exist."),
                           QStringLiteral("NOT_FOUND"), true, QStringLiteral("notFound"));
    const bool media = request.param(QStringLiteral("alt")) == QLatin1String("media");

    static const QRegularExpression re(QStringLiteral(
        "^stats/installs/installs_([A-Za-z0-9_.]+)_(\\d{4})(\\d{2})_(overview|country)\\.csv$"));
    const auto m = re.match(object);
    const SandboxApp* app = m.hasMatch() ? account_.byPackage(m.captured(1)) : nullptr;
    QString csv;
    if (app) {
        const QDate first(m.captured(2).toInt(), m.captured(3).toInt(), 1);
        const bool country = m.captured(4) == QLatin1String("country");
        csv = country ? QStringLiteral("Date,Package Name,Country,") : QStringLiteral("Date,Package Name,");
        csv += QStringLiteral("Daily Device Installs,Daily Device Uninstalls,Daily Device Upgrades,"
                              "Total User Installs,Daily User Installs,Daily User Uninstalls,"
                              "Active Device Installs,Install events,Update events,Uninstall events\r\n");
        int rows = 0;
        for (QDate day = first; first.isValid() && day.month() == first.month() && day < account_.today();
             day = day.addDays(1)) {
            if (!app->hasData(day)) continue;
            const InstallFigures f = account_.installs(*app, day);
            const auto line = [&](const QString& cc, int installs, int uninstalls, std::int64_t active) {
                const double share = f.installs > 0 ? double(installs) / f.installs : 0;
                csv += day.toString(Qt::ISODate) + u',' + app->package + u',';
                if (!cc.isNull()) csv += cc + u',';
                csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10\r\n")
                           .arg(std::lround(f.deviceInstalls * share))
                           .arg(std::lround(f.deviceUninstalls * share))
                           .arg(std::lround(f.upgrades * share))
                           .arg(std::llround(double(f.totalUsers) * share))
                           .arg(installs)
                           .arg(uninstalls)
                           .arg(active)
                           .arg(std::lround(installs * 1.1))
                           .arg(std::lround(f.upgrades * share * 1.05))
                           .arg(std::lround(uninstalls * 1.08));
            };
            if (country) {
                for (const CountryFigures& c : account_.countries(*app, day))
                    line(c.country, c.installs, c.uninstalls, c.active);
            } else {
                line(QString(), f.installs, f.uninstalls, f.active);
            }
            ++rows;
        }
        if (rows == 0) csv.clear();
    }
    static const QRegularExpression ratingsRe(
        QStringLiteral("^stats/ratings/ratings_([A-Za-z0-9_.]+)_(\\d{4})(\\d{2})_(overview|country)\\.csv$"));
    if (const auto r = ratingsRe.match(object); r.hasMatch()) {
        if (const SandboxApp* rated = account_.byPackage(r.captured(1))) {
            const QDate first(r.captured(2).toInt(), r.captured(3).toInt(), 1);
            const bool country = r.captured(4) == QLatin1String("country");
            csv =
                country ? QStringLiteral("Date,Package Name,Country,") : QStringLiteral("Date,Package Name,");
            csv += QStringLiteral("Daily Average Rating,Total Average Rating\r\n");
            const auto average = [](std::optional<double> v) {
                return v ? QString::number(*v, 'f', 2) : QStringLiteral("NA");
            };
            int rows = 0;
            for (QDate day = first; first.isValid() && day.month() == first.month(); day = day.addDays(1)) {
                const QString start = day.toString(Qt::ISODate) + u',' + rated->package + u',';
                if (country) {
                    for (const CountryRatingFigures& c : account_.countryRatings(*rated, day)) {
                        csv += start + c.country + u',' + average(c.daily) + u',' + average(c.total) +
                               QStringLiteral("\r\n");
                        ++rows;
                    }
                } else if (const auto f = account_.rating(*rated, day)) {
                    csv += start + average(f->daily) + u',' + average(f->total) + QStringLiteral("\r\n");
                    ++rows;
                }
            }
            if (rows == 0) csv.clear();
        }
    }
    static const QRegularExpression reviewsRe(
        QStringLiteral("^reviews/reviews_([A-Za-z0-9_.]+)_(\\d{4})(\\d{2})\\.csv$"));
    if (const auto r = reviewsRe.match(object); r.hasMatch()) {
        if (const SandboxApp* reviewed = account_.byPackage(r.captured(1))) {
            const QDate first(r.captured(2).toInt(), r.captured(3).toInt(), 1);
            const auto reviews =
                first.isValid() ? account_.reportReviews(*reviewed, first) : std::vector<SandboxReview>();
            if (!reviews.empty()) csv = reviewReportCsv(*reviewed, reviews);
        }
    }
    if (csv.isEmpty()) {
        const QString message = QStringLiteral("No such object: %1/%2").arg(bucket, object);
        if (media) return Response::html(message.toUtf8(), 404);
        return googleError(404, message, QStringLiteral("NOT_FOUND"), true, QStringLiteral("notFound"));
    }
    const QByteArray bytes = utf16leWithBom(csv);
    if (media) return Response::text(bytes, 200, "text/csv");
    json::object meta;
    meta["kind"] = "storage#object";
    meta["name"] = js(object);
    meta["bucket"] = js(bucket);
    meta["contentType"] = "text/csv";
    meta["size"] = js(QString::number(bytes.size()));
    meta["updated"] = js(rfc3339(QDateTime(account_.today(), QTime(6, 0), Qt::UTC)));
    return Response::json(toBytes(meta));
}

Response Sandbox::listObjects(const Request& request, const QString& bucket) {
    if (bucket != account_.bucket())
        return googleError(404, QStringLiteral("The specified bucket does not exist."),
                           QStringLiteral("NOT_FOUND"), true, QStringLiteral("notFound"));
    const QString prefix = request.param(QStringLiteral("prefix"));
    const qsizetype offset = offsetOf(request.param(QStringLiteral("pageToken")));
    if (offset < 0) return invalid(QStringLiteral("Invalid page token."));
    const int size = pageSizeOf(request.param(QStringLiteral("maxResults")), 1000, 1000);
    // Every report the bucket holds whose name could start with the prefix, in name order.
    std::vector<QString> names;
    const QDate firstMonth(account_.firstDay().year(), account_.firstDay().month(), 1);
    const QDate yesterday = account_.today().addDays(-1);
    for (const SandboxApp& app : account_.apps()) {
        if (app.isIos() || !app.firstDay) continue;
        const QString families[] = {QStringLiteral("reviews/reviews_") + app.package + u'_',
                                    QStringLiteral("stats/installs/installs_") + app.package + u'_',
                                    QStringLiteral("stats/ratings/ratings_") + app.package + u'_'};
        if (std::none_of(std::begin(families), std::end(families),
                         [&](const QString& f) { return f.startsWith(prefix) || prefix.startsWith(f); }))
            continue;
        for (QDate month = firstMonth; month <= yesterday; month = month.addMonths(1)) {
            const QString ym = month.toString(QStringLiteral("yyyyMM"));
            const QDate last = month.addMonths(1).addDays(-1);
            const bool data = app.hasData(std::min(last, yesterday)) || app.hasData(month);
            if (data) {
                names.push_back(families[1] + ym + QStringLiteral("_country.csv"));
                names.push_back(families[1] + ym + QStringLiteral("_overview.csv"));
                names.push_back(families[2] + ym + QStringLiteral("_overview.csv"));
            }
            if (!account_.reportReviews(app, month).empty())
                names.push_back(families[0] + ym + QStringLiteral(".csv"));
        }
    }
    std::erase_if(names, [&](const QString& n) { return !n.startsWith(prefix); });
    std::sort(names.begin(), names.end());
    json::array items;
    for (qsizetype i = offset; i < qsizetype(names.size()) && i < offset + size; ++i) {
        json::object item;
        item["kind"] = "storage#object";
        item["name"] = js(names[size_t(i)]);
        item["bucket"] = js(bucket);
        item["contentType"] = "text/csv";
        items.push_back(std::move(item));
    }
    json::object body;
    body["kind"] = "storage#objects";
    if (!items.empty()) body["items"] = std::move(items);
    if (offset + size < qsizetype(names.size())) body["nextPageToken"] = js(pageToken(offset + size));
    return Response::json(toBytes(body));
}

// --- AdMob ----------------------------------------------------------------------------

Response Sandbox::admob(const Request& request) {
    std::optional<Response> refused = checkBearer(request, admobScopes[0]);
    if (refused && refused->status == 403) refused = checkBearer(request, admobScopes[1]);
    if (refused) return *refused;
    const QStringList seg = request.segments(); // v1 accounts [pub] [apps | networkReport:generate]
    const QString pub = account_.publisherId();
    if (seg.size() == 2 && request.method == "GET") {
        json::object acc;
        acc["name"] = js(QStringLiteral("accounts/") + pub);
        acc["publisherId"] = js(pub);
        acc["reportingTimeZone"] = "America/Los_Angeles";
        acc["currencyCode"] = "EUR";
        json::object body;
        body["account"] = json::array{acc};
        return Response::json(toBytes(body));
    }
    if (seg.size() != 4 || seg[2] != pub)
        return googleError(403, QStringLiteral("The caller does not have permission"),
                           QStringLiteral("PERMISSION_DENIED"));
    const auto& apps = account_.admobApps();

    if (seg[3] == QLatin1String("apps") && request.method == "GET") {
        const qsizetype offset = offsetOf(request.param(QStringLiteral("pageToken")));
        if (offset < 0) return invalid(QStringLiteral("Invalid page token."));
        const int size = pageSizeOf(request.param(QStringLiteral("pageSize")), 10000, 20000);
        json::array list;
        for (qsizetype i = offset; i < qsizetype(apps.size()) && i < offset + size; ++i) {
            const AdMobAppDef& a = apps[size_t(i)];
            json::object o;
            o["name"] = js(QStringLiteral("accounts/%1/apps/%2").arg(pub, a.appId.section(u'~', 1)));
            o["appId"] = js(a.appId);
            o["platform"] = js(a.platform);
            o["manualAppInfo"] = json::object{{"displayName", js(a.manualName)}};
            if (a.linkedStoreId) {
                json::object linked;
                linked["appStoreId"] = js(*a.linkedStoreId);
                if (!a.linkedName.isEmpty()) linked["displayName"] = js(a.linkedName);
                o["linkedAppInfo"] = std::move(linked);
            }
            o["appApprovalState"] = "APPROVED";
            list.push_back(std::move(o));
        }
        json::object body;
        body["apps"] = std::move(list);
        if (offset + size < qsizetype(apps.size())) body["nextPageToken"] = js(pageToken(offset + size));
        return Response::json(toBytes(body));
    }

    if (seg[3] == QLatin1String("networkReport:generate") && request.method == "POST") {
        const auto body = parseObject(request.body);
        const auto* specValue = body ? body->if_contains("reportSpec") : nullptr;
        if (!specValue || !specValue->is_object()) return invalid(QStringLiteral("report_spec is required."));
        const auto& spec = specValue->get_object();
        const auto* range = spec.if_contains("dateRange");
        const auto start = range && range->is_object()
                               ? dateFrom(range->get_object().if_contains("startDate"))
                               : std::nullopt;
        const auto end =
            range && range->is_object() ? dateFrom(range->get_object().if_contains("endDate")) : std::nullopt;
        if (!start || !end || *start > *end) return invalid(QStringLiteral("Invalid date range."));
        QStringList dims, metrics;
        if (const auto* d = spec.if_contains("dimensions"); d && d->is_array())
            for (const auto& v : d->get_array())
                dims << qs(&v);
        if (const auto* mv = spec.if_contains("metrics"); mv && mv->is_array())
            for (const auto& v : mv->get_array())
                metrics << qs(&v);
        for (const QString& d : dims)
            if (d != QLatin1String("DATE") && d != QLatin1String("APP"))
                return invalid(QStringLiteral("Dimension %1 is not available in this sandbox.").arg(d));
        static const QStringList known{QStringLiteral("ESTIMATED_EARNINGS"),
                                       QStringLiteral("IMPRESSIONS"),
                                       QStringLiteral("AD_REQUESTS"),
                                       QStringLiteral("MATCHED_REQUESTS"),
                                       QStringLiteral("CLICKS"),
                                       QStringLiteral("IMPRESSION_CTR"),
                                       QStringLiteral("MATCH_RATE"),
                                       QStringLiteral("IMPRESSION_RPM")};
        if (metrics.isEmpty()) return invalid(QStringLiteral("At least one metric is required."));
        for (const QString& m : metrics)
            if (!known.contains(m)) return invalid(QStringLiteral("Unknown metric: ") + m);
        std::int64_t maxRows = 100000;
        if (const auto n = integerOf(spec.if_contains("maxReportRows")); n && *n > 0)
            maxRows = std::min<std::int64_t>(*n, 100000);

        // Only EUR is kept; other currencies are converted at fixed sandbox rates.
        QString currency = QStringLiteral("EUR");
        double rate = 1;
        if (const auto* loc = spec.if_contains("localizationSettings"); loc && loc->is_object()) {
            const QString wanted = qs(loc->get_object().if_contains("currencyCode"));
            static const QHash<QString, double> rates{
                {QStringLiteral("USD"), 1.08}, {QStringLiteral("GBP"), 0.85}, {QStringLiteral("TRY"), 35.0}};
            if (rates.contains(wanted)) {
                currency = wanted;
                rate = rates.value(wanted);
            }
        }

        json::array out;
        json::object header;
        header["dateRange"] =
            json::object{{"startDate", dateObject(*start, false)}, {"endDate", dateObject(*end, false)}};
        header["localizationSettings"] =
            json::object{{"currencyCode", js(currency)}, {"languageCode", "en-US"}};
        header["reportingTimeZone"] = "America/Los_Angeles";
        out.push_back(json::object{{"header", std::move(header)}});

        std::map<std::pair<qint64, int>, RevenueFigures> cells;
        for (QDate day = *start; day <= *end; day = day.addDays(1)) {
            for (size_t a = 0; a < apps.size(); ++a) {
                const auto r = account_.revenue(apps[a], day);
                if (!r) continue;
                const std::pair<qint64, int> key{dims.contains(QStringLiteral("DATE")) ? day.toJulianDay()
                                                                                       : 0,
                                                 dims.contains(QStringLiteral("APP")) ? int(a) : -1};
                RevenueFigures& cell = cells[key];
                cell.micros += r->micros;
                cell.impressions += r->impressions;
                cell.requests += r->requests;
                cell.matched += r->matched;
                cell.clicks += r->clicks;
            }
        }
        std::int64_t count = 0;
        for (const auto& [key, f] : cells) {
            if (count >= maxRows) break;
            ++count;
            json::object dv;
            if (dims.contains(QStringLiteral("DATE")))
                dv["DATE"] = json::object{
                    {"value", js(QDate::fromJulianDay(key.first).toString(QStringLiteral("yyyyMMdd")))}};
            if (key.second >= 0) {
                const AdMobAppDef& a = apps[size_t(key.second)];
                dv["APP"] =
                    json::object{{"value", js(a.appId)},
                                 {"displayLabel", js(a.linkedName.isEmpty() ? a.manualName : a.linkedName)}};
            }
            json::object mv;
            for (const QString& m : metrics) {
                if (m == QLatin1String("ESTIMATED_EARNINGS"))
                    mv["ESTIMATED_EARNINGS"] = json::object{
                        {"microsValue", js(QString::number(std::llround(double(f.micros) * rate)))}};
                else if (m == QLatin1String("IMPRESSIONS"))
                    mv["IMPRESSIONS"] = json::object{{"integerValue", js(QString::number(f.impressions))}};
                else if (m == QLatin1String("AD_REQUESTS"))
                    mv["AD_REQUESTS"] = json::object{{"integerValue", js(QString::number(f.requests))}};
                else if (m == QLatin1String("MATCHED_REQUESTS"))
                    mv["MATCHED_REQUESTS"] = json::object{{"integerValue", js(QString::number(f.matched))}};
                else if (m == QLatin1String("CLICKS"))
                    mv["CLICKS"] = json::object{{"integerValue", js(QString::number(f.clicks))}};
                else if (m == QLatin1String("IMPRESSION_CTR") && f.impressions > 0)
                    mv["IMPRESSION_CTR"] =
                        json::object{{"doubleValue", double(f.clicks) / double(f.impressions)}};
                else if (m == QLatin1String("MATCH_RATE") && f.requests > 0)
                    mv["MATCH_RATE"] = json::object{{"doubleValue", double(f.matched) / double(f.requests)}};
                else if (m == QLatin1String("IMPRESSION_RPM") && f.impressions > 0)
                    mv["IMPRESSION_RPM"] = json::object{
                        {"doubleValue", double(f.micros) * rate / 1e6 / double(f.impressions) * 1000}};
            }
            json::object row;
            row["dimensionValues"] = std::move(dv);
            row["metricValues"] = std::move(mv);
            out.push_back(json::object{{"row", std::move(row)}});
        }
        out.push_back(
            json::object{{"footer", json::object{{"matchingRowCount", js(QString::number(cells.size()))}}}});
        return Response::json(toBytes(out));
    }
    return notFound(QStringLiteral("Method not found."));
}

// --- Public Play listing -----------------------------------------------------------------

Response Sandbox::playStore(const Request& request) {
    const SandboxApp* app = account_.byPackage(request.param(QStringLiteral("id")));
    if (request.method != "GET" || !app || !app->listed)
        return Response::html(
            "<!doctype html><html><head><title>Not Found</title></head>"
            "<body>We're sorry, the requested URL was not found on this server.</body></html>",
            404);
    // The listing's only dependable part is the og:image tag; the same address the edit's listing names.
    const QString icon = imageAddress(QStringLiteral("icon"), app->package).toHtmlEscaped();
    const QString page = QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                                        "<title>%1 - Apps on Google Play</title>"
                                        "<meta property=\"og:title\" content=\"%1\">"
                                        "<meta property=\"og:image\" content=\"%2\">"
                                        "</head><body><div class=\"obfuscated\">%1</div></body></html>")
                             .arg(app->title.toHtmlEscaped(), icon);
    return Response::html(page.toUtf8());
}

} // namespace veyra::sandbox
