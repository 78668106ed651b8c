#include "data/google/authorized_client.h"

#include "l10n.h"

namespace veyra {

namespace {

HttpRequest withBearer(HttpRequest request, const QString& accessToken) {
    std::erase_if(request.headers,
                  [](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    request.headers.emplace_back("Authorization", "Bearer " + accessToken.toUtf8());
    return request;
}

} // namespace

AuthorizedClient::AuthorizedClient(std::unique_ptr<HttpClient> inner, OAuthClientId client,
                                   QUrl tokenEndpoint, QString refreshToken)
    : inner_(std::move(inner)), client_(std::move(client)), tokenEndpoint_(std::move(tokenEndpoint)),
      refreshToken_(std::move(refreshToken)) {}

std::shared_ptr<AuthorizedClient> AuthorizedClient::create(std::unique_ptr<HttpClient> inner,
                                                           OAuthClientId client, QUrl tokenEndpoint,
                                                           QString refreshToken) {
    return std::shared_ptr<AuthorizedClient>(new AuthorizedClient(
        std::move(inner), std::move(client), std::move(tokenEndpoint), std::move(refreshToken)));
}

AuthorizedClient::~AuthorizedClient() = default;

void AuthorizedClient::setAccessToken(const TokenGrant& grant) {
    accessToken_ = grant.accessToken;
    expiresAt_ = std::chrono::steady_clock::now() + std::chrono::seconds(grant.expiresInSeconds);
    // Google keeps the refresh token; should it ever hand out a new one, use that.
    if (grant.refreshToken) refreshToken_ = *grant.refreshToken;
}

bool AuthorizedClient::tokenFresh() const {
    return !accessToken_.isEmpty() && std::chrono::steady_clock::now() + renewMargin < expiresAt_;
}

void AuthorizedClient::throwIfClosed() const {
    if (closed_)
        throw ConnectionError(ConnectionError::Kind::closed,
                              t("Google bağlantısı kapatıldı.", "The Google connection was closed."));
}

QCoro::Task<> AuthorizedClient::renew() {
    const auto self = shared_from_this();
    throwIfClosed();
    if (renewal_) {
        const auto running = renewal_;
        RenewalAwaiter awaiter{running.get()};
        co_await awaiter;
        co_return;
    }

    const auto renewal = std::make_shared<Renewal>();
    renewal_ = renewal;
    QueryList form;
    form.emplace_back(QStringLiteral("client_id"), client_.id);
    form.emplace_back(QStringLiteral("client_secret"), client_.secret);
    form.emplace_back(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.emplace_back(QStringLiteral("refresh_token"), refreshToken_);
    std::exception_ptr error;
    try {
        const TokenGrant grant = co_await requestToken(*inner_, tokenEndpoint_, std::move(form));
        if (!closed_) setAccessToken(grant);
    } catch (...) {
        error = std::current_exception();
    }
    renewal_.reset();
    renewal->finished = true;
    renewal->error = error;
    // The waiters run on to their next wait before this renewal reports.
    const auto waiters = std::exchange(renewal->waiters, {});
    for (const auto waiter : waiters)
        waiter.resume();
    if (error) std::rethrow_exception(error);
}

QCoro::Task<HttpResponse> AuthorizedClient::send(HttpRequest request) {
    const auto self = shared_from_this();
    throwIfClosed();
    if (!tokenFresh()) co_await renew();
    const QString used = accessToken_;
    HttpRequest first = withBearer(request, used);
    HttpResponse response = co_await inner_->send(std::move(first));
    if (response.status != 401) co_return response;

    // Revoked early or clock skew: renew once and retry once. When another request
    // already renewed while this one was out, its token is simply used.
    throwIfClosed();
    if (accessToken_ == used) co_await renew();
    throwIfClosed();
    HttpRequest retry = withBearer(std::move(request), accessToken_);
    co_return co_await inner_->send(std::move(retry));
}

void AuthorizedClient::close() {
    closed_ = true;
    accessToken_.clear();
    inner_->close();
}

} // namespace veyra
