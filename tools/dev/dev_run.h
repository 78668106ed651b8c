#pragma once

#include "data/http/endpoints.h"
#include "platform/services.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace veyra::dev {

struct DevOptions {
    Endpoints endpoints;
    QString dataDir;
    std::optional<QString> clientFile; // a Google client file to import when the directory has none
    std::shared_ptr<Notifications> notifications; // the platform's service; none: notifications off
};

// Imports the client file into the data directory unless it already holds a client.
QCoro::Task<> prepareDataDir(DevOptions options);

// One refresh without a window: start the controller, sign in when there is no token yet,
// and wait for the refresh. The notifications service is ready before the refresh starts,
// and every notification of the refresh has been handed to it when this ends. Prints one line and gives the
// exit code (0 when this run wrote "snapshot.json").
QCoro::Task<int> refreshOnce(DevOptions options, std::function<void(const QString&)> out);

} // namespace veyra::dev
