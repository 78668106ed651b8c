#include "data/refresh/update_check.h"

#include "platform/services.h"

#include <boost/json.hpp>

namespace veyra {

namespace {

std::array<long long, 3> versionNumbers(const QString& version) {
    const QString core = version.section(QLatin1Char('+'), 0, 0);
    const QStringList pieces = core.split(QLatin1Char('.'));
    std::array<long long, 3> numbers{0, 0, 0};
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const long long n = pieces[i].toLongLong(&ok, 10);
        numbers[std::size_t(i)] = ok ? n : 0;
    }
    return numbers;
}

// A text member, absent when missing; a member of another type is a failure.
std::optional<QString> textMember(const boost::json::object& o, const char* key, bool& wrongType) {
    const boost::json::value* v = o.if_contains(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        wrongType = true;
        return std::nullopt;
    }
    const auto& s = v->get_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

bool isNewer(const QString& published, const QString& running) {
    const auto a = versionNumbers(published), b = versionNumbers(running);
    for (std::size_t i = 0; i < 3; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return false;
}

QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(HttpClient& client, QString running, QString website,
                                                      int limitMs) {
    try {
        HttpRequest request;
        request.url = QUrl(website + QStringLiteral("version.json"));
        request.timeoutMs = limitMs;
        // Two short texts; a page that is no such file is refused early.
        request.maxBodyBytes = qint64(64) << 10;
        auto sending = client.send(std::move(request));
        const HttpResponse response = co_await sending;
        if (response.status != 200) co_return std::nullopt;
        boost::system::error_code ec;
        const boost::json::value doc = boost::json::parse(
            boost::json::string_view(response.body.constData(), std::size_t(response.body.size())), ec);
        if (ec || !doc.is_object()) co_return std::nullopt;
        const auto& o = doc.get_object();
        bool wrongType = false;
        const auto version = textMember(o, "version", wrongType);
        const auto url = textMember(o, "url", wrongType);
        if (wrongType || !version || !url) co_return std::nullopt;
        if (!isNewer(*version, running)) co_return std::nullopt;
        textMember(o, "notes", wrongType);
        if (wrongType) co_return std::nullopt;
        // The address is opened in the browser: only a web page may come from outside.
        if (!isWebUrl(*url)) co_return std::nullopt;
        co_return UpdateInfo{*version, *url};
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace veyra
