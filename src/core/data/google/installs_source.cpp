#include "data/google/installs_source.h"

#include "data/http/google_api.h"
#include "data/http/json_access.h"
#include "data/http/paging.h"
#include "data/model/counts.h"
#include "l10n.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <unordered_map>
#include <utility>

namespace veyra {

namespace {

// Header names per figure, in order of preference.
const std::initializer_list<const char*> dateNames = {"Date"};
const std::initializer_list<const char*> countryNames = {"Country"};
const std::initializer_list<const char*> installNames = {"Daily User Installs", "Install events",
                                                         "Daily Device Installs"};
const std::initializer_list<const char*> uninstallNames = {"Daily User Uninstalls", "Uninstall events",
                                                           "Daily Device Uninstalls"};
const std::initializer_list<const char*> activeNames = {"Active Device Installs", "Total User Installs"};

// A parsed report: the trimmed header and the untrimmed data rows.
struct Table {
    QStringList header;
    std::vector<QStringList> rows;

    explicit Table(std::vector<QStringList> all) {
        if (all.empty()) return;
        for (const QString& cell : all.front())
            header.append(cell.trimmed().toLower());
        rows.assign(std::make_move_iterator(all.begin() + 1), std::make_move_iterator(all.end()));
    }

    // The first name (in the given order) that some header cell equals, ignoring case.
    int col(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            const qsizetype i = header.indexOf(QString::fromLatin1(name).toLower());
            if (i >= 0) return int(i);
        }
        return -1;
    }
};

const QString* cell(const QStringList& row, int col) {
    if (col < 0 || col >= row.size()) return nullptr;
    return &row[col];
}

std::optional<DateTime> dateCell(const QStringList& row, int col) {
    const QString* c = cell(row, col);
    if (!c) return std::nullopt;
    return DateTime::parse(c->trimmed());
}

std::int64_t numberCell(const QStringList& row, int col) {
    const QString* c = cell(row, col);
    if (!c) return 0;
    bool ok = false;
    const qlonglong v = c->trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

Table tableOf(const QByteArray& bytes) {
    const QString text = decodeReport(bytes);
    return Table(parseCsv(text));
}

} // namespace

std::vector<QString> reportMonths(const DateTime& start, const DateTime& end) {
    const DateFields s = start.toLocal().fields();
    const DateFields e = end.toLocal().fields();
    std::vector<QString> out;
    int y = s.year, m = s.month;
    while (y < e.year || (y == e.year && m <= e.month)) {
        out.push_back(QStringLiteral("%1%2").arg(y).arg(m, 2, 10, QLatin1Char('0')));
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return out;
}

namespace {

bool hasData(const InstallsResult& r) {
    return !r.daily.empty() || !r.countries.empty();
}

} // namespace

QString decodeReport(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        QString out((n - 2) / 2, Qt::Uninitialized);
        QChar* d = out.data();
        for (qsizetype i = 2; i + 1 < n; i += 2)
            *d++ = QChar(char16_t(b[i] | (b[i + 1] << 8)));
        return out;
    }
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return QString::fromUtf8(bytes.constData() + 3, n - 3);
    return QString::fromUtf8(bytes);
}

std::vector<QStringList> parseCsv(QStringView text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    const auto endRow = [&] {
        row.append(std::exchange(field, QString()));
        if (std::any_of(row.cbegin(), row.cend(), [](const QString& f) { return !f.isEmpty(); }))
            rows.push_back(std::move(row));
        row = QStringList();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.append(std::exchange(field, QString()));
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            endRow();
        } else {
            field.append(c);
        }
    }
    // A text ending in a line end has already closed its last row.
    if (!field.isEmpty() || !row.isEmpty()) endRow();
    return rows;
}

std::vector<InstallDay> parseOverviewCsv(const QByteArray& bytes) {
    const Table table = tableOf(bytes);
    const int date = table.col(dateNames);
    const int installs = table.col(installNames);
    const int uninstalls = table.col(uninstallNames);
    const int active = table.col(activeNames);
    std::vector<InstallDay> days;
    days.reserve(table.rows.size());
    for (const QStringList& row : table.rows) {
        const auto day = dateCell(row, date);
        if (!day) continue;
        days.push_back(
            {*day, numberCell(row, installs), numberCell(row, uninstalls), numberCell(row, active)});
    }
    return days;
}

std::vector<CountryInstalls> parseCountryCsv(const QByteArray& bytes, const DateTime& start,
                                             const DateTime& end) {
    const Table table = tableOf(bytes);
    const int date = table.col(dateNames);
    const int country = table.col(countryNames);
    const int installs = table.col(installNames);
    const int active = table.col(activeNames);
    const DateTime from = start.toLocal().startOfDay();
    const DateTime to = end.toLocal().startOfDay();

    struct Entry {
        CountryInstalls figures;
        DateTime activeDay;
    };
    std::vector<Entry> entries;
    std::unordered_map<QString, std::size_t> index;
    for (const QStringList& row : table.rows) {
        const auto day = dateCell(row, date);
        if (!day || day->startOfDay() < from || day->startOfDay() > to) continue;
        const QString* c = cell(row, country);
        const QString name = c ? c->trimmed() : QString();
        if (name.isEmpty()) continue;
        const std::int64_t rowInstalls = numberCell(row, installs);
        const std::int64_t rowActive = numberCell(row, active);
        const auto [it, added] = index.try_emplace(name, entries.size());
        if (added) {
            entries.push_back({{Text(name), rowInstalls, rowActive}, *day});
            continue;
        }
        Entry& e = entries[it->second];
        e.figures.installs = addCounts(e.figures.installs, rowInstalls);
        if (*day >= e.activeDay) {
            e.figures.activeDevices = rowActive;
            e.activeDay = *day;
        }
    }
    std::vector<CountryInstalls> out;
    out.reserve(entries.size());
    for (Entry& e : entries)
        out.push_back(std::move(e.figures));
    return out;
}

