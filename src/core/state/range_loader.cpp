#include "state/range_loader.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra {

DateTime RangeLoader::readFrom(Range range, DateTime now) {
    if (range == Range::whole) return DateTime::fromMicros(0);
    return range.start(now).addSecs(-std::int64_t(range.days()) * 24 * 3600);
}

std::uint64_t RangeLoader::generation() const {
    const std::shared_ptr<History> history = history_ ? history_() : nullptr;
    return history ? history->generation() : 0;
}

std::shared_ptr<const RangedSnapshot> RangeLoader::cached(Range range, const SnapshotPtr& snapshot) const {
    const DateTime from = readFrom(range, DateTime::now());
    const std::uint64_t now = generation();
    for (const Made& m : made_)
        if (m.range == range && m.from == from && m.generation == now && m.snapshot.lock() == snapshot)
            return m.ranged;
    return nullptr;
}

QCoro::Task<std::shared_ptr<const RangedSnapshot>> RangeLoader::load(Range range, SnapshotPtr snapshot) {
    const auto self = shared_from_this();
    if (auto done = cached(range, snapshot)) co_return done;
    const DateTime from = readFrom(range, DateTime::now());
    const std::shared_ptr<History> history = history_ ? history_() : nullptr;
    // Read before asking: a write meanwhile makes what comes back older than the next look-up.
    const std::uint64_t generation = history ? history->generation() : 0;
    std::shared_ptr<const HistorySpan> span;
    for (const Read& r : read_)
        if (r.from == from && r.generation == generation) span = r.span;
    if (!span) {
        HistorySpan read;
        read.from = from;
        if (history) {
            auto reading = history->span(from);
            read = co_await reading;
        }
        span = std::make_shared<const HistorySpan>(std::move(read));
        std::erase_if(read_, [&](const Read& r) { return r.from == from; });
        read_.push_back({from, generation, span});
    }
    // Only a year's revenue looks further back, for the year before.
    const std::optional<DateTime> appsFrom =
        range == Range::whole ? std::nullopt : std::optional<DateTime>(range.start(DateTime::now()));
    auto joining =
        QtConcurrent::run([snapshot, span, appsFrom] { return withHistory(snapshot, *span, appsFrom); });
    RangedSnapshot joined = co_await joining;
    auto ranged = std::make_shared<const RangedSnapshot>(std::move(joined));
    std::erase_if(made_, [&](const Made& m) { return m.range == range; });
    made_.push_back({range, from, snapshot, generation, ranged});
    co_return ranged;
}

} // namespace veyra
