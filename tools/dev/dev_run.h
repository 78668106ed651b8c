#pragma once

#include "data/http/endpoints.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace veyra::dev {

struct DevOptions {
    Endpoints endpoints;
    QString dataDir;
    std::optional<QString> clientFile; // a Google client file to import when the directory has none
};

// Imports the client file into the data directory unless it already holds a client.
QCoro::Task<> prepareDataDir(DevOptions options);

// One refresh without a window: start the controller, sign in when there is no token yet,
// and wait for the refresh. Prints one line and gives the exit code (0 when this run wrote
// "snapshot.json").
QCoro::Task<int> refreshOnce(DevOptions options, std::function<void(const QString&)> out);

} // namespace veyra::dev
