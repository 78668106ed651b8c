#pragma once

#include "data/google/oauth_token.h"
#include "data/http/http_client.h"

#include <QUrl>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace veyra {

// The client for every Google call: adds the bearer token of the user's consent to
// each request and keeps that token fresh from the refresh token. Requests that find
// the token stale, or get a 401, wait for one shared renewal; a renewal the token
// endpoint refuses raises TokenRefused.
class AuthorizedClient final : public HttpClient, public std::enable_shared_from_this<AuthorizedClient> {
public:
    // Renew when less than this is left, so a request never leaves with a token
    // that expires on the way.
    static constexpr std::chrono::seconds renewMargin{60};

    // Always shared: requests in flight keep the client alive past its owner's release.
    static std::shared_ptr<AuthorizedClient> create(std::unique_ptr<HttpClient> inner, OAuthClientId client,
                                                    QUrl tokenEndpoint, QString refreshToken);
    ~AuthorizedClient() override;
    AuthorizedClient(const AuthorizedClient&) = delete;
    AuthorizedClient& operator=(const AuthorizedClient&) = delete;

    // Takes an access token already obtained (the one from the code exchange).
    void setAccessToken(const TokenGrant& grant);
    // Obtains a new access token now, or joins the renewal already under way.
    QCoro::Task<> renew();

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override;

private:
    AuthorizedClient(std::unique_ptr<HttpClient> inner, OAuthClientId client, QUrl tokenEndpoint,
                     QString refreshToken);

    struct Renewal {
        bool finished = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    // Holds a plain pointer: the caller keeps the renewal alive across the wait.
    struct RenewalAwaiter {
        Renewal* renewal;
        bool await_ready() const noexcept { return renewal->finished; }
        void await_suspend(std::coroutine_handle<> h) { renewal->waiters.push_back(h); }
        void await_resume() const {
            if (renewal->error) std::rethrow_exception(renewal->error);
        }
    };

    QCoro::Task<> runRenewal(std::shared_ptr<Renewal> renewal);
    bool tokenFresh() const;
    void throwIfClosed() const;

    std::unique_ptr<HttpClient> inner_;
    OAuthClientId client_;
    QUrl tokenEndpoint_;
    QString refreshToken_;
    QString accessToken_;
    std::chrono::steady_clock::time_point expiresAt_{};
    std::shared_ptr<Renewal> renewal_; // the one in flight, if any
    bool closed_ = false;
};

} // namespace veyra
