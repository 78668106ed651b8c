#pragma once

#include "data/google/authorized_client.h"
#include "data/google/oauth_token.h"
#include "data/google/sign_in_required.h"
#include "data/http/endpoints.h"
#include "data/store/local_files.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace veyra {

class UrlOpener;

// The user's consent to Google: the imported OAuth client ("client.json"), the
// browser sign-in, and the refresh token ("token.json") from which every start
// builds the authorized client. Nothing else is kept. Always held by shared_ptr: a call
// keeps Auth alive until it ends (the controller may go away during a sign-in).
class Auth : public std::enable_shared_from_this<Auth> {
public:
    // Makes the plain client that carries the token calls and, later, the Google calls.
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;

    static inline const QString clientFile = QStringLiteral("client.json");
    static inline const QString tokenFile = QStringLiteral("token.json");

    Auth(std::shared_ptr<LocalFiles> files, Endpoints endpoints, std::shared_ptr<UrlOpener> urlOpener,
         ClientFactory clientFactory);

    // Checks a client file downloaded from Google Cloud; FormatError otherwise.
    static OAuthClientId parseClientJson(const QString& text);
    // The stored forms of "client.json" and "token.json"; FormatError when damaged.
    static OAuthClientId parseStoredClient(const QString& text);
    static QString parseStoredRefreshToken(const QString& text);
    QCoro::Task<> importClientJson(QString text);
    QCoro::Task<bool> hasClient();
    QCoro::Task<bool> hasToken();
    // The browser consent; stores the refresh token.
    QCoro::Task<std::shared_ptr<AuthorizedClient>> signIn();
    // Rebuilds the client from the stored refresh token and obtains an access token at once.
    QCoro::Task<std::shared_ptr<AuthorizedClient>> restore();
    // Forgets the refresh token locally; nothing is sent to Google.
    QCoro::Task<> signOut();
    QCoro::Task<> reset();

    // The page the browser shows once the code has come back.
    static QByteArray successPage();

private:
    QCoro::Task<OAuthClientId> clientId();

    std::shared_ptr<LocalFiles> files_;
    Endpoints endpoints_;
    std::shared_ptr<UrlOpener> urlOpener_;
    ClientFactory clientFactory_;
};

// The sign-in ended in the browser without a code (the user refused, or Google
// reported an error on the redirect).
class ConsentFailed : public Failure {
public:
    ConsentFailed(QString error, QString text) : Failure(std::move(text)), error_(std::move(error)) {}
    const QString& error() const noexcept { return error_; }

private:
    QString error_;
};

} // namespace veyra
