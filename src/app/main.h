#pragma once

#include "platform/services.h"

class QMainWindow;

namespace veyra {

// The application entry: runs in the host's window once it exists. Returns at once;
// the views go on running in the event loop.
void main(QMainWindow* window, const PlatformRegistry& platform);

} // namespace veyra
