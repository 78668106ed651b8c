#include "sandbox/account.h"

#include "sandbox/random.h"

#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>

namespace veyra::sandbox {

namespace {

constexpr int historyDays = 730;

struct Template {
    AppKind kind;
    const char* title;
    const char* slug;
};

// The first twelve apps cover every status; further apps are ordinary live apps.
constexpr std::array<Template, 12> roster{{
    {AppKind::live, "Pixel Puzzle", "pixelpuzzle"},
    {AppKind::live, "Hava Durumu Türkiye", "havadurumu"},
    {AppKind::live, "Budget Buddy", "budgetbuddy"},
    {AppKind::live, "Night Sky Atlas", "nightsky"},
    {AppKind::inReview, "Recipe Box", "recipebox"},
    {AppKind::testing, "Trail Tracker", "trailtracker"},
    {AppKind::draft, "Sleep Sounds", "sleepsounds"},
    {AppKind::removed, "Flashlight Pro", "flashlight"},
    {AppKind::suspended, "Coin Clicker", "coinclicker"},
    {AppKind::live, "Word Hunt", "wordhunt"},
    {AppKind::ios, "Pixel Puzzle", "pixelpuzzle.ios"},
    {AppKind::ios, "Focus Timer", "focustimer"},
}};

enum Salt : std::int64_t {
    saltIds = 1,
    saltApp,
    saltInstalls,
    saltUninstalls,
    saltCountry,
    saltVitals,
    saltRevenue,
    saltSales,
    saltReviews,
    saltIssues,
    saltRatings,
};

const char* const countriesWorld[] = {"US", "IN", "BR", "DE", "GB", "TR", "FR", "ID", "MX", "JP"};
const double weightsWorld[] = {0.28, 0.14, 0.10, 0.08, 0.07, 0.06, 0.05, 0.05, 0.05, 0.04};
const char* const countriesTr[] = {"TR", "DE", "US", "NL", "AZ", "GB"};
const double weightsTr[] = {0.70, 0.10, 0.06, 0.05, 0.05, 0.04};

const char* const textsEn[5][3] = {
    {"Doesn't work after the update, please fix!", "Lost all my data. Very disappointed.",
     "Crashes every time I open it."},
    {"Crashes when I open the settings.", "Too many ads lately.", "The widget stopped updating."},
    {"It's okay. Some features are hard to find.", "Decent, but the last update broke the widget.",
     "Fine for now, battery use is high."},
    {"Very good, but could use a dark mode.", "Nice app. Occasionally slow to start.",
     "Great, but please add a landscape layout."},
    {"Love it! Exactly what I needed.", "Best app in its category, ads never get in the way.",
     "Works perfectly, thank you!"},
};
const char* const textsTr[5][3] = {
    {"Güncellemeden sonra açılmıyor, lütfen düzeltin!", "Bütün verilerim silindi, çok kötü.",
     "Her açılışta çöküyor."},
    {"Ayarları açınca çöküyor.", "Son zamanlarda çok fazla reklam var.", "Widget güncellenmiyor artık."},
    {"Fena değil, bazı menüler karışık.", "İdare eder, son güncellemeden sonra widget bozuldu.",
     "Şimdilik iyi ama pil çok gidiyor."},
    {"Güzel ama karanlık mod olsa daha iyi olur.", "Gayet iyi, bazen yavaş açılıyor.",
     "Çok iyi, yatay ekran desteği gelsin."},
    {"Harika uygulama, çok memnunum!", "Tam aradığım şey, teşekkürler.",
     "Reklamlar rahatsız etmiyor, süper."},
};
const char* const titlesEn[] = {"Broken", "Meh", "Okay", "Good", "Great"};
const char* const titlesTr[] = {"Berbat", "Olmamış", "İdare eder", "Güzel", "Süper"};
const char* const authorsEn[] = {"Jane Doe", "Mike R.", "Sarah Kim", "Tom", "Priya S.", "   ", "Lucas M."};
const char* const authorsTr[] = {"Ayşe Yılmaz", "Mehmet K.", "Zeynep", "Can Demir", "Elif Şahin", "Oğuz"};
const char* const devices[] = {"Pixel 7", "Galaxy S23", "Redmi Note 12", "", "Pixel 6a", "Galaxy A54"};
const char* const repliesEn[] = {"Thanks for your feedback! We're on it.", "Thank you! Glad you like it.",
                                 "Sorry about that, version 2.1 fixes it."};
const char* const repliesTr[] = {"Geri bildiriminiz için teşekkürler, düzeltiyoruz.",
                                 "Teşekkürler, beğenmenize sevindik!",
                                 "Kusura bakmayın, 2.1 sürümünde düzeldi."};
const char* const territories[] = {"USA", "TUR", "GBR", "DEU", "FRA"};

struct IssueTemplate {
    const char* type;
    const char* cause;
    const char* where;
};
const IssueTemplate issueTemplates[] = {
    {"CRASH", "java.lang.NullPointerException", "ui.MainActivity.onCreate"},
    {"CRASH", "java.lang.IllegalStateException", "ui.DetailFragment.onViewCreated"},
    {"APPLICATION_NOT_RESPONDING", "Input dispatching timed out", "android.os.MessageQueue.nativePollOnce"},
    {"CRASH", "java.lang.OutOfMemoryError", "android.graphics.BitmapFactory.decodeStream"},
    {"CRASH", "kotlin.UninitializedPropertyAccessException", "settings.SettingsViewModel.load"},
    {"APPLICATION_NOT_RESPONDING", "Broadcast of Intent { act=android.intent.action.SCREEN_ON }",
     "data.SyncReceiver.onReceive"},
};

QString hexId(std::uint64_t h, int digits) {
    return QString::number(h, 16).rightJustified(16, u'0').right(digits);
}

QString digitsId(std::uint64_t h, int digits) {
    QString s;
    for (int i = 0; i < digits; ++i) {
        s += QChar(u'0' + int(h % 10));
        h /= 10;
        if (h == 0) h = mix(std::uint64_t(i) + 77);
    }
    if (s.startsWith(u'0')) s[0] = u'7';
    return s;
}

} // namespace

Account::Account(std::uint64_t seed, int appCount, QDate today) : seed_(seed), today_(today) {
    // Two years of days: the reports bucket holds 24 months.
    firstDay_ = today_.addDays(-historyDays);
    salesFirst_ = today_.addDays(-75);
    publisherId_ = QStringLiteral("pub-") + digitsId(hashOf(seed_, {saltIds, 1}), 16);
    bucket_ = QStringLiteral("pubsite_prod_rev_") + digitsId(hashOf(seed_, {saltIds, 2}), 20);
    vendor_ = QStringLiteral("8") + digitsId(hashOf(seed_, {saltIds, 3}), 7);

    appCount = std::max(appCount, 1);
    for (int i = 0; i < appCount; ++i) {
        SandboxApp app;
        app.index = i;
        if (i < int(roster.size())) {
            app.kind = roster[size_t(i)].kind;
            app.title = QString::fromUtf8(roster[size_t(i)].title);
            const QString slug = QString::fromLatin1(roster[size_t(i)].slug);
            if (app.isIos()) {
                app.bundleId = QStringLiteral("com.veyrasandbox.") + slug;
            } else {
                app.package = QStringLiteral("com.veyrasandbox.") + slug;
            }
        } else {
            app.kind = AppKind::live;
            app.title = QStringLiteral("Sandbox App %1").arg(i + 1);
            app.package = QStringLiteral("com.veyrasandbox.app%1").arg(i + 1);
        }
        buildApp(app);
        apps_.push_back(std::move(app));
    }

    // Running totals for the install reports.
    const int days = int(firstDay_.daysTo(today_)) + 1;
    active_.assign(apps_.size(), std::vector<std::int64_t>(size_t(days), 0));
    totalUsers_ = active_;
    for (size_t a = 0; a < apps_.size(); ++a) {
        const SandboxApp& app = apps_[a];
        std::int64_t active = std::llround(app.baseInstalls * 35);
        std::int64_t total = std::llround(app.baseInstalls * 50);
        for (int d = 0; d < days; ++d) {
            const QDate day = firstDay_.addDays(d);
            if (app.hasData(day)) {
                const InstallFigures f = installs(app, day);
                active = std::max<std::int64_t>(0, active + f.installs - f.uninstalls);
                total += f.installs;
            }
            active_[a][size_t(d)] = active;
            totalUsers_[a][size_t(d)] = total;
        }
    }

    // AdMob: most apps linked to their store entry, one matched only by its name, an iOS
    // app unlinked under its plain title, and one app that belongs to no store app.
    for (const SandboxApp& app : apps_) {
        if (!app.firstDay) continue;
        AdMobAppDef def;
        def.appId = QStringLiteral("ca-app-") + publisherId_ + u'~' +
                    digitsId(hashOf(seed_, {saltIds, 10, app.index}), 10);
        def.platform = app.isIos() ? QStringLiteral("IOS") : QStringLiteral("ANDROID");
        def.manualName = app.title;
        def.sourceApp = app.index;
        if (app.turkish) {
            def.manualName = app.title + QStringLiteral(": Radar");
        } else if (app.index == 11) {
            // unlinked; the name alone ties it to the App Store app
        } else {
            def.linkedStoreId = app.isIos() ? app.appleId : app.package;
            def.linkedName = app.index % 3 == 0 ? QString() : app.title;
        }
        admob_.push_back(def);
    }
    AdMobAppDef orphan;
    orphan.appId =
        QStringLiteral("ca-app-") + publisherId_ + u'~' + digitsId(hashOf(seed_, {saltIds, 11}), 10);
    orphan.platform = QStringLiteral("ANDROID");
    orphan.manualName = QStringLiteral("Old Prototype");
    admob_.push_back(orphan);
}

void Account::buildApp(SandboxApp& app) {
    const int i = app.index;
    app.baseInstalls = 20 + unit(seed_, {saltApp, i, 1}) * 380;
    app.crash = 0.003 + unit(seed_, {saltApp, i, 2}) * 0.004;
    app.userCrash = app.crash * 0.6;
    app.anr = 0.0015 + unit(seed_, {saltApp, i, 3}) * 0.0015;
    app.userAnr = app.anr * 0.6;
    app.turkish = app.title.contains(QStringLiteral("Türkiye"));
    app.rating = 3.6 + unit(seed_, {saltRatings, i, 0}) * 1.1;
    if (app.turkish) app.defaultLanguage = QStringLiteral("tr-TR");
    if (i == 0) { // above Play's crash threshold (0.0109) on every day
        app.userCrash = 0.0135;
        app.crash = 0.0190;
    }
    if (i == 2) { // above Play's ANR threshold (0.0047) on every day
        app.userAnr = 0.0058;
        app.anr = 0.0081;
    }

    const int vc = 100 + int(between(seed_, {saltApp, i, 4}, 1, 60));
    const auto release = [&](const char* track, const char* status, int code, double fraction = 0) {
        SandboxRelease r;
        r.track = QString::fromLatin1(track);
        r.status = QString::fromLatin1(status);
        r.name = QStringLiteral("%1.%2.%3").arg(code / 100).arg((code / 10) % 10).arg(code % 10);
        r.versionCodes = {QString::number(code)};
        r.userFraction = fraction;
        return r;
    };
    const QDate start = today_.addDays(-historyDays + 10 * (i % 3));
    switch (app.kind) {
    case AppKind::live:
        app.listed = true;
        app.firstDay = i == 3 ? today_.addDays(-45) : start;
        app.releases = {release("production", "completed", vc)};
        if (i % 2 == 0) app.releases.push_back(release("beta", "inProgress", vc + 1, 0.2));
        app.releases.push_back(release("internal", "completed", vc + 2));
        // The newest production build on a fifth of users; app 1's crashes on it while the
        // app as a whole stays under Play's threshold.
        if (i == 1)
            app.vitalsVersions = {{vc - 2, 0.3, 0.9}, {vc - 1, 0.5, 1.0}, {vc, 0.2, 0.015 / app.userCrash}};
        else
            app.vitalsVersions = {{vc - 2, 0.15, 0.9}, {vc - 1, 0.35, 1.0}, {vc, 0.5, 1.1}};
        break;
    case AppKind::inReview:
        app.releases = {release("production", "completed", 1)};
        break;
    case AppKind::testing:
        app.releases = {release("beta", "completed", 3), release("internal", "completed", 4)};
        break;
    case AppKind::draft:
        app.releases = {release("production", "draft", 1)};
        break;
    case AppKind::removed:
        app.firstDay = start;
        app.lastDay = today_.addDays(-25);
        app.releases = {release("production", "completed", vc)};
        break;
    case AppKind::suspended:
        app.suspended = true;
        app.firstDay = start;
        app.lastDay = today_.addDays(-35);
        break;
    case AppKind::ios: {
        app.appleId = QStringLiteral("64") + digitsId(hashOf(seed_, {saltIds, 20, i}), 8);
        app.sku = app.bundleId.section(u'.', -1).toUpper();
        app.firstDay = i == 11 ? today_.addDays(-100) : start;
        const auto at = [&](int daysAgo) {
            return QDateTime(today_.addDays(-daysAgo), QTime(9, 30), Qt::UTC);
        };
        if (i == 11) {
            app.versions = {IosVersion{QStringLiteral("2.0.0"), QStringLiteral("READY_FOR_SALE"), at(100),
                                       QStringLiteral("COMPLETE"), 7},
                            IosVersion{QStringLiteral("2.1.0"), QStringLiteral("REJECTED"), at(5)}};
        } else {
            // 1.4.0 rolls out in phases: day 3 of 7 (pausePhasedReleases pauses it).
            app.versions = {
                IosVersion{QStringLiteral("1.3.0"), QStringLiteral("REPLACED_WITH_NEW_VERSION"), at(140)},
                IosVersion{QStringLiteral("1.4.0"), QStringLiteral("READY_FOR_SALE"), at(40),
                           QStringLiteral("ACTIVE"), 3},
                IosVersion{QStringLiteral("1.5.0"), QStringLiteral("IN_REVIEW"), at(2)}};
        }
        app.storeAverage = 3.6 + 1.3 * unit(seed_, {saltIds, 21, i});
        app.storeRatings = between(seed_, {saltIds, 22, i}, 120, 9000);
        break;
    }
    }

    if (app.firstDay && !app.isIos()) {
        const int count = int(between(seed_, {saltIssues, i}, 3, 6));
        for (int n = 0; n < count; ++n) {
            const IssueTemplate& t = issueTemplates[(size_t(n) + size_t(i)) % std::size(issueTemplates)];
            SandboxIssue issue;
            issue.id = digitsId(hashOf(seed_, {saltIssues, i, n, 1}), 10);
            issue.type = QString::fromLatin1(t.type);
            issue.cause = QString::fromLatin1(t.cause);
            const QString where = QString::fromLatin1(t.where);
            issue.location =
                where.startsWith(QStringLiteral("android.")) ? where : app.package + u'.' + where;
            const double scale = i == 0 ? 8 : 1;
            issue.reports = std::llround((5 + unit(seed_, {saltIssues, i, n, 2}) * 600) * scale / (n + 1));
            issue.users = std::max<std::int64_t>(1, issue.reports * 2 / 3);
            const QDate last = app.lastDay ? *app.lastDay : today_.addDays(-1);
            // The first issue is of the last day, the others older: a search of the last 24
            // hours finds fewer than one over the window.
            issue.lastReport = QDateTime(
                last.addDays(-5 * n), QTime(int(between(seed_, {saltIssues, i, n, 3}, 0, 23)), 0), Qt::UTC);
            issue.reportId = hexId(hashOf(seed_, {saltIssues, i, n, 4}), 12);
            issue.versionCode = vc;
            issue.reportText =
                issue.cause + QStringLiteral(": sandbox report\n\tat ") + issue.location +
                QStringLiteral("(Main.kt:%1)\n\tat android.app.Activity.performCreate(Activity.java:8305)\n")
                    .arg(between(seed_, {saltIssues, i, n, 5}, 10, 400));
            app.issues.push_back(issue);
        }
    }

    if (app.firstDay) {
        const int count = app.kind == AppKind::live || app.isIos()
                              ? int(between(seed_, {saltReviews, i}, 14, 30))
                              : int(between(seed_, {saltReviews, i}, 5, 9));
        buildReviews(app, count, app.lastDay ? *app.lastDay : today_.addDays(-1));
    }
}

SandboxReview Account::makeReview(const SandboxApp& app, int n, QDateTime time) const {
    const int i = app.index;
    Stream s(seed_, (std::int64_t(i) << 20) | n);
    SandboxReview r;
    const bool tr = s.unit() < (app.turkish ? 0.8 : 0.25);
    const double roll = s.unit();
    r.stars = roll < 0.12 ? 1 : roll < 0.22 ? 2 : roll < 0.35 ? 3 : roll < 0.6 ? 4 : 5;
    if (i == 0 && roll < 0.3) r.stars = 1; // the crashing app collects angry reviews
    const std::uint64_t pick = s.next() % 3;
    const char* body = (tr ? textsTr : textsEn)[r.stars - 1][pick];
    r.body = QString::fromUtf8(body);
    if (s.unit() < 0.35) r.title = QString::fromUtf8((tr ? titlesTr : titlesEn)[r.stars - 1]);
    r.author = tr ? QString::fromUtf8(authorsTr[s.next() % std::size(authorsTr)])
                  : QString::fromUtf8(authorsEn[s.next() % std::size(authorsEn)]);
    r.time = time;
    if (app.isIos()) {
        QStringList parts;
        for (const int digits : {8, 4, 4, 4, 12})
            parts << hexId(s.next(), digits);
        r.id = parts.join(u'-');
        r.language =
            tr ? QStringLiteral("TUR") : QString::fromLatin1(territories[s.next() % std::size(territories)]);
        if (r.language == QLatin1String("TUR") && !tr) r.language = QStringLiteral("USA");
    } else {
        r.id = QStringLiteral("gp:AOqpTO") +
               QString::fromLatin1(QByteArray::number(qulonglong(s.next()), 36).toUpper());
        r.language = tr ? QStringLiteral("tr_TR") : QStringLiteral("en_US");
        r.device = QString::fromLatin1(devices[s.next() % std::size(devices)]);
        const std::int64_t minor = s.between(0, 9);
        r.appVersion = QStringLiteral("1.%1.%2").arg(minor).arg(s.between(0, 9));
    }
    if (s.unit() < 0.4) {
        const std::uint64_t choice = s.next() % 3;
        const char* reply = (tr ? repliesTr : repliesEn)[choice];
        r.reply.emplace(QString::fromUtf8(reply));
        r.replyTime = time.addSecs(s.between(3600, 3 * 86400));
        if (app.isIos()) {
            const QString head = hexId(s.next(), 8);
            r.responseId = head + u'-' + hexId(s.next(), 12);
        }
    }
    return r;
}

QDate Account::apiReviewsFrom(const SandboxApp& app) const {
    return std::max(*app.firstDay, today_.addDays(-100));
}

std::vector<SandboxReview> Account::reportReviews(const SandboxApp& app, QDate month) const {
    std::vector<SandboxReview> out;
    if (app.isIos() || !app.firstDay) return out;
    const auto inMonth = [&](const QDateTime& t) {
        return t.isValid() && t.date().year() == month.year() && t.date().month() == month.month();
    };
    const QDate apiFrom = apiReviewsFrom(app);
    const QDate last = std::min(app.lastDay ? *app.lastDay : today_, today_.addDays(-1));
    for (QDate day = month; day.month() == month.month() && day < apiFrom && day <= last;
         day = day.addDays(1)) {
        if (!app.hasData(day)) continue;
        const std::int64_t d = dayIndex(day);
        // Busier apps get more reviews: zero to three a day.
        const int count =
            int(between(seed_, {saltReviews, app.index, d, 1}, 0, app.baseInstalls > 200 ? 3 : 2));
        for (int k = 0; k < count; ++k) {
            Stream s(seed_, (std::int64_t(app.index) << 40) | (d << 4) | k);
            const QDateTime time(
                day, QTime(int(s.between(0, 23)), int(s.between(0, 59)), int(s.between(0, 59))), Qt::UTC);
            SandboxReview r = makeReview(app, int(0x80000 + d * 4 + k), time);
            if (s.unit() < 0.15) { // a rating without text
                r.title.clear();
                r.body.clear();
                r.reply.reset();
            }
            out.push_back(std::move(r));
        }
    }
    for (const SandboxReview& r : app.reviews) {
        if (r.firstStars > 0 && inMonth(r.firstTime)) {
            SandboxReview first = r;
            first.stars = r.firstStars;
            first.body = r.firstBody;
            first.time = r.firstTime;
            out.push_back(std::move(first));
        }
        if (inMonth(r.time)) out.push_back(r);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SandboxReview& a, const SandboxReview& b) { return a.time < b.time; });
    return out;
}

