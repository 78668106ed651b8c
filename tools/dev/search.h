#pragma once

#include "headless.h"

#include <QString>
#include <optional>
#include <vector>

namespace veyra::dev {

struct SearchOptions {
    QString dataDir;
    QString text;
    std::vector<int> stars;
    std::optional<QString> appId;
    int limit = 50;
};
// Prints the kept reviews that match as JSON lines {"app", "review", "stars", "time", "text"},
// newest first, from the directory's history (made from its cached snapshot when there is none
// yet). 0 on success, else 1 with the reason said.
QCoro::Task<int> searchOnce(SearchOptions options, Say out, Say error);

} // namespace veyra::dev