InstallsSource::InstallsSource(HttpClient& client, QString storageBase, QString bucket)
    : client_(client), storageBase_(std::move(storageBase)), bucket_(std::move(bucket)) {}

QString InstallsSource::normalizeBucket(const QString& text) {
    static const QRegularExpression reportsBucket(QStringLiteral("pubsite_prod_[A-Za-z0-9_]+"));
    const QString trimmed = text.trimmed();
    if (const auto match = reportsBucket.match(trimmed); match.hasMatch()) return match.captured(0);
    QString rest = trimmed;
    if (const qsizetype at = rest.indexOf(QLatin1String("gs://")); at >= 0) rest.remove(at, 5);
    return rest.section(u'/', 0, 0);
}

QCoro::Task<std::optional<QByteArray>> InstallsSource::download(QString object) {
    auto downloading = downloadReport(client_, storageBase_, bucket_, std::move(object));
    co_return co_await downloading;
}

QCoro::Task<std::optional<QByteArray>> downloadReport(HttpClient& client, QString storageBase, QString bucket,
                                                      QString object) {
    HttpRequest req;
    req.url = QUrl(storageBase + QStringLiteral("/storage/v1/b/") + encodePathSegment(bucket) +
                       QStringLiteral("/o/") + encodePathSegment(object),
                   QUrl::StrictMode);
    req.query = {{QStringLiteral("alt"), QStringLiteral("media")}};
    req.maxBodyBytes = HttpRequest::maxDownloadBody; // a month of a large app's rows
    req.idleTimeoutMs = HttpRequest::longSilenceMs;
    HttpResponse resp = co_await client.send(std::move(req));
    // A month without a report answers 404 with a plain-text body.
    if (resp.status == 404) co_return std::nullopt;
    if (!resp.ok()) throw GoogleRequestError(resp.status, googleErrorMessage(resp.body));
    co_return std::move(resp.body);
}

QCoro::Task<std::vector<QString>> listReports(HttpClient& client, QString storageBase, QString bucket,
                                              QString prefix) {
    std::vector<QString> names;
    std::optional<QString> token;
    PageTokens pages;
    do {
        HttpRequest req;
        req.url = QUrl(storageBase + QStringLiteral("/storage/v1/b/") + encodePathSegment(bucket) +
                           QStringLiteral("/o"),
                       QUrl::StrictMode);
        req.query = {{QStringLiteral("prefix"), prefix},
                     {QStringLiteral("fields"), QStringLiteral("items(name),nextPageToken")},
                     {QStringLiteral("pageToken"), token}};
        const boost::json::value page = co_await googleJson(client, std::move(req));
        token.reset();
        const boost::json::object* root = page.if_object();
        if (!root) break;
        if (const boost::json::array* items = json_access::arrayAt(*root, "items")) {
            for (const boost::json::value& item : *items) {
                const boost::json::object* o = item.if_object();
                if (auto name = o ? json_access::stringAt(*o, "name") : std::nullopt)
                    names.push_back(std::move(*name));
            }
        }
        token = json_access::stringAt(*root, "nextPageToken");
        if (token && !token->isEmpty()) pages.next(*token);
    } while (token && !token->isEmpty());
    co_return names;
}

QCoro::Task<InstallsResult> InstallsSource::fetch(QString package, DateTime start, DateTime end) {
    const DateTime from = start.toLocal().startOfDay();
    const DateTime to = end.toLocal().startOfDay();
    InstallsResult result;
    std::unordered_map<QString, std::size_t> countryIndex;
    for (const QString& month : reportMonths(from, to)) {
        const QString prefix = QStringLiteral("stats/installs/installs_") + package + u'_' + month;
        const std::optional<QByteArray> overview =
            co_await download(prefix + QStringLiteral("_overview.csv"));
        if (overview) {
            for (InstallDay& d : parseOverviewCsv(*overview)) {
                const DateTime day = d.day.startOfDay();
                if (day >= from && day <= to) result.daily.push_back(std::move(d));
            }
        }
        const std::optional<QByteArray> country = co_await download(prefix + QStringLiteral("_country.csv"));
        if (!country) continue;
        for (CountryInstalls& c : parseCountryCsv(*country, from, to)) {
            const auto [it, added] = countryIndex.try_emplace(c.country.toQString(), result.countries.size());
            if (added) {
                result.countries.push_back(std::move(c));
            } else {
                CountryInstalls& sum = result.countries[it->second];
                sum.installs = addCounts(sum.installs, c.installs);
                sum.activeDevices = c.activeDevices;
            }
        }
    }
    std::stable_sort(result.daily.begin(), result.daily.end(),
                     [](const InstallDay& a, const InstallDay& b) { return a.day < b.day; });
    std::stable_sort(
        result.countries.begin(), result.countries.end(),
        [](const CountryInstalls& a, const CountryInstalls& b) { return a.installs > b.installs; });
    co_return result;
}

MultiInstallsSource::MultiInstallsSource(std::vector<std::unique_ptr<InstallsFetcher>> fetchers)
    : fetchers_(std::move(fetchers)) {}

QCoro::Task<InstallsResult> MultiInstallsSource::fetch(QString package, DateTime start, DateTime end) {
    auto fetching = firstWithData<InstallsResult>(fetchers_, package, start, end, &hasData);
    co_return co_await fetching;
}

} // namespace veyra
