#include "data/google/auth_api.h"

#include "data/google/auth.h"

namespace veyra {

namespace {

class AuthAdapter final : public AuthApi {
public:
    explicit AuthAdapter(std::shared_ptr<Auth> auth) : auth_(std::move(auth)) {}

    // Each call keeps Auth alive in its own frame: the controller may go away while a
    // sign-in or restore is still waiting on the network.
    QCoro::Task<bool> hasClient() override { return keep(auth_, &Auth::hasClient); }
    QCoro::Task<bool> hasToken() override { return keep(auth_, &Auth::hasToken); }
    QCoro::Task<> importClientJson(QString text) override {
        const auto auth = auth_;
        auto importing = auth->importClientJson(std::move(text));
        co_await importing;
    }
    QCoro::Task<std::shared_ptr<HttpClient>> signIn() override {
        const auto auth = auth_;
        auto signing = auth->signIn();
        co_return co_await signing;
    }
    QCoro::Task<std::shared_ptr<HttpClient>> restore() override {
        const auto auth = auth_;
        auto restoring = auth->restore();
        co_return co_await restoring;
    }
    QCoro::Task<> signOut() override { return keep(auth_, &Auth::signOut); }
    QCoro::Task<> reset() override { return keep(auth_, &Auth::reset); }

private:
    template <class R> static QCoro::Task<R> keep(std::shared_ptr<Auth> auth, QCoro::Task<R> (Auth::*op)()) {
        auto running = (auth.get()->*op)();
        co_return co_await running;
    }
    static QCoro::Task<> keep(std::shared_ptr<Auth> auth, QCoro::Task<> (Auth::*op)()) {
        auto running = (auth.get()->*op)();
        co_await running;
    }

    std::shared_ptr<Auth> auth_;
};

} // namespace

std::shared_ptr<AuthApi> authApi(std::shared_ptr<Auth> auth) {
    return std::make_shared<AuthAdapter>(std::move(auth));
}

} // namespace veyra
