// An App Store lookup answer: the rating, count and artwork address of one app.
#include "data/appstore/store_lookup.h"
#include "data/http/failure.h"
#include "fuzz_kit.h"

#include <QUrl>
#include <cmath>

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::optional<StoreListing> listing = StoreLookup::parse(fuzz::bytes(data, size));
        if (!listing) return 0;
        if (listing->average && !(*listing->average >= 0 && *listing->average <= 5))
            fuzz::fail("an average off the five stars");
        if (listing->count && *listing->count < 0) fuzz::fail("a negative count");
        if (!listing->artworkUrl.isEmpty()) {
            const QString scheme = QUrl(listing->artworkUrl).scheme();
            if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
                fuzz::fail("artwork that is no web address");
        }
    } catch (const Failure&) {
    }
    return 0;
}
