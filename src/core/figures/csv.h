#pragma once

#include "data/model/date_time.h"
#include "figures/metrics.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace veyra {

// One CSV value: nothing, text or a whole number (real numbers are written as text first).
using CsvValue = std::variant<std::monostate, QString, std::int64_t>;

// RFC 4180: quoted when it holds a quote, comma, line feed or carriage return.
QString csvField(const CsvValue& value);
// One row per app with the range's figures; numbers fixed-point with a point, status labels
// in the current language, CRLF after every row.
QString appsCsv(const Metrics& metrics);
// One row per day of the range for one app.
QString dailyCsv(const Metrics& metrics, const AppData& app);
// The suggested file name: "veyra-uygulamalar-2025-03-07.csv" for the overview,
// "veyra-PACKAGE-2025-03-07.csv" for an app.
QString csvFileName(const std::optional<QString>& appId, const DateTime& now = DateTime::now());

} // namespace veyra
