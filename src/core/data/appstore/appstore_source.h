#pragma once

#include "data/appstore/appstore_api.h"
#include "data/http/failure.h"
#include "data/http/http_client.h"
#include "data/model/date_time.h"
#include "data/model/models.h"
#include "data/store/settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <vector>

namespace veyra {

// The client of the App Store Connect API for one task (a refresh, a key test, a reply).
// Concurrent calls share one cached token; the HTTP client stays the creator's.
class AppStoreSource : public AppStoreApi {
public:
    using Clock = std::function<DateTime()>;

    // `baseUrl` is Endpoints::appStoreConnect (no trailing "/"); `clock` defaults to now.
    AppStoreSource(HttpClient& http, QString baseUrl, AscCredentials credentials, Clock clock = {});

    QCoro::Task<std::vector<AscApp>> apps() override;
    // Newest first by creation date; versions without one come last.
    QCoro::Task<std::vector<AscVersion>> versions(QString appId) override;
    QCoro::Task<std::vector<Review>> reviews(QString appId) override;
    QCoro::Task<> reply(QString reviewId, QString text) override;
    // The download rows of the sales summary of the local calendar day of `day`; nothing
    // without a vendor number or when Apple has no report for that day.
    QCoro::Task<std::optional<std::vector<IosSale>>> salesDay(DateTime day) override;

    // The download rows of a tab-separated sales summary report.
    static std::vector<IosSale> parseSalesReport(const QString& report);
    // A day's report is a few kilobytes; a stream that unpacks past this is refused.
    static constexpr qsizetype maxReportBytes = qsizetype(64) << 20;
    // The bytes of a gzip stream (RFC 1952); FormatError when it is damaged or unpacks to
    // more than `limit` bytes.
    static QByteArray gunzip(const QByteArray& gzip, qsizetype limit = maxReportBytes);

    // The authorization header value; makes a new token when the cached one is 15 minutes old.
    QString _auth();
    // GET with the authorization header; any status from 400 on except 404 is an AscError.
    QCoro::Task<HttpResponse> _get(QString path, QueryList query);
    // The JSON object of a `_get`; empty for 404.
    QCoro::Task<boost::json::object> _json(QString path, QueryList query);

private:
    QUrl url(const QString& path) const;

    HttpClient& http_;
    QString base_;
    AscCredentials credentials_;
    Clock clock_;
    std::optional<QString> token_;
    DateTime tokenTime_;
};

} // namespace veyra
