#include "data/appstore/appstore_source.h"

#include "data/appstore/asc_token.h"
#include "data/http/json_access.h"
#include "data/model/counts.h"
#include "data/store/local_files.h"
#include "l10n.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <zlib.h>

namespace veyra {

namespace json = boost::json;
using namespace Qt::Literals::StringLiterals;

namespace {

QString shapeText() {
    return t("App Store Connect yanıtı beklenen biçimde değil.",
             "App Store Connect's answer is not in the expected shape.");
}

[[noreturn]] void badShape() {
    throw FormatError(shapeText());
}

QString fromJson(json::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toJson(const QString& s) {
    return s.toStdString();
}

// The object under `key`, or nullptr when it is missing or null; another type is a bad shape.
const json::object* objectAt(const json::object& o, json::string_view key) {
    const json::value* v = o.if_contains(key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_object()) badShape();
    return &v->get_object();
}

const json::array* arrayAt(const json::object& o, json::string_view key) {
    const json::value* v = o.if_contains(key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_array()) badShape();
    return &v->get_array();
}

// The text under `key`, or nullopt when missing or null; another type is a bad shape.
std::optional<QString> textAt(const json::object* o, json::string_view key) {
    if (!o) return std::nullopt;
    const json::value* v = o->if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) badShape();
    return fromJson(v->get_string());
}

// Any value in text form: a string as it is, anything else as its JSON; nullopt for null.
std::optional<QString> textFormAt(const json::object* o, json::string_view key) {
    if (!o) return std::nullopt;
    const json::value* v = o->if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return fromJson(v->get_string());
    return QString::fromStdString(json::serialize(*v));
}

const json::object& elementObject(const json::value& v) {
    if (!v.is_object()) badShape();
    return v.get_object();
}

QString requiredText(const json::object& o, json::string_view key) {
    std::optional<QString> v = textAt(&o, key);
    if (!v) badShape();
    return *v;
}

// An ISO 8601 date-time with or without a zone, in the stored range; nothing otherwise.
std::optional<DateTime> reviewTime(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return DateTime::parse(*text);
}

// Half away from zero; 0 for a cell that is not a finite number in range.
qint64 roundUnits(const QString& cell) {
    bool ok = false;
    const double v = cell.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) >= 9.0e18) return 0;
    return std::llround(v);
}

// Built outside the coroutines: GCC 12 mishandles braced lists inside co_await operands.
QueryList appsQuery() {
    return {{u"fields[apps]"_s, u"name,bundleId,sku"_s}, {u"limit"_s, u"200"_s}};
}

QueryList versionsQuery() {
    return {{u"fields[appStoreVersions]"_s,
             u"versionString,appStoreState,createdDate,appStoreVersionPhasedRelease"_s},
            {u"include"_s, u"appStoreVersionPhasedRelease"_s},
            {u"fields[appStoreVersionPhasedReleases]"_s, u"phasedReleaseState,currentDayNumber"_s},
            {u"limit"_s, u"10"_s}};
}

QueryList reviewsQuery() {
    return {{u"sort"_s, u"-createdDate"_s}, {u"limit"_s, u"100"_s}, {u"include"_s, u"response"_s}};
}

QueryList salesQuery(const QString& vendor, const QString& day) {
    return {{u"filter[frequency]"_s, u"DAILY"_s},
            {u"filter[reportType]"_s, u"SALES"_s},
            {u"filter[reportSubType]"_s, u"SUMMARY"_s},
            {u"filter[vendorNumber]"_s, vendor},
            {u"filter[reportDate]"_s, day},
            {u"filter[version]"_s, u"1_0"_s}};
}

} // namespace

AscError::AscError(int status, QString detail)
    : Failure(u"App Store Connect HTTP %1: %2"_s.arg(status).arg(detail)), status_(status),
      detail_(std::move(detail)) {}

AppStoreSource::AppStoreSource(HttpClient& http, QString baseUrl, AscCredentials credentials, Clock clock)
    : http_(http), base_(std::move(baseUrl)), credentials_(std::move(credentials)), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return DateTime::now(); };
}

