#include "data/google/auth_api.h"

#include "data/google/auth.h"

namespace veyra {

namespace {

class AuthAdapter final : public AuthApi {
public:
    explicit AuthAdapter(std::shared_ptr<Auth> auth) : auth_(std::move(auth)) {}

    // Auth keeps itself alive through each call.
    QCoro::Task<bool> hasClient() override { return auth_->hasClient(); }
    QCoro::Task<bool> hasToken() override { return auth_->hasToken(); }
    QCoro::Task<> importClientJson(QString text) override { return auth_->importClientJson(std::move(text)); }
    QCoro::Task<std::shared_ptr<HttpClient>> signIn() override {
        auto signing = auth_->signIn();
        co_return co_await signing;
    }
    QCoro::Task<std::shared_ptr<HttpClient>> restore() override {
        auto restoring = auth_->restore();
        co_return co_await restoring;
    }
    QCoro::Task<> signOut() override { return auth_->signOut(); }
    QCoro::Task<> reset() override { return auth_->reset(); }

private:
    std::shared_ptr<Auth> auth_;
};

} // namespace

std::shared_ptr<AuthApi> authApi(std::shared_ptr<Auth> auth) {
    return std::make_shared<AuthAdapter>(std::move(auth));
}

} // namespace veyra