void Account::buildReviews(SandboxApp& app, int count, QDate until) {
    Stream s(seed_, (std::int64_t(app.index) << 20) | 0xfffff);
    const QDate from = apiReviewsFrom(app);
    const int span = std::max<int>(1, int(from.daysTo(until)) + 1);
    for (int n = 0; n < count; ++n) {
        const QDate day = from.addDays(s.between(0, span - 1));
        const int h = int(s.between(0, 23));
        const int m = int(s.between(0, 59));
        const QDateTime time(day, QTime(h, m, int(s.between(0, 59))), Qt::UTC);
        app.reviews.push_back(makeReview(app, n, time));
    }
    std::stable_sort(app.reviews.begin(), app.reviews.end(),
                     [](const SandboxReview& a, const SandboxReview& b) { return a.time > b.time; });
}

SandboxApp* Account::byPackage(const QString& package) {
    for (SandboxApp& app : apps_)
        if (!app.isIos() && app.package == package) return &app;
    return nullptr;
}

SandboxApp* Account::byAppleId(const QString& appleId) {
    for (SandboxApp& app : apps_)
        if (app.isIos() && app.appleId == appleId) return &app;
    return nullptr;
}

double Account::weekly(QDate day) const {
    static constexpr double factors[] = {0.92, 0.90, 0.94, 0.97, 1.05, 1.20, 1.22}; // Monday first
    return factors[day.dayOfWeek() - 1];
}

