#pragma once

#include "data/http/endpoints.h"
#include "data/http/google_api.h"
#include "data/http/http_client.h"
#include "data/refresh/sources.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <vector>

namespace veyra {

// Client of the Play Developer Reporting API (v1beta1): the app list, daily crash and
// ANR rates, top error issues and one sample report. Holds no state besides the client,
// so the workers of a refresh share one instance. Failures of the API are ApiError with
// the request path in front of Google's message.
class VitalsSource final : public VitalsApi {
public:
    VitalsSource(HttpClient& http, const Endpoints& endpoints);

    QCoro::Task<std::vector<PlayApp>> apps() override;
    QCoro::Task<std::vector<VitalsDay>> rates(QString package, DateTime start, DateTime end) override;
    QCoro::Task<std::vector<ErrorIssue>> issues(QString package) override;
    QCoro::Task<std::optional<QString>> sampleReport(QString package, ErrorIssue issue) override;

private:
    // The response as a JSON object for status 200, else ApiError(status, path + ": " + message).
    static boost::json::object decode(const HttpResponse& response, const QString& path);
    // The local date of the first DAILY "latestEndTime" of a metric-set resource.
    static std::optional<DateTime> freshDailyEnd(const boost::json::object& resource);
    // A local date as the API's DateTime object, always in the Los Angeles zone.
    static boost::json::object dateObject(const DateTime& date);

    QCoro::Task<boost::json::object> get(QString path, QueryList query = {});
    QCoro::Task<boost::json::object> post(QString path, boost::json::value body);
    QCoro::Task<std::vector<VitalsDay>>
    metricSet(QString package, QString set, std::vector<const char*> metrics, DateTime start, DateTime end);
    QCoro::Task<std::vector<VitalsDay>> queryMetrics(QString path, std::vector<const char*> metrics,
                                                     DateTime start, DateTime end);

    HttpClient& http_;
    QString base_; // endpoint + "/v1beta1"
};

// Rows of a metric-set query answer as days, in the order given.
std::vector<VitalsDay> parseMetricRows(const boost::json::value& response);
// Issues of an errorIssues:search answer, most reports first.
std::vector<ErrorIssue> parseIssues(const boost::json::value& response);
// The freshness edge named by a 400 answer to a query whose end lies past it.
std::optional<DateTime> freshnessEdgeFromError(const ApiError& error);

} // namespace veyra
