#include "data/appstore/store_lookup.h"

#include "data/http/failure.h"
#include "data/http/json_access.h"
#include "l10n.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <boost/json.hpp>
#include <cmath>

namespace veyra {

namespace json = boost::json;
using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<> sleep(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire early and crowd Apple
    timer.start(ms);
    co_await timer;
}

[[noreturn]] void badShape() {
    throw FormatError(t("App Store arama yanıtı beklenen biçimde değil.",
                        "The App Store lookup answer is not in the expected shape."));
}

QString webAddress(const json::value* v) {
    if (!v || !v->is_string()) return {};
    const QString text = QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
    const QUrl url(text, QUrl::StrictMode);
    // Only a web picture goes to the image loader.
    if (!url.isValid() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s) || url.host().isEmpty())
        return {};
    return text;
}

QString storefront(const QString& country) {
    const QString cc = country.trimmed().toLower();
    if (cc.size() == 2 && cc[0].isLetter() && cc[1].isLetter() && cc[0].unicode() < 128 &&
        cc[1].unicode() < 128)
        return cc;
    return u"us"_s;
}

} // namespace

StoreLookup::StoreLookup(HttpClient& http, QString baseUrl, int spacingMs, int timeoutMs, WaitFn wait)
    : http_(http), base_(std::move(baseUrl)), spacingMs_(spacingMs), timeoutMs_(timeoutMs),
      wait_(std::move(wait)) {
    clock_.start();
}

QCoro::Task<std::optional<StoreListing>> StoreLookup::lookup(QString appId, QString country) {
    // Take the next free turn before waiting, so concurrent callers line up.
    const std::int64_t now = clock_.elapsed();
    const std::int64_t turn = std::max(now, nextMs_);
    nextMs_ = turn + spacingMs_;
    if (turn > now) {
        auto waiting = wait_ ? wait_(int(turn - now)) : sleep(int(turn - now));
        co_await waiting;
    }
    // A timer that fired late leaves the next turn closer to this start than the spacing: the
    // spacing holds between real starts.
    while (!wait_ && lastStartMs_ && clock_.elapsed() < *lastStartMs_ + spacingMs_) {
        auto more = sleep(int(*lastStartMs_ + spacingMs_ - clock_.elapsed()));
        co_await more;
    }
    lastStartMs_ = clock_.elapsed();
    HttpRequest request;
    request.url = QUrl(base_ + u"/lookup"_s);
    request.query = {{u"id"_s, appId}, {u"country"_s, storefront(country)}, {u"entity"_s, u"software"_s}};
    request.timeoutMs = timeoutMs_;
    const HttpResponse response = co_await http_.send(std::move(request));
    if (response.status >= 400) throw HttpStatusError(response.status, response.body);
    co_return parse(response.body);
}

std::optional<StoreListing> StoreLookup::parse(const QByteArray& body) {
    json::error_code ec;
    const json::value v = json::parse(json::string_view(body.constData(), std::size_t(body.size())), ec);
    if (ec || !v.is_object()) badShape();
    const json::value* results = v.get_object().if_contains("results");
    if (!results || !results->is_array()) badShape();
    if (results->get_array().empty()) return std::nullopt;
    const json::value& first = results->get_array()[0];
    if (!first.is_object()) badShape();
    const json::object& o = first.get_object();

    StoreListing listing;
    if (const json::value* a = o.if_contains("averageUserRating"); a && a->is_number()) {
        const double average = a->to_number<double>();
        if (std::isfinite(average) && average >= 0 && average <= 5) listing.average = average;
    }
    if (const std::optional<std::int64_t> n =
            json_access::integerOrWholeDoubleOf(o.if_contains("userRatingCount"));
        n && *n >= 0)
        listing.count = n;
    listing.artworkUrl = webAddress(o.if_contains("artworkUrl512"));
    if (listing.artworkUrl.isEmpty()) listing.artworkUrl = webAddress(o.if_contains("artworkUrl100"));
    return listing;
}

} // namespace veyra
