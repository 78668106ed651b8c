#pragma once

#include "data/local_files.h"
#include "state/dashboard_state.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>

namespace veyra {

// The one controller: owns the state, replaces it as a whole and announces each new one.
class DashboardCubit : public QObject {
    Q_OBJECT
public:
    DashboardCubit(std::shared_ptr<LocalFiles> files, QString version, QObject* parent = nullptr);

    const DashboardState& state() const { return state_; }
    QCoro::Task<> start();

Q_SIGNALS:
    void stateChanged(const veyra::DashboardState& state);

protected:
    void emitState(DashboardState next);

private:
    std::shared_ptr<LocalFiles> files_;
    QString version_;
    DashboardState state_;
};

} // namespace veyra
