#include "ui/components/kpi.h"

#include "figures/format.h"
#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/components/panel.h"
#include "ui/style/tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace veyra {

namespace {
constexpr int pad = style::space::l;
QFont labelFont() {
    return style::font(style::type::body);
}
QFont valueFont() {
    return style::figureFont(style::type::value, QFont::Bold);
}
QFont footFont() {
    return style::font(style::type::small);
}
} // namespace

KpiFoot kpiFoot(const KpiData& d) {
    if (d.change && std::isfinite(*d.change)) {
        const double c = *d.change;
        const bool up = c >= 0;
        return {QString::fromUtf8(up ? "▲" : "▼") + QLatin1Char(' ') + fmtPct(std::abs(c), 1) +
                    QLatin1Char(' ') + t("önceki döneme göre", "vs previous period"),
                up ? style::color::good : style::color::bad};
    }
    return {d.note.value_or(QStringLiteral(" ")), style::color::muted};
}

QString kpiSpokenFoot(const KpiData& d) {
    if (d.change && std::isfinite(*d.change)) {
        const double c = *d.change;
        const QString pct = fmtPct(std::abs(c), 1);
        if (c > 0) return t("önceki döneme göre %1 artış", "up %1 against the previous period").arg(pct);
        if (c < 0) return t("önceki döneme göre %1 düşüş", "down %1 against the previous period").arg(pct);
        return t("önceki döneme göre değişmedi", "unchanged against the previous period");
    }
    return d.note.value_or(QString()).trimmed();
}

Kpi::Kpi(QWidget* parent) : Kpi(KpiData{}, parent) {}

Kpi::Kpi(KpiData data, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    data_.label = QStringLiteral("\x01"); // differs from any real data, so setData applies
    setData(data);
}

void Kpi::setData(const KpiData& data) {
    if (data == data_) return;
    data_ = data;
    setAccessible(this, QAccessible::StaticText, data_.label, data_.value, kpiSpokenFoot(data_));
    updateGeometry();
    update();
}

QSize Kpi::sizeHint() const {
    const int h = pad + QFontMetrics(labelFont()).height() + style::space::s +
                  QFontMetrics(valueFont()).height() + style::space::xs + QFontMetrics(footFont()).height() +
                  pad;
    const int w = pad * 2 + std::max({QFontMetrics(labelFont()).horizontalAdvance(data_.label),
                                      QFontMetrics(valueFont()).horizontalAdvance(data_.value),
                                      QFontMetrics(footFont()).horizontalAdvance(kpiFoot(data_).text)});
    return {std::max(w, 160), h};
}

QSize Kpi::minimumSizeHint() const {
    return {pad * 2 + 60, sizeHint().height()};
}

void Kpi::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Panel::paintCard(p, rect());
    p.setRenderHint(QPainter::TextAntialiasing);
    const int w = width() - 2 * pad;
    int y = pad;
    auto line = [&](const QFont& f, const QColor& c, const QString& text) {
        const QFontMetrics fm(f);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRect(pad, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideRight, w));
        y += fm.height();
    };
    line(labelFont(), style::color::muted, data_.label);
    y += style::space::s;
    line(valueFont(), data_.valueColor.value_or(style::color::text), data_.value);
    y += style::space::xs;
    const KpiFoot foot = kpiFoot(data_);
    line(footFont(), foot.color, foot.text);
}

} // namespace veyra
