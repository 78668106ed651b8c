// A metric set query answer with the versionCode dimension.
#include "data/google/vitals_source.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = fuzz::json(data, size);
    if (!answer) return 0;
    try {
        for (const VersionVitalsDay& day : newestVersions(parseVersionRows(*answer), 5))
            fuzz::checkStorable(day.day);
    } catch (const Failure&) {
    }
    return 0;
}
