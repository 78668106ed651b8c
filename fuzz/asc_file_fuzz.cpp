// "asc.json": a file that reads writes back into one that reads the same.
#include "data/store/settings.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const AscCredentials credentials = AscCredentials::decode(fuzz::view(data, size));
        if (!(AscCredentials::decode(credentials.encode()) == credentials))
            fuzz::fail("asc.json read back different");
    } catch (const Failure&) {
    }
    return 0;
}
