#include "ui/components/accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace veyra {

namespace {

constexpr const char* roleKey = "veyraA11yRole";
constexpr const char* valueKey = "veyraA11yValue";

class ComponentAccessible : public QAccessibleWidget {
public:
    ComponentAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return widget()->property(valueKey).toString();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    const QVariant role = w->property(roleKey);
    if (!role.isValid()) return nullptr;
    return new ComponentAccessible(w, QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessible(QWidget* widget, QAccessible::Role role, const QString& name, const QString& value,
                   const QString& description) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleKey, int(role));
    widget->setProperty(valueKey, value);
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

} // namespace veyra
