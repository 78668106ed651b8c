#pragma once

#include "data/refresh/notifier.h"
#include "data/repository.h"
#include "data/store/local_files.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "state/dashboard_cubit.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace veyra::test {

// The real controller over a temporary data folder, fake sign-in, in-memory sources and a
// recording notification service; every state it announces is kept in `states`.
struct ControllerRig {
    QTemporaryDir dir;
    std::shared_ptr<LocalFiles> files = await(LocalFiles::openAt(dir.path()));
    std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
    std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
    std::shared_ptr<FakeNotifications> service = std::make_shared<FakeNotifications>();
    std::shared_ptr<Repository> repository =
        std::make_shared<Repository>(files, std::make_shared<FakeSources>(world));
    std::unique_ptr<DashboardCubit> cubit;
    std::vector<DashboardState> states;

    ControllerRig() { repository->setWait(noWait); }

    // Makes the controller; without a plain client of its own the update check reaches nothing.
    DashboardCubit& make(DashboardCubit::Options options = {}) {
        if (!options.plainClient) options.plainClient = [] { return std::make_unique<DeadClient>(); };
        cubit = std::make_unique<DashboardCubit>(auth, repository, std::make_shared<SystemNotifier>(service),
                                                 QStringLiteral("1.0.0"), std::move(options));
        QObject::connect(cubit.get(), &DashboardCubit::stateChanged,
                         [this](const DashboardState& s) { states.push_back(s); });
        return *cubit;
    }
    void cache(const Snapshot& s) { await(files->writeUtf8(QStringLiteral("snapshot.json"), s.toJson())); }
    // The phases the views saw, without repeats.
    QString phases() const {
        QStringList names{phaseName(Phase::starting)};
        for (const auto& s : states)
            if (names.back() != phaseName(s.phase)) names << phaseName(s.phase);
        return names.join(QLatin1Char(','));
    }
    Settings storedSettings() { return await(repository->settings()); }
};

} // namespace veyra::test
