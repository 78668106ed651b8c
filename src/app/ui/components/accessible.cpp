#include "ui/components/accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>
#include <algorithm>

namespace veyra {

namespace {

constexpr const char* roleKey = "veyraA11yRole";
constexpr const char* valueKey = "veyraA11yValue";
constexpr const char* actionsName = "veyraA11yActions";

// Holds a widget's extra actions as a child, so they live and die with it.
class ActionHolder : public QObject {
public:
    explicit ActionHolder(QWidget* parent) : QObject(parent) { setObjectName(QLatin1String(actionsName)); }
    std::vector<AccessibleAction> actions;
};

const ActionHolder* holderOf(const QWidget* w) {
    return w->findChild<const ActionHolder*>(QLatin1String(actionsName), Qt::FindDirectChildrenOnly);
}

// A painted component: its value is read-only text, as a label's would be.
class ComponentAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ComponentAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QString value() const { return widget()->property(valueKey).toString(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface && !value().isEmpty())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return value();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (const ActionHolder* h = holderOf(widget()))
            for (const AccessibleAction& a : h->actions)
                names << a.name;
        return names;
    }
    void doAction(const QString& name) override {
        if (const ActionHolder* h = holderOf(widget()))
            for (const AccessibleAction& a : h->actions)
                if (a.name == name) {
                    a.run();
                    return;
                }
        QAccessibleWidget::doAction(name);
    }

    // Read-only text: no selection, the caret at the start.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString v = value();
        start = std::clamp(start, 0, int(v.size()));
        end = end < 0 ? int(v.size()) : std::clamp(end, start, int(v.size()));
        return v.mid(start, end - start);
    }
    int characterCount() const override { return int(value().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = offset < 0 ? 0 : characterCount();
        return {};
    }
};

// One of several exclusive choices drawn as a push button: read as a radio button.
class ChoiceAccessible : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(QAbstractButton* b, QAccessible::Role role) : QAccessibleWidget(b, role) {}
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) return button()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        if (role() == QAccessible::PageTab || role() == QAccessible::Link) s.selected = s.checked;
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    const QVariant role = w->property(roleKey);
    if (!role.isValid()) return nullptr;
    const auto r = QAccessible::Role(role.toInt());
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        if (r == QAccessible::RadioButton || r == QAccessible::PageTab || r == QAccessible::Link)
            return new ChoiceAccessible(b, r);
    return new ComponentAccessible(w, r);
}

// An interface made before the role was set (a name or text set first makes one when a screen
// reader listens) is dropped, so the next query makes this one.
void install(QWidget* widget) {
    // The factory installed last is asked first: installed once QApplication has installed the
    // one for Qt's own widgets, it reads a push button as a radio button.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<ComponentAccessible*>(made) && !dynamic_cast<ChoiceAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void setAccessible(QWidget* widget, QAccessible::Role role, const QString& name, const QString& value,
                   const QString& description) {
    widget->setProperty(roleKey, int(role));
    widget->setProperty(valueKey, value);
    install(widget);
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

void setChoiceRole(QAbstractButton* button, QAccessible::Role role) {
    button->setProperty(roleKey, int(role));
    install(button);
}

void setAccessibleActions(QWidget* widget, std::vector<AccessibleAction> actions) {
    auto* holder = const_cast<ActionHolder*>(holderOf(widget));
    if (!holder) holder = new ActionHolder(widget);
    holder->actions = std::move(actions);
}

QString accessibleValue(QAccessibleInterface* node) {
    if (!node) return {};
    if (QAccessibleTextInterface* text = node->textInterface()) return text->text(0, text->characterCount());
    if (QAccessibleValueInterface* value = node->valueInterface()) return value->currentValue().toString();
    return {};
}

} // namespace veyra
