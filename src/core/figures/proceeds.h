#pragma once

#include "data/model/models.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace veyra {

class Metrics;

// Store proceeds in one currency: Veyra never converts between currencies.
struct CurrencyAmount {
    QString currency;
    double amount = 0;
    std::int64_t units = 0; // sales less refunds

    friend bool operator==(const CurrencyAmount&, const CurrencyAmount&) = default;
};

// The in-range in-app proceeds of one app, or of every app, one entry per currency in the
// order of the currency codes.
std::vector<CurrencyAmount> storeProceeds(const Metrics& m, const AppData& app);
std::vector<CurrencyAmount> storeProceeds(const Metrics& m);

// "€40.89 + $12.30"; "" for none.
QString moneyList(const std::vector<CurrencyAmount>& amounts);

// AdMob's earnings (when there are any) and the store proceeds joined the same way; "—" for
// neither.
QString revenueText(const QString& currency, double earnings, const std::vector<CurrencyAmount>& proceeds);

} // namespace veyra
