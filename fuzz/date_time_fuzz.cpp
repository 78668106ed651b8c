// Date-time text: what reads writes as ISO text that reads back as the same instant.
#include "data/model/date_time.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<DateTime> parsed = DateTime::parse(fuzz::view(data, size));
    if (!parsed) return 0;
    const std::string iso = parsed->toIso();
    const std::optional<DateTime> again = DateTime::parse(std::string_view(iso));
    if (!again) fuzz::fail("a written date-time does not read back");
    if (again->microsSinceEpoch() != parsed->microsSinceEpoch()) fuzz::fail("a date-time reads back moved");
    return 0;
}
