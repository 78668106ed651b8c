// The client file downloaded from Google Cloud, and the stored "client.json".
#include "data/google/auth.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzz::text(data, size);
    try {
        Auth::parseClientJson(text);
    } catch (const Failure&) {
    }
    try {
        Auth::parseStoredClient(text);
    } catch (const Failure&) {
    }
    return 0;
}
