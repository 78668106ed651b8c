#include "ui/veyra_app.h"

#include "state/controller.h"
#include "ui/root_view.h"
#include "ui/setup/setup_screen.h"

#include <QVBoxLayout>

namespace veyra {

QString VeyraApp::languageKey(const DashboardState& state) {
    return state.settings.language.toQString();
}

VeyraApp::VeyraApp(Controller* cubit, QWidget* parent) : VeyraApp(cubit, PlatformRegistry{}, Endpoints{}, parent) {}

VeyraApp::VeyraApp(Controller* cubit, PlatformRegistry platform, Endpoints endpoints, QWidget* parent)
    : QWidget(parent), cubit_(cubit), platform_(std::move(platform)), endpoints_(std::move(endpoints)),
      setup_(std::make_shared<SetupMemory>()), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QStringLiteral("Veyra"));
    key_ = languageKey(cubit_->state());
    rebuild();
    connect(cubit_, &Controller::stateChanged, this, [this](const DashboardState& state) {
        const QString key = languageKey(state);
        if (key == key_) return;
        key_ = key;
        rebuild();
    });
}

void VeyraApp::rebuild() {
    if (root_) {
        layout_->removeWidget(root_);
        root_->deleteLater();
    }
    root_ = new RootView(cubit_, platform_, endpoints_, setup_, this);
    layout_->addWidget(root_);
}

} // namespace veyra
