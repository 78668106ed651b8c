#pragma once

#include "data/model/date_time.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace veyra {

// Number, money and date texts in the current interface language ("tr_TR" or "en_US"),
// whatever the process or widget locale. Absent values are "—".

// Grouped digits: "1.234.567" / "1,234,567".
QString fmtInt(std::optional<std::int64_t> value);
// The locale's currency pattern with the currency's standard decimals: "$1,234.50", "1.234,50 €".
QString fmtMoney(const QString& currency, double amount);
// value × 100 with exactly `digits` decimals and a point in both languages: "%1.09" / "1.09%".
QString fmtPct(std::optional<double> value, int digits = 2);
// A plain number with exactly `digits` decimals and a point in both languages, ungrouped:
// "4.1" (ratings, averages, shares), like the percentages.
QString fmtDecimal(double value, int digits);
// "7 Mar" / "7 Mar"; local time.
QString fmtDate(const DateTime& d);
// "7 Mar 14:05"; local time.
QString fmtDateTime(const DateTime& d);
// The locale's short compact form: "1.2K" / "1,2 B".
QString fmtCompact(std::int64_t value);
// A country's name in the interface language from its ISO 3166 code ("DE": "Almanya" /
// "Germany"); the code itself when ICU has no name for it.
QString countryName(const QString& code);
// A store image address at a given size: "=" + spec appended, unless it already has a "=" or
// names a picture file (".png", ".jpg", ...).
QString sizedImage(const QString& url, const QString& spec);

} // namespace veyra
