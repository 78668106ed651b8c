#include "data/refresh/status_derivation.h"

#include <algorithm>

namespace veyra {

AppStatus deriveStatus(Listed listed, std::optional<AppStatus> previous,
                       const std::vector<TrackRelease>* releases, bool suspended) {
    if (listed == Listed::yes) return AppStatus::live;
    if (suspended) return AppStatus::removed;
    if (listed == Listed::no) {
        if (previous == AppStatus::live || previous == AppStatus::removed) return AppStatus::removed;
        if (releases) {
            const auto& r = *releases;
            if (std::any_of(r.begin(), r.end(),
                            [](const auto& x) { return x.isProduction() && x.isSubmitted(); }))
                return AppStatus::pending;
            if (std::any_of(r.begin(), r.end(), [](const auto& x) { return x.isSubmitted(); }))
                return AppStatus::testing;
            return AppStatus::draft;
        }
    }
    return previous.value_or(AppStatus::unknown);
}

} // namespace veyra
