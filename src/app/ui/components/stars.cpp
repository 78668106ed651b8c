#include "ui/components/stars.h"

#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/style/icons.h"
#include "ui/style/tokens.h"

#include <QPainter>
#include <cmath>

namespace veyra {

Stars::Stars(StarsData data, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    data_.size = -1;
    setData(data);
}

void Stars::setData(const StarsData& data) {
    StarsData d = data;
    d.count = std::clamp(d.count, 0, 5);
    if (d == data_) return;
    data_ = d;
    setAccessible(this, QAccessible::StaticText, t("Yıldız", "Stars"),
                  QStringLiteral("%1/5").arg(data_.count));
    updateGeometry();
    update();
}

QSize Stars::sizeHint() const {
    const int s = int(std::ceil(std::max(0.0, data_.size)));
    return {5 * s, s};
}

void Stars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int i = 1; i <= 5; ++i) {
        const QRectF r((i - 1) * data_.size, 0, data_.size, data_.size);
        const bool filled = i <= data_.count;
        style::icons::paint(p, r, filled ? style::icons::star : style::icons::starOutline,
                            filled ? style::color::warn : style::color::muted);
    }
}

} // namespace veyra
