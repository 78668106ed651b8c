#pragma once

#include "data/history/history_store.h"
#include "data/http/endpoints.h"
#include "data/model/models.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace veyra::app_page {

// The app's public store page (Play: /store/apps/details?id=PACKAGE, App Store: /app/idID),
// on the store hosts of `endpoints`. Empty when an App Store app has no numeric id, so a
// malformed id never becomes part of a path.
QString storePageUrl(const PlayApp& app, const Endpoints& endpoints);

// Row numbers of the reviews that a star filter (1..5, absent for all), the unanswered-only
// flag and, when given, a set of review ids leave visible, in stored order.
std::vector<int> visibleReviews(const List<Review>& reviews, std::optional<int> stars, bool unansweredOnly,
                                const QSet<QString>* onlyIds = nullptr);

// Whether a reply can be published for the review: a report's row without a review link has
// only a made-up id ("report:…") that the reviews API does not know.
bool canAnswer(const Review& review);

// What a review card says of a review's earlier versions (oldest first): its ratings up to
// `current`'s, whether it changed after a reply and how many days after. Empty without any.
QString reviewHistoryLine(const std::vector<ReviewVersion>& versions, const Review& current);

} // namespace veyra::app_page
