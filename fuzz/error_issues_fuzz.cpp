// A Play Developer Reporting error issues search answer.
#include "data/google/vitals_source.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = fuzz::json(data, size);
    if (!answer) return 0;
    try {
        for (const ErrorIssue& issue : parseIssues(*answer))
            if (issue.lastReportAt) fuzz::checkStorable(*issue.lastReportAt);
    } catch (const Failure&) {
    }
    return 0;
}