InstallFigures Account::installs(const SandboxApp& app, QDate day) const {
    InstallFigures f;
    if (!app.hasData(day) || day >= today_) return f;
    const std::int64_t d = dayIndex(day);
    const double ramp = std::min(1.0, (double(app.firstDay->daysTo(day)) + 1) / 10.0);
    // Growth since 150 days ago as before; older days fall off smoothly towards the app's start.
    const double recent = double(today_.daysTo(day) + 150);
    const double trend = recent >= 0 ? 1.0 + 0.003 * recent : std::exp(0.003 * recent);
    const double noise = 0.8 + 0.4 * unit(seed_, {saltInstalls, app.index, d});
    f.installs = int(std::lround(app.baseInstalls * weekly(day) * trend * noise * ramp));
    f.uninstalls = int(std::lround(f.installs * (0.28 + 0.14 * unit(seed_, {saltUninstalls, app.index, d}))));
    f.deviceInstalls = int(std::lround(f.installs * 1.06));
    f.deviceUninstalls = int(std::lround(f.uninstalls * 1.04));
    const size_t a = size_t(&app - apps_.data());
    if (a < active_.size() && d >= 0 && size_t(d) < active_[a].size()) {
        f.active = active_[a][size_t(d)];
        f.totalUsers = totalUsers_[a][size_t(d)];
    }
    f.upgrades = int(std::lround(double(f.active) * 0.02 * noise));
    return f;
}

