#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace veyra {

// What a painted component tells a screen reader: its role, name, value and description.
// Widgets that call this are read through one accessible interface that answers from these.
void setAccessible(QWidget* widget, QAccessible::Role role, const QString& name, const QString& value = {},
                   const QString& description = {});

} // namespace veyra
