#pragma once

#include "data/model/models.h"

#include <QCoro/QCoroTask>
#include <vector>

namespace veyra {

// Stored reviews updated by fresh ones (same id: the fresh one wins), newest first.
// Never drops a stored review: the stores list only recent ones.
std::vector<Review> mergeReviews(const std::vector<Review>& stored, const std::vector<Review>& fresh);
// The same on a worker thread, awaited: an app can hold hundreds of thousands of stored reviews,
// too many to merge between two frames.
QCoro::Task<List<Review>> mergeReviewsAsync(List<Review> stored, std::vector<Review> fresh);

} // namespace veyra
