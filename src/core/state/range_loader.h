#pragma once

#include "data/history/history.h"
#include "figures/history_figures.h"
#include "figures/range.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <vector>

namespace veyra {

// The snapshots shown over the ranges the history serves, kept per range for the snapshot and
// the history generation they were made from: a switch back to a range already loaded is a
// look-up. Used on the UI thread; always held by shared_ptr.
class RangeLoader : public std::enable_shared_from_this<RangeLoader> {
public:
    using HistoryOf = std::function<std::shared_ptr<History>()>;
    explicit RangeLoader(HistoryOf history) : history_(std::move(history)) {}

    // Made for this snapshot and the history as it is now, today; null otherwise. A snapshot that
    // changed none of the day lists of the one a range was made for (a reply, a status mark) is
    // joined again at once from what that one was joined with.
    std::shared_ptr<const RangedSnapshot> cached(Range range, const SnapshotPtr& snapshot) const;
    // Reads the range's days of every app from the history (one query per table, on its worker)
    // and joins them with the snapshot off the UI thread. Without a history: the snapshot alone.
    // HistoryError passes to the caller.
    QCoro::Task<std::shared_ptr<const RangedSnapshot>> load(Range range, SnapshotPtr snapshot);
    // Where a range's reading starts: a year reads the year before too, for its comparison.
    static DateTime readFrom(Range range, DateTime now);

private:
    std::uint64_t generation() const;

    struct Made {
        Range range;
        DateTime from;
        // Held: a later snapshot is compared with it (it shares most of its lists with `ranged`).
        SnapshotPtr snapshot;
        std::uint64_t generation;
        std::shared_ptr<const RangedSnapshot> ranged;
    };
    struct Read {
        DateTime from;
        std::uint64_t generation;
        std::shared_ptr<const HistorySpan> span;
    };
    HistoryOf history_;
    mutable std::vector<Made> made_; // one per range
    std::vector<Read> read_;         // one per start
};

} // namespace veyra
