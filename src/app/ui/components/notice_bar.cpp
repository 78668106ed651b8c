#include "ui/components/notice_bar.h"

#include "ui/style/tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace veyra {

NoticeBar::NoticeBar(QWidget* parent) : QWidget(parent), text_(new QLabel), action_(new QPushButton) {
    setObjectName(QStringLiteral("noticeBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style::space::l, style::space::s, style::space::l, style::space::s);
    row->setSpacing(style::space::m);
    text_->setObjectName(QStringLiteral("noticeText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFont(style::font(style::type::body));
    row->addWidget(text_, 1);
    action_->setObjectName(QStringLiteral("noticeAction"));
    action_->setCursor(Qt::PointingHandCursor);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    connect(action_, &QPushButton::clicked, this, &NoticeBar::actionClicked);
    setAccessibleName(QString());
    hide();
}

void NoticeBar::setData(NoticeBarData data) {
    if (data == data_ && isVisibleTo(parentWidget()) == !data.text.isEmpty()) return;
    data_ = std::move(data);
    text_->setText(data_.text);
    QPalette p = text_->palette();
    p.setColor(QPalette::WindowText,
               data_.tone == NoticeBarData::error ? style::color::bad : style::color::warn);
    text_->setPalette(p);
    action_->setText(data_.action);
    action_->setAccessibleName(data_.action);
    action_->setVisible(!data_.action.isEmpty());
    action_->setEnabled(data_.actionEnabled);
    setAccessibleName(data_.text);
    setVisible(!data_.text.isEmpty());
    update();
}

void NoticeBar::paintEvent(QPaintEvent*) {
    const QColor tone = data_.tone == NoticeBarData::error ? style::color::bad : style::color::warn;
    QPainter p(this);
    p.fillRect(rect(), style::color::alpha(tone, 0.12));
    p.fillRect(QRect(0, height() - 1, width(), 1), style::color::alpha(tone, 0.4));
}

} // namespace veyra
