#pragma once

#include "data/http/endpoints.h"
#include "data/http/google_api.h"
#include "data/http/http_client.h"
#include "data/refresh/sources.h"

#include <optional>
#include <vector>

namespace veyra {

// Publishing status inputs of one Play app: the public store page (over the plain
// client, no credentials) and a read-only console edit that is always deleted again
// (over the authenticated client). Holds no state besides its two clients.
class StatusSource final : public StatusApi {
public:
    StatusSource(HttpClient& authed, HttpClient& plain, const Endpoints& endpoints);

    // Every HTTP status is an answer: 200 listed, 404 not listed, else unknown.
    QCoro::Task<StorePage> storePage(QString package) override;
    // Releases of every track plus the default listing's icon and feature graphic.
    // Raises AppSuspended when Play refuses the edit for a suspended app.
    QCoro::Task<ConsoleInfo> console(QString package) override;

private:
    QCoro::Task<void> readImages(QString editUrl, ConsoleInfo* info);
    QCoro::Task<std::optional<Text>> firstImage(QString editUrl, QString language, QString type);
    QCoro::Task<void> deleteEdit(QString editUrl);

    HttpClient& authed_;
    HttpClient& plain_;
    QString publisherBase_;
    QString storeBase_;
};

// The page's "og:image" address with "&amp;" turned back into "&", or nothing.
std::optional<QString> ogImage(const QString& page);

} // namespace veyra
