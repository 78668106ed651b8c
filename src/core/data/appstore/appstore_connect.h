#pragma once

#include "data/appstore/appstore_api.h"
#include "data/store/settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace veyra {

// Tries a key the user entered: reads the ".p8" and lists the account's apps with it.
// Absent when App Store Connect accepted it, else the message for the user. The API made
// for the test is dropped (its client closed) before this completes.
QCoro::Task<std::optional<QString>> checkAppStoreKey(AppStoreApiFactory factory, AscCredentials key);

// Publishes a response to an App Store review over an API made for this one reply.
QCoro::Task<> replyOnAppStore(AppStoreApiFactory factory, AscCredentials key, QString reviewId, QString text);

} // namespace veyra
