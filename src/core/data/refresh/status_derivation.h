#pragma once

#include "data/model/models.h"
#include "data/refresh/sources.h"

#include <optional>
#include <vector>

namespace veyra {

// The publishing status from what this run read. `listed` is unknown when the store page
// was not read; `releases` is null when neither this run nor the previous snapshot has any
// (an empty list is present and means a draft).
AppStatus deriveStatus(Listed listed, std::optional<AppStatus> previous,
                       const std::vector<TrackRelease>* releases, bool suspended);

} // namespace veyra
