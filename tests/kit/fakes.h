#pragma once

#include <QCoro/QCoroTimer>
#include <QTimer>

// Fakes of the controller's collaborators: sign-in outcomes, in-memory sources, a
// recording notification service, and the status/review rules of the real sources.

#include "data/google/auth_api.h"
#include "data/google/sign_in_required.h"
#include "data/http/http_client.h"
#include "data/refresh/sources.h"
#include "platform/services.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace veyra::test {

// A client that never reaches anything; records whether it was closed.
class DeadClient final : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest) override {
        throw ConnectionError(ConnectionError::Kind::refused, QStringLiteral("Connection refused"));
        co_return HttpResponse{};
    }
    void close() override { closed = true; }
    bool closed = false;
};

enum class Outcome { ok, signInRequired, offline };

class FakeAuth final : public AuthApi {
public:
    bool client = true;
    bool token = true;
    Outcome restoreOutcome = Outcome::ok;
    Outcome signInOutcome = Outcome::ok;
    std::function<void()> onRestore;              // sees the state at the moment of the restore
    std::function<void(const QString&)> onImport; // may throw
    int signOuts = 0, resets = 0;
    std::vector<std::shared_ptr<DeadClient>> clients;

    QCoro::Task<bool> hasClient() override { co_return client; }
    QCoro::Task<bool> hasToken() override { co_return token; }
    QCoro::Task<> importClientJson(QString text) override {
        if (onImport) onImport(text);
        client = true;
        co_return;
    }
    int signInDelayMs = 0; // the browser consent takes this long
    QCoro::Task<std::shared_ptr<HttpClient>> signIn() override {
        if (signInDelayMs > 0) {
            QTimer consent;
            consent.setSingleShot(true);
            consent.start(signInDelayMs);
            co_await consent;
        }
        co_return outcome(signInOutcome);
    }
    QCoro::Task<std::shared_ptr<HttpClient>> restore() override {
        if (onRestore) onRestore();
        co_return outcome(restoreOutcome);
    }
    QCoro::Task<> signOut() override {
        ++signOuts;
        token = false;
        co_return;
    }
    QCoro::Task<> reset() override {
        ++resets;
        token = client = false;
        co_return;
    }

private:
    std::shared_ptr<HttpClient> outcome(Outcome o) {
        if (o == Outcome::signInRequired)
            throw SignInRequired(
                QStringLiteral("Your session expired, please sign in again. (invalid_grant)"));
        if (o == Outcome::offline)
            throw ConnectionError(ConnectionError::Kind::hostLookup, QStringLiteral("Host not found"));
        clients.push_back(std::make_shared<DeadClient>());
        return clients.back();
    }
};

// What the fake sources answer. A call is recorded as "name:package" ("apps", "admob" for
// the two without a package); `fail` makes a call raise.
struct FakeWorld {
    std::vector<PlayApp> apps;
    QHash<QString, StorePage> pages;
    QHash<QString, ConsoleInfo> consoles;
    QHash<QString, InstallsResult> installs;
    QHash<QString, std::vector<VitalsDay>> rates;
    QHash<QString, std::vector<ErrorIssue>> issues;
    QHash<QString, std::pair<DateTime, DateTime>> issueSpans; // as last asked
    QHash<QString, std::vector<VersionVitalsDay>> versions;
    QHash<QString, RatingsResult> ratings;
    QHash<QString, std::vector<Review>> reviews;
    AdMobResult admob;
    QHash<QString, std::function<void()>> fail;
    std::function<QCoro::Task<>()> duringApps; // runs inside the app list call
    QStringList calls;
    QStringList replies;
    std::vector<QString> buckets;
    int plainClosed = 0;

    void hit(const QString& call) {
        calls << call;
        if (auto it = fail.find(call); it != fail.end()) it.value()();
    }
    int count(const QString& call) const { return int(calls.count(call)); }
};

class FakeVitals final : public VitalsApi {
public:
    explicit FakeVitals(std::shared_ptr<FakeWorld> w) : w_(std::move(w)) {}
    QCoro::Task<std::vector<PlayApp>> apps() override {
        auto w = w_;
        if (w->duringApps) {
            auto during = w->duringApps();
            co_await during;
        }
        w->hit(QStringLiteral("apps"));
        co_return std::vector<PlayApp>(w->apps); // a copy: QCoro moves from a co_returned lvalue
    }
    QCoro::Task<std::vector<VitalsDay>> rates(QString p, DateTime, DateTime) override {
        w_->hit(QStringLiteral("rates:") + p);
        co_return w_->rates.value(p);
    }
    QCoro::Task<std::vector<ErrorIssue>> issues(QString p, DateTime since, DateTime until) override {
        w_->hit(QStringLiteral("issues:") + p);
        w_->issueSpans[p] = {since, until};
        co_return w_->issues.value(p);
    }
    QCoro::Task<std::vector<VersionVitalsDay>> versionRates(QString p, DateTime, DateTime) override {
        w_->hit(QStringLiteral("versions:") + p);
        co_return w_->versions.value(p);
    }
    QCoro::Task<std::optional<QString>> sampleReport(QString p, ErrorIssue) override {
        w_->hit(QStringLiteral("sample:") + p);
        co_return QStringLiteral("trace");
    }

private:
    std::shared_ptr<FakeWorld> w_;
};

