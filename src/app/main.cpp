#include "main.h"

#include <QMainWindow>

namespace veyra {

void main(QMainWindow* window, const PlatformRegistry& platform) {
    Q_UNUSED(window);
    Q_UNUSED(platform);
}

} // namespace veyra