std::vector<CountryFigures> Account::countries(const SandboxApp& app, QDate day) const {
    std::vector<CountryFigures> out;
    const InstallFigures total = installs(app, day);
    if (!app.hasData(day) || day >= today_) return out;
    const auto* names = app.turkish ? countriesTr : countriesWorld;
    const auto* weights = app.turkish ? weightsTr : weightsWorld;
    const size_t n = app.turkish ? std::size(countriesTr) : std::size(countriesWorld);
    const std::int64_t d = dayIndex(day);
    int given = 0;
    for (size_t c = 0; c < n; ++c) {
        CountryFigures f;
        f.country = QString::fromLatin1(names[c]);
        const double w =
            weights[c] * (0.85 + 0.3 * unit(seed_, {saltCountry, app.index, d, std::int64_t(c)}));
        f.installs = c + 1 == n ? std::max(0, total.installs - given)
                                : std::min(total.installs - given, int(std::floor(total.installs * w)));
        given += f.installs;
        f.uninstalls = int(std::lround(f.installs * 0.33));
        f.active = std::llround(double(total.active) * weights[c]);
        out.push_back(f);
    }
    return out;
}

std::optional<VitalsFigures> Account::vitals(const SandboxApp& app, QDate day) const {
    if (app.isIos() || !app.hasData(day) || day > vitalsFreshUntil()) return std::nullopt;
    const std::int64_t d = dayIndex(day);
    const auto jitter = [&](int k) { return 0.9 + 0.2 * unit(seed_, {saltVitals, app.index, d, k}); };
    VitalsFigures v;
    const InstallFigures f = installs(app, day);
    v.users = std::max<std::int64_t>(1, std::llround(double(f.active) * 0.45 * weekly(day)));
    v.crash = app.crash * jitter(1);
    v.userCrash = app.userCrash * jitter(2);
    v.anr = app.anr * jitter(3);
    v.userAnr = app.userAnr * jitter(4);
    return v;
}

