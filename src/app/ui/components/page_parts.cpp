#include "ui/components/page_parts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace veyra::parts {

QLabel* plainLine(const QString& text) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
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

QWidget* column(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        if (w) layout->addWidget(w);
    return box;
}

QWidget* row(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return box;
}

} // namespace veyra::parts
