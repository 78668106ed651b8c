#include "data/google/admob_source.h"

#include "data/http/google_api.h"
#include "data/http/json_access.h"
#include "data/http/paging.h"
#include "l10n.h"

#include <QDate>
#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace veyra {

namespace json = boost::json;

namespace {

using namespace json_access;

// A string member that holds some text.
std::optional<std::string_view> textAt(const json::object* o, std::string_view key) {
    if (!o) return std::nullopt;
    const json::value* v = o->if_contains(key);
    if (!v || !v->is_string() || v->get_string().empty()) return std::nullopt;
    return std::string_view(v->get_string());
}

std::optional<std::int64_t> parseInt(std::string_view s) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// int64 fields arrive as JSON strings; bare numbers are taken too.
std::int64_t int64Of(const json::value* v) {
    if (!v) return 0;
    if (v->is_string()) return parseInt(v->get_string()).value_or(0);
    if (v->is_int64()) return v->get_int64();
    // Past int64 saturates; 9.2e18 keeps the cast of a double defined.
    if (v->is_uint64()) return INT64_MAX;
    if (v->is_double() && std::isfinite(v->get_double()) && std::trunc(v->get_double()) == v->get_double()) {
        const double d = v->get_double();
        return d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : std::int64_t(d);
    }
    return 0;
}

// metricValues -> NAME -> field as an integer; 0 when any part is missing.
std::int64_t metricAt(const json::object* metrics, std::string_view name, std::string_view field) {
    const json::object* m = metrics ? objectAt(*metrics, name) : nullptr;
    return m ? int64Of(m->if_contains(field)) : 0;
}

json::object apiDate(const DateTime& d) {
    const DateFields f = d.toLocal().fields();
    return {{"year", f.year}, {"month", f.month}, {"day", f.day}};
}

// Digits only: a sign would make "2025-1-2" a date in the year before.
int datePart(std::string_view day, std::size_t at, std::size_t len) {
    const std::string_view part = day.substr(at, len);
    const auto v = parseInt(part);
    if (!v || part.find_first_not_of("0123456789") != std::string_view::npos)
        throw FormatError(QStringLiteral("Bad report date: ") +
                          QString::fromUtf8(day.data(), qsizetype(day.size())));
    return int(*v);
}

// The page's Android and iOS apps; their ids go into `listed`.
void addListedApps(const json::object& page, std::vector<AdMobApp>& out,
                   std::unordered_set<std::string>& listed) {
    const json::value* apps = page.if_contains("apps");
    if (!apps || !apps->is_array()) return;
    for (const json::value& v : apps->get_array()) {
        if (!v.is_object()) continue;
        const json::object& a = v.get_object();
        const auto platform = textAt(&a, "platform");
        if (platform != "ANDROID" && platform != "IOS") continue;
        const json::object* linked = objectAt(a, "linkedAppInfo");
        const json::object* manual = objectAt(a, "manualAppInfo");
        auto id = textAt(&a, "appId");
        if (!id) id = textAt(&a, "name");
        auto name = textAt(linked, "displayName");
        if (!name) name = textAt(manual, "displayName");
        if (!name) name = textAt(&a, "appId");
        AdMobApp app{Text(id.value_or("")), Text(name.value_or("?")), std::nullopt};
        if (const auto store = textAt(linked, "appStoreId")) app.storeId = Text(*store);
        listed.insert(std::string(id.value_or("")));
        out.push_back(std::move(app));
    }
}

json::object reportRequest(const DateTime& start, const DateTime& end) {
    json::object spec;
    spec["dateRange"] = json::object{{"startDate", apiDate(start)}, {"endDate", apiDate(end)}};
    spec["dimensions"] = json::array{"DATE", "APP"};
    spec["maxReportRows"] = 100000;
    spec["metrics"] = json::array{"ESTIMATED_EARNINGS", "IMPRESSIONS", "AD_REQUESTS", "MATCHED_REQUESTS"};
    return json::object{{"reportSpec", std::move(spec)}};
}

const char* noAccountTr = "Bu Google hesabında AdMob yayıncı hesabı yok.";
const char* noAccountEn = "This Google account has no AdMob publisher account.";

} // namespace

std::vector<json::object> networkReportJson(const json::value& answer) {
    std::vector<json::object> out;
    if (answer.is_array()) {
        for (const json::value& element : answer.get_array())
            if (element.is_object()) out.push_back(element.get_object());
    } else if (answer.is_object()) {
        out.push_back(answer.get_object());
    } else if (!answer.is_null()) {
        throw FormatError(QStringLiteral("The AdMob report is not a list of elements."));
    }
    return out;
}

