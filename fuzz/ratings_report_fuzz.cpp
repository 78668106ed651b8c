// The Play rating report files (UTF-16LE or UTF-8 CSV).
#include "data/google/ratings_source.h"
#include "fuzz_kit.h"

#include <cmath>
#include <cstdlib>

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::vector<RatingDay> days = parseRatingsCsv(fuzz::bytes(data, size));
        for (const RatingDay& day : days) {
            fuzz::checkStorable(day.day);
            // Averages are stars: anything else is dropped on reading.
            for (const auto& v : {day.dailyAverage, day.totalAverage})
                if (v && !(*v >= 1 && *v <= 5)) std::abort();
        }
        if (const auto latest = latestStoreRating(days)) fuzz::checkStorable(latest->day);
    } catch (const Failure&) {
    }
    return 0;
}
