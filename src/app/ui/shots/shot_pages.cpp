#include "ui/shots/shot_pages.h"

#include "data/http/failure.h"

#include <QPointer>
#include <map>

namespace veyra {

namespace {

std::map<QString, ShotSetup>& registry() {
    static std::map<QString, ShotSetup> pages;
    return pages;
}

// Until a screen registers "overview", the ready phase as the window opens is the overview.
// A fallback rather than a registration, so the order of static set-up cannot hide a screen's.
QString plainOverview(ShotContext& c) {
    return c.argument.isEmpty() ? QString() : QStringLiteral("unknown overview variant: ") + c.argument;
}

Failure refused() {
    return Failure(QStringLiteral("Not available in a still view."));
}

} // namespace

StillController::StillController(DashboardState state, QObject* parent)
    : Controller(parent), state_(std::move(state)) {}

void StillController::setState(DashboardState state) {
    state_ = std::move(state);
    Q_EMIT stateChanged(state_);
}

QCoro::Task<> StillController::refresh() {
    co_return;
}
QCoro::Task<> StillController::signIn() {
    co_return;
}
QCoro::Task<> StillController::signOut() {
    co_return;
}
QCoro::Task<> StillController::resetClient() {
    co_return;
}
QCoro::Task<> StillController::importClient(QString) {
    throw refused();
    co_return;
}
QCoro::Task<std::optional<QString>> StillController::connectAppStore(AscCredentials) {
    co_return refused().text();
}
QCoro::Task<> StillController::disconnectAppStore() {
    co_return;
}
QCoro::Task<> StillController::setBuckets(std::vector<QString>) {
    co_return;
}
QCoro::Task<> StillController::setNotifications(bool) {
    co_return;
}
QCoro::Task<> StillController::setReadConsole(bool) {
    co_return;
}
QCoro::Task<> StillController::setLanguage(QString) {
    co_return;
}
QCoro::Task<> StillController::setStatusOverride(QString, std::optional<AppStatus>) {
    co_return;
}
QCoro::Task<> StillController::reply(QString, QString, QString) {
    throw refused();
    co_return;
}
QCoro::Task<std::optional<QString>> StillController::sampleReport(QString, ErrorIssue) {
    co_return std::nullopt;
}

bool registerShotPage(const QString& name, ShotSetup setup) {
    return registry().insert_or_assign(name, std::move(setup)).second;
}

std::optional<std::pair<ShotSetup, QString>> shotPage(const QString& page) {
    const qsizetype colon = page.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? page : page.left(colon);
    const QString argument = colon < 0 ? QString() : page.mid(colon + 1);
    const auto it = registry().find(name);
    if (it == registry().end()) {
        if (name == QLatin1String("overview")) return std::pair{ShotSetup(plainOverview), argument};
        return std::nullopt;
    }
    return std::pair{it->second, argument};
}

QStringList shotPageNames() {
    QStringList names;
    if (!registry().count(QStringLiteral("overview"))) names << QStringLiteral("overview");
    for (const auto& [name, setup] : registry())
        names << name;
    return names;
}

template <class R> QCoro::Task<R> StillController::counted(std::function<QCoro::Task<R>(History&)> ask) {
    if (!history_) co_return R();
    const std::shared_ptr<History> history = history_;
    QPointer<StillController> self(this);
    ++searching_;
    R found;
    try {
        auto asking = ask(*history);
        found = co_await asking;
    } catch (...) {
        if (self) --searching_;
        throw;
    }
    if (self) --searching_;
    co_return found;
}

QCoro::Task<std::vector<FoundReview>> StillController::searchReviews(ReviewSearch query) {
    return counted<std::vector<FoundReview>>(
        [query = std::move(query)](History& h) { return h.search(query); });
}

QCoro::Task<std::vector<ReviewVersion>> StillController::reviewVersions(QString appId, QString reviewId) {
    return counted<std::vector<ReviewVersion>>(
        [appId, reviewId](History& h) { return h.versions(appId, reviewId); });
}

QCoro::Task<std::shared_ptr<const RangedSnapshot>> StillController::loadRange(Range range) {
    // Counted like a search, so a shot waits for the range it shows.
    QPointer<StillController> self(this);
    ++searching_;
    std::shared_ptr<const RangedSnapshot> made;
    try {
        auto loading = Controller::loadRange(range);
        made = co_await loading;
    } catch (...) {
        if (self) --searching_;
        throw;
    }
    if (self) --searching_;
    co_return made;
}

QCoro::Task<std::vector<Text>> StillController::changedAfterReply(QString appId) {
    return counted<std::vector<Text>>([appId](History& h) { return h.changedAfterReply(appId); });
}

QCoro::Task<std::vector<Review>> StillController::keptReviews(QString appId, DateTime from) {
    return counted<std::vector<Review>>([appId, from](History& h) { return h.appReviews(appId, from); });
}

} // namespace veyra
