#pragma once

#include "data/http/http_client.h"

#include <QHash>
#include <QPointer>
#include <memory>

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
    // When each origin ("host:port") last left a call without any answer, on the steady clock;
    // shared with the calls under way, which may end after the client.
    std::shared_ptr<QHash<QString, qint64>> wentSilent_ = std::make_shared<QHash<QString, qint64>>();
};

} // namespace veyra
