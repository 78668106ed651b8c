#include "data/google/reviews_source.h"

#include "data/http/json_access.h"

#include <algorithm>
#include <boost/json.hpp>
#include <unordered_map>

namespace veyra {

using namespace Qt::StringLiterals;

namespace {

using namespace json_access;

namespace json = boost::json;

// int64 fields arrive as text, int32 ones as numbers; either is read.
std::optional<std::int64_t> integerOf(const json::value* v) {
    if (!v) return std::nullopt;
    if (v->is_int64()) return v->get_int64();
    if (v->is_uint64()) return std::int64_t(v->get_uint64());
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = qstr(v->get_string()).toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// The first comment of that kind ("userComment" or "developerComment").
const json::object* firstComment(const json::object& review, json::string_view kind) {
    const json::value* comments = review.if_contains("comments");
    if (!comments || !comments->is_array()) return nullptr;
    for (const json::value& c : comments->get_array()) {
        if (!c.is_object()) continue;
        if (const json::object* found = objectAt(c.get_object(), kind)) return found;
    }
    return nullptr;
}

} // namespace

ReviewsSource::ReviewsSource(HttpClient& http, const Endpoints& endpoints)
    : http_(http), base_(endpoints.androidPublisher + u"/androidpublisher/v3/applications/"_s) {}

QString ReviewsSource::reviewsUrl(const QString& package) const {
    return base_ + encodePathSegment(package) + u"/reviews"_s;
}

QCoro::Task<std::vector<Review>> ReviewsSource::recent(QString package) {
    std::vector<Review> reviews;
    std::optional<QString> token;
    do {
        HttpRequest req;
        req.url = QUrl(reviewsUrl(package));
        req.query = {{u"maxResults"_s, u"100"_s}, {u"token"_s, token}};
        const json::value page = co_await googleJson(http_, std::move(req));
        token.reset();
        const json::object* root = page.if_object();
        if (!root) break;
        if (const json::value* list = root->if_contains("reviews"); list && list->is_array()) {
            for (const json::value& r : list->get_array()) {
                if (auto review = fromApi(r)) reviews.push_back(std::move(*review));
            }
        }
        if (const json::object* pagination = objectAt(*root, "tokenPagination"))
            token = stringAt(*pagination, "nextPageToken");
    } while (token && !token->isEmpty());
    co_return reviews;
}

QCoro::Task<> ReviewsSource::reply(QString package, QString reviewId, QString text) {
    json::object body;
    body["replyText"] = text.toStdString();
    const QUrl url(reviewsUrl(package) + QLatin1Char('/') + encodePathSegment(reviewId) + u":reply"_s);
    // The answer's body is not needed; only the status decides.
    const HttpResponse resp = co_await http_.send(jsonPost(url, body));
    if (!resp.ok()) throw GoogleRequestError(resp.status, googleErrorMessage(resp.body));
}

std::optional<Review> ReviewsSource::fromApi(const boost::json::value& value) {
    const json::object* review = value.if_object();
    if (!review) return std::nullopt;
    const std::optional<QString> id = stringAt(*review, "reviewId");
    const json::object* user = firstComment(*review, "userComment");
    if (!id || !user) return std::nullopt;

    Review out;
    out.id = *id;
    const QString author = stringAt(*review, "authorName").value_or(QString());
    out.author = author.trimmed().isEmpty() ? u"Anonim"_s : author;
    out.stars = integerOf(user->if_contains("starRating")).value_or(0);
    out.text = stringAt(*user, "text").value_or(QString()).trimmed();
    const json::object* modified = objectAt(*user, "lastModified");
    const std::int64_t seconds = modified ? integerOf(modified->if_contains("seconds")).value_or(0) : 0;
    out.time = DateTime::fromMicros(seconds * 1000000);
    if (auto language = stringAt(*user, "reviewerLanguage")) out.language = *language;
    if (auto version = stringAt(*user, "appVersionName")) out.appVersion = *version;
    const json::object* device = objectAt(*user, "deviceMetadata");
    if (auto product = device ? stringAt(*device, "productName") : std::nullopt)
        out.device = *product;
    else if (auto name = stringAt(*user, "device"))
        out.device = *name;
    if (const json::object* developer = firstComment(*review, "developerComment")) {
        if (auto reply = stringAt(*developer, "text")) out.reply = *reply;
    }
    return out;
}

} // namespace veyra
