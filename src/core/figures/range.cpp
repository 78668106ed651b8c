#include "figures/range.h"

#include "l10n.h"

namespace veyra {

const std::array<Range, 3>& Range::all() {
    static const std::array<Range, 3> ranges = {d7, d28, d90};
    return ranges;
}

std::optional<Range> Range::ofDays(int days) {
    for (const Range r : all())
        if (r.days() == days) return r;
    return std::nullopt;
}

DateTime Range::start(DateTime now) const {
    // Whole 24-hour days, not calendar days: what the data sources count back from.
    return now.toLocal().startOfDay().addSecs(-std::int64_t(days_) * 24 * 3600);
}

QString Range::label() const {
    return t(QString::number(days_) + QStringLiteral(" gün"),
             QString::number(days_) + QStringLiteral(" days"));
}

} // namespace veyra
