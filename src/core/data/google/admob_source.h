#pragma once

#include "data/http/http_client.h"
#include "data/model/models.h"
#include "data/refresh/sources.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <vector>

namespace veyra {

struct ParsedNetworkReport {
    std::vector<RevenueDay> days; // one per row, in row order
    Text currency = "USD";
    OrderedMap<Text> names; // AdMob app id -> display label met in the rows
};

// The elements of a network report answer (one JSON array: header, rows, footer).
std::vector<boost::json::object> networkReportJson(const boost::json::value& answer);
// Rows become days as they are; a DATE of 8 characters that are not digits raises FormatError.
ParsedNetworkReport parseNetworkReport(const std::vector<boost::json::object>& elements);

// The first AdMob publisher account of the signed-in user: its apps and one network report.
class AdMobSource final : public AdMobApi {
public:
    // `base` is the AdMob endpoint (no trailing "/").
    AdMobSource(HttpClient& client, QString base);

    QCoro::Task<AdMobResult> fetch(DateTime start, DateTime end) override;

private:
    QUrl url(const QString& resource, const QString& tail = {}) const;

    HttpClient& client_;
    QString base_;
};

} // namespace veyra
