#include "ui/components/toast.h"

#include "ui/components/accessible.h"
#include "ui/style/tokens.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace veyra {

namespace {
constexpr int maxWidth = 560;
constexpr int bottomGap = 32;
QFont toastFont() {
    return style::font(style::type::body);
}
} // namespace

ToastArea::ToastArea(QWidget* window)
    : QWidget(window), timer_(new QTimer(this)), button_(new QPushButton(this)) {
    setObjectName(QStringLiteral("toastArea"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ToastArea::next);
    button_->setObjectName(QStringLiteral("toastAction"));
    button_->setFlat(true);
    button_->setProperty("link", true);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(toastFont());
    button_->hide();
    connect(button_, &QPushButton::clicked, this, &ToastArea::runAction);
    window->installEventFilter(this);
    setAccessible(this, QAccessible::AlertMessage, QString());
    hide();
}

void ToastArea::show(const QString& text, int ms, std::optional<ToastAction> action) {
    queue_.enqueue({text, ms, std::move(action)});
    if (!timer_->isActive() && current_.isEmpty()) next();
}

void ToastArea::next() {
    timer_->stop();
    remainingMs_ = 0;
    if (queue_.isEmpty()) {
        current_.clear();
        action_.reset();
        button_->hide();
        hide();
        return;
    }
    Item item = queue_.dequeue();
    current_ = item.text;
    action_ = std::move(item.action);
    // Only a message with something to click takes the mouse; the rest never block the window.
    setAttribute(Qt::WA_TransparentForMouseEvents, !action_);
    button_->setVisible(bool(action_));
    if (action_) {
        button_->setText(action_->label);
        button_->setAccessibleName(action_->label);
    }
    setAccessible(this, QAccessible::AlertMessage, current_);
    place();
    raise();
    QWidget::show();
    update();
    timer_->start(item.ms);
}

void ToastArea::runAction() {
    if (!action_) return;
    const std::function<void()> run = action_->run;
    next();
    if (run) run();
}

// The box at the bottom centre: the text, then the button when there is one.
void ToastArea::place() {
    QWidget* window = parentWidget();
    const QFontMetrics fm(toastFont());
    const int buttonWidth = action_ ? button_->sizeHint().width() + style::space::m : 0;
    const int buttonHeight = action_ ? button_->sizeHint().height() : 0;
    const int room = std::min(maxWidth, window->width() - 2 * style::space::xl) - 2 * style::space::l;
    // A pixel more than the advance: eliding measures in fractions and would cut a text that fits.
    const int textWidth = std::min(fm.horizontalAdvance(current_) + 1, std::max(0, room - buttonWidth));
    const int w = textWidth + buttonWidth + 2 * style::space::l;
    const int h = std::max(fm.height(), buttonHeight) + 2 * style::space::m;
    setGeometry((window->width() - w) / 2, window->height() - bottomGap - h, w, h);
    if (action_) {
        const QSize b = button_->sizeHint();
        button_->setGeometry(w - style::space::l - b.width(), (h - b.height()) / 2, b.width(), b.height());
    }
}

ToastArea* ToastArea::of(const QWidget* w) {
    if (!w) return nullptr;
    return w->window()->findChild<ToastArea*>(QStringLiteral("toastArea"));
}

bool ToastArea::post(const QWidget* w, const QString& text, int ms, std::optional<ToastAction> action) {
    ToastArea* area = of(w);
    if (!area) return false;
    area->show(text, ms, std::move(action));
    return true;
}

bool ToastArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !current_.isEmpty()) {
        place();
        raise();
    }
    return false;
}

// A message with a button waits while the pointer is on it.
void ToastArea::enterEvent(QEnterEvent*) {
    if (!action_ || !timer_->isActive()) return;
    remainingMs_ = timer_->remainingTime();
    timer_->stop();
}

void ToastArea::leaveEvent(QEvent*) {
    if (!action_ || timer_->isActive() || current_.isEmpty()) return;
    timer_->start(std::max(remainingMs_, shortMs));
}

void ToastArea::paintEvent(QPaintEvent*) {
    if (current_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = toastFont();
    const QFontMetrics fm(f);
    const int buttonWidth = action_ ? button_->width() + style::space::m : 0;
    const QRect textBox = rect().adjusted(style::space::l, 0, -style::space::l - buttonWidth, 0);
    const QString text = fm.elidedText(current_, Qt::ElideMiddle, std::max(0, textBox.width()));
    p.setPen(QPen(style::color::border, 1));
    p.setBrush(style::color::raised);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, style::radius::control, style::radius::control);
    p.setFont(f);
    p.setPen(style::color::text);
    p.drawText(textBox, Qt::AlignVCenter | (action_ ? Qt::AlignLeft : Qt::AlignHCenter), text);
}

} // namespace veyra
