#pragma once

#include "data/http/http_client.h"

#include <QPointer>

class QNetworkAccessManager;

namespace veyra {

// The plain HTTP client over QNetworkAccessManager (it adds no credentials of its own).
class NetworkClient final : public HttpClient {
public:
    NetworkClient();
    ~NetworkClient() override;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override;

private:
    QNetworkAccessManager* manager_;
    // For requests that carry a secret (HttpRequest::keepsToOrigin): follows redirects only
    // within the same origin.
    QNetworkAccessManager* credentialed_;
    bool closed_ = false;
};

} // namespace veyra
