#pragma once

#include "data/http/failure.h"
#include "data/model/date_time.h"
#include "data/model/models.h"
#include "data/store/settings.h"

#include <QCoro/QCoroTask>
#include <QString>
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
};

// One App Store version as listed: its version string ("?" when missing) and state.
struct AscVersion {
    QString versionString;
    QString state;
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
};

// Makes the App Store Connect API for one task (a refresh, a key test, a reply) from a key.
// What it gives owns the HTTP client it made and closes it when destroyed, so dropping it
// ends the task's connections on every path.
using AppStoreApiFactory = std::function<std::unique_ptr<AppStoreApi>(const AscCredentials&)>;

// The real one: an AppStoreSource over its own plain NetworkClient. `baseUrl` is
// Endpoints::appStoreConnect.
AppStoreApiFactory appStoreConnect(QString baseUrl);

} // namespace veyra
