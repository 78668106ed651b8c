#include "ui/components/empty_note.h"

#include "ui/components/accessible.h"
#include "ui/style/tokens.h"

#include <QFontMetrics>
#include <QPainter>

namespace veyra {

namespace {
constexpr int vpad = style::space::xl;
QFont noteFont() {
    return style::font(style::type::body);
}
// The text as its own lines give it, unwrapped: a note may hold a line break.
QSize naturalText(const QString& text) {
    return QFontMetrics(noteFont()).boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignHCenter, text).size();
}
} // namespace

EmptyNote::EmptyNote(QString text, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    text_ = QStringLiteral("\x01");
    setData(text);
}

void EmptyNote::setData(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessible(this, QAccessible::StaticText, text_);
    updateGeometry();
    update();
}

int EmptyNote::heightForWidth(int width) const {
    const QRect r = QFontMetrics(noteFont())
                        .boundingRect(QRect(0, 0, std::max(1, width), 100000),
                                      Qt::AlignHCenter | Qt::TextWordWrap, text_);
    return r.height() + 2 * vpad;
}

QSize EmptyNote::sizeHint() const {
    const QSize text = naturalText(text_);
    return {text.width() + 2 * style::space::l, text.height() + 2 * vpad};
}

QSize EmptyNote::minimumSizeHint() const {
    // Layouts that do not ask heightForWidth still keep every line.
    return {0, naturalText(text_).height() + 2 * vpad};
}

void EmptyNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(noteFont());
    p.setPen(style::color::muted);
    p.drawText(rect().adjusted(0, vpad, 0, -vpad), Qt::AlignCenter | Qt::TextWordWrap, text_);
}

} // namespace veyra