QUrl AppStoreSource::url(const QString& path) const {
    return QUrl(base_ + path);
}

QString AppStoreSource::_auth() {
    const DateTime now = clock_();
    // Whole minutes: a token serves at most about 15 of its 19 minutes.
    const std::int64_t minutes = (now.microsSinceEpoch() - tokenTime_.microsSinceEpoch()) / 60'000'000;
    if (!token_ || minutes > 14) {
        token_ = ascToken(credentials_, now);
        tokenTime_ = now;
    }
    return u"Bearer "_s + *token_;
}

QCoro::Task<HttpResponse> AppStoreSource::_get(QString path, QueryList query) {
    HttpRequest request;
    request.url = url(path);
    request.query = std::move(query);
    request.headers = {{"authorization", _auth().toUtf8()}};
    HttpResponse response = co_await http_.send(std::move(request));
    if (response.status < 400 || response.status == 404) co_return response;

    QString detail = QString::fromUtf8(response.body);
    json::error_code ec;
    const json::value body =
        json::parse(json::string_view(response.body.constData(), size_t(response.body.size())), ec);
    if (!ec && body.is_object()) {
        const json::value* errors = body.get_object().if_contains("errors");
        if (errors && errors->is_array() && !errors->get_array().empty() &&
            errors->get_array()[0].is_object()) {
            const json::value* d = errors->get_array()[0].get_object().if_contains("detail");
            if (d && d->is_string()) detail = fromJson(d->get_string());
        }
    }
    throw AscError(response.status, detail);
}

QCoro::Task<json::object> AppStoreSource::_json(QString path, QueryList query) {
    const HttpResponse response = co_await _get(std::move(path), std::move(query));
    if (response.status == 404) co_return json::object{};
    json::error_code ec;
    json::value body =
        json::parse(json::string_view(response.body.constData(), size_t(response.body.size())), ec);
    if (ec || !body.is_object()) badShape();
    co_return std::move(body.get_object());
}

QCoro::Task<std::vector<AscApp>> AppStoreSource::apps() {
    const json::object body = co_await _json(u"/v1/apps"_s, appsQuery());
    std::vector<AscApp> out;
    if (const json::array* data = arrayAt(body, "data")) {
        for (const json::value& v : *data) {
            const json::object& e = elementObject(v);
            const json::object* attributes = objectAt(e, "attributes");
            out.push_back(AscApp{requiredText(e, "id"), textAt(attributes, "name").value_or(u"?"_s),
                                 textAt(attributes, "bundleId").value_or(QString()),
                                 textFormAt(attributes, "sku").value_or(QString())});
        }
    }
    co_return out;
}

QCoro::Task<std::vector<AscVersion>> AppStoreSource::versions(QString appId) {
    const json::object body =
        co_await _json(u"/v1/apps/"_s + encodePathSegment(appId) + u"/appStoreVersions"_s, versionsQuery());
    struct Row {
        bool dated = false; // a plain flag: GCC warns wrongly on optional<QString> in a sort
        QString created;
        AscVersion version;
    };
    QHash<QString, AscPhasedRelease> phased;
    if (const json::array* included = arrayAt(body, "included")) {
        for (const json::value& v : *included) {
            const json::object& e = elementObject(v);
            if (textFormAt(&e, "type") != u"appStoreVersionPhasedReleases"_s) continue;
            const std::optional<QString> id = textFormAt(&e, "id");
            const json::object* a = objectAt(e, "attributes");
            const std::optional<QString> state = textFormAt(a, "phasedReleaseState");
            if (!id || !state) continue;
            std::int64_t day = 0;
            if (const json::value* d = a->if_contains("currentDayNumber"))
                day = std::clamp<std::int64_t>(json_access::integerOrWholeDoubleOf(d).value_or(0), 0, 1000);
            phased.insert(*id, AscPhasedRelease{*state, day});
        }
    }
    std::vector<Row> rows;
    if (const json::array* data = arrayAt(body, "data")) {
        for (const json::value& v : *data) {
            const json::object& e = elementObject(v);
            const json::object* attributes = objectAt(e, "attributes");
            const std::optional<QString> created = textFormAt(attributes, "createdDate");
            AscVersion version{textFormAt(attributes, "versionString").value_or(u"?"_s),
                               textFormAt(attributes, "appStoreState").value_or(QString())};
            const json::object* relationships = objectAt(e, "relationships");
            const json::object* link =
                relationships ? objectAt(*relationships, "appStoreVersionPhasedRelease") : nullptr;
            if (const std::optional<QString> id = textFormAt(link ? objectAt(*link, "data") : nullptr, "id"))
                if (auto it = phased.constFind(*id); it != phased.constEnd()) version.phased = *it;
            rows.push_back(Row{created.has_value(), created.value_or(QString()), std::move(version)});
        }
    }
    // ISO 8601 texts of one form sort like their instants; undated versions go last.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (!a.dated || !b.dated) return a.dated && !b.dated;
        return a.created > b.created;
    });
    std::vector<AscVersion> out;
    out.reserve(rows.size());
    for (Row& r : rows)
        out.push_back(std::move(r.version));
    co_return out;
}

