#include "data/appstore/appstore_api.h"

#include "data/appstore/appstore_source.h"
#include "data/http/network_client.h"

namespace veyra {

namespace {

// An AppStoreSource with the plain client it runs on; the client is closed when the
// task drops it.
class OwnedAppStoreSource final : public AppStoreApi {
public:
    OwnedAppStoreSource(QString baseUrl, QString lookupUrl, AscCredentials credentials)
        : http_(std::make_unique<NetworkClient>()),
          source_(*http_, std::move(baseUrl), std::move(credentials)) {
        if (!lookupUrl.isEmpty()) lookup_.emplace(*http_, std::move(lookupUrl));
    }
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
    QCoro::Task<std::optional<SalesReport>> salesReport(DateTime day) override {
        return source_.salesReport(day);
    }
    QCoro::Task<std::optional<StoreListing>> listing(QString appId, QString country) override {
        if (!lookup_) return AppStoreApi::listing(std::move(appId), std::move(country));
        return lookup_->lookup(std::move(appId), std::move(country));
    }

private:
    std::unique_ptr<NetworkClient> http_;
    AppStoreSource source_;
    std::optional<StoreLookup> lookup_;
};

} // namespace

QCoro::Task<std::optional<SalesReport>> AppStoreApi::salesReport(DateTime day) {
    auto fetching = salesDay(day);
    std::optional<std::vector<IosSale>> downloads = co_await fetching;
    if (!downloads) co_return std::nullopt;
    co_return SalesReport{std::move(*downloads), {}};
}

QCoro::Task<std::optional<StoreListing>> AppStoreApi::listing(QString, QString) {
    co_return std::nullopt;
}

AppStoreApiFactory appStoreConnect(QString baseUrl, QString lookupUrl) {
    return [baseUrl = std::move(baseUrl), lookupUrl = std::move(lookupUrl)](
               const AscCredentials& credentials) -> std::unique_ptr<AppStoreApi> {
        return std::make_unique<OwnedAppStoreSource>(baseUrl, lookupUrl, credentials);
    };
}

} // namespace veyra
