// An AdMob network report answer (header, rows, footer).
#include "data/google/admob_source.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = fuzz::json(data, size);
    if (!answer) return 0;
    try {
        for (const RevenueDay& day : parseNetworkReport(networkReportJson(*answer)).days)
            fuzz::checkStorable(day.day);
    } catch (const Failure&) {
    }
    return 0;
}
