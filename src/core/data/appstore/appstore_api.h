#pragma once

#include "data/appstore/store_lookup.h"
#include "data/http/failure.h"
#include "data/model/date_time.h"
#include "data/model/models.h"
#include "data/store/settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veyra {

// One app of the App Store Connect account.
struct AscApp {
    QString id;       // the numeric Apple ID, as text
    QString name;     // "?" when the API gives none
    QString bundleId; // "" when the API gives none
    QString sku = {}; // "" when the API gives none; in-app sales name their app by it
};

// A version's phased release as App Store Connect gives it.
struct AscPhasedRelease {
    QString state;               // "INACTIVE", "ACTIVE", "PAUSED", "COMPLETE"
    std::int64_t currentDay = 0; // 0 when not given
};

// One App Store version as listed: its version string ("?" when missing) and state.
struct AscVersion {
    QString versionString;
    QString state;
    std::optional<AscPhasedRelease> phased = {};
};

// In-app purchase and subscription sales of one day, summed per parent app (its SKU) and
// proceeds currency; refunds count negative.
struct InAppProceeds {
    QString parentSku;
    QString currency;
    std::int64_t units = 0;
    double proceeds = 0;

    friend bool operator==(const InAppProceeds&, const InAppProceeds&) = default;
};

// What a day's sales summary holds for Veyra: the download rows and the in-app proceeds.
struct SalesReport {
    std::vector<IosSale> downloads;
    std::vector<InAppProceeds> proceeds;
};

// App Store Connect answered with an error status.
class AscError : public Failure {
public:
    AscError(int status, QString detail);
    int status() const noexcept { return status_; }
    const QString& detail() const noexcept { return detail_; }

private:
    int status_;
    QString detail_;
};

// App Store Connect as the refresh and the controller use it; AppStoreSource is the real
// one, tests hand in fakes.
class AppStoreApi {
public:
    virtual ~AppStoreApi() = default;
    virtual QCoro::Task<std::vector<AscApp>> apps() = 0;
    // Newest first.
    virtual QCoro::Task<std::vector<AscVersion>> versions(QString appId) = 0;
    virtual QCoro::Task<std::vector<Review>> reviews(QString appId) = 0;
    virtual QCoro::Task<> reply(QString reviewId, QString text) = 0;
    // Nothing without a vendor number or when Apple has no report for that day.
    virtual QCoro::Task<std::optional<std::vector<IosSale>>> salesDay(DateTime day) = 0;
    // The same report with its in-app proceeds; an API that reads only downloads gives none.
    virtual QCoro::Task<std::optional<SalesReport>> salesReport(DateTime day);
    // The app's rating and artwork from the public lookup service, paced; nothing when the
    // store does not list it there or there is no lookup service.
    virtual QCoro::Task<std::optional<StoreListing>> listing(QString appId, QString country);
};

// Makes the App Store Connect API for one task (a refresh, a key test, a reply) from a key.
// What it gives owns the HTTP client it made and closes it when destroyed, so dropping it
// ends the task's connections on every path.
using AppStoreApiFactory = std::function<std::unique_ptr<AppStoreApi>(const AscCredentials&)>;

// The real one: an AppStoreSource over its own plain NetworkClient. `baseUrl` is
// Endpoints::appStoreConnect, `lookupUrl` Endpoints::appStoreLookup ("" for no lookups).
AppStoreApiFactory appStoreConnect(QString baseUrl, QString lookupUrl = {});

} // namespace veyra
