// "settings.json": a file that reads writes back into one that reads the same.
#include "data/store/settings.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Settings settings = Settings::decode(fuzz::view(data, size));
        const std::string written = settings.encode();
        if (Settings::decode(written).encode() != written) fuzz::fail("settings read back different");
    } catch (const Failure&) {
    }
    return 0;
}
