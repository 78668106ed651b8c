#pragma once

#include "data/http/endpoints.h"
#include "data/refresh/sources.h"

namespace veyra {

// The real sources, talking to the services at `endpoints`.
class ProductionSources final : public SourceFactory {
public:
    explicit ProductionSources(Endpoints endpoints);

    std::unique_ptr<HttpClient> plainClient() override;
    std::unique_ptr<VitalsApi> vitals(HttpClient& authed) override;
    std::unique_ptr<ReviewsApi> reviews(HttpClient& authed) override;
    std::unique_ptr<InstallsFetcher> installs(HttpClient& authed,
                                              const std::vector<QString>& buckets) override;
    std::unique_ptr<RatingsFetcher> ratings(HttpClient& authed, const std::vector<QString>& buckets) override;
    std::unique_ptr<ReportsBackfill> backfill(HttpClient& authed,
                                              const std::vector<QString>& buckets) override;
    std::unique_ptr<StatusApi> status(HttpClient& authed, HttpClient& plain) override;
    std::unique_ptr<AdMobApi> admob(HttpClient& authed) override;

    const Endpoints& endpoints() const { return endpoints_; }

private:
    Endpoints endpoints_;
};

} // namespace veyra
