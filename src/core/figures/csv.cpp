#include "figures/csv.h"

#include "figures/status_info.h"

#include <QStringBuilder>
#include <map>
#include <vector>

namespace veyra {

namespace {

using Row = std::vector<CsvValue>;

// Fixed point with a point, no grouping, whatever the language; absent is empty.
CsvValue num(std::optional<double> value, int decimals = 2) {
    if (!value) return {};
    return QString::number(*value, 'f', decimals);
}

CsvValue pct(std::optional<double> rate) {
    if (!rate) return {};
    return num(*rate * 100, 3);
}

CsvValue whole(std::optional<std::int64_t> value) {
    if (!value) return {};
    return *value;
}

QString document(const std::vector<Row>& rows) {
    QString out;
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) out += QLatin1Char(',');
            out += csvField(row[i]);
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

} // namespace

QString csvField(const CsvValue& value) {
    QString text;
    if (const auto* s = std::get_if<QString>(&value))
        text = *s;
    else if (const auto* n = std::get_if<std::int64_t>(&value))
        text = QString::number(*n);
    const bool quote = text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote) return text;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') % text % QLatin1Char('"');
}

QString appsCsv(const Metrics& m) {
    const QString c = m.snapshot().currency.toQString();
    std::vector<Row> rows;
    rows.reserve(m.snapshot().apps.size() + 1);
    rows.push_back({QStringLiteral("app"), QStringLiteral("package"), QStringLiteral("status"),
                    QStringLiteral("earnings_") + c, QStringLiteral("impressions"),
                    QStringLiteral("ecpm_") + c, QStringLiteral("installs"), QStringLiteral("active_devices"),
                    QStringLiteral("crash_rate_pct"), QStringLiteral("anr_rate_pct"),
                    QStringLiteral("avg_stars")});
    for (const AppData& app : m.snapshot().apps) {
        const RevenueTotals t = m.revenueFor(app.app.id.view());
        rows.push_back({app.app.title.toQString(), app.app.id.toQString(), statusInfo(m.status(app)).label,
                        num(t.earnings), t.impressions, num(t.ecpm()),
                        app.installs.empty() ? CsvValue{} : CsvValue{m.installSum(app)},
                        whole(m.activeDevices(app)), pct(m.crashRate(app)), pct(m.anrRate(app)),
                        num(m.avgStars(app), 1)});
    }
    return document(rows);
}

QString dailyCsv(const Metrics& m, const AppData& app) {
    const QString c = m.snapshot().currency.toQString();
    struct Day {
        const InstallDay* installs = nullptr;
        const VitalsDay* vitals = nullptr;
        std::optional<double> earnings;
    };
    // Day keys sort as text in date order; a later element with the same key wins.
    std::map<std::string, Day> days;
    const std::vector<InstallDay> installs = m.installs(app);
    const std::vector<VitalsDay> vitals = m.vitals(app);
    const std::vector<Metrics::DayValue> earnings = m.dailyEarnings(app.app.id.view());
    for (const InstallDay& d : installs)
        days[dayKey(d.day).toStdString()].installs = &d;
    for (const VitalsDay& d : vitals)
        days[dayKey(d.day).toStdString()].vitals = &d;
    for (const auto& [day, value] : earnings)
        days[dayKey(day).toStdString()].earnings = value;

    std::vector<Row> rows;
    rows.reserve(days.size() + 1);
    rows.push_back({QStringLiteral("date"), QStringLiteral("earnings_") + c, QStringLiteral("installs"),
                    QStringLiteral("uninstalls"), QStringLiteral("active_devices"),
                    QStringLiteral("crash_rate_pct"), QStringLiteral("anr_rate_pct")});
    for (const auto& [key, d] : days) {
        Row row{QString::fromStdString(key), num(d.earnings)};
        if (d.installs)
            row.insert(row.end(), {d.installs->installs, d.installs->uninstalls, d.installs->activeDevices});
        else
            row.insert(row.end(), {CsvValue{}, CsvValue{}, CsvValue{}});
        row.push_back(d.vitals ? pct(Metrics::crashRateOf(*d.vitals)) : CsvValue{});
        row.push_back(d.vitals ? pct(Metrics::anrRateOf(*d.vitals)) : CsvValue{});
        rows.push_back(std::move(row));
    }
    return document(rows);
}

QString csvFileName(const std::optional<QString>& appId, const DateTime& now) {
    const QString date = dayKey(now.toLocal()).toQString();
    if (!appId) return QStringLiteral("veyra-uygulamalar-") + date + QStringLiteral(".csv");
    // The id comes from the store: a separator or ".." in it must not steer the dialog elsewhere.
    QString safe = *appId;
    for (QChar& c : safe)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_') c = u'_';
    safe.replace(QStringLiteral(".."), QStringLiteral("__"));
    return QStringLiteral("veyra-") + safe + QLatin1Char('-') + date + QStringLiteral(".csv");
}

} // namespace veyra