VitalsFigures Account::versionShare(VitalsFigures all, const SandboxApp::Version& v) {
    all.users = std::max<std::int64_t>(1, std::llround(double(all.users) * v.share));
    all.crash *= v.factor;
    all.userCrash *= v.factor;
    all.anr *= v.factor;
    all.userAnr *= v.factor;
    return all;
}

std::optional<RatingFigures> Account::rating(const SandboxApp& app, QDate day) const {
    if (app.isIos() || !app.hasData(day) || day >= today_) return std::nullopt;
    const std::int64_t d = dayIndex(day);
    RatingFigures r;
    // About one day in eight brings no new rating.
    if (unit(seed_, {saltRatings, app.index, d, 1}) >= 0.125) {
        double daily = app.rating - 0.5 + unit(seed_, {saltRatings, app.index, d, 2});
        if (day > today_.addDays(-29)) daily -= app.ratingDrop;
        r.daily = std::clamp(daily, 1.0, 5.0);
    }
    // The store average moves slowly around the app's centre.
    r.total = std::clamp(app.rating - 0.05 + 0.1 * unit(seed_, {saltRatings, app.index, d / 7, 3}) -
                             (day > today_.addDays(-29) ? app.ratingDrop / 4 : 0),
                         1.0, 5.0);
    return r;
}

