#include "ui/style/focus_ring.h"

#include "ui/style/tokens.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <algorithm>

namespace veyra::style {

namespace {
const auto ringName = QStringLiteral("focusRing");
constexpr int ringWidth = 2;
constexpr int ringGap = 1; // between the control's edge and the ring
} // namespace

// Watches focus for the whole application and moves each window's ring.
class FocusWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A click on the control that already has focus moves nothing, but the mouse is in use.
        if (event->type() == QEvent::MouseButtonPress) keyboard_ = false;
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->isWindow() || widget->objectName() == ringName) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (event->type() == QEvent::FocusIn) {
            // A control hidden or disabled while it has focus hands it on as if Tab were
            // pressed: that move is nobody's, and keeps the way focus last moved.
            if (handedOn_)
                handedOn_ = false;
            else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason)
                keyboard_ = true;
            else if (reason == Qt::MouseFocusReason)
                keyboard_ = false;
            FocusRing::ensure(widget->window())->follow(keyboard_ ? widget : nullptr);
        } else {
            // The focus-out comes first, to the control losing focus.
            handedOn_ = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
                        (!widget->isVisible() || !widget->isEnabled());
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
            FocusRing* ring = FocusRing::of(widget->window());
            if (ring && ring->target() == widget) ring->follow(nullptr);
        }
        return false;
    }

private:
    bool keyboard_ = false; // the last move of focus came from the keyboard
    bool handedOn_ = false; // the focus is leaving a control that went away
};

void FocusRing::install(QApplication& app) {
    const QString name = QStringLiteral("focusWatch");
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* watch = new FocusWatch(&app);
    watch->setObjectName(name);
    app.installEventFilter(watch);
}

FocusRing* FocusRing::of(const QWidget* window) {
    return window ? window->findChild<FocusRing*>(ringName, Qt::FindDirectChildrenOnly) : nullptr;
}

FocusRing* FocusRing::ensure(QWidget* window) {
    if (FocusRing* ring = of(window)) return ring;
    return new FocusRing(window);
}

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName(ringName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRing::follow(QWidget* target) {
    unwatch();
    target_ = target;
    if (!target) {
        hide();
        return;
    }
    // Moving or resizing the control or any area around it (a scroll moves the content) moves the ring.
    for (QWidget* w = target; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.emplace_back(w);
    }
    place();
}

void FocusRing::unwatch() {
    for (const QPointer<QWidget>& w : watched_)
        if (w) w->removeEventFilter(this);
    watched_.clear();
}

void FocusRing::place() {
    QWidget* window = parentWidget();
    if (!target_ || !target_->isVisibleTo(window)) {
        hide();
        return;
    }
    const int out = ringWidth + ringGap;
    QRect ring(target_->mapTo(window, QPoint(0, 0)), target_->size());
    ring.adjust(-out, -out, out, out);
    // Kept inside every area that clips the control: drawn on its edge where there is no room.
    for (QWidget* w = target_->parentWidget(); w && w != window; w = w->parentWidget())
        ring &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    ring &= window->rect();
    if (ring.width() <= 2 * ringWidth || ring.height() <= 2 * ringWidth) {
        hide();
        return;
    }
    setGeometry(ring);
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == target_) follow(target_.data()); // the areas around it changed
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == target_ || std::any_of(watched_.begin(), watched_.end(),
                                              [&](const QPointer<QWidget>& w) { return w == watched; }))
            place();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color::focus, ringWidth));
    p.setBrush(Qt::NoBrush);
    const qreal half = ringWidth / 2.0;
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius::control, radius::control);
}

} // namespace veyra::style
