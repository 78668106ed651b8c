#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

namespace veyra {

// What a painted component tells a screen reader: its role, name, value and description.
// Widgets that call this are read through one accessible interface that answers from these;
// a non-empty value is exposed as read-only text (the text interface), which is what AT-SPI
// clients read, so the figure is reachable and not only a property of the widget.
void setAccessible(QWidget* widget, QAccessible::Role role, const QString& name, const QString& value = {},
                   const QString& description = {});

// A push button that is one of several exclusive choices, read as `role`: RadioButton (in a
// group), PageTab (a tab list) or Link; checked reads as checked (and selected for tabs/links).
// Call before the button is first shown.
void setChoiceRole(QAbstractButton* button, QAccessible::Role role = QAccessible::RadioButton);

// Named actions a painted component offers besides its press (as accessible actions).
// Each action is called with the widget; the names are shown to the user as they are.
struct AccessibleAction {
    QString name;
    std::function<void()> run;
};
void setAccessibleActions(QWidget* widget, std::vector<AccessibleAction> actions);

// The text a screen reader gets from an interface: its text interface's whole text, else its
// value interface's current value, else nothing.
QString accessibleValue(QAccessibleInterface* node);

} // namespace veyra
