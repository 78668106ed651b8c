#include "kit/scripted_controller.h"

#include <QtGlobal>
#include <algorithm>

namespace veyra::test {

namespace {

QString statusName(AppStatus status) {
    const std::string_view name = appStatusName(status);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

ScriptedController::ScriptedController(DashboardState initial) : state_(std::move(initial)) {}

ScriptedController::~ScriptedController() {
    // A call still held here never ends: its caller waits for good.
    if (!waiters_.empty())
        qWarning("ScriptedController: %d call(s) still held at its end", int(waiters_.size()));
}

void ScriptedController::show(DashboardState::Changes changes) {
    state_ = state_.copyWith(std::move(changes));
    Q_EMIT stateChanged(state_);
}

void ScriptedController::setState(DashboardState state) {
    state_ = std::move(state);
    Q_EMIT stateChanged(state_);
}

QStringList ScriptedController::argsOf(const QString& kind) const {
    QStringList out;
    const QString prefix = kind + QLatin1Char(':');
    for (const QString& call : calls) {
        if (call == kind)
            out << QString();
        else if (call.startsWith(prefix))
            out << call.mid(prefix.size());
    }
    return out;
}

void ScriptedController::on(const QString& kind, Effect effect) {
    effects_[kind] = std::move(effect);
}

void ScriptedController::followActions() {
    on(QStringLiteral("connectAppStore"), [this](const QStringList&) {
        if (!connectAnswer) show({.hasAppStore = true});
    });
    on(QStringLiteral("disconnectAppStore"), [this](const QStringList&) { show({.hasAppStore = false}); });
    on(QStringLiteral("setBuckets"), [this](const QStringList& args) {
        const std::vector<Text> buckets(args.begin(), args.end());
        show({.settings = state_.settings.copyWith({.buckets = buckets})});
    });
    on(QStringLiteral("setStatusOverride"), [this](const QStringList& args) {
        auto overrides = state_.settings.overrides;
        if (auto status = appStatusFromName(args.at(1).toStdString()))
            overrides.set(Text(args.at(0)), *status);
        else
            overrides.remove(Text(args.at(0)).view());
        show({.settings = state_.settings.copyWith({.overrides = std::move(overrides)})});
    });
    // The review carries the reply in a new snapshot.
    on(QStringLiteral("reply"), [this](const QStringList& args) {
        if (!state_.snapshot) return;
        const Text appId(args.at(0)), reviewId(args.at(1)), text(args.at(2));
        std::vector<AppData> apps;
        for (const AppData& a : state_.snapshot->apps) {
            if (a.app.id != appId) {
                apps.push_back(a);
                continue;
            }
            std::vector<Review> reviews;
            for (const Review& r : a.reviews)
                reviews.push_back(r.id == reviewId ? r.withReply(text) : r);
            apps.push_back(a.withReviews(std::move(reviews)));
        }
        show({.snapshot = std::make_shared<const Snapshot>(state_.snapshot->withApps(std::move(apps)))});
    });
}

void ScriptedController::hold(const QString& kind) {
    if (!held_.contains(kind)) held_ << kind;
}

void ScriptedController::release(const QString& kind) {
    held_.removeAll(kind);
    std::vector<std::coroutine_handle<>> ready;
    std::erase_if(waiters_, [&](const Waiter& w) {
        if (w.kind != kind) return false;
        ready.push_back(w.handle);
        return true;
    });
    for (std::coroutine_handle<> h : ready)
        h.resume();
}

int ScriptedController::waiting(const QString& kind) const {
    return int(std::count_if(waiters_.begin(), waiters_.end(),
                             [&](const Waiter& w) { return kind.isEmpty() || w.kind == kind; }));
}

QCoro::Task<> ScriptedController::act(QString kind, std::optional<QStringList> args) {
    calls << (args ? kind + QLatin1Char(':') + args->join(QLatin1Char('|')) : kind);
    if (held_.contains(kind)) {
        Gate gate{this, kind};
        co_await gate;
    }
    if (auto failure = failures_.find(kind); failure != failures_.end())
        std::rethrow_exception(failure->second);
    if (auto effect = effects_.find(kind); effect != effects_.end()) {
        // A copy: the effect may replace itself.
        const Effect run = effect->second;
        run(args.value_or(QStringList{}));
    }
}

QCoro::Task<> ScriptedController::refresh() {
    return act(QStringLiteral("refresh"), std::nullopt);
}
QCoro::Task<> ScriptedController::signIn() {
    return act(QStringLiteral("signIn"), std::nullopt);
}
QCoro::Task<> ScriptedController::signOut() {
    return act(QStringLiteral("signOut"), std::nullopt);
}
QCoro::Task<> ScriptedController::resetClient() {
    return act(QStringLiteral("resetClient"), std::nullopt);
}
QCoro::Task<> ScriptedController::importClient(QString text) {
    return act(QStringLiteral("importClient"), QStringList{text});
}

QCoro::Task<std::optional<QString>> ScriptedController::connectAppStore(AscCredentials key) {
    auto done =
        act(QStringLiteral("connectAppStore"), QStringList{key.issuer.toQString(), key.key.toQString(),
                                                           key.vendor.toQString(), key.p8.toQString()});
    co_await done;
    std::optional<QString> answer = connectAnswer;
    co_return answer;
}

QCoro::Task<> ScriptedController::disconnectAppStore() {
    return act(QStringLiteral("disconnectAppStore"), std::nullopt);
}
QCoro::Task<> ScriptedController::setBuckets(std::vector<QString> names) {
    return act(QStringLiteral("setBuckets"), QStringList(names.begin(), names.end()));
}
QCoro::Task<> ScriptedController::setNotifications(bool on) {
    return act(QStringLiteral("notifications"), QStringList{flag(on)});
}
QCoro::Task<> ScriptedController::setReadConsole(bool on) {
    return act(QStringLiteral("readConsole"), QStringList{flag(on)});
}
QCoro::Task<> ScriptedController::setLanguage(QString language) {
    return act(QStringLiteral("language"), QStringList{language});
}
QCoro::Task<> ScriptedController::setStatusOverride(QString appId, std::optional<AppStatus> status) {
    return act(QStringLiteral("setStatusOverride"),
               QStringList{appId, status ? statusName(*status) : QString()});
}
QCoro::Task<> ScriptedController::reply(QString appId, QString reviewId, QString text) {
    return act(QStringLiteral("reply"), QStringList{appId, reviewId, text});
}

QCoro::Task<std::optional<QString>> ScriptedController::sampleReport(QString package, ErrorIssue issue) {
    auto done = act(QStringLiteral("sampleReport"), QStringList{package, issue.id.toQString()});
    co_await done;
    std::optional<QString> answer = reportAnswer;
    co_return answer;
}

QCoro::Task<std::vector<FoundReview>> ScriptedController::searchReviews(ReviewSearch query) {
    auto done = act(QStringLiteral("searchReviews"), QStringList{query.text});
    co_await done;
    std::vector<FoundReview> out;
    const QStringList words = query.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const FoundReview& f : searchAnswer) {
        const QString text = f.review.text.toQString();
        if (std::all_of(words.begin(), words.end(),
                        [&](const QString& w) { return text.contains(w, Qt::CaseInsensitive); }) &&
            int(out.size()) < query.limit)
            out.push_back(f);
    }
    co_return out;
}

QCoro::Task<std::vector<ReviewVersion>> ScriptedController::reviewVersions(QString appId, QString reviewId) {
    auto done = act(QStringLiteral("reviewVersions"), QStringList{appId, reviewId});
    co_await done;
    const auto it = versionsAnswer.find(reviewId);
    co_return it == versionsAnswer.end() ? std::vector<ReviewVersion>() : it->second;
}

QCoro::Task<std::vector<Text>> ScriptedController::changedAfterReply(QString appId) {
    auto done = act(QStringLiteral("changedAfterReply"), QStringList{appId});
    co_await done;
    std::vector<Text> out = changedAnswer;
    co_return out;
}

QCoro::Task<std::vector<Review>> ScriptedController::keptReviews(QString appId, DateTime from) {
    auto done =
        act(QStringLiteral("keptReviews"),
            QStringList{appId, from.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))});
    co_await done;
    auto reading = Controller::keptReviews(appId, from);
    co_return co_await reading;
}

QCoro::Task<std::shared_ptr<const RangedSnapshot>> ScriptedController::loadRange(Range range) {
    auto done = act(QStringLiteral("loadRange"), QStringList{QString::number(range.days())});
    co_await done;
    auto loading = Controller::loadRange(range);
    co_return co_await loading;
}

} // namespace veyra::test
