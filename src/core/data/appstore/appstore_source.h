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
    QCoro::Task<std::optional<SalesReport>> salesReport(DateTime day) override;

    // The downloads of a tab-separated sales summary report, one row per app and country
    // (the report splits them further by device, version and price) in order of first
    // appearance. An app's countries past maxSaleRowsPerApp are summed in one row without a
    // country; a report with more than maxSaleRowsPerDay rows of that kind is refused
    // (FormatError), as nothing of a real day comes near it.
    static std::vector<IosSale> parseSalesReport(const QString& report);
    // The in-app purchase and subscription rows of the same report, summed per parent app SKU
    // and proceeds currency in order of first appearance: units (refunds negative) and units
    // times the developer's proceeds per unit. Nothing without those columns.
    static std::vector<InAppProceeds> parseProceeds(const QString& report);
    // The product types of in-app purchases and subscriptions; restored purchases (IA3)
    // earn nothing and are not among them.
    static bool isInAppSale(const QString& productType);
    // The App Store sells in 175 storefronts; ISO 3166 has 249 country codes.
    static constexpr qsizetype maxSaleRowsPerApp = 250;
    // Every storefront for 80 apps, or ten each for 2,000 apps, in a single day.
    static constexpr qsizetype maxSaleRowsPerDay = 20000;
    // A row of the summary is 150 to 300 bytes (28 columns with title, SKU and dates), so
    // 16 MiB holds 55,000 to 110,000 rows of one day: every storefront, device and version
    // of several hundred apps, far past an independent developer's day (whose report is a
    // few kilobytes to a few hundred). A stream that unpacks past this is refused.
    static constexpr qsizetype maxReportBytes = qsizetype(16) << 20;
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
    // The report's text; nothing without a vendor number or for HTTP 404.
    QCoro::Task<std::optional<QString>> salesText(DateTime day);

    HttpClient& http_;
    QString base_;
    AscCredentials credentials_;
    Clock clock_;
    std::optional<QString> token_;
    DateTime tokenTime_;
};

} // namespace veyra
