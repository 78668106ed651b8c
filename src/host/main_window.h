#pragma once

#include "platform/services.h"

#include <QMainWindow>
#include <optional>

class QScreen;

namespace veyra::host {

// The main window: fills the usable area of the primary screen, at least 1000 × 640,
// registers the platform services and runs the application in itself.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    const PlatformRegistry& platform() const { return platform_; }

    // The screen's usable area: the primary screen, else the first, else none.
    static std::optional<QRect> initialGeometry(QScreen* primary, const QList<QScreen*>& screens);

protected:
    void showEvent(QShowEvent* event) override;

private:
    PlatformRegistry platform_;
    std::optional<QRect> target_; // placed at the first show
};

} // namespace veyra::host
