#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

namespace veyra {

enum class Phase { starting, needsClient, needsSignIn, signingIn, ready };

QString phaseName(Phase phase);

// The controller's whole state; replaced as a whole, never changed in place.
struct DashboardState {
    Phase phase = Phase::starting;
    std::optional<QString> message;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::DashboardState)