QCoro::Task<std::vector<Review>> AppStoreSource::reviews(QString appId) {
    const json::object body =
        co_await _json(u"/v1/apps/"_s + encodePathSegment(appId) + u"/customerReviews"_s, reviewsQuery());

    QHash<QString, QString> responses;
    if (const json::array* included = arrayAt(body, "included")) {
        for (const json::value& v : *included) {
            const json::object& e = elementObject(v);
            if (textFormAt(&e, "type") != u"customerReviewResponses"_s) continue;
            const std::optional<QString> id = textAt(&e, "id");
            const std::optional<QString> text = textAt(objectAt(e, "attributes"), "responseBody");
            if (id && text) responses.insert(*id, *text);
        }
    }

    std::vector<Review> out;
    if (const json::array* data = arrayAt(body, "data")) {
        for (const json::value& v : *data) {
            const json::object& e = elementObject(v);
            const json::object* a = objectAt(e, "attributes");
            std::int64_t stars = 0;
            if (const json::value* rating = a ? a->if_contains("rating") : nullptr;
                rating && !rating->is_null()) {
                // Any JSON number; a fraction is cut off. Absurd values are no rating of this API.
                const double v = rating->is_number() ? rating->to_number<double>() : NAN;
                if (!std::isfinite(v) || std::fabs(v) > 1e9) badShape();
                stars = std::int64_t(std::trunc(v));
            }
            QString text = textAt(a, "body").value_or(QString());
            if (const std::optional<QString> title = textAt(a, "title"); title && !title->isEmpty())
                text = *title + QLatin1Char('\n') + text;

            std::optional<QString> reply;
            const json::object* relationships = objectAt(e, "relationships");
            const json::object* response = relationships ? objectAt(*relationships, "response") : nullptr;
            const json::object* link = response ? objectAt(*response, "data") : nullptr;
            if (const std::optional<QString> id = textAt(link, "id")) {
                if (auto it = responses.constFind(*id); it != responses.constEnd()) reply = *it;
            }

            // A review whose time would not read back from the snapshot is not kept.
            const std::optional<DateTime> time = reviewTime(textAt(a, "createdDate"));
            if (!time) continue;
            Review r;
            r.id = requiredText(e, "id");
            r.author = textAt(a, "reviewerNickname").value_or(QString());
            r.stars = stars;
            r.text = text;
            r.time = *time;
            r.language = textAt(a, "territory");
            r.reply = reply;
            out.push_back(std::move(r));
        }
    }
    co_return out;
}

