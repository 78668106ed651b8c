#pragma once

#include "platform/services.h"
#include "state/dashboard_state.h"
#include "ui/shell/root_view.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace veyra {

class Controller;

// The root view. Everything below it is rebuilt from scratch when the language
// setting changes, so every text is produced again in the new language.
class VeyraApp : public QWidget {
    Q_OBJECT
public:
    explicit VeyraApp(Controller* cubit, QWidget* parent = nullptr);
    VeyraApp(Controller* cubit, PlatformRegistry platform, Endpoints endpoints = {},
             QWidget* parent = nullptr);
    RootView* root() const { return root_; }

    // Pushes the settings page over the shell; its back control, Escape, signing out and
    // changing the client close it again.
    void openSettings();
    void closeSettings();
    // Raises the window on the app's page (a clicked notification).
    void showApp(const QString& appId);

    // The stored language setting ("system", "tr", "en") that keys the tree.
    static QString languageKey(const DashboardState& state);

private:
    void rebuild();

    Controller* cubit_;
    PlatformRegistry platform_;
    Endpoints endpoints_;
    std::shared_ptr<SetupMemory> setup_; // outlives the rebuilds
    QStackedLayout* layout_;
    QPointer<RootView> root_;
    QString key_;
    QPointer<QWidget> settings_;
};

} // namespace veyra
