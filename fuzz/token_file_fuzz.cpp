// The stored "token.json".
#include "data/google/auth.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Auth::parseStoredRefreshToken(fuzz::text(data, size));
    } catch (const Failure&) {
    }
    return 0;
}