QCoro::Task<> AppStoreSource::reply(QString reviewId, QString text) {
    json::object review{{"type", "customerReviews"}, {"id", toJson(reviewId)}};
    json::object data;
    data["type"] = "customerReviewResponses";
    data["attributes"] = json::object{{"responseBody", toJson(text)}};
    data["relationships"] = json::object{{"review", json::object{{"data", std::move(review)}}}};
    const json::object body{{"data", std::move(data)}};

    HttpRequest request;
    request.method = "POST";
    request.url = url(u"/v1/customerReviewResponses"_s);
    request.headers = {{"authorization", _auth().toUtf8()}, {"content-type", "application/json"}};
    request.body = QByteArray::fromStdString(json::serialize(body));
    const HttpResponse response = co_await http_.send(std::move(request));
    if (response.status >= 300) throw AscError(response.status, QString::fromUtf8(response.body));
}

QCoro::Task<std::optional<QString>> AppStoreSource::salesText(DateTime day) {
    if (credentials_.vendor.empty()) co_return std::nullopt;
    const HttpResponse response = co_await _get(
        u"/v1/salesReports"_s, salesQuery(credentials_.vendor.toQString(), dayKey(day).toQString()));
    if (response.status == 404) co_return std::nullopt;
    const QByteArray bytes = gunzip(response.body);
    if (!isValidUtf8(bytes))
        throw FormatError(
            t("App Store satış raporu UTF-8 değil.", "The App Store sales report is not UTF-8."));
    co_return QString::fromUtf8(bytes);
}

QCoro::Task<std::optional<std::vector<IosSale>>> AppStoreSource::salesDay(DateTime day) {
    auto fetching = salesText(day);
    const std::optional<QString> text = co_await fetching;
    if (!text) co_return std::nullopt;
    co_return parseSalesReport(*text);
}

QCoro::Task<std::optional<SalesReport>> AppStoreSource::salesReport(DateTime day) {
    auto fetching = salesText(day);
    const std::optional<QString> text = co_await fetching;
    if (!text) co_return std::nullopt;
    co_return SalesReport{parseSalesReport(*text), parseProceeds(*text)};
}

QByteArray AppStoreSource::gunzip(const QByteArray& gzip, qsizetype limit) {
    const auto damaged = [] {
        return FormatError(t("App Store satış raporu açılamadı (gzip).",
                             "Couldn't unpack the App Store sales report (gzip)."));
    };
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    z.avail_in = uInt(gzip.size());
    QByteArray out;
    char chunk[16384];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof chunk - z.avail_out);
        if (produced > limit - out.size()) {
            inflateEnd(&z);
            throw FormatError(t("App Store satış raporu açıldığında %1 MiB sınırını aşıyor.",
                                "The App Store sales report unpacks to more than %1 MiB.")
                                  .arg(limit >> 20));
        }
        out.append(chunk, produced);
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0) break;
            // A gzip file may hold several members one after the other.
            inflateReset(&z);
            continue;
        }
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) {
            inflateEnd(&z);
            throw damaged(); // damaged data, or the stream ends before its trailer
        }
    }
    inflateEnd(&z);
    return out;
}

