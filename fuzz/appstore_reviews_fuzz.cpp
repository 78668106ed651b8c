// An App Store Connect customerReviews answer, through the client's own reading.
#include "data/appstore/appstore_source.h"
#include "data/http/http_client.h"
#include "fuzz_kit.h"
#include "kit/keys.h"

using namespace veyra;

namespace {

// Answers every request at once with the fuzzer's bytes.
class Answer final : public HttpClient {
public:
    QByteArray body;
    QCoro::Task<HttpResponse> send(HttpRequest) override { co_return HttpResponse{200, {}, body}; }
    void close() override {}
};

const AscCredentials& credentials() {
    static const AscCredentials made{"issuer", "KEY123", Text(test::newP8()), {}};
    return made;
}

QCoro::Task<> readReviews(Answer& http, bool& done) {
    AppStoreSource source(http, QStringLiteral("http://127.0.0.1:9"), credentials());
    try {
        const std::vector<Review> reviews = co_await source.reviews(QStringLiteral("1"));
        for (const Review& r : reviews)
            fuzz::checkStorable(r.time);
    } catch (const Failure&) {
    }
    done = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::makeApplication();
    Answer http;
    http.body = fuzz::bytes(data, size);
    bool done = false;
    auto reading = readReviews(http, done);
    // Nothing here waits on the event loop: the answer is there at once.
    if (!done) fuzz::fail("reading the reviews did not finish at once");
    return 0;
}
