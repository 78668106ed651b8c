#pragma once

// The product's controller on the sandbox's files (English names), started, with its client
// imported: the next sign-in runs the first refresh.
#include "data/store/local_files.h"
#include "kit/await.h"
#include "main.h"
#include "sandbox/consent_opener.h"
#include "sandbox/sandbox.h"
#include "state/dashboard_cubit.h"

#include <QTemporaryDir>
#include <memory>

namespace veyra::bench {

inline std::unique_ptr<DashboardCubit> controllerFor(sandbox::Sandbox& sandbox, const QTemporaryDir& dir) {
    const auto files = test::await(LocalFiles::openAt(dir.filePath(QStringLiteral("data"))));
    QByteArray settings = sandbox.settingsJson();
    settings.replace("\"language\":\"system\"", "\"language\":\"en\"");
    test::await(files->writeUtf8(QStringLiteral("settings.json"), settings));
    test::await(files->writeUtf8(QStringLiteral("asc.json"), sandbox.ascJson(), Access::restricted));
    PlatformRegistry platform;
    platform.urlOpener =
        std::make_shared<sandbox::ConsentOpener>(sandbox.endpoints().oauthAuthorize, nullptr);
    std::unique_ptr<DashboardCubit> cubit(createController(files, platform, sandbox.endpoints(), nullptr));
    test::await(cubit->start());
    test::await(cubit->importClient(QString::fromUtf8(sandbox.clientJson())));
    return cubit;
}

} // namespace veyra::bench
