// The ".p8" key text: PEM, base64, then the PKCS#8 and SEC1 DER inside.
#include "data/appstore/asc_token.h"
#include "fuzz_kit.h"

using namespace veyra;

namespace {

const QByteArray pemHead = "-----BEGIN PRIVATE KEY-----\n";
const QByteArray pemTail = "\n-----END PRIVATE KEY-----\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // First byte: the rest is the whole text, or DER bytes to be wrapped as a PEM key,
    // so the DER walk is reached without the fuzzer having to learn base64.
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    const QString text =
        (data[0] & 1) ? QString::fromLatin1(pemHead + rest.toBase64() + pemTail) : QString::fromUtf8(rest);
    try {
        const EcPrivateKey key = parseP8(text);
        es256Sign(key, "header.payload");
    } catch (const Failure&) {
    }
    return 0;
}