// Rows are many and names few: labels are kept by index until the report is done.
void ReportBuilder::add(const json::object& element) {
    if (const json::object* header = objectAt(element, "header")) {
        if (const auto code = textAt(objectAt(*header, "localizationSettings"), "currencyCode"))
            report_.currency = Text(*code);
    }
    if (const json::object* footer = objectAt(element, "footer")) {
        if (const auto count = integerOf(footer->if_contains("matchingRowCount")))
            report_.matchingRows = *count;
    }
    const json::object* row = objectAt(element, "row");
    if (!row) return;
    ++report_.rows;
    const json::object* dims = objectAt(*row, "dimensionValues");
    const json::object* metrics = objectAt(*row, "metricValues");
    const json::object* date = dims ? objectAt(*dims, "DATE") : nullptr;
    const json::object* app = dims ? objectAt(*dims, "APP") : nullptr;
    const auto dayText = textAt(date, "value");
    const auto appId = textAt(app, "value");
    if (!dayText || dayText->size() != 8 || !appId) return;
    if (const auto label = textAt(app, "displayLabel")) {
        const auto [at, fresh] = nameAt_.try_emplace(std::string(*appId), names_.size());
        if (fresh)
            names_.emplace_back(Text(*appId), Text(*label));
        else if (!(names_[at->second].second == *label))
            names_[at->second].second = Text(*label);
    }

    // A day that is no date of the stored range drops its row.
    const std::optional<DateTime> when =
        DateTime::checkedLocal(datePart(*dayText, 0, 4), datePart(*dayText, 4, 2), datePart(*dayText, 6, 2));
    if (!when) return;
    RevenueDay day;
    day.day = *when;
    day.admobAppId = Text(*appId);
    day.earnings = double(metricAt(metrics, "ESTIMATED_EARNINGS", "microsValue")) / 1000000.0;
    day.impressions = metricAt(metrics, "IMPRESSIONS", "integerValue");
    day.requests = metricAt(metrics, "AD_REQUESTS", "integerValue");
    day.matchedRequests = metricAt(metrics, "MATCHED_REQUESTS", "integerValue");
    report_.days.push_back(std::move(day));
}

ParsedNetworkReport ReportBuilder::take() {
    for (auto& [id, name] : names_)
        report_.names.append(std::move(id), std::move(name));
    names_.clear();
    nameAt_.clear();
    return std::move(report_);
}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QDate dateOf(const DateTime& d) {
    const DateFields f = d.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

DateTime midnightOf(const QDate& d) {
    return DateTime::local(d.year(), d.month(), d.day());
}

} // namespace

ParsedNetworkReport parseNetworkReport(const std::vector<json::object>& elements) {
    ReportBuilder report;
    for (const json::object& element : elements)
        report.add(element);
    return report.take();
}

NetworkReportReader::NetworkReportReader(std::int64_t maxRows) : maxRows_(maxRows) {}

void NetworkReportReader::fail() const {
    throw FormatError(QStringLiteral("The AdMob report is not a list of elements."));
}

void NetworkReportReader::feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (top_ == Top::done) {
            if (!isSpace(c)) fail();
            continue;
        }
        if (top_ == Top::start) {
            if (isSpace(c)) continue;
            top_ = c == '[' ? Top::array : Top::single;
            if (top_ == Top::array) continue;
        }
        if (top_ == Top::array && depth_ == 0 && !inString_) {
            if (pending_.empty() && isSpace(c)) continue;
            if (c == ',') {
                if (pending_.empty()) fail();
                element();
                afterComma_ = true;
                continue;
            }
            if (c == ']') {
                if (!pending_.empty())
                    element();
                else if (afterComma_)
                    fail();
                top_ = Top::done;
                continue;
            }
        }
        if (qsizetype(pending_.size()) >= maxElementBytes)
            throw FormatError(QStringLiteral("An element of the AdMob report is larger than %1 MiB.")
                                  .arg(maxElementBytes >> 20));
        pending_.push_back(c);
        if (top_ == Top::single) continue;
        if (inString_) {
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"')
                inString_ = false;
        } else if (c == '"') {
            inString_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if (c == '}' || c == ']') {
            if (depth_ == 0) fail();
            --depth_;
        }
    }
}

void NetworkReportReader::element() {
    boost::system::error_code ec;
    const json::value v = json::parse(json::string_view(pending_.data(), pending_.size()), ec);
    if (ec) fail();
    pending_.clear();
    if (!v.is_object()) return;
    report_.add(v.get_object());
    if (report_.rows() > maxRows_)
        throw FormatError(QStringLiteral("The AdMob report has more than %1 rows.").arg(maxRows_));
}

ParsedNetworkReport NetworkReportReader::finish() {
    if (top_ == Top::array) fail(); // cut off inside the list
    if (top_ == Top::single) {
        // The answer is no list: one element, or nothing at all.
        boost::system::error_code ec;
        const json::value v = json::parse(json::string_view(pending_.data(), pending_.size()), ec);
        if (ec || !(v.is_object() || v.is_null())) fail();
        if (v.is_object()) report_.add(v.get_object());
    }
    pending_.clear();
    top_ = Top::done;
    return report_.take();
}

AdMobSource::AdMobSource(HttpClient& client, QString base) : client_(client), base_(std::move(base)) {}

