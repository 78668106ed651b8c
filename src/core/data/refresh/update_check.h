#pragma once

#include "data/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace veyra {

// A newer published version.
struct UpdateInfo {
    QString version;
    QString url;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// Whether `published` is newer than `running`: the first three numbers before any "+",
// compared numerically (a missing or unreadable piece counts as 0).
bool isNewer(const QString& published, const QString& running);

// Reads "version.json" under the website base. Every failure, a time-out after `limitMs`
// included, means no update; an address that is not http or https is no update either.
QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(HttpClient& client, QString running, QString website,
                                                      int limitMs = 10000);

} // namespace veyra
