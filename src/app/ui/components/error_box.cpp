#include "ui/components/error_box.h"

#include "ui/style/tokens.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace veyra {

ErrorBox::ErrorBox(QString message, QWidget* parent) : QFrame(parent), label_(new QLabel(this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(style::space::m, style::space::m, style::space::m, style::space::m);
    box->addWidget(label_);
    // Error texts come from outside: plain text, selectable to copy.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setFont(style::font(style::type::body));
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, style::color::bad);
    p.setColor(QPalette::Text, style::color::bad);
    label_->setPalette(p);
    setData(message);
}

void ErrorBox::setData(const QString& message) {
    label_->setText(message);
    label_->setAccessibleName(message);
}

QString ErrorBox::message() const {
    return label_->text();
}

void ErrorBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(style::color::alpha(style::color::bad, 0.4), 1));
    p.setBrush(style::color::alpha(style::color::bad, 0.1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style::radius::control,
                      style::radius::control);
}

} // namespace veyra
