#pragma once

#include "data/model/models.h"
#include "data/refresh/alerts.h"

#include <vector>

namespace veyra {

// The Play changes of one app between two refreshes, in this order: a staged rollout whose
// share changed or that halted, a version whose user-perceived crash or ANR rate of the newest
// 7 days crossed Play's threshold while the app's did not, and a daily average rating of the
// 28 days before the refresh that fell 0.2 or more below the 28 days before them (each once,
// when it starts). `title` is the app's; the alerts carry no app id yet.
std::vector<Alert> playAlerts(const QString& title, const AppData& was, const AppData& now, DateTime wasAt,
                              DateTime nowAt);

} // namespace veyra
