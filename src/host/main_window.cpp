#include "main_window.h"

#include "main.h"
#include "plugins/register_plugins.h"
#include "ui/style/metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace veyra::host {

std::optional<QRect> MainWindow::initialGeometry(QScreen* primary, const QList<QScreen*>& screens) {
    QScreen* screen = primary ? primary : (screens.isEmpty() ? nullptr : screens.first());
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    target_ = initialGeometry(QGuiApplication::primaryScreen(), QGuiApplication::screens());
    if (target_) setGeometry(*target_);
    setMinimumSize(style::windowMinimum);
    RegisterGeneratedPlugins(platform_);
    veyra::main(this, platform_);
}

void MainWindow::showEvent(QShowEvent* event) {
    // The frame (title bar, borders) is known only now: fit the whole window, not just
    // its inside, into the usable area.
    if (target_) {
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        const QRect inner = target_->marginsRemoved(frame);
        target_.reset();
        setGeometry(inner);
    }
    QMainWindow::showEvent(event);
}

} // namespace veyra::host
