// A Play store listing page, searched for its og:image.
#include "data/google/status_source.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ogImage(QByteArrayView(data, qsizetype(size)));
    return 0;
}