std::vector<CountryRatingFigures> Account::countryRatings(const SandboxApp& app, QDate day) const {
    std::vector<CountryRatingFigures> out;
    const std::optional<RatingFigures> all = rating(app, day);
    if (!all) return out;
    const auto* names = app.turkish ? countriesTr : countriesWorld;
    const auto* weights = app.turkish ? weightsTr : weightsWorld;
    const size_t n = app.turkish ? std::size(countriesTr) : std::size(countriesWorld);
    const std::int64_t d = dayIndex(day);
    for (size_t c = 0; c < n; ++c) {
        const auto k = std::int64_t(c);
        // Each country sits a little above or below the app's average, the same on every day.
        const double offset = -0.4 + 0.8 * unit(seed_, {saltRatings, app.index, -1 - k, 4});
        CountryRatingFigures f;
        f.country = QString::fromLatin1(names[c]);
        if (all->daily && unit(seed_, {saltRatings, app.index, d, 5 + k}) < weights[c] * 6)
            f.daily = std::clamp(*all->daily + offset +
                                     0.3 * unit(seed_, {saltRatings, app.index, d, 20 + k}) - 0.15,
                                 1.0, 5.0);
        f.total = std::clamp(all->total + offset / 2, 1.0, 5.0);
        out.push_back(f);
    }
    return out;
}

