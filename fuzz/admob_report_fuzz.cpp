// An AdMob network report answer (header, rows, footer), whole and as it arrives.
#include "data/google/admob_source.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader takes the bytes in two pieces, cut where the last byte says.
    std::optional<ParsedNetworkReport> streamed;
    try {
        NetworkReportReader reader(AdMobSource::maxReportRows);
        const std::size_t cut = size == 0 ? 0 : data[size - 1] % size;
        reader.feed(fuzz::view(data, cut));
        reader.feed(fuzz::view(data + cut, size - cut));
        streamed = reader.finish();
    } catch (const Failure&) {
    }
    const auto answer = fuzz::json(data, size);
    if (!answer) return 0;
    try {
        const ParsedNetworkReport whole = parseNetworkReport(networkReportJson(*answer));
        for (const RevenueDay& day : whole.days)
            fuzz::checkStorable(day.day);
        if (!streamed) fuzz::fail("the reader refused an answer read whole");
        if (streamed->days != whole.days || !(streamed->currency == whole.currency) ||
            !(streamed->names == whole.names) || streamed->rows != whole.rows ||
            streamed->matchingRows != whole.matchingRows)
            fuzz::fail("the reader and the whole answer disagree");
    } catch (const Failure&) {
    }
    return 0;
}
