// "snapshot.json": whatever reads must write back into a text that reads again, the same.
#include "data/model/models.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<Snapshot> snapshot;
    try {
        snapshot = Snapshot::fromJson(fuzz::view(data, size));
    } catch (const Failure&) {
        return 0;
    }
    const QByteArray written = snapshot->toJson();
    try {
        const Snapshot again = Snapshot::fromJson(written);
        if (again.toJson() != written) fuzz::fail("a written snapshot reads back different");
    } catch (const Failure&) {
        fuzz::fail("a written snapshot does not read back");
    }
    return 0;
}
