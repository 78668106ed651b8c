#pragma once

#include "data/http/endpoints.h"
#include "platform/services.h"
#include "ui/shell/shell.h"

namespace veyra::app_page {

// The store hosts "Open in store" uses (production unless the program was started against
// other endpoints).
void setStoreEndpoints(const Endpoints& endpoints);
const Endpoints& storeEndpoints();

// How the shell makes and feeds an AppPage in its slot.
Shell::AppPageHooks shellHooks(Controller* controller, PlatformRegistry platform);

} // namespace veyra::app_page
