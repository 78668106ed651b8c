#pragma once

#include "data/http/endpoints.h"
#include "data/http/google_api.h"
#include "data/http/http_client.h"
#include "data/refresh/sources.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

namespace veyra {

// Client of the Play Developer Reporting API (v1beta1): the app list, daily crash and
// ANR rates, top error issues and one sample report. Holds nothing besides the client and
// the freshness edges it read, so the workers of a refresh share one instance. Failures of the API are
// ApiError with the request path in front of Google's message.
class VitalsSource final : public VitalsApi {
public:
    VitalsSource(HttpClient& http, const Endpoints& endpoints);

    QCoro::Task<std::vector<PlayApp>> apps() override;
    QCoro::Task<std::vector<VitalsDay>> rates(QString package, DateTime start, DateTime end) override;
    QCoro::Task<std::vector<ErrorIssue>> issues(QString package, DateTime since, DateTime until) override;
    // Searched over the same span as the issues of a refresh made now.
    QCoro::Task<std::optional<QString>> sampleReport(QString package, ErrorIssue issue) override;
    QCoro::Task<std::vector<VersionVitalsDay>> versionRates(QString package, DateTime start,
                                                            DateTime end) override;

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
    // The set's freshness edge, read once per refresh and set.
    QCoro::Task<std::optional<DateTime>> freshEdge(QString path);
    QCoro::Task<std::vector<VersionVitalsDay>> versionSet(QString package, QString set, const char* rate,
                                                          DateTime start, DateTime end);

    HttpClient& http_;
    QString base_;                                               // endpoint + "/v1beta1"
    std::unordered_map<QString, std::optional<DateTime>> edges_; // by metric-set path
};

// The hour-aligned UTC interval of an error search as query parameters ("interval.startTime.*",
// "interval.endTime.*"): `since` rounded down to its hour, `until` too.
QueryList errorSearchInterval(DateTime since, DateTime until);
// Rows of a metric-set answer queried with the versionCode dimension, in the order given.
std::vector<VersionVitalsDay> parseVersionRows(const boost::json::value& response);
// The days of the `keep` versions with the largest codes (whole numbers compared as numbers).
std::vector<VersionVitalsDay> newestVersions(std::vector<VersionVitalsDay> days, std::size_t keep);

// Rows of a metric-set query answer as days, in the order given.
std::vector<VitalsDay> parseMetricRows(const boost::json::value& response);
// Issues of an errorIssues:search answer, most reports first.
std::vector<ErrorIssue> parseIssues(const boost::json::value& response);
// The freshness edge named by a 400 answer to a query whose end lies past it.
std::optional<DateTime> freshnessEdgeFromError(const ApiError& error);

} // namespace veyra
