#pragma once

#include "data/http/http_client.h"
#include "data/model/models.h"
#include "data/refresh/sources.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace veyra {

// What the reports buckets hold of one app before the APIs' windows: every review of the
// monthly review reports ("reviews/reviews_<package>_<YYYYMM>.csv") and the install and rating
// overview months before the refresh window. The months come from listing the bucket, so a
// bucket of a few months costs a few downloads. The first bucket (in the user's order) that
// lists any report of the package is read; a bucket that cannot be listed fails the fetch
// unless a later one has reports.
class ReviewReportsSource final : public ReportsBackfill {
public:
    // `storageBase` is the Cloud Storage endpoint; `buckets` are already normalised.
    ReviewReportsSource(HttpClient& client, QString storageBase, std::vector<QString> buckets);

    QCoro::Task<BackfillResult> fetch(QString package, DateTime windowStart) override;

    static constexpr int filesInFlight = 4;

private:
    QCoro::Task<BackfillResult> fromBucket(QString bucket, QString package, DateTime windowStart);

    HttpClient& client_;
    QString storageBase_;
    std::vector<QString> buckets_;
};

// The review id a report's "Review Link" carries in its "reviewId" parameter (the id the
// reviews API gives), if it has one.
std::optional<QString> reviewIdOfLink(const QString& link);

// One review per row with text, 1-5 stars and a readable time (the last update, else the
// submission), in file order. Title and text are joined with a tab as the reviews API does.
// A row without a review link gets an id made from its submission time ("report:MILLIS"), the
// same in every month it appears in. Reports name no author: "Anonim", as the API does for a
// review without one.
std::vector<Review> parseReviewReport(const QByteArray& bytes);

// One review per id, the latest form (by time) of each; oldest first.
std::vector<Review> latestPerId(std::vector<Review> reviews);

} // namespace veyra
