#include "figures/range.h"

#include "l10n.h"

namespace veyra {

const std::array<Range, 5>& Range::all() {
    static const std::array<Range, 5> ranges = {d7, d28, d90, year, whole};
    return ranges;
}

std::optional<Range> Range::ofDays(int days) {
    for (const Range r : all())
        if (r.days() == days) return r;
    return std::nullopt;
}

DateTime Range::start(DateTime now) const {
    if (days_ == 0) return DateTime::fromMicros(0);
    // Whole 24-hour days, not calendar days: what the data sources count back from.
    return now.toLocal().startOfDay().addSecs(-std::int64_t(days_) * 24 * 3600);
}

QString Range::label() const {
    if (days_ == 0) return t(QStringLiteral("Tümü"), QStringLiteral("All"));
    if (days_ == 365) return t(QStringLiteral("1 yıl"), QStringLiteral("1 year"));
    return t(QString::number(days_) + QStringLiteral(" gün"),
             QString::number(days_) + QStringLiteral(" days"));
}

QString Range::shortLabel() const {
    if (days_ == 0 || days_ == 365)
        return t(label(), days_ == 0 ? QStringLiteral("All") : QStringLiteral("1y"));
    return QString::number(days_) + t(QStringLiteral("g"), QStringLiteral("d"));
}

} // namespace veyra
