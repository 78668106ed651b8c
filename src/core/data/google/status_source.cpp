#include "data/google/status_source.h"

#include "data/http/json_access.h"

#include <algorithm>
#include <boost/json.hpp>
#include <exception>
#include <string_view>

namespace veyra {

using namespace Qt::StringLiterals;

namespace {

using namespace json_access;

namespace json = boost::json;

const json::array* arrayAt(const json::value& v, json::string_view key) {
    const json::object* o = v.if_object();
    const json::value* a = o ? o->if_contains(key) : nullptr;
    return a && a->is_array() ? &a->get_array() : nullptr;
}

std::optional<QString> stringAt(const json::value& v, json::string_view key) {
    const json::object* o = v.if_object();
    const json::value* s = o ? o->if_contains(key) : nullptr;
    if (!s || !s->is_string()) return std::nullopt;
    return qstr(s->get_string());
}

std::vector<TrackRelease> releasesOf(const json::value& answer) {
    std::vector<TrackRelease> releases;
    const json::array* tracks = arrayAt(answer, "tracks");
    if (!tracks) return releases;
    for (const json::value& track : *tracks) {
        const QString name = stringAt(track, "track").value_or(u"?"_s);
        const json::array* list = arrayAt(track, "releases");
        if (!list) continue;
        for (const json::value& r : *list) {
            TrackRelease release;
            release.track = name;
            release.status = stringAt(r, "status").value_or(u"?"_s);
            if (auto n = stringAt(r, "name")) release.name = *n;
            std::vector<Text> codes;
            if (const json::array* vc = arrayAt(r, "versionCodes")) {
                for (const json::value& c : *vc) {
                    // int64 values come as text; a bare number is taken as well.
                    if (c.is_string())
                        codes.emplace_back(qstr(c.get_string()));
                    else if (c.is_int64() || c.is_uint64())
                        codes.emplace_back(json::serialize(c));
                }
            }
            release.versionCodes = std::move(codes);
            const json::object* ro = r.if_object();
            const json::value* fraction = ro ? ro->if_contains("userFraction") : nullptr;
            if (fraction && fraction->is_number()) {
                const double f = fraction->to_number<double>();
                if (f >= 0 && f <= 1) release.userFraction = f;
            }
            releases.push_back(std::move(release));
        }
    }
    return releases;
}

} // namespace

StatusSource::StatusSource(HttpClient& authed, HttpClient& plain, const Endpoints& endpoints)
    : authed_(authed), plain_(plain),
      publisherBase_(endpoints.androidPublisher + u"/androidpublisher/v3/applications/"_s),
      storeBase_(endpoints.playStore) {}

QCoro::Task<StorePage> StatusSource::storePage(QString package) {
    QueryList query{{u"id"_s, package}, {u"hl"_s, u"en"_s}};
    const HttpResponse resp =
        co_await plain_.get(QUrl(storeBase_ + u"/store/apps/details"_s), std::move(query));
    StorePage page;
    if (resp.status == 200) {
        page.listed = Listed::yes;
        if (auto icon = ogImage(resp.body)) page.iconUrl = *icon;
    } else if (resp.status == 404) {
        page.listed = Listed::no;
    }
    co_return page;
}

QCoro::Task<ConsoleInfo> StatusSource::console(QString package) {
    const QString app = publisherBase_ + encodePathSegment(package);

    json::value opened;
    try {
        opened = co_await googleJson(authed_, jsonPost(QUrl(app + u"/edits"_s), json::object{}));
    } catch (const GoogleRequestError& e) {
        if (e.status() == 403 && e.message().contains(u"suspended"_s)) throw AppSuspended();
        throw;
    }
    const std::optional<QString> editId = stringAt(opened, "id");
    if (!editId || editId->isEmpty()) throw FormatError(u"Play opened an edit without an id."_s);
    const QString editUrl = app + u"/edits/"_s + encodePathSegment(*editId);

    ConsoleInfo info;
    std::exception_ptr failure;
    try {
        HttpRequest req;
        req.url = QUrl(editUrl + u"/tracks"_s);
        const json::value tracks = co_await googleJson(authed_, std::move(req));
        info.releases = releasesOf(tracks);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_await readImages(editUrl, &info);
    // The edit is only for reading: never committed, always deleted.
    co_await deleteEdit(editUrl);
    if (failure) std::rethrow_exception(failure);
    co_return info;
}

QCoro::Task<void> StatusSource::readImages(QString editUrl, ConsoleInfo* info) {
    // Images are a nicety: a listing that is missing or unreadable must not cost the releases.
    try {
        HttpRequest req;
        req.url = QUrl(editUrl + u"/details"_s);
        const json::value details = co_await googleJson(authed_, std::move(req));
        const QString language = stringAt(details, "defaultLanguage").value_or(u"en-US"_s);
        info->iconUrl = co_await firstImage(editUrl, language, u"icon"_s);
        info->featureUrl = co_await firstImage(editUrl, language, u"featureGraphic"_s);
    } catch (const std::exception&) {
        info->featureUrl.reset();
    }
}

QCoro::Task<std::optional<Text>> StatusSource::firstImage(QString editUrl, QString language, QString type) {
    HttpRequest req;
    req.url = QUrl(editUrl + u"/listings/"_s + encodePathSegment(language) + QLatin1Char('/') +
                   encodePathSegment(type));
    const json::value answer = co_await googleJson(authed_, std::move(req));
    const json::array* images = arrayAt(answer, "images");
    if (!images || images->empty()) co_return std::nullopt;
    const std::optional<QString> url = stringAt(images->front(), "url");
    if (!url) co_return std::nullopt;
    co_return Text(*url);
}

QCoro::Task<void> StatusSource::deleteEdit(QString editUrl) {
    try {
        HttpRequest req;
        req.method = "DELETE";
        req.url = QUrl(editUrl);
        co_await authed_.send(std::move(req));
    } catch (const std::exception&) {
        // An edit left behind expires on its own; the reading itself succeeded.
    }
}

namespace {

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// Within one meta tag (the text after "<meta" up to its ">"): property="og:image" with a
// later content="..."; the value itself runs to its closing quote. Every step moves forward,
// so a tag costs its length once.
std::optional<std::string_view> ogContent(std::string_view page, std::size_t tagStart, std::size_t tagEnd) {
    constexpr std::string_view property = "property=", image = "og:image", content = "content=";
    const std::string_view tag = page.substr(tagStart, tagEnd - tagStart);
    std::size_t at = 1; // something stands between "<meta" and the attribute
    for (;;) {
        at = tag.find(property, at);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t q = at + property.size();
        if (q + image.size() + 1 < tag.size() && isQuote(tag[q]) &&
            tag.substr(q + 1, image.size()) == image && isQuote(tag[q + 1 + image.size()]))
            break;
        at = q;
    }
    std::size_t from = at + property.size() + image.size() + 3; // at least one character before content=
    for (;;) {
        const std::size_t c = tag.find(content, from);
        if (c == std::string_view::npos) return std::nullopt;
        const std::size_t open = tagStart + c + content.size();
        from = c + content.size();
        if (open >= page.size() || !isQuote(page[open])) continue;
        std::size_t close = open + 1;
        while (close < page.size() && !isQuote(page[close]))
            ++close;
        if (close == page.size()) return std::nullopt; // no later value can close either
        if (close > open + 1) return page.substr(open + 1, close - open - 1);
    }
}

} // namespace

std::optional<QString> ogImage(QByteArrayView bytes) {
    const std::string_view page(bytes.data(), std::size_t(std::min(bytes.size(), ogImageScanLimit)));
    constexpr std::string_view meta = "<meta";
    std::size_t at = 0;
    while ((at = page.find(meta, at)) != std::string_view::npos) {
        const std::size_t tagStart = at + meta.size();
        const std::size_t tagEnd = page.find('>', tagStart);
        if (tagEnd == std::string_view::npos) return std::nullopt;
        if (const auto url = ogContent(page, tagStart, tagEnd))
            return QString::fromUtf8(url->data(), qsizetype(url->size())).replace(u"&amp;"_s, u"&"_s);
        at = tagEnd + 1;
    }
    return std::nullopt;
}

} // namespace veyra
