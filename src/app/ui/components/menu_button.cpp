#include "ui/components/menu_button.h"

#include "ui/style/icons.h"
#include "ui/style/metrics.h"
#include "ui/style/tokens.h"

#include <QAction>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace veyra {

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent) {
    setProperty("menuButton", true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setCursor(Qt::PointingHandCursor);
}

void MenuButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    const auto& m = style::menuButton;
    const QRect arrow(width() - m.arrowRight - m.arrow, (height() - m.arrow) / 2, m.arrow, m.arrow);
    QPainter p(this);
    style::icons::paint(p, QRectF(arrow), QString::fromLatin1(style::icons::expandMore),
                        isEnabled() ? style::color::text : style::color::muted);
}

void CheckMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (option->checkType == QStyleOptionMenuItem::NotCheckable) return;
    // The style's own check would sit on the icon; the mark goes where shortcuts go instead.
    const bool checked = option->checked;
    option->checkType = QStyleOptionMenuItem::NotCheckable;
    option->checked = false;
    option->text += QStringLiteral("\t") + (checked ? QStringLiteral("\u2713") : QStringLiteral("\u2003"));
}

} // namespace veyra