class FakeReviews final : public ReviewsApi {
public:
    explicit FakeReviews(std::shared_ptr<FakeWorld> w) : w_(std::move(w)) {}
    QCoro::Task<std::vector<Review>> recent(QString p) override {
        w_->hit(QStringLiteral("reviews:") + p);
        co_return w_->reviews.value(p);
    }
    QCoro::Task<> reply(QString p, QString id, QString text) override {
        w_->hit(QStringLiteral("reply:") + p);
        w_->replies << p + QLatin1Char('/') + id + QLatin1Char('=') + text;
        co_return;
    }

private:
    std::shared_ptr<FakeWorld> w_;
};

class FakeInstalls final : public InstallsFetcher {
public:
    explicit FakeInstalls(std::shared_ptr<FakeWorld> w) : w_(std::move(w)) {}
    QCoro::Task<InstallsResult> fetch(QString p, DateTime, DateTime) override {
        w_->hit(QStringLiteral("installs:") + p);
        co_return w_->installs.value(p);
    }

private:
    std::shared_ptr<FakeWorld> w_;
};

class FakeRatings final : public RatingsFetcher {
public:
    explicit FakeRatings(std::shared_ptr<FakeWorld> w) : w_(std::move(w)) {}
    QCoro::Task<RatingsResult> fetch(QString p, DateTime, DateTime) override {
        w_->hit(QStringLiteral("ratings:") + p);
        co_return w_->ratings.value(p);
    }

private:
    std::shared_ptr<FakeWorld> w_;
};

class FakeStatus final : public StatusApi {
public:
    explicit FakeStatus(std::shared_ptr<FakeWorld> w) : w_(std::move(w)) {}
    QCoro::Task<StorePage> storePage(QString p) override {
        w_->hit(QStringLiteral("storePage:") + p);
        co_return w_->pages.value(p);
    }
    QCoro::Task<ConsoleInfo> console(QString p) override {
        w_->hit(QStringLiteral("console:") + p);
        co_return w_->consoles.value(p);
    }

private:
    std::shared_ptr<FakeWorld> w_;
};

class FakeAdMob final : public AdMobApi {
public:
    explicit FakeAdMob(std::shared_ptr<FakeWorld> w) : w_(std::move(w)) {}
    QCoro::Task<AdMobResult> fetch(DateTime, DateTime) override {
        w_->hit(QStringLiteral("admob"));
        co_return AdMobResult(w_->admob);
    }

private:
    std::shared_ptr<FakeWorld> w_;
};

class CountingPlain final : public HttpClient {
public:
    explicit CountingPlain(std::shared_ptr<FakeWorld> w) : w_(std::move(w)) {}
    QCoro::Task<HttpResponse> send(HttpRequest) override { co_return HttpResponse{404, {}, {}}; }
    void close() override { ++w_->plainClosed; }

private:
    std::shared_ptr<FakeWorld> w_;
};

class FakeSources final : public SourceFactory {
public:
    explicit FakeSources(std::shared_ptr<FakeWorld> w) : w_(std::move(w)) {}
    std::unique_ptr<HttpClient> plainClient() override { return std::make_unique<CountingPlain>(w_); }
    std::unique_ptr<VitalsApi> vitals(HttpClient&) override { return std::make_unique<FakeVitals>(w_); }
    std::unique_ptr<ReviewsApi> reviews(HttpClient&) override { return std::make_unique<FakeReviews>(w_); }
    std::unique_ptr<InstallsFetcher> installs(HttpClient&, const std::vector<QString>& buckets) override {
        w_->buckets = buckets;
        return std::make_unique<FakeInstalls>(w_);
    }
    std::unique_ptr<RatingsFetcher> ratings(HttpClient&, const std::vector<QString>&) override {
        return std::make_unique<FakeRatings>(w_);
    }
    std::unique_ptr<StatusApi> status(HttpClient&, HttpClient&) override {
        return std::make_unique<FakeStatus>(w_);
    }
    std::unique_ptr<AdMobApi> admob(HttpClient&) override { return std::make_unique<FakeAdMob>(w_); }

private:
    std::shared_ptr<FakeWorld> w_;
};

class FakeNotifications final : public Notifications {
public:
    bool available = true;
    bool permitted = true;
    struct Post {
        int id;
        QString title, body;
    };
    std::vector<Post> posts;

    QCoro::Task<bool> initialize() override { co_return available; }
    QCoro::Task<bool> requestPermission() override { co_return permitted; }
    QCoro::Task<> post(int id, QString title, QString body) override {
        posts.push_back({id, title, body});
        co_return;
    }
    void setActivated(std::function<void(int id)> activated) override { activated_ = std::move(activated); }
    // The user clicks the posted notification `id`.
    void click(int id) {
        if (activated_) activated_(id);
    }

private:
    std::function<void(int)> activated_;
};

inline QCoro::Task<> noWait(int) {
    co_return;
}

// The host's file dialogs, answering every open with `answer` (absent: cancelled).
class PickingDialogs final : public FileDialogs {
public:
    std::optional<QString> answer;
    QString filter; // of the last open
    std::optional<QString> openFile(const QString&, const QString& f) override {
        filter = f;
        return answer;
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

} // namespace veyra::test
