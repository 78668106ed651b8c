#pragma once

#include "data/model/models.h"

#include <vector>

namespace veyra {

// Stored reviews updated by fresh ones (same id: the fresh one wins), newest first.
// Never drops a stored review: the stores list only recent ones.
std::vector<Review> mergeReviews(const std::vector<Review>& stored, const std::vector<Review>& fresh);

} // namespace veyra
