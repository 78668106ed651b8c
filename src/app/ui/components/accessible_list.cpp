#include "ui/components/accessible_list.h"

#include "l10n.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QListView>
#include <QPointer>

namespace veyra {

namespace {

constexpr const char* holderName = "veyraAccessibleList";

// Lives as a child of the view: its actions and the items made so far (row -> interface id).
class ListHolder : public QObject {
public:
    explicit ListHolder(QListView* view) : QObject(view), view_(view) {
        setObjectName(QLatin1String(holderName));
    }
    ~ListHolder() override { forget(); }

    void watch(QAbstractItemModel* model) {
        forget();
        if (model_) disconnect(model_, nullptr, this, nullptr);
        model_ = model;
        if (!model) return;
        // Items stand for rows: when the rows change, they are made again.
        connect(model, &QAbstractItemModel::modelReset, this, &ListHolder::forget);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ListHolder::forget);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ListHolder::forget);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ListHolder::forget);
    }
    QAccessibleInterface* item(int row);
    void forget() {
        for (unsigned id : std::as_const(items_))
            QAccessible::deleteAccessibleInterface(id);
        items_.clear();
    }

    QPointer<QListView> view_;
    QPointer<QAbstractItemModel> model_;
    ListItemActions actions;

private:
    QHash<int, unsigned> items_;
};

ListHolder* holderOf(const QObject* view) {
    return view->findChild<ListHolder*>(QLatin1String(holderName), Qt::FindDirectChildrenOnly);
}

QString activateAction() {
    return t("Aç", "Open");
}

class ListItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ListItemAccessible(ListHolder* holder, int row) : holder_(holder), row_(row) {}

    QListView* view() const { return holder_ ? holder_->view_.data() : nullptr; }
    QModelIndex index() const {
        QListView* v = view();
        return v && v->model() ? v->model()->index(row_, v->modelColumn()) : QModelIndex();
    }
    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view() ? view()->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const QModelIndex i = index();
        if (!i.isValid()) return {};
        if (t == QAccessible::Name) {
            const QString name = i.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? i.data(Qt::DisplayRole).toString() : name;
        }
        if (t == QAccessible::Description) return i.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QModelIndex i = index();
        if (!i.isValid()) return {};
        const QRect r = view()->visualRect(i);
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const QModelIndex i = index();
        if (!i.isValid()) {
            s.invalid = true;
            return s;
        }
        QListView* v = view();
        s.focusable = true;
        const bool current = v->currentIndex() == i;
        s.focused = current && v->hasFocus();
        s.active = current;
        if (v->selectionMode() != QAbstractItemView::NoSelection) {
            s.selectable = true;
            s.selected = v->selectionModel() && v->selectionModel()->isSelected(i);
        }
        if (!v->visualRect(i).intersects(v->viewport()->rect())) s.offscreen = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid()) return {};
        if (!holder_->actions.names) return {activateAction()};
        return holder_->actions.names(row_);
    }
    void doAction(const QString& name) override {
        if (!actionNames().contains(name)) return;
        if (holder_->actions.run) {
            holder_->actions.run(row_, name);
        } else {
            QListView* v = view();
            v->setCurrentIndex(index());
            Q_EMIT v->activated(index());
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (!holder_ || !isValid()) return {};
        if (holder_->actions.key) {
            const QString key = holder_->actions.key(name);
            return key.isEmpty() ? QStringList() : QStringList{key};
        }
        return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
    }

private:
    QPointer<ListHolder> holder_;
    int row_;
};

QAccessibleInterface* ListHolder::item(int row) {
    auto found = items_.constFind(row);
    if (found != items_.constEnd()) return QAccessible::accessibleInterface(*found);
    auto* made = new ListItemAccessible(this, row);
    items_.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

// The list: its children are its rows, nothing else (scroll bars are reached by the keys).
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(QListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    QListView* view() const { return static_cast<QListView*>(widget()); }
    ListHolder* holder() const { return holderOf(view()); }

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        ListHolder* h = holder();
        if (!h || index < 0 || index >= childCount()) return nullptr;
        return h->item(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const ListItemAccessible*>(child);
        if (!item || !item->isValid() || item->view() != view()) return -1;
        return item->index().row();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* view = qobject_cast<QListView*>(object);
    return view && holderOf(view) ? new ListAccessible(view) : nullptr;
}

} // namespace

void setAccessibleList(QListView* view, ListItemActions actions) {
    // The factory installed last is asked first: after QApplication's, it wins over Qt's own.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    ListHolder* holder = holderOf(view);
    if (!holder) holder = new ListHolder(view);
    holder->actions = std::move(actions);
    holder->watch(view->model());
    // An interface made before (while the view was being built) is dropped for this one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
    if (made && !dynamic_cast<ListAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace veyra
