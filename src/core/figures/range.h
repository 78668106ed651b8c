#pragma once

#include "data/model/date_time.h"

#include <QString>
#include <array>
#include <optional>

namespace veyra {

// A time range the user can choose: Range::d7, Range::d28, Range::d90 (in selector order).
class Range {
public:
    static const Range d7, d28, d90;
    static const std::array<Range, 3>& all();
    // 7, 28 or 90; anything else is none.
    static std::optional<Range> ofDays(int days);

    constexpr int days() const { return days_; }
    // Today's local midnight minus days × 24 hours, from the wall clock at each call. Around a
    // daylight-saving change inside the range this lies an hour off midnight.
    DateTime start() const { return start(DateTime::now()); }
    DateTime start(DateTime now) const;
    // No upper bound: today and later days are inside.
    bool contains(DateTime t) const { return !(t < start()); }
    // "7 gün" / "7 days"
    QString label() const;

    friend constexpr bool operator==(Range a, Range b) { return a.days_ == b.days_; }

private:
    constexpr explicit Range(int days) : days_(days) {}
    int days_;
};

inline constexpr Range Range::d7{7};
inline constexpr Range Range::d28{28};
inline constexpr Range Range::d90{90};

} // namespace veyra
