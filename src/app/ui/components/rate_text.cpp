#include "ui/components/rate_text.h"

#include "figures/format.h"
#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/style/tokens.h"

#include <QFontMetrics>
#include <QPainter>

namespace veyra {

QColor rateColor(std::optional<double> rate, double threshold) {
    if (!rate) return style::color::muted;
    if (*rate >= threshold) return style::color::bad;
    if (*rate >= 0.7 * threshold) return style::color::warn;
    return style::color::good;
}

QString rateWords(std::optional<double> rate, double threshold) {
    if (!rate) return t("veri yok", "no data");
    if (*rate >= threshold) return t("Play eşiğinin üstünde", "above Play's threshold");
    if (*rate >= 0.7 * threshold) return t("Play eşiğine yakın", "close to Play's threshold");
    return t("Play eşiğinin altında", "below Play's threshold");
}

QString spokenRate(std::optional<double> rate, double threshold) {
    if (!rate) return rateWords(rate, threshold);
    return fmtPct(rate, 2) + QStringLiteral(", ") + rateWords(rate, threshold);
}

RateText::RateText(RateTextData data, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    data_.threshold = -1;
    setData(data);
}

void RateText::setData(const RateTextData& data) {
    if (data == data_) return;
    data_ = data;
    setAccessible(this, QAccessible::StaticText, spokenRate(data_.rate, data_.threshold), text());
    updateGeometry();
    update();
}

QString RateText::text() const {
    return fmtPct(data_.rate, 2);
}

QFont RateText::font_() const {
    QFont f = data_.style.value_or(style::font(style::type::body));
    f.setFamily(style::figureFamily());
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize RateText::sizeHint() const {
    const QFontMetrics fm(font_());
    return {fm.horizontalAdvance(text()) + 2, fm.height()};
}

void RateText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font_());
    p.setPen(rateColor(data_.rate, data_.threshold));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace veyra
