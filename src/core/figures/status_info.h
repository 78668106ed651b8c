#pragma once

#include "data/model/models.h"

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace veyra {

// How a status reads at a glance; the screens give each tone its colour (ui/style/tones.h).
enum class StatusTone { good, info, bad, warn, accent, muted };

// How a publishing status is shown everywhere: label, tone, icon and help.
struct StatusInfo {
    QString label;
    StatusTone tone;
    QString icon; // a Material Icons ligature name, e.g. "hourglass_empty"
    QString help;
};

// Made anew at each call, in the current language.
StatusInfo statusInfo(AppStatus status);
// statusInfo(status).label: the labeller of the alerts, the tables and the export.
QString statusLabel(AppStatus status);
// The help text for an App Store app.
QString iosStatusHelp(AppStatus status);
// "Production · 1.4.2 (57, 58) · rolling out"
QString releaseLabel(const TrackRelease& release);
// "rolling out to 20 %" / "halted at 20 %" for a staged release with its share; else nothing.
std::optional<QString> rolloutLabel(const TrackRelease& release);
// "Üretim" / "Production", ...; an unknown track as it is.
QString trackLabel(std::string_view track);
// production, beta, alpha, internal, then every other track.
int trackRank(std::string_view track);
// The newest release of each track (highest code; the later one on equal codes), in track order.
std::vector<TrackRelease> newestPerTrack(const List<TrackRelease>& releases);

} // namespace veyra
