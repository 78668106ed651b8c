// A page of Android Publisher reviews.list.
#include "data/google/reviews_source.h"
#include "data/refresh/review_merge.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = fuzz::json(data, size);
    if (!answer || !answer->is_object()) return 0;
    const boost::json::value* reviews = answer->get_object().if_contains("reviews");
    if (!reviews || !reviews->is_array()) return 0;
    try {
        std::vector<Review> fresh;
        for (const boost::json::value& review : reviews->get_array())
            if (std::optional<Review> r = ReviewsSource::fromApi(review)) fresh.push_back(std::move(*r));
        for (const Review& r : fresh)
            fuzz::checkStorable(r.time);
        mergeReviews(fresh, fresh);
    } catch (const Failure&) {
    }
    return 0;
}
