#include "data/google/oauth_token.h"

#include "l10n.h"

#include <boost/json.hpp>

namespace veyra {

namespace {

namespace json = boost::json;

QString qstr(const json::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::optional<json::object> parseObject(const QByteArray& body) {
    boost::system::error_code ec;
    json::value v = json::parse(json::string_view(body.constData(), size_t(body.size())), ec);
    if (ec || !v.is_object()) return std::nullopt;
    return std::move(v.as_object());
}

QString refusalText(const QString& error, const QString& description) {
    return description.isEmpty() ? error : error + QStringLiteral(": ") + description;
}

} // namespace

TokenRefused::TokenRefused(int status, QByteArray body, QString error, QString description)
    : HttpStatusError(status, std::move(body), refusalText(error, description)), error_(std::move(error)) {}

const QStringList& oauthScopes() {
    static const QStringList scopes{
        QStringLiteral("https://www.googleapis.com/auth/admob.readonly"),
        QStringLiteral("https://www.googleapis.com/auth/androidpublisher"),
        QStringLiteral("https://www.googleapis.com/auth/playdeveloperreporting"),
        QStringLiteral("https://www.googleapis.com/auth/devstorage.read_only"),
    };
    return scopes;
}

QCoro::Task<TokenGrant> requestToken(HttpClient& client, QUrl tokenEndpoint, QueryList form) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(tokenEndpoint);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = encodeQuery(form);
    // The form holds the client secret and a code or refresh token.
    request.carriesSecret = true;
    request.maxBodyBytes = maxTokenAnswer;
    const HttpResponse response = co_await client.send(std::move(request));

    const auto object = parseObject(response.body);
    if (!response.ok()) {
        // Only an OAuth error body makes a refusal; a proxy's 400 page or a 5xx is a
        // plain status failure that a later attempt may get past.
        if ((response.status == 400 || response.status == 401) && object) {
            const auto* error = object->if_contains("error");
            if (error && error->is_string()) {
                const auto* description = object->if_contains("error_description");
                throw TokenRefused(response.status, response.body, qstr(error->get_string()),
                                   description && description->is_string() ? qstr(description->get_string())
                                                                           : QString());
            }
        }
        throw HttpStatusError(response.status, response.body);
    }

    // The body holds the tokens themselves, so no failure below quotes it.
    const auto* access = object ? object->if_contains("access_token") : nullptr;
    if (!access || !access->is_string() || access->get_string().empty())
        throw FormatError(
            t("Google'ın anahtar yanıtı okunamadı.", "Google's token answer could not be read."));

    TokenGrant grant;
    grant.accessToken = qstr(access->get_string());
    if (const auto* expires = object->if_contains("expires_in")) {
        // Google sends a number; a quoted one is accepted like its int64 fields.
        if (expires->is_int64())
            grant.expiresInSeconds = int(std::clamp<std::int64_t>(expires->get_int64(), 0, 86400));
        else if (expires->is_uint64())
            grant.expiresInSeconds = int(std::min<std::uint64_t>(expires->get_uint64(), 86400));
        else if (expires->is_string()) {
            bool ok = false;
            const qint64 n = qstr(expires->get_string()).toLongLong(&ok);
            if (ok) grant.expiresInSeconds = int(std::clamp<qint64>(n, 0, 86400));
        }
    }
    if (const auto* refresh = object->if_contains("refresh_token");
        refresh && refresh->is_string() && !refresh->get_string().empty())
        grant.refreshToken = qstr(refresh->get_string());
    co_return grant;
}

} // namespace veyra
