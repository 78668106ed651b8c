#include "ui/components/panel.h"

#include "ui/style/tokens.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace veyra {

Panel::Panel(QWidget* child, std::optional<QString> title, QWidget* trailing, int padding, QWidget* parent)
    : QWidget(parent), grid_(new QGridLayout(this)), titleLabel_(new QLabel(this)) {
    grid_->setHorizontalSpacing(style::space::s);
    grid_->setVerticalSpacing(style::space::m);
    grid_->setColumnStretch(0, 1);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setProperty("muted", true);
    QFont f = style::font(style::type::body, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    titleLabel_->setFont(f);
    QPalette p = titleLabel_->palette();
    p.setColor(QPalette::WindowText, style::color::muted);
    titleLabel_->setPalette(p);
    setPadding(padding);
    setTitle(std::move(title));
    setTrailing(trailing);
    setChild(child);
}

void Panel::setChild(QWidget* child) {
    if (child == child_) return;
    delete child_;
    child_ = child;
    relayout();
}

void Panel::setTitle(std::optional<QString> title) {
    title_ = std::move(title);
    titleLabel_->setText(title_.value_or(QString()));
    titleLabel_->setAccessibleName(title_.value_or(QString()));
    relayout();
}

void Panel::setTrailing(QWidget* trailing) {
    if (trailing == trailing_) return;
    delete trailing_;
    trailing_ = trailing;
    relayout();
}

void Panel::setPadding(int padding) {
    grid_->setContentsMargins(padding, padding, padding, padding);
}

void Panel::relayout() {
    for (QWidget* w : {static_cast<QWidget*>(titleLabel_), trailing_, child_})
        if (w) grid_->removeWidget(w);
    const bool header = title_.has_value();
    titleLabel_->setVisible(header);
    if (header) {
        grid_->addWidget(titleLabel_, 0, 0);
        if (trailing_) grid_->addWidget(trailing_, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (trailing_) trailing_->setVisible(header);
    if (child_) grid_->addWidget(child_, header ? 1 : 0, 0, 1, 2);
}

void Panel::setTint(std::optional<QColor> tint) {
    tint_ = tint;
    update();
}

void Panel::paintCard(QPainter& painter, const QRectF& rect, std::optional<QColor> tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1-pixel border lands on whole pixels.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tint ? style::color::alpha(*tint, 0.4) : style::color::border, 1));
    painter.setBrush(tint ? style::color::mix(style::color::panel, *tint, 0.08) : style::color::panel);
    painter.drawRoundedRect(r, style::radius::card, style::radius::card);
    painter.restore();
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCard(p, rect(), tint_);
}

} // namespace veyra
