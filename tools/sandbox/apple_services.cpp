// App Store Connect: apps, versions, reviews with responses, replies and sales reports.
#include "sandbox/formats.h"
#include "sandbox/sandbox.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace veyra::sandbox {

namespace {

const char* const salesHeader[] = {"Provider",
                                   "Provider Country",
                                   "SKU",
                                   "Developer",
                                   "Title",
                                   "Version",
                                   "Product Type Identifier",
                                   "Units",
                                   "Developer Proceeds",
                                   "Begin Date",
                                   "End Date",
                                   "Customer Currency",
                                   "Country Code",
                                   "Currency of Proceeds",
                                   "Apple Identifier",
                                   "Customer Price",
                                   "Promo Code",
                                   "Parent Identifier",
                                   "Subscription",
                                   "Period",
                                   "Category",
                                   "CMB",
                                   "Device",
                                   "Supported Platforms",
                                   "Proceeds Reason",
                                   "Preserved Pricing",
                                   "Client",
                                   "Order Type"};

Response notFound(const QString& detail) {
    return ascError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("The specified resource does not exist"),
                    detail);
}

Response parameterError(const QString& detail) {
    return ascError(400, QStringLiteral("PARAMETER_ERROR.INVALID"),
                    QStringLiteral("A parameter has an invalid value"), detail);
}

int limitOf(const Request& r, int fallback, int max) {
    bool ok = false;
    const int n = r.param(QStringLiteral("limit")).toInt(&ok);
    return ok && n > 0 ? std::min(n, max) : fallback;
}

qsizetype cursorOf(const Request& r) {
    const QString c = r.param(QStringLiteral("cursor"));
    if (c.isEmpty()) return 0;
    bool ok = false;
    const qsizetype n = QByteArray::fromBase64(c.toLatin1(), QByteArray::Base64UrlEncoding).toLongLong(&ok);
    return ok && n >= 0 ? n : -1;
}

// The same request with another cursor, as an absolute URL.
QString nextLink(const QString& origin, const Request& r, qsizetype offset) {
    QString url = origin + QString::fromLatin1(r.rawPath) + u'?';
    for (const auto& [k, v] : r.query)
        if (k != QLatin1String("cursor"))
            url += QString::fromLatin1(QUrl::toPercentEncoding(k)) + u'=' +
                   QString::fromLatin1(QUrl::toPercentEncoding(v)) + u'&';
    return url + QStringLiteral("cursor=") +
           QString::fromLatin1(QByteArray::number(offset).toBase64(QByteArray::Base64UrlEncoding |
                                                                   QByteArray::OmitTrailingEquals));
}

// Only the attributes a "fields[type]" parameter names, or all when it is absent.
json::object pick(const json::object& attributes, const QString& fields) {
    if (fields.isEmpty()) return attributes;
    json::object out;
    for (const QString& f : fields.split(u',', Qt::SkipEmptyParts))
        if (const auto* v = attributes.if_contains(f.toStdString())) out[f.toStdString()] = *v;
    return out;
}

} // namespace

