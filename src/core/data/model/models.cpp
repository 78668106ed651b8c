#include "data/model/models.h"

#include <array>

namespace veyra {

namespace {
constexpr std::array<std::string_view, 8> kStatusNames = {"live",    "pending", "rejected", "removed",
                                                          "testing", "draft",   "notLive",  "unknown"};
}

std::string_view appStatusName(AppStatus s) {
    return kStatusNames[std::size_t(s)];
}

std::optional<AppStatus> appStatusFromName(std::string_view name) {
    for (std::size_t i = 0; i < kStatusNames.size(); ++i)
        if (kStatusNames[i] == name) return AppStatus(i);
    return std::nullopt;
}

Text ErrorIssue::shortId() const {
    const std::string_view v = id.view();
    const auto slash = v.rfind('/');
    return slash == std::string_view::npos ? id : Text(v.substr(slash + 1));
}

} // namespace veyra
