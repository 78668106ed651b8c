#include "ui/components/page_parts.h"

#include "data/refresh/friendly_error.h"
#include "ui/style/tokens.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra::parts {

QLabel* plainLine(const QString& text) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* label(const QString& text) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QLabel* styled(const QString& text, const QFont& font, const QColor& colour, bool wrap) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

QLabel* title(const QString& text) {
    QLabel* l = label(text);
    QFont f = l->font();
    f.setPixelSize(style::type::body * 2);
    f.setWeight(QFont::Bold);
    l->setFont(f);
    return l;
}

QLabel* muted(const QString& text) {
    QLabel* l = label(text);
    l->setProperty("muted", true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, style::color::muted);
    l->setPalette(p);
    return l;
}

QLabel* errorLabel() {
    QLabel* l = label(QString());
    l->setObjectName(QStringLiteral("message"));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, style::color::bad);
    l->setPalette(p);
    l->hide();
    return l;
}

void showError(QLabel* label, const std::optional<QString>& message) {
    label->setText(message.value_or(QString()));
    label->setVisible(message && !message->isEmpty());
}

MessageLine::MessageLine() : label_(errorLabel()) {}

void MessageLine::follow(const std::optional<QString>& stateMessage) {
    if (stateMessage != state_) own_.reset();
    state_ = stateMessage;
    show();
}

void MessageLine::fail(QString text) {
    own_ = std::move(text);
    show();
}

void MessageLine::clearOwn() {
    own_.reset();
    show();
}

void MessageLine::show() {
    showError(label_, own_ ? own_ : state_);
}

QPushButton* linkButton(const QString& text) {
    auto* b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The program's stylesheet frames every push button; a link has no frame.
    b->setProperty("link", true);
    return b;
}

void tabToChecked(QButtonGroup* group) {
    QAbstractButton* checked = group->checkedButton();
    if (!checked) return;
    for (QAbstractButton* b : group->buttons())
        b->setFocusPolicy(b == checked ? Qt::FocusPolicy(b->focusPolicy() | Qt::TabFocus)
                                       : Qt::FocusPolicy(b->focusPolicy() & ~Qt::TabFocus));
}

QProgressBar* busyBar(int width) {
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 6);
    return bar;
}

QVBoxLayout* centredColumn(QWidget* page, int maxWidth) {
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(style::space::m * 3, style::space::m * 3, style::space::m * 3,
                              style::space::m * 3);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style::space::m);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    return layout;
}

QCoro::Task<> runAction(QCoro::Task<> action, QPointer<QObject> owner, std::function<void(QString)> failed) {
    std::optional<QString> message;
    try {
        co_await action;
    } catch (const std::exception& e) {
        message = friendlyError(e);
    }
    if (message && owner) failed(*message);
}

} // namespace veyra::parts
