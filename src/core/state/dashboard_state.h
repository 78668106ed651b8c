#pragma once

#include "data/model/models.h"
#include "data/refresh/update_check.h"
#include "data/store/settings.h"

#include <QMetaType>
#include <QString>
#include <optional>

namespace veyra {

enum class Phase { starting, needsClient, needsSignIn, signingIn, ready };

QString phaseName(Phase phase);

// How far a running refresh is: apps done of the apps listed so far (0 of 0 before a list).
struct RefreshCount {
    int done = 0;
    int total = 0;
    friend bool operator==(const RefreshCount&, const RefreshCount&) = default;
};

// The controller's whole state; replaced as a whole, never changed in place.
struct DashboardState {
    Phase phase = Phase::starting;
    SnapshotPtr snapshot; // null until a cached or fetched snapshot exists
    bool refreshing = false;
    RefreshCount progress;          // of the running refresh
    std::optional<QString> message; // the last failure for the user
    Settings settings;
    std::optional<UpdateInfo> update;
    bool hasAppStore = false;
    bool notificationsAvailable = true; // false once the system's service was found missing
    // A damaged "settings.json" was kept aside under this name before a change replaced it.
    std::optional<QString> settingsKeptAside;

    // The values to replace; what is left absent keeps its old value, so a snapshot or an
    // update once set stays. `clearMessage` drops the message whatever `message` says.
    struct Changes {
        std::optional<Phase> phase;
        SnapshotPtr snapshot;
        std::optional<bool> refreshing;
        std::optional<RefreshCount> progress;
        std::optional<QString> message;
        bool clearMessage = false;
        std::optional<Settings> settings;
        std::optional<UpdateInfo> update;
        std::optional<bool> hasAppStore;
        std::optional<bool> notificationsAvailable;
        std::optional<QString> settingsKeptAside;
    };
    // state.copyWith({.phase = Phase::ready, .clearMessage = true})
    DashboardState copyWith(Changes c) const;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::DashboardState)
