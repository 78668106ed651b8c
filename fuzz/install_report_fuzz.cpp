// The Play install report files (UTF-16LE or UTF-8 CSV): overview and per-country.
#include "data/google/installs_source.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray report = fuzz::bytes(data, size);
    try {
        for (const InstallDay& day : parseOverviewCsv(report))
            fuzz::checkStorable(day.day);
    } catch (const Failure&) {
    }
    try {
        parseCountryCsv(report, DateTime::local(2025, 1, 1), DateTime::local(2025, 12, 31));
    } catch (const Failure&) {
    }
    return 0;
}
