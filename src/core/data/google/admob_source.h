#pragma once

#include "data/http/http_client.h"
#include "data/model/models.h"
#include "data/refresh/sources.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veyra {

struct ParsedNetworkReport {
    std::vector<RevenueDay> days; // one per row, in row order
    Text currency = "USD";
    OrderedMap<Text> names;                   // AdMob app id -> display label met in the rows
    std::int64_t rows = 0;                    // "row" elements met, kept or not
    std::optional<std::int64_t> matchingRows; // the footer's count of all rows the report matched
};

// The elements of a network report answer (one JSON array: header, rows, footer).
std::vector<boost::json::object> networkReportJson(const boost::json::value& answer);
// Rows become days as they are; a DATE of 8 characters that are not digits raises FormatError.
ParsedNetworkReport parseNetworkReport(const std::vector<boost::json::object>& elements);

// Adds the elements of a report one by one.
class ReportBuilder {
public:
    void add(const boost::json::object& element);
    std::int64_t rows() const { return report_.rows; }
    ParsedNetworkReport take();

private:
    ParsedNetworkReport report_;
    std::vector<std::pair<Text, Text>> names_;
    std::unordered_map<std::string, std::size_t> nameAt_;
};

// Reads a network report answer as its bytes arrive, element by element, so that only the
// element being read is held as text: the same result as parseNetworkReport of the whole
// answer. FormatError for an answer that is no JSON of that shape, an element past
// `maxElementBytes`, or more rows than `maxRows`.
class NetworkReportReader {
public:
    static constexpr qsizetype maxElementBytes = qsizetype(1) << 20;
    explicit NetworkReportReader(std::int64_t maxRows);

    void feed(std::string_view bytes);
    // FormatError when the answer ended inside an element.
    ParsedNetworkReport finish();

private:
    enum class Top { start, array, single, done };
    void element();
    void fail() const;

    std::int64_t maxRows_;
    ReportBuilder report_;
    Top top_ = Top::start;
    std::string pending_; // the element being read (or a whole answer that is no array)
    int depth_ = 0;       // inside the top-level array: 0 between elements
    bool inString_ = false, escaped_ = false;
    bool afterComma_ = false, any_ = false;
};

// The first AdMob publisher account of the signed-in user: its apps and one network report.
class AdMobSource final : public AdMobApi {
public:
    // AdMob returns at most this many rows per report (its maxReportRows).
    static constexpr std::int64_t maxReportRows = 100000;
    // The bytes of one report: its rows of a few hundred bytes each, read as they arrive and
    // never held whole.
    static constexpr qint64 maxReportAnswer = qint64(128) << 20;
    // A report spans at most this many rows' worth of listed apps × days, so that apps
    // missing from the list still fit under maxReportRows.
    static constexpr std::int64_t plannedRows = 90000;

    // `base` is the AdMob endpoint (no trailing "/").
    AdMobSource(HttpClient& client, QString base);

    QCoro::Task<AdMobResult> fetch(DateTime start, DateTime end) override;

private:
    QUrl url(const QString& resource, const QString& tail = {}) const;
    // The report of the local days [first, last]; a report AdMob cut short is asked again
    // in two halves.
    QCoro::Task<ParsedNetworkReport> report(QString account, DateTime first, DateTime last);

    HttpClient& client_;
    QString base_;
};

} // namespace veyra
