#include "figures/proceeds.h"

#include "data/model/counts.h"
#include "figures/format.h"
#include "figures/metrics.h"

#include <map>

namespace veyra {

namespace {

void addDays(const Metrics& m, const AppData& app, std::map<QString, CurrencyAmount>& by) {
    for (const ProceedsDay& d : app.proceeds) {
        if (!m.inRange(d.day)) continue;
        CurrencyAmount& c = by[d.currency.toQString()];
        c.currency = d.currency.toQString();
        c.amount += d.proceeds;
        c.units = addCounts(c.units, d.units);
    }
}

std::vector<CurrencyAmount> listOf(const std::map<QString, CurrencyAmount>& by) {
    std::vector<CurrencyAmount> out;
    for (const auto& [currency, amount] : by)
        if (amount.amount != 0 || amount.units != 0) out.push_back(amount);
    return out;
}

} // namespace

std::vector<CurrencyAmount> storeProceeds(const Metrics& m, const AppData& app) {
    std::map<QString, CurrencyAmount> by;
    addDays(m, app, by);
    return listOf(by);
}

std::vector<CurrencyAmount> storeProceeds(const Metrics& m) {
    std::map<QString, CurrencyAmount> by;
    for (const AppData& app : m.snapshot().apps)
        addDays(m, app, by);
    return listOf(by);
}

QString moneyList(const std::vector<CurrencyAmount>& amounts) {
    QStringList parts;
    for (const CurrencyAmount& a : amounts)
        parts << fmtMoney(a.currency, a.amount);
    return parts.join(QStringLiteral(" + "));
}

QString revenueText(const QString& currency, double earnings, const std::vector<CurrencyAmount>& proceeds) {
    QStringList parts;
    if (earnings != 0) parts << fmtMoney(currency, earnings);
    if (!proceeds.empty()) parts << moneyList(proceeds);
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" + "));
}

} // namespace veyra
