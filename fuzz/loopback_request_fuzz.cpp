// What a connection to the sign-in listener sends.
#include "data/google/loopback_receiver.h"
#include "fuzz_kit.h"

using namespace veyra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray sent = fuzz::bytes(data, size);
    const LoopbackReceiver::Request request = LoopbackReceiver::parseRequest(sent);
    if (request.headerBytes < 0 || request.headerBytes > sent.size())
        fuzz::fail("the request claims more bytes than were sent");
    return 0;
}