std::optional<RevenueFigures> Account::revenue(const AdMobAppDef& def, QDate day) const {
    if (day > today_) return std::nullopt;
    double base = 30;
    std::int64_t key = -1;
    if (def.sourceApp >= 0) {
        const SandboxApp& app = apps_[size_t(def.sourceApp)];
        if (!app.hasData(day)) return std::nullopt;
        base = app.baseInstalls * 22;
        key = app.index;
    } else if (day < firstDay_) {
        return std::nullopt;
    }
    const std::int64_t d = dayIndex(day);
    RevenueFigures r;
    const double partial = day == today_ ? 0.45 : 1.0;
    r.impressions =
        std::llround(base * weekly(day) * partial * (0.8 + 0.4 * unit(seed_, {saltRevenue, key, d, 1})));
    r.requests = std::llround(double(r.impressions) * 1.3);
    r.matched = std::llround(double(r.impressions) * 1.12);
    r.clicks = std::llround(double(r.impressions) * 0.011);
    const double ecpm = 0.8 + 2.4 * unit(seed_, {saltRevenue, key, 0});
    r.micros = std::llround(double(r.impressions) * ecpm / 1000.0 * 1e6 *
                            (0.9 + 0.2 * unit(seed_, {saltRevenue, key, d, 2})));
    return r;
}

