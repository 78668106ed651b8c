#pragma once

#include "data/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace veyra {

// What the public App Store lookup service says of one app in one storefront.
struct StoreListing {
    std::optional<double> average;     // 0 to 5; none before the app has ratings
    std::optional<std::int64_t> count; // every rating, with or without text
    QString artworkUrl;                // http(s) only; "" when none
};

// The public, keyless App Store lookup service (`Endpoints::appStoreLookup`). Apple asks
// callers to keep to a few requests a second, so calls are spaced `spacingMs` apart,
// whoever makes them; each one gives up after `timeoutMs`.
class StoreLookup {
public:
    using WaitFn = std::function<QCoro::Task<>(int ms)>;

    StoreLookup(HttpClient& http, QString baseUrl, int spacingMs = 300, int timeoutMs = 8000,
                WaitFn wait = {});

    // Nothing when the store lists no such app in that storefront (a two-letter country,
    // "us" when empty). HTTP errors raise HttpStatusError, a bad answer FormatError.
    QCoro::Task<std::optional<StoreListing>> lookup(QString appId, QString country);

    // The listing in a lookup answer; nothing for no results; FormatError for another shape.
    static std::optional<StoreListing> parse(const QByteArray& body);

private:
    HttpClient& http_;
    QString base_;
    int spacingMs_;
    int timeoutMs_;
    WaitFn wait_;
    QElapsedTimer clock_;
    std::int64_t nextMs_ = 0;                 // when the next request may start, on clock_
    std::optional<std::int64_t> lastStartMs_; // when the last request started, on clock_
};

} // namespace veyra
