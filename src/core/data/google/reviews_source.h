#pragma once

#include "data/http/endpoints.h"
#include "data/http/google_api.h"
#include "data/http/http_client.h"
#include "data/refresh/sources.h"

#include <boost/json/value.hpp>
#include <optional>
#include <vector>

namespace veyra {

// Recent Play reviews of one app and developer replies (Android Publisher v3). Holds no
// state besides the client, so the workers of a refresh share one instance. Failed
// calls raise GoogleRequestError.
class ReviewsSource final : public ReviewsApi {
public:
    ReviewsSource(HttpClient& http, const Endpoints& endpoints);

    // Every page of reviews.list, in the order received.
    QCoro::Task<std::vector<Review>> recent(QString package) override;
    // Publishes (or replaces) the reply; completes when Google accepted it.
    QCoro::Task<> reply(QString package, QString reviewId, QString text) override;

    // One API review as a Review; nothing without "reviewId" or without a user comment.
    static std::optional<Review> fromApi(const boost::json::value& review);

private:
    QString reviewsUrl(const QString& package) const;

    HttpClient& http_;
    QString base_;
};

} // namespace veyra
