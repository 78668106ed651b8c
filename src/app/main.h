#pragma once

#include "data/http/endpoints.h"
#include "platform/services.h"

#include <QString>
#include <memory>

class QMainWindow;
class QObject;

namespace veyra {

class DashboardCubit;
class LocalFiles;

// The application entry: runs in the host's window once it exists. Returns at once;
// the views go on running in the event loop.
void main(QMainWindow* window, const PlatformRegistry& platform);

// The same against other service addresses and another data directory (an empty one is
// the per-user directory). For developer tools; the shipped host always calls `main`.
void mainWith(QMainWindow* window, const PlatformRegistry& platform, Endpoints endpoints, QString dataDir);

// The controller wired to the file store, the platform services and the endpoints, as the
// entry makes it; developer tools also run it without a window.
DashboardCubit* createController(std::shared_ptr<LocalFiles> files, const PlatformRegistry& platform,
                                 const Endpoints& endpoints, QObject* parent);

} // namespace veyra
