#pragma once

#include "data/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace veyra {

// The identity of the user's own OAuth client.
struct OAuthClientId {
    QString id;
    std::optional<QString> secret;

    bool operator==(const OAuthClientId&) const = default;
};

// What the token endpoint hands out for a code or a refresh token.
struct TokenGrant {
    QString accessToken;
    int expiresInSeconds = 3600;
    std::optional<QString> refreshToken;
};

// The token endpoint refused the grant (HTTP 400/401 with an OAuth error such as
// "invalid_grant"): the refresh token or code is no good, retrying cannot help.
class TokenRefused : public HttpStatusError {
public:
    TokenRefused(int status, QByteArray body, QString error, QString description);
    const QString& error() const noexcept { return error_; }

private:
    QString error_;
};

// The four scopes, in the order Google is asked for them.
const QStringList& oauthScopes();

// A token answer is a few kilobytes (an access token, perhaps a refresh and an ID token).
inline constexpr qint64 maxTokenAnswer = qint64(64) << 10;

// POSTs a form-encoded grant to the token endpoint and decodes the answer.
// Raises TokenRefused, HttpStatusError for other non-2xx answers, FormatError
// for a 2xx answer without an access token, ConnectionError without an answer.
QCoro::Task<TokenGrant> requestToken(HttpClient& client, QUrl tokenEndpoint, QueryList form);

} // namespace veyra
