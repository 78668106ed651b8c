#pragma once

#include "data/http/endpoints.h"
#include "data/model/models.h"

#include <QString>
#include <optional>
#include <vector>

namespace veyra::app_page {

// The app's public store page (Play: /store/apps/details?id=PACKAGE, App Store: /app/idID),
// on the store hosts of `endpoints`. Empty when an App Store app has no numeric id, so a
// malformed id never becomes part of a path.
QString storePageUrl(const PlayApp& app, const Endpoints& endpoints);

// Row numbers of the reviews that a star filter (1..5, absent for all) and the
// unanswered-only flag leave visible, in stored order.
std::vector<int> visibleReviews(const List<Review>& reviews, std::optional<int> stars, bool unansweredOnly);

} // namespace veyra::app_page
