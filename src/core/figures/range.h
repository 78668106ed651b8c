#pragma once

#include "data/model/date_time.h"

#include <QString>
#include <array>
#include <optional>

namespace veyra {

// A time range the user can choose: Range::d7, Range::d28, Range::d90, Range::year and
// Range::whole (in selector order). The first three come from the snapshot; the two longer
// ones reach into the history (fromHistory).
class Range {
public:
    static const Range d7, d28, d90, year, whole;
    static const std::array<Range, 5>& all();
    // 7, 28, 90 or 365, and 0 for the whole history; anything else is none.
    static std::optional<Range> ofDays(int days);

    // 0 for the whole history: it has no fixed length.
    constexpr int days() const { return days_; }
    constexpr bool fromHistory() const { return days_ == 0 || days_ > 90; }
    // Today's local midnight minus days × 24 hours, from the wall clock at each call. Around a
    // daylight-saving change inside the range this lies an hour off midnight. The whole history
    // starts at the earliest time kept.
    DateTime start() const { return start(DateTime::now()); }
    DateTime start(DateTime now) const;
    // No upper bound: today and later days are inside.
    bool contains(DateTime t) const { return !(t < start()); }
    // "7 gün" / "7 days", "1 yıl" / "1 year", "Tümü" / "All"
    QString label() const;
    // "7g" / "7d", "1 yıl" / "1y", "Tümü" / "All": for a selector in a narrow window.
    QString shortLabel() const;

    friend constexpr bool operator==(Range a, Range b) { return a.days_ == b.days_; }

private:
    constexpr explicit Range(int days) : days_(days) {}
    int days_;
};

inline constexpr Range Range::d7{7};
inline constexpr Range Range::d28{28};
inline constexpr Range Range::d90{90};
inline constexpr Range Range::year{365};
inline constexpr Range Range::whole{0};

} // namespace veyra
