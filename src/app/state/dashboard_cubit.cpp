#include "state/dashboard_cubit.h"

namespace veyra {

DashboardCubit::DashboardCubit(std::shared_ptr<LocalFiles> files, QString version, QObject* parent)
    : QObject(parent), files_(std::move(files)), version_(std::move(version)) {}

void DashboardCubit::emitState(DashboardState next) {
    state_ = std::move(next);
    Q_EMIT stateChanged(state_);
}

QCoro::Task<> DashboardCubit::start() {
    DashboardState next = state_;
    if (!co_await files_->exists(QStringLiteral("client.json"))) next.phase = Phase::needsClient;
    else if (!co_await files_->exists(QStringLiteral("token.json"))) next.phase = Phase::needsSignIn;
    else next.phase = Phase::ready;
    emitState(std::move(next));
}

} // namespace veyra
