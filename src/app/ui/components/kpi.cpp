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
    least_.reset();
    setAccessible(this, QAccessible::StaticText, data_.label, data_.value, kpiSpokenFoot(data_));
    updateGeometry();
    update();
}

QSize Kpi::sizeHint() const {
    const QSize least = minimumSizeHint();
    return {std::max(least.width(), 160), least.height()};
}

QSize Kpi::minimumSizeHint() const {
    if (least_) return *least_;
    const int h = pad + QFontMetrics(labelFont()).height() + style::space::s +
                  QFontMetrics(valueFont()).height() + style::space::xs + QFontMetrics(footFont()).height() +
                  pad;
    double w = 0;
    for (const Line& line : lines())
        w = std::max(w, line.text.needed());
    least_ = QSize(pad * 2 + int(std::ceil(w)), h);
    return *least_;
}

std::vector<Kpi::Line> Kpi::lines() const {
    const int w = width() - 2 * pad;
    int y = pad;
    std::vector<Line> out;
    auto line = [&](const QFont& f, const QColor& c, const QString& text) {
        const int h = QFontMetrics(f).height();
        out.push_back({{QRectF(pad, y, w, h), text, f}, c});
        y += h;
    };
    line(labelFont(), style::color::muted, data_.label);
    y += style::space::s;
    line(valueFont(), data_.valueColor.value_or(style::color::text), data_.value);
    y += style::space::xs;
    const KpiFoot foot = kpiFoot(data_);
    line(footFont(), foot.color, foot.text);
    return out;
}

std::vector<DrawnText> Kpi::drawnTexts() const {
    std::vector<DrawnText> out;
    for (Line& line : lines())
        out.push_back(std::move(line.text));
    return out;
}

void Kpi::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Panel::paintCard(p, rect());
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Line& line : lines())
        drawText(p, line.text, line.ink);
}

} // namespace veyra
