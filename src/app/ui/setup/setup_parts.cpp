#include "ui/setup/setup_parts.h"

#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/components/page_parts.h"
#include "ui/components/panel.h"
#include "ui/components/toast.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra::setup {

namespace {

using namespace veyra::style;

constexpr qreal chipPadX = 6;
constexpr qreal chipPadY = 2;
constexpr qreal lineGap = 6;

// A square of `size` that paints one icon glyph on a tint of `colour`.
class IconTile : public QWidget {
public:
    IconTile(QString icon, QColor colour, int size, qreal tint)
        : icon_(std::move(icon)), colour_(colour), tint_(tint) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (tint_ > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(color::alpha(colour_, tint_));
            p.drawRoundedRect(rect(), radius::control, radius::control);
        }
        const qreal inset = tint_ > 0 ? width() * 0.2 : 0;
        icons::paint(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), icon_, colour_);
    }

private:
    QString icon_;
    QColor colour_;
    qreal tint_;
};

// The round number badge of a click list.
class NumberBadge : public QWidget {
public:
    explicit NumberBadge(int n) : n_(n) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color::alpha(color::info, 0.18));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(color::info);
        p.setFont(style::figureFont(type::small, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(n_));
    }

private:
    int n_;
};

// A tinted, rounded box around a row.
class TintBox : public QWidget {
public:
    explicit TintBox(QColor colour) : colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color::alpha(colour_, 0.4), 1));
        p.setBrush(color::alpha(colour_, 0.10));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::control, radius::control);
    }

private:
    QColor colour_;
};

} // namespace

LineView::LineView(const QString& text, QWidget* parent) : QWidget(parent), parts_(lineParts(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessible(this, QAccessible::StaticText, plainText());
}

QString LineView::plainText() const {
    QString out;
    for (const LinePart& part : parts_)
        out += part.text;
    return out;
}

std::vector<LineView::Box> LineView::layoutAt(int width, int* height) const {
    const QFontMetricsF plain(style::font(type::body));
    const QFontMetricsF bold(style::font(type::body, QFont::DemiBold));
    const qreal lineHeight = bold.height() + 2 * chipPadY;
    // Words (each with the space after it) and chips; a piece with no space between it and the
    // one before joins it, and joined pieces break onto a new line together.
    struct Piece {
        QString text;
        bool chip;
        qreal width;
        bool joins;
    };
    std::vector<Piece> pieces;
    auto add = [&](const QString& text, bool chip) {
        const bool joins = !pieces.empty() && !pieces.back().text.endsWith(QLatin1Char(' ')) &&
                           !text.startsWith(QLatin1Char(' '));
        pieces.push_back({text, chip,
                          chip ? bold.horizontalAdvance(text) + 2 * chipPadX : plain.horizontalAdvance(text),
                          joins});
    };
    for (const LinePart& part : parts_) {
        if (part.chip) {
            add(part.text, true);
            continue;
        }
        QString word;
        for (QChar c : part.text) {
            word += c;
            if (c == QLatin1Char(' ')) {
                add(word, false);
                word.clear();
            }
        }
        if (!word.isEmpty()) add(word, false);
    }

    std::vector<Box> boxes;
    qreal x = 0, y = 0;
    for (std::size_t i = 0; i < pieces.size();) {
        std::size_t end = i + 1;
        qreal unit = pieces[i].width;
        while (end < pieces.size() && pieces[end].joins)
            unit += pieces[end++].width;
        if (x > 0 && x + unit > width && !pieces[i].text.trimmed().isEmpty()) {
            x = 0;
            y += lineHeight + lineGap;
        }
        for (; i < end; ++i) {
            const Piece& piece = pieces[i];
            if (x == 0 && !piece.chip && piece.text.trimmed().isEmpty())
                continue; // no blank at a line's start
            boxes.push_back({piece.text, piece.chip, QRectF(x, y, piece.width, lineHeight)});
            x += piece.width;
        }
    }
    if (height) *height = int(std::ceil(y + lineHeight));
    return boxes;
}

int LineView::heightForWidth(int width) const {
    int h = 0;
    layoutAt(std::max(width, 1), &h);
    return h;
}

QSize LineView::sizeHint() const {
    return {480, heightForWidth(480)};
}

QSize LineView::minimumSizeHint() const {
    return {120, heightForWidth(width() > 0 ? width() : 480)};
}

void LineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont plain = style::font(type::body);
    const QFont bold = style::font(type::body, QFont::DemiBold);
    for (const Box& box : layoutAt(width(), nullptr)) {
        if (box.chip) {
            p.setPen(QPen(color::border, 1));
            p.setBrush(color::raised);
            p.drawRoundedRect(box.rect.adjusted(0.5, 0.5, -0.5, -0.5), radius::tag, radius::tag);
            p.setFont(bold);
        } else {
            p.setFont(plain);
        }
        p.setPen(color::text);
        p.drawText(box.rect, Qt::AlignCenter, box.text);
    }
}

QWidget* header(const QString& title, const QString& subtitle) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(space::s);
    QLabel* t1 = parts::styled(title, style::font(type::title, QFont::Bold), color::text);
    t1->setAccessibleName(title);
    QLabel* t2 = parts::styled(subtitle, style::font(type::body), color::muted);
    t2->setAccessibleName(subtitle);
    column->addWidget(t1);
    column->addWidget(t2);
    return box;
}

QWidget* clicks(const std::vector<Click>& items) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(space::m);
    int n = 0;
    for (const Click& item : items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(space::m);
        row->addWidget(new NumberBadge(++n), 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(space::s);
        text->addWidget(new LineView(item.line));
        if (item.extra) text->addWidget(item.extra);
        row->addLayout(text, 1);
        column->addLayout(row);
    }
    return new Panel(list);
}