QUrl AdMobSource::url(const QString& resource, const QString& tail) const {
    // Resource names come from the API ("accounts/pub-1"); each segment is encoded so that
    // no name can reach another path or a query.
    QString path = base_ + QStringLiteral("/v1");
    for (const QString& segment : resource.split(u'/'))
        path += u'/' + encodePathSegment(segment);
    return QUrl(path + tail, QUrl::StrictMode);
}

QCoro::Task<AdMobResult> AdMobSource::fetch(DateTime start, DateTime end) {
    HttpRequest accountsReq;
    accountsReq.url = url(QStringLiteral("accounts"));
    const json::value accounts = co_await googleJson(client_, std::move(accountsReq));
    std::optional<std::string_view> accountName;
    if (accounts.is_object()) {
        if (const json::value* list = accounts.get_object().if_contains("account");
            list && list->is_array() && !list->get_array().empty() && list->get_array().front().is_object())
            accountName = textAt(&list->get_array().front().get_object(), "name");
    }
    if (!accountName) throw Failure(t(noAccountTr, noAccountEn));
    const QString account = QString::fromUtf8(accountName->data(), qsizetype(accountName->size()));

    AdMobResult result;
    std::unordered_set<std::string> listed;
    std::optional<QString> pageToken;
    PageTokens pages;
    do {
        HttpRequest req;
        req.url = url(account, QStringLiteral("/apps"));
        req.query = {{QStringLiteral("pageSize"), QStringLiteral("100")},
                     {QStringLiteral("pageToken"), pageToken}};
        const json::value pageJson = co_await googleJson(client_, std::move(req));
        pageToken.reset();
        if (!pageJson.is_object()) break;
        const json::object& page = pageJson.get_object();
        addListedApps(page, result.apps, listed);
        if (const auto next = textAt(&page, "nextPageToken")) {
            pageToken = QString::fromUtf8(next->data(), qsizetype(next->size()));
            pages.next(*pageToken);
        }
    } while (pageToken);

    // Windows of whole days that fit under AdMob's row limit with every listed app.
    const QDate firstDay = dateOf(start), lastDay = dateOf(end);
    const std::int64_t span =
        std::max<std::int64_t>(1, plannedRows / std::max<std::int64_t>(1, std::int64_t(result.apps.size())));
    ParsedNetworkReport report;
    for (QDate from = firstDay; from <= lastDay; from = from.addDays(span)) {
        const QDate to = std::min(lastDay, from.addDays(span - 1));
        auto reading = this->report(account, midnightOf(from), midnightOf(to));
        ParsedNetworkReport part = co_await reading;
        report.currency = part.currency;
        report.rows += part.rows;
        for (RevenueDay& d : part.days)
            report.days.push_back(std::move(d));
        for (const auto& [id, name] : part.names)
            report.names.set(id, name);
    }

    // Apps the report has rows for but the list lacks (other platforms, removed apps).
    for (const RevenueDay& d : report.days) {
        if (!listed.insert(d.admobAppId.toStdString()).second) continue;
        const Text* label = report.names.find(d.admobAppId.view());
        result.apps.push_back({d.admobAppId, label ? *label : d.admobAppId, std::nullopt});
    }
    result.days = std::move(report.days);
    result.currency = std::move(report.currency);
    co_return result;
}

QCoro::Task<ParsedNetworkReport> AdMobSource::report(QString account, DateTime first, DateTime last) {
    NetworkReportReader reader(maxReportRows);
    HttpRequest request =
        jsonPost(url(account, QStringLiteral("/networkReport:generate")), reportRequest(first, last));
    request.maxBodyBytes = maxReportAnswer;
    request.idleTimeoutMs = HttpRequest::longSilenceMs; // the report is made before it streams
    NetworkReportReader* sink = &reader;
    request.bodySink = [sink](QByteArrayView piece) {
        sink->feed(std::string_view(piece.data(), std::size_t(piece.size())));
    };
    auto sending = client_.send(std::move(request));
    const HttpResponse response = co_await sending;
    if (!response.ok()) throw GoogleRequestError(response.status, googleErrorMessage(response.body));
    ParsedNetworkReport part = reader.finish();

    // AdMob stops at maxReportRows and says in the footer how many rows matched.
    const bool cut = part.matchingRows ? *part.matchingRows > part.rows : part.rows >= maxReportRows;
    if (!cut) co_return part;
    const QDate from = dateOf(first), to = dateOf(last);
    if (from >= to)
        throw FormatError(QStringLiteral("The AdMob report of one day has more rows than AdMob returns."));
    const QDate middle = from.addDays(from.daysTo(to) / 2);
    auto earlier = this->report(account, first, midnightOf(middle));
    ParsedNetworkReport whole = co_await earlier;
    auto later = this->report(account, midnightOf(middle.addDays(1)), last);
    ParsedNetworkReport rest = co_await later;
    whole.rows += rest.rows;
    whole.matchingRows.reset();
    for (RevenueDay& d : rest.days)
        whole.days.push_back(std::move(d));
    for (const auto& [id, name] : rest.names)
        whole.names.set(id, name);
    co_return whole;
}

} // namespace veyra
