#pragma once

#include <QMenu>
#include <QToolButton>

namespace veyra {

// A button that opens its menu at once, with a drop-down arrow at its right (the look's
// `menuButton`, which leaves room for the arrow).
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A menu whose checked entries carry a check mark at their right, so an entry keeps its own icon
// at the left and the current choice still shows.
class CheckMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace veyra
