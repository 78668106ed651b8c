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

namespace {

// `next` over the days `joined` holds for `base`, when every day list of `next` is base's own;
// null otherwise.
std::shared_ptr<const RangedSnapshot> rejoined(const Snapshot& base, const RangedSnapshot& joined,
                                               const SnapshotPtr& next) {
    const List<AppData>& apps = next->apps;
    const List<AppData>& was = base.apps;
    const List<AppData>& days = joined.snapshot->apps;
    if (apps.size() != was.size() || days.size() != was.size() || !next->revenue.sharesWith(base.revenue))
        return nullptr;
    std::vector<AppData> out;
    out.reserve(apps.size());
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const AppData &a = apps[i], &b = was[i];
        if (!(a.app.id == b.app.id) || !a.installs.sharesWith(b.installs) || !a.vitals.sharesWith(b.vitals) ||
            !a.ratingDays.sharesWith(b.ratingDays) || !a.proceeds.sharesWith(b.proceeds))
            return nullptr;
        AppData app = a;
        app.installs = days[i].installs;
        app.vitals = days[i].vitals;
        app.ratingDays = days[i].ratingDays;
        app.proceeds = days[i].proceeds;
        out.push_back(std::move(app));
    }
    auto made = std::make_shared<Snapshot>(next->withApps(List<AppData>(std::move(out))));
    made->revenue = joined.snapshot->revenue;
    RangedSnapshot ranged = joined;
    ranged.snapshot = std::move(made);
    return std::make_shared<const RangedSnapshot>(std::move(ranged));
}

} // namespace

std::shared_ptr<const RangedSnapshot> RangeLoader::cached(Range range, const SnapshotPtr& snapshot) const {
    const DateTime from = readFrom(range, DateTime::now());
    const std::uint64_t now = generation();
    for (Made& m : made_) {
        if (!(m.range == range) || !(m.from == from) || m.generation != now) continue;
        const SnapshotPtr& base = m.snapshot;
        if (base == snapshot) return m.ranged;
        if (!base || !snapshot) continue;
        if (auto again = rejoined(*base, *m.ranged, snapshot)) {
            m.snapshot = snapshot;
            m.ranged = again;
            return again;
        }
    }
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