QWidget* copyValue(const QString& label, const QString& value) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::s);
    QLabel* name = parts::styled(label + QStringLiteral(": "), style::font(type::body), color::muted);
    name->setWordWrap(false);
    QLabel* shown = parts::styled(value, style::font(type::body, QFont::Bold), color::text);
    shown->setWordWrap(false);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* copy = new QPushButton;
    copy->setFlat(true);
    copy->setIcon(icons::icon(QString::fromLatin1(icons::copy), color::muted));
    copy->setToolTip(t("Kopyala", "Copy"));
    copy->setAccessibleName(t("Kopyala", "Copy") + QStringLiteral(" ") + value);
    copy->setCursor(Qt::PointingHandCursor);
    QObject::connect(copy, &QPushButton::clicked, copy, [copy, value] {
        QGuiApplication::clipboard()->setText(value);
        ToastArea::post(copy, t("Kopyalandı: ", "Copied: ") + value, ToastArea::shortMs);
    });
    row->addWidget(name);
    row->addWidget(shown);
    row->addWidget(copy);
    row->addStretch();
    return box;
}

QWidget* note(const QString& text, bool warning) {
    const QColor colour = warning ? color::warn : color::info;
    auto* box = new TintBox(colour);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(space::m, space::m, space::m, space::m);
    row->setSpacing(space::m);
    row->addWidget(
        new IconTile(warning ? QStringLiteral("warning_amber") : QStringLiteral("lightbulb"), colour, 20, 0),
        0, Qt::AlignTop);
    QLabel* label = parts::styled(text, style::font(type::body), color::text);
    row->addWidget(label, 1);
    setAccessible(box, QAccessible::StaticText, warning ? t("Uyarı", "Warning") : t("İpucu", "Hint"), text);
    return box;
}

QPushButton* openButton(const QString& label, std::function<void()> open, bool filled) {
    auto* button = new QPushButton(label);
    button->setIcon(
        icons::icon(QString::fromLatin1(icons::openInNew), filled ? color::background : color::text));
    button->setDefault(filled);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(label);
    QObject::connect(button, &QPushButton::clicked, button, [open = std::move(open)] { open(); });
    return button;
}

QWidget* point(const QString& icon, const QString& title, const QString& text) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::m);
    row->addWidget(new IconTile(icon, color::good, 36, 0.14), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(space::xxs);
    column->addWidget(parts::styled(title, style::font(type::body, QFont::Bold), color::text));
    column->addWidget(parts::styled(text, style::font(type::body), color::muted));
    row->addLayout(column, 1);
    setAccessible(box, QAccessible::StaticText, title, text);
    return box;
}

RailItem::RailItem(int index, QWidget* parent) : QAbstractButton(parent), index_(index) {
    setFocusPolicy(Qt::StrongFocus);
    describe();
}

void RailItem::setState(Marker marker, bool clickable) {
    if (marker == marker_ && clickable == clickable_) return;
    marker_ = marker;
    clickable_ = clickable;
    setEnabled(clickable);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    describe();
    update();
}

void RailItem::describe() {
    const QString state = marker_ == Marker::done      ? t("tamamlandı", "done")
                          : marker_ == Marker::current ? t("şu anki adım", "current step")
                                                       : t("sonraki", "later");
    setAccessible(this, QAccessible::Button, stepTitle(index_), state,
                  QString::number(index_) + QStringLiteral(" / ") + QString::number(signInStep));
}

QSize RailItem::sizeHint() const {
    return {220, 38};
}

void RailItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (marker_ == Marker::current) {
        p.setPen(Qt::NoPen);
        p.setBrush(color::raised);
        p.drawRoundedRect(r, radius::control, radius::control);
    }
    if (hasFocus()) {
        p.setPen(QPen(color::info, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius::control, radius::control);
    }
    const QRectF dot(space::s, (height() - 24) / 2.0, 24, 24);
    const QColor tone = marker_ == Marker::done      ? color::good
                        : marker_ == Marker::current ? color::info
                                                     : color::muted;
    p.setPen(Qt::NoPen);
    p.setBrush(color::alpha(tone, marker_ == Marker::later ? 0.12 : 0.18));
    p.drawEllipse(dot);
    if (marker_ == Marker::done) {
        icons::paint(p, dot.adjusted(4, 4, -4, -4), QStringLiteral("check"), tone);
    } else {
        p.setPen(tone);
        p.setFont(style::figureFont(type::small, QFont::Bold));
        p.drawText(dot, Qt::AlignCenter, QString::number(index_));
    }
    p.setFont(style::font(type::body, marker_ == Marker::current ? QFont::Bold : QFont::Normal));
    p.setPen(marker_ == Marker::done ? color::good : marker_ == Marker::current ? color::text : color::muted);
    p.drawText(QRectF(dot.right() + space::m, 0, width() - dot.right() - space::m, height()),
               Qt::AlignVCenter | Qt::AlignLeft, stepTitle(index_));
}

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent) {
    setFixedHeight(4);
    setAccessible(this, QAccessible::ProgressBar, t("İlerleme", "Progress"), QStringLiteral("0%"));
}

void ProgressLine::setValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    if (value == value_) return;
    value_ = value;
    setAccessible(this, QAccessible::ProgressBar, t("İlerleme", "Progress"),
                  QString::number(qRound(value_ * 100)) + QStringLiteral("%"));
    update();
}

QSize ProgressLine::sizeHint() const {
    return {200, 4};
}

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color::border);
    p.drawRoundedRect(rect(), radius::bar, radius::bar);
    if (value_ > 0) {
        p.setBrush(color::good);
        p.drawRoundedRect(QRectF(0, 0, width() * value_, height()), radius::bar, radius::bar);
    }
}

} // namespace veyra::setup
