#include "ui/components/toast.h"

#include "ui/components/accessible.h"
#include "ui/style/tokens.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace veyra {

namespace {
constexpr int maxWidth = 560;
constexpr int bottomGap = 32;
QFont toastFont() {
    return style::font(style::type::body);
}
} // namespace

ToastArea::ToastArea(QWidget* window) : QWidget(window), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("toastArea"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ToastArea::next);
    window->installEventFilter(this);
    setGeometry(window->rect());
    setAccessible(this, QAccessible::AlertMessage, QString());
    hide();
}

void ToastArea::show(const QString& text, int ms) {
    queue_.enqueue({text, ms});
    if (!timer_->isActive()) next();
}

void ToastArea::next() {
    if (queue_.isEmpty()) {
        current_.clear();
        hide();
        return;
    }
    const Item item = queue_.dequeue();
    current_ = item.text;
    setAccessible(this, QAccessible::AlertMessage, current_);
    setGeometry(parentWidget()->rect());
    raise();
    QWidget::show();
    update();
    timer_->start(item.ms);
}

ToastArea* ToastArea::of(const QWidget* w) {
    if (!w) return nullptr;
    return w->window()->findChild<ToastArea*>(QStringLiteral("toastArea"));
}

bool ToastArea::post(const QWidget* w, const QString& text, int ms) {
    ToastArea* area = of(w);
    if (!area) return false;
    area->show(text, ms);
    return true;
}

bool ToastArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return false;
}

void ToastArea::paintEvent(QPaintEvent*) {
    if (current_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = toastFont();
    const QFontMetrics fm(f);
    const int inner = std::min(maxWidth, width() - 2 * style::space::xl) - 2 * style::space::l;
    const QString text = fm.elidedText(current_, Qt::ElideMiddle, std::max(0, inner));
    const int w = fm.horizontalAdvance(text) + 2 * style::space::l;
    const int h = fm.height() + 2 * style::space::m;
    const QRectF box((width() - w) / 2.0, height() - bottomGap - h, w, h);
    p.setPen(QPen(style::color::border, 1));
    p.setBrush(style::color::raised);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), style::radius::control, style::radius::control);
    p.setFont(f);
    p.setPen(style::color::text);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace veyra