Response Sandbox::appStoreConnect(const Request& request) {
    if (auto refused = checkAscBearer(request)) return *refused;
    const QStringList seg = request.segments(); // v1 ...
    const QString self = origin() + QString::fromLatin1(request.rawPath);

    if (seg.size() == 2 && seg[1] == QLatin1String("apps") && request.method == "GET") {
        std::vector<const SandboxApp*> apps;
        for (const SandboxApp& a : account_.apps())
            if (a.isIos()) apps.push_back(&a);
        const qsizetype offset = cursorOf(request);
        if (offset < 0) return parameterError(QStringLiteral("The cursor is invalid."));
        const int limit = limitOf(request, 50, 200);
        json::array data;
        for (qsizetype i = offset; i < qsizetype(apps.size()) && i < offset + limit; ++i) {
            const SandboxApp& a = *apps[size_t(i)];
            json::object attributes;
            attributes["name"] = js(a.title);
            attributes["bundleId"] = js(a.bundleId);
            attributes["sku"] = js(a.sku);
            attributes["primaryLocale"] = "en-US";
            json::object item;
            item["type"] = "apps";
            item["id"] = js(a.appleId);
            item["attributes"] = pick(attributes, request.param(QStringLiteral("fields[apps]")));
            item["links"] = json::object{{"self", js(origin() + QStringLiteral("/v1/apps/") + a.appleId)}};
            data.push_back(std::move(item));
        }
        json::object links{{"self", js(self)}};
        if (offset + limit < qsizetype(apps.size()))
            links["next"] = js(nextLink(origin(), request, offset + limit));
        json::object body;
        body["data"] = std::move(data);
        body["links"] = std::move(links);
        body["meta"] = json::object{{"paging", json::object{{"total", int(apps.size())}, {"limit", limit}}}};
        return Response::json(toBytes(body));
    }

    if (seg.size() == 4 && seg[1] == QLatin1String("apps") && request.method == "GET") {
        SandboxApp* app = account_.byAppleId(seg[2]);
        if (!app)
            return notFound(QStringLiteral("There is no resource of type 'apps' with id '%1'").arg(seg[2]));
        if (seg[3] == QLatin1String("appStoreVersions")) {
            const int limit = limitOf(request, 50, 200);
            const bool phasing = request.param(QStringLiteral("include"))
                                     .split(u',')
                                     .contains(QStringLiteral("appStoreVersionPhasedRelease"));
            json::array data, included;
            for (size_t i = 0; i < app->versions.size() && int(i) < limit; ++i) {
                const IosVersion& v = app->versions[i];
                const QString id = QStringLiteral("%1-%2").arg(app->appleId, v.versionString);
                json::object attributes;
                attributes["platform"] = "IOS";
                attributes["versionString"] = js(v.versionString);
                attributes["appStoreState"] = js(v.state);
                attributes["appVersionState"] =
                    js(v.state == QLatin1String("READY_FOR_SALE") ? QStringLiteral("READY_FOR_DISTRIBUTION")
                                                                  : v.state);
                attributes["releaseType"] = "AFTER_APPROVAL";
                attributes["createdDate"] = js(isoOffset(v.created));
                json::object item;
                item["type"] = "appStoreVersions";
                item["id"] = js(id);
                item["attributes"] =
                    pick(attributes, request.param(QStringLiteral("fields[appStoreVersions]")));
                if (phasing) {
                    json::object link;
                    link["links"] = json::object{
                        {"related",
                         js(origin() +
                            QStringLiteral("/v1/appStoreVersions/%1/appStoreVersionPhasedRelease").arg(id))}};
                    if (!v.phasedState.isEmpty()) {
                        link["data"] = json::object{{"type", "appStoreVersionPhasedReleases"},
                                                    {"id", js(id + QStringLiteral("-phased"))}};
                        json::object pa;
                        pa["phasedReleaseState"] = js(v.phasedState);
                        pa["currentDayNumber"] = v.phasedDay;
                        pa["totalPauseDuration"] = 0;
                        json::object inc;
                        inc["type"] = "appStoreVersionPhasedReleases";
                        inc["id"] = js(id + QStringLiteral("-phased"));
                        inc["attributes"] =
                            pick(pa, request.param(QStringLiteral("fields[appStoreVersionPhasedReleases]")));
                        included.push_back(std::move(inc));
                    } else {
                        link["data"] = nullptr;
                    }
                    item["relationships"] = json::object{{"appStoreVersionPhasedRelease", std::move(link)}};
                }
                data.push_back(std::move(item));
            }
            json::object body;
            body["data"] = std::move(data);
            if (phasing) body["included"] = std::move(included);
            body["links"] = json::object{{"self", js(self)}};
            body["meta"] = json::object{
                {"paging", json::object{{"total", int(app->versions.size())}, {"limit", limit}}}};
            return Response::json(toBytes(body));
        }
        if (seg[3] == QLatin1String("customerReviews")) {
            std::vector<const SandboxReview*> reviews;
            for (const SandboxReview& r : app->reviews)
                reviews.push_back(&r);
            const QString sort = request.param(QStringLiteral("sort"));
            const auto byTime = [](const SandboxReview* a, const SandboxReview* b) {
                return a->time < b->time;
            };
            if (sort == QLatin1String("createdDate"))
                std::stable_sort(reviews.begin(), reviews.end(), byTime);
            else if (sort == QLatin1String("rating"))
                std::stable_sort(reviews.begin(), reviews.end(),
                                 [](auto* a, auto* b) { return a->stars < b->stars; });
            else if (sort == QLatin1String("-rating"))
                std::stable_sort(reviews.begin(), reviews.end(),
                                 [](auto* a, auto* b) { return a->stars > b->stars; });
            else if (!sort.isEmpty() && sort != QLatin1String("-createdDate"))
                return parameterError(QStringLiteral("'%1' is not a valid value for sort.").arg(sort));
            const qsizetype offset = cursorOf(request);
            if (offset < 0) return parameterError(QStringLiteral("The cursor is invalid."));
            const int limit = limitOf(request, 50, 200);
            const bool include =
                request.param(QStringLiteral("include")).split(u',').contains(QStringLiteral("response"));
            json::array data, included;
            for (qsizetype i = offset; i < qsizetype(reviews.size()) && i < offset + limit; ++i) {
                const SandboxReview& r = *reviews[size_t(i)];
                json::object attributes;
                attributes["rating"] = r.stars;
                if (!r.title.isEmpty()) attributes["title"] = js(r.title);
                attributes["body"] = js(r.body);
                attributes["reviewerNickname"] =
                    js(r.author.trimmed().isEmpty() ? QStringLiteral("Anon") : r.author);
                attributes["createdDate"] = js(isoOffset(r.time));
                attributes["territory"] = js(r.language);
                json::object response;
                response["links"] = json::object{
                    {"self", js(origin() +
                                QStringLiteral("/v1/customerReviews/%1/relationships/response").arg(r.id))},
                    {"related", js(origin() + QStringLiteral("/v1/customerReviews/%1/response").arg(r.id))}};
                if (include && r.reply) {
                    response["data"] =
                        json::object{{"type", "customerReviewResponses"}, {"id", js(r.responseId)}};
                    json::object ra;
                    ra["responseBody"] = js(*r.reply);
                    ra["lastModifiedDate"] = js(isoOffset(r.replyTime));
                    ra["state"] = r.replyTime.secsTo(QDateTime::currentDateTimeUtc()) < 300
                                      ? "PENDING_PUBLISH"
                                      : "PUBLISHED";
                    json::object inc;
                    inc["type"] = "customerReviewResponses";
                    inc["id"] = js(r.responseId);
                    inc["attributes"] = std::move(ra);
                    inc["relationships"] = json::object{
                        {"review", json::object{{"data", json::object{{"type", "customerReviews"},
                                                                      {"id", js(r.id)}}}}}};
                    included.push_back(std::move(inc));
                }
                json::object item;
                item["type"] = "customerReviews";
                item["id"] = js(r.id);
                item["attributes"] = std::move(attributes);
                item["relationships"] = json::object{{"response", std::move(response)}};
                data.push_back(std::move(item));
            }
            json::object links{{"self", js(self)}};
            if (offset + limit < qsizetype(reviews.size()))
                links["next"] = js(nextLink(origin(), request, offset + limit));
            json::object body;
            body["data"] = std::move(data);
            if (include) body["included"] = std::move(included);
            body["links"] = std::move(links);
            body["meta"] =
                json::object{{"paging", json::object{{"total", int(reviews.size())}, {"limit", limit}}}};
            return Response::json(toBytes(body));
        }
        return notFound(QStringLiteral("The path provided does not match a defined resource type."));
    }

    if (seg.size() == 2 && seg[1] == QLatin1String("customerReviewResponses") && request.method == "POST") {
        const auto body = parseObject(request.body);
        const json::value* data = body ? body->if_contains("data") : nullptr;
        const json::object* d = data && data->is_object() ? &data->get_object() : nullptr;
        const auto* attributes = d ? d->if_contains("attributes") : nullptr;
        const auto* relationships = d ? d->if_contains("relationships") : nullptr;
        const QString text = attributes && attributes->is_object()
                                 ? qs(attributes->get_object().if_contains("responseBody"))
                                 : QString();
        const json::value* reviewRef = nullptr;
        if (relationships && relationships->is_object())
            if (const auto* review = relationships->get_object().if_contains("review");
                review && review->is_object())
                reviewRef = review->get_object().if_contains("data");
        const bool shaped =
            d && qs(d->if_contains("type")) == QLatin1String("customerReviewResponses") && reviewRef &&
            reviewRef->is_object() &&
            qs(reviewRef->get_object().if_contains("type")) == QLatin1String("customerReviews");
        if (!shaped || text.trimmed().isEmpty())
            return ascError(
                409, QStringLiteral("ENTITY_ERROR"), QStringLiteral("The provided entity is invalid"),
                QStringLiteral(
                    "A customerReviewResponses entity with a responseBody and a review is required."));
        const QString reviewId = qs(reviewRef->get_object().if_contains("id"));
        for (SandboxApp& app : account_.apps()) {
            if (!app.isIos()) continue;
            for (SandboxReview& r : app.reviews) {
                if (r.id != reviewId) continue;
                // One response per review: a new one replaces the old.
                if (r.responseId.isEmpty())
                    r.responseId = QStringLiteral("%1").arg(
                        hashOf(account_.seed(), {0x7e5, std::int64_t(++serial_)}), 16, 16, QChar(u'0'));
                r.reply = text;
                r.replyTime = QDateTime::currentDateTimeUtc();
                json::object ra;
                ra["responseBody"] = js(text);
                ra["lastModifiedDate"] = js(isoOffset(r.replyTime));
                ra["state"] = "PENDING_PUBLISH";
                json::object item;
                item["type"] = "customerReviewResponses";
                item["id"] = js(r.responseId);
                item["attributes"] = std::move(ra);
                item["relationships"] = json::object{
                    {"review",
                     json::object{{"data", json::object{{"type", "customerReviews"}, {"id", js(r.id)}}}}}};
                item["links"] = json::object{
                    {"self", js(origin() + QStringLiteral("/v1/customerReviewResponses/") + r.responseId)}};
                return Response::json(toBytes(json::object{{"data", std::move(item)}}), 201);
            }
        }
        return notFound(
            QStringLiteral("There is no resource of type 'customerReviews' with id '%1'").arg(reviewId));
    }

    if (seg.size() == 2 && seg[1] == QLatin1String("salesReports") && request.method == "GET") {
        const auto filter = [&](const char* key) {
            return request.param(QStringLiteral("filter[%1]").arg(QLatin1String(key)));
        };
        for (const char* key : {"frequency", "reportType", "reportSubType", "vendorNumber"})
            if (filter(key).isEmpty())
                return ascError(
                    400, QStringLiteral("PARAMETER_ERROR.REQUIRED"),
                    QStringLiteral("A required parameter is missing"),
                    QStringLiteral("The parameter 'filter[%1]' is required.").arg(QLatin1String(key)));
        if (filter("vendorNumber") != account_.vendorNumber())
            return parameterError(
                QStringLiteral("You don't have access to the vendor number you specified."));
        if (filter("frequency") != QLatin1String("DAILY") || filter("reportType") != QLatin1String("SALES") ||
            filter("reportSubType") != QLatin1String("SUMMARY"))
            return parameterError(QStringLiteral("This sandbox serves DAILY SALES SUMMARY reports only."));
        const QString version = filter("version");
        if (!version.isEmpty() && version != QLatin1String("1_0") && version != QLatin1String("1_1"))
            return parameterError(QStringLiteral("The version parameter you have specified is invalid. The "
                                                 "latest version for this report is 1_1."));
        QDate day = account_.today().addDays(-1);
        if (!filter("reportDate").isEmpty()) {
            day = QDate::fromString(filter("reportDate"), QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                return parameterError(QStringLiteral("The reportDate is not a date of the form YYYY-MM-DD."));
        }
        const std::vector<SalesRow> rows = account_.sales(day);
        if (rows.empty()) return notFound(QStringLiteral("There were no sales for the date specified."));
        QStringList header;
        for (const char* h : salesHeader)
            header << QString::fromLatin1(h);
        QString tsv = header.join(u'\t') + u'\n';
        const QString date = day.toString(QStringLiteral("MM/dd/yyyy"));
        for (const SalesRow& r : rows) {
            const SandboxApp& app = *r.app;
            const bool iap = r.productType.startsWith(QStringLiteral("IA"));
            QString ready;
            for (const IosVersion& v : app.versions)
                if (v.state == QLatin1String("READY_FOR_SALE")) ready = v.versionString;
            const QStringList cells{
                QStringLiteral("APPLE"), QStringLiteral("US"),
                iap ? app.sku + QStringLiteral(".coins") : app.sku, QStringLiteral("Veyra Sandbox Dev"),
                iap ? QStringLiteral("Coin pack") : app.title, iap ? QString() : ready, r.productType,
                QString::number(r.units), decimalText(r.proceeds), date, date, r.currency, r.country,
                r.currency,
                // An in-app product has an Apple ID of its own.
                iap ? app.appleId + (r.productType == QLatin1String("IAY") ? QStringLiteral("02")
                                                                           : QStringLiteral("01"))
                    : app.appleId,
                decimalText(r.proceeds * 1.4 * (r.units < 0 ? -1 : 1)), QString(), iap ? app.sku : QString(),
                QString(), QString(),
                app.index == 10 ? QStringLiteral("Games") : QStringLiteral("Productivity"), QString(),
                QStringLiteral("iPhone"), QStringLiteral("iOS"), QString(), QString(), QString(), QString()};
            tsv += cells.join(u'\t') + u'\n';
        }
        Response r = Response::text(gzip(tsv.toUtf8()), 200, "application/a-gzip");
        r.headers.emplace_back("Content-Disposition",
                               "attachment; filename=S_D_" + account_.vendorNumber().toLatin1() + "_" +
                                   day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + ".txt.gz");
        return r;
    }
    return notFound(QStringLiteral("The path provided does not match a defined resource type."));
}

// The public lookup service: one listing by Apple ID, as iTunes Search answers it.
Response Sandbox::appStoreLookup(const Request& request) {
    if (request.method != "GET") return Response::text("method not allowed", 405);
    json::array results;
    const QString id = request.param(QStringLiteral("id"));
    if (const SandboxApp* app = id.isEmpty() ? nullptr : account_.byAppleId(id); app && app->isIos()) {
        json::object r;
        r["kind"] = "software";
        r["trackId"] = id.toLongLong();
        r["trackName"] = js(app->title);
        r["bundleId"] = js(app->bundleId);
        r["artworkUrl60"] = js(origin() + QStringLiteral("/img/icon/%1-60.png").arg(id));
        r["artworkUrl100"] = js(origin() + QStringLiteral("/img/icon/%1-100.png").arg(id));
        r["artworkUrl512"] = js(origin() + QStringLiteral("/img/icon/%1.png").arg(id));
        r["averageUserRating"] = std::round(app->storeAverage * 100000) / 100000;
        r["userRatingCount"] = app->storeRatings;
        r["currency"] = "USD";
        r["price"] = 0.0;
        results.push_back(std::move(r));
    }
    json::object body;
    body["resultCount"] = int(results.size());
    body["results"] = std::move(results);
    // The service answers JavaScript-typed JSON, as the real one does.
    return Response::text(toBytes(body), 200, "text/javascript; charset=utf-8");
}

} // namespace veyra::sandbox