std::vector<SalesRow> Account::sales(QDate day) const {
    std::vector<SalesRow> rows;
    if (day < salesFirst_ || day >= today_) return rows;
    const std::int64_t d = dayIndex(day);
    static const char* const countries[] = {"US", "TR", "DE", "GB", "JP", "FR"};
    static const char* const currencies[] = {"USD", "TRY", "EUR", "GBP", "JPY", "EUR"};
    static const double shares[] = {0.4, 0.2, 0.12, 0.1, 0.1, 0.08};
    for (const SandboxApp& app : apps_) {
        if (!app.isIos() || !app.hasData(day)) continue;
        for (size_t c = 0; c < std::size(countries); ++c) {
            const double noise = 0.7 + 0.6 * unit(seed_, {saltSales, app.index, d, std::int64_t(c)});
            // At least `least` units: a small market still buys now and then.
            const auto row = [&](const char* type, double factor, double proceeds, int least = 0) {
                const int units = std::max(least, int(std::lround(app.baseInstalls * 0.5 * weekly(day) *
                                                                  shares[c] * noise * factor)));
                if (units <= 0) return;
                rows.push_back({&app, QString::fromLatin1(type), QString::fromLatin1(countries[c]), units,
                                proceeds, QString::fromLatin1(currencies[c])});
            };
            row("1F", 1.0, 0);
            row("7", 0.6, 0);
            row("3", 0.15, 0);
            // In-app sales where Apple pays in dollars, euros and pounds; a refund every fourth day.
            if (app.index == 10 && (c == 0 || c == 2 || c == 3 || c == 5)) {
                row("IA1", 0.05, 1.39, 1);
                row("IAY", 0.02, 3.49, 1);
                if (c == 0 && d % 4 == 0)
                    rows.push_back(
                        {&app, QStringLiteral("IA1"), QStringLiteral("US"), -1, 1.39, QStringLiteral("USD")});
            }
        }
    }
    return rows;
}

void Account::pausePhasedReleases() {
    for (SandboxApp& app : apps_)
        for (IosVersion& v : app.versions)
            if (v.phasedState == QLatin1String("ACTIVE")) v.phasedState = QStringLiteral("PAUSED");
}

void Account::evolve(const QDateTime& now) {
    ++evolutions_;
    // New reviews for the first app (two) and the Turkish app (one).
    for (SandboxApp& app : apps_) {
        const int fresh = app.index == 0 ? 2 : app.turkish ? 1 : 0;
        for (int n = 0; n < fresh; ++n) {
            SandboxReview r = makeReview(app, 1000 * evolutions_ + n, now.addSecs(-60 * (n + 1)));
            r.stars = n == 0 ? 5 : 2;
            r.reply.reset();
            r.responseId.clear();
            app.reviews.insert(app.reviews.begin(), r);
        }
    }
    // An answered low rating on the first app and the Turkish app is raised and rewritten after
    // its reply, as a reviewer does when the reply helped.
    for (SandboxApp& app : apps_) {
        if (app.index != 0 && !app.turkish) continue;
        for (SandboxReview& r : app.reviews) {
            if (!r.reply || r.stars > 2) continue;
            if (r.firstStars == 0) {
                r.firstStars = int(r.stars);
                r.firstBody = r.body;
                r.firstTime = r.time;
            }
            r.stars += 3;
            r.body = QString::fromUtf8(app.turkish ? "Güncellemeden sonra düzeldi, teşekkürler."
                                                   : "Fixed after the update, thanks.");
            r.time = now.addSecs(-30);
            break;
        }
    }
    // A staged rollout widens, then halts; the second app's new ratings fall.
    for (SandboxApp& app : apps_) {
        for (SandboxRelease& r : app.releases) {
            if (r.status != QLatin1String("inProgress")) continue;
            if (r.userFraction < 0.5)
                r.userFraction = 0.5;
            else
                r.status = QStringLiteral("halted");
        }
        if (app.index == 1) app.ratingDrop += 0.6;
    }
    // The app in review goes live; the last live app of the roster leaves the store.
    for (SandboxApp& app : apps_) {
        if (app.kind == AppKind::inReview) {
            app.kind = AppKind::live;
            app.listed = true;
        } else if (app.index == 9 && app.kind == AppKind::live) {
            app.kind = AppKind::removed;
            app.listed = false;
        }
    }
}

} // namespace veyra::sandbox
