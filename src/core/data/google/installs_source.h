#pragma once

#include "data/http/failure.h"
#include "data/http/http_client.h"
#include "data/model/models.h"
#include "data/refresh/sources.h"
#include "l10n.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace veyra {

// Play's monthly install reports of one Cloud Storage bucket.
class InstallsSource final : public InstallsFetcher {
public:
    // `storageBase` is the Cloud Storage endpoint (no trailing "/"); `bucket` is already normalised.
    InstallsSource(HttpClient& client, QString storageBase, QString bucket);

    // The bare bucket name from what the user typed or pasted (a console address, a
    // "gs://" form, a path).
    static QString normalizeBucket(const QString& text);

    // Every month from `start` to `end` (local dates); both files per month, one after the other.
    QCoro::Task<InstallsResult> fetch(QString package, DateTime start, DateTime end) override;

    const QString& bucket() const { return bucket_; }

private:
    // The object's content, or nothing when it does not exist (404).
    QCoro::Task<std::optional<QByteArray>> download(QString object);

    HttpClient& client_;
    QString storageBase_;
    QString bucket_;
};

// Asks the buckets in the user's order; the first with any data wins.
class MultiInstallsSource final : public InstallsFetcher {
public:
    explicit MultiInstallsSource(std::vector<std::unique_ptr<InstallsFetcher>> fetchers);

    QCoro::Task<InstallsResult> fetch(QString package, DateTime start, DateTime end) override;

private:
    std::vector<std::unique_ptr<InstallsFetcher>> fetchers_;
};

// One report object of a bucket, or nothing when it does not exist (404); any other failure
// is GoogleRequestError.
QCoro::Task<std::optional<QByteArray>> downloadReport(HttpClient& client, QString storageBase, QString bucket,
                                                      QString object);
// The names of a bucket's objects that start with `prefix`, every page; GoogleRequestError
// when the bucket cannot be listed.
QCoro::Task<std::vector<QString>> listReports(HttpClient& client, QString storageBase, QString bucket,
                                              QString prefix);
// "YYYYMM" of every month from `start` to `end` (local dates), oldest first.
std::vector<QString> reportMonths(const DateTime& start, const DateTime& end);

// The reports of several buckets: the first answer with data, else an empty answer, else the
// last failure; NotReady without any bucket.
template <class Result, class Fetcher>
QCoro::Task<Result> firstWithData(const std::vector<std::unique_ptr<Fetcher>>& fetchers, QString package,
                                  DateTime start, DateTime end, bool (*hasData)(const Result&)) {
    std::optional<Result> empty;
    std::exception_ptr failure;
    for (const auto& fetcher : fetchers) {
        try {
            auto fetching = fetcher->fetch(package, start, end);
            Result r = co_await fetching;
            if (hasData(r)) co_return r;
            empty = std::move(r);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (empty) co_return std::move(*empty);
    if (failure) std::rethrow_exception(failure);
    throw NotReady(t("Rapor kovası yok", "No reports bucket"));
}

// Report bytes as text: UTF-16LE after its byte-order mark, else UTF-8 (with or without
// its mark); malformed UTF-8 becomes replacement characters.
QString decodeReport(const QByteArray& bytes);
// CSV rows; quoted fields may hold commas, line ends and doubled quotes. Rows whose fields
// are all empty are dropped. Fields are not trimmed.
std::vector<QStringList> parseCsv(QStringView text);
// One InstallDay per row with a readable date, in file order.
std::vector<InstallDay> parseOverviewCsv(const QByteArray& bytes);
// Per country (in order of first appearance) for rows from `start` to `end` (local dates):
// the sum of installs and the active installs of the latest day.
std::vector<CountryInstalls> parseCountryCsv(const QByteArray& bytes, const DateTime& start,
                                             const DateTime& end);

} // namespace veyra
