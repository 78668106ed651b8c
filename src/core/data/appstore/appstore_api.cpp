#include "data/appstore/appstore_api.h"

#include "data/appstore/appstore_source.h"
#include "data/http/network_client.h"

namespace veyra {

namespace {

// An AppStoreSource with the plain client it runs on; the client is closed when the
// task drops it.
class OwnedAppStoreSource final : public AppStoreApi {
public:
    OwnedAppStoreSource(QString baseUrl, AscCredentials credentials)
        : http_(std::make_unique<NetworkClient>()),
          source_(*http_, std::move(baseUrl), std::move(credentials)) {}
    ~OwnedAppStoreSource() override { http_->close(); }
    OwnedAppStoreSource(const OwnedAppStoreSource&) = delete;
    OwnedAppStoreSource& operator=(const OwnedAppStoreSource&) = delete;

    QCoro::Task<std::vector<AscApp>> apps() override { return source_.apps(); }
    QCoro::Task<std::vector<AscVersion>> versions(QString appId) override {
        return source_.versions(std::move(appId));
    }
    QCoro::Task<std::vector<Review>> reviews(QString appId) override {
        return source_.reviews(std::move(appId));
    }
    QCoro::Task<> reply(QString reviewId, QString text) override {
        return source_.reply(std::move(reviewId), std::move(text));
    }
    QCoro::Task<std::optional<std::vector<IosSale>>> salesDay(DateTime day) override {
        return source_.salesDay(day);
    }

private:
    std::unique_ptr<NetworkClient> http_;
    AppStoreSource source_;
};

} // namespace

AppStoreApiFactory appStoreConnect(QString baseUrl) {
    return [baseUrl = std::move(baseUrl)](const AscCredentials& credentials) -> std::unique_ptr<AppStoreApi> {
        return std::make_unique<OwnedAppStoreSource>(baseUrl, credentials);
    };
}

} // namespace veyra
