#pragma once

#include "data/model/models.h"

#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace veyra {

// One change worth a system notification.
struct Alert {
    QString title;
    QString body;
    std::optional<QString> appId; // absent for the summary

    QString text() const { return title + QStringLiteral(" — ") + body; }
    friend bool operator==(const Alert&, const Alert&) = default;
};

// Play's bad-behaviour thresholds (fractions of 1).
inline constexpr double crashThreshold = 0.0109;
inline constexpr double anrThreshold = 0.0047;

using StatusLabeller = std::function<QString(AppStatus)>;

// The changes between two snapshots, app by app in the order of `after`, and within an
// app: status, new reviews, crash crossing, ANR crossing, then the Play ones (play_alerts.h). Texts in the
// current language.
std::vector<Alert> diffSnapshots(const Snapshot& before, const Snapshot& after, const StatusLabeller& label);
// The reviews each app of both snapshots has in `after` and not in `before` (by id). The part
// of the diff that walks every stored review; it reads only the two snapshots, so it may run on
// a worker.
using NewReviews = std::unordered_map<Text, std::vector<Review>>;
NewReviews newReviews(const Snapshot& before, const Snapshot& after);
// diffSnapshots with the new reviews already found.
std::vector<Alert> diffSnapshots(const Snapshot& before, const Snapshot& after, const StatusLabeller& label,
                                 const NewReviews& fresh);

// The users-weighted rate of the newest 7 days, or nothing without a weighted value.
std::optional<double> recentRate(const List<VitalsDay>& days,
                                 const std::function<std::optional<double>(const VitalsDay&)>& select);

} // namespace veyra