std::vector<IosSale> AppStoreSource::parseSalesReport(const QString& report) {
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    const QStringList lines = report.split(lineBreak);
    std::vector<IosSale> out;
    if (report.isEmpty() || lines.isEmpty()) return out;

    const QStringList header = lines.first().split(QLatin1Char('\t'));
    const qsizetype type = header.indexOf(u"Product Type Identifier"_s);
    const qsizetype units = header.indexOf(u"Units"_s);
    const qsizetype apple = header.indexOf(u"Apple Identifier"_s);
    const qsizetype country = header.indexOf(u"Country Code"_s);
    if (type < 0 || units < 0 || apple < 0) return out;

    static const QStringList downloads = {u"1"_s, u"1F"_s, u"1T"_s, u"F1"_s};
    QHash<QString, std::size_t> rowOf;     // "apple id\tcountry" -> index in `out`
    QHash<QString, qsizetype> countriesOf; // apple id -> its rows
    const auto rowFor = [&](const QString& appleId, const QString& country) -> IosSale* {
        const QString key = appleId + QLatin1Char('\t') + country;
        if (const auto it = rowOf.constFind(key); it != rowOf.constEnd()) return &out[*it];
        if (qsizetype(out.size()) >= maxSaleRowsPerDay)
            throw FormatError(t("App Store satış raporunda bir gün için %1 satırdan fazlası var.",
                                "The App Store sales report holds more than %1 rows for one day.")
                                  .arg(maxSaleRowsPerDay));
        rowOf.insert(key, out.size());
        ++countriesOf[appleId];
        out.push_back(IosSale{Text(appleId), Text(country), 0});
        return &out.back();
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty()) continue;
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        const auto cell = [&](qsizetype column) {
            return column >= 0 && column < cells.size() ? cells[column].trimmed() : QString();
        };
        if (!downloads.contains(cell(type))) continue;
        const QString appleId = cell(apple);
        QString where = cell(country);
        if (!rowOf.contains(appleId + QLatin1Char('\t') + where) &&
            countriesOf.value(appleId) >= maxSaleRowsPerApp)
            where.clear();
        IosSale* row = rowFor(appleId, where);
        row->units = addCounts(row->units, roundUnits(cell(units)));
    }
    return out;
}

bool AppStoreSource::isInAppSale(const QString& productType) {
    static const QStringList inApp = {u"IA1"_s, u"IA1-M"_s, u"IA9"_s, u"IA9-M"_s,
                                      u"IAY"_s, u"IAY-M"_s, u"IAC"_s, u"FI1"_s};
    return inApp.contains(productType);
}

std::vector<InAppProceeds> AppStoreSource::parseProceeds(const QString& report) {
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    std::vector<InAppProceeds> out;
    if (report.isEmpty()) return out;
    const QStringList lines = report.split(lineBreak);
    const QStringList header = lines.first().split(QLatin1Char('\t'));
    const qsizetype type = header.indexOf(u"Product Type Identifier"_s);
    const qsizetype units = header.indexOf(u"Units"_s);
    const qsizetype proceeds = header.indexOf(u"Developer Proceeds"_s);
    const qsizetype currency = header.indexOf(u"Currency of Proceeds"_s);
    const qsizetype parent = header.indexOf(u"Parent Identifier"_s);
    if (type < 0 || units < 0 || proceeds < 0 || currency < 0 || parent < 0) return out;

    QHash<QString, std::size_t> rowOf; // "parent\tcurrency" -> index in `out`
    std::vector<double> exact;         // the unrounded proceeds of each row
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty()) continue;
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        const auto cell = [&](qsizetype column) {
            return column < cells.size() ? cells[column].trimmed() : QString();
        };
        if (!isInAppSale(cell(type))) continue;
        bool unitsOk = false, perUnitOk = false;
        const double count = cell(units).toDouble(&unitsOk);
        const double perUnit = cell(proceeds).toDouble(&perUnitOk);
        const double amount = count * perUnit;
        const QString key = cell(parent) + QLatin1Char('\t') + cell(currency);
        auto it = rowOf.constFind(key);
        if (it == rowOf.constEnd()) {
            if (qsizetype(out.size()) >= maxSaleRowsPerDay)
                throw FormatError(t("App Store satış raporunda bir gün için %1 satırdan fazlası var.",
                                    "The App Store sales report holds more than %1 rows for one day.")
                                      .arg(maxSaleRowsPerDay));
            it = rowOf.insert(key, out.size());
            out.push_back(InAppProceeds{cell(parent), cell(currency), 0, 0});
            exact.push_back(0);
        }
        InAppProceeds& row = out[*it];
        row.units = addCounts(row.units, roundUnits(cell(units)));
        // A cell that is no finite amount adds nothing rather than poisoning the sum.
        if (unitsOk && perUnitOk && std::isfinite(amount) && std::fabs(amount) < 1e15) exact[*it] += amount;
    }
    // Whole cents: the sums of many small amounts carry binary noise.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].proceeds = std::round(exact[i] * 100) / 100;
    return out;
}

} // namespace veyra
