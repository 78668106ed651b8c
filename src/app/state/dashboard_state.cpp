#include "state/dashboard_state.h"

namespace veyra {

QString phaseName(Phase phase) {
    switch (phase) {
    case Phase::starting: return QStringLiteral("starting");
    case Phase::needsClient: return QStringLiteral("needsClient");
    case Phase::needsSignIn: return QStringLiteral("needsSignIn");
    case Phase::signingIn: return QStringLiteral("signingIn");
    case Phase::ready: return QStringLiteral("ready");
    }
    return {};
}

} // namespace veyra
