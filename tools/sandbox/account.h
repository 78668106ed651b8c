#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace veyra::sandbox {

// What an app is on its store; decides what every service says about it.
enum class AppKind { live, inReview, testing, draft, removed, suspended, ios };

struct SandboxReview {
    QString id;
    QString author;
    int stars = 5;
    QString title; // Play joins title and body with a tab; App Store keeps them apart
    QString body;
    QDateTime time;   // UTC
    QString language; // Play: "tr_TR"/"en_US"; App Store: territory "TUR"/"USA"/...
    QString device;   // Play product name, may be empty
    QString appVersion;
    std::optional<QString> reply;
    QDateTime replyTime;
    QString responseId; // App Store response id, when replied
    // The form before the reviewer rewrote it (stars 0 when never rewritten): the review report
    // of that month still shows it.
    int firstStars = 0;
    QString firstBody;
    QDateTime firstTime;
};

struct SandboxIssue {
    QString id;   // numeric text
    QString type; // "CRASH" or "APPLICATION_NOT_RESPONDING"
    QString cause;
    QString location;
    std::int64_t reports = 0;
    std::int64_t users = 0;
    QDateTime lastReport;
    QString reportId;
    QString reportText;
    int versionCode = 0;
};

struct SandboxRelease {
    QString track;
    QString status;
    QString name;
    QStringList versionCodes;
    double userFraction = 0; // only with inProgress or halted
};

struct IosVersion {
    QString versionString;
    QString state;
    QDateTime created;
    QString phasedState = {}; // "" for no phased release; else INACTIVE, ACTIVE, PAUSED, COMPLETE
    int phasedDay = 0;
};

struct SandboxApp {
    int index = 0;
    AppKind kind = AppKind::live;
    QString title;
    // Play
    QString package;
    bool listed = false;
    bool suspended = false;
    std::vector<SandboxRelease> releases;
    QString defaultLanguage = QStringLiteral("en-US");
    std::vector<SandboxIssue> issues;
    // App Store
    QString appleId;
    QString bundleId;
    QString sku;
    std::vector<IosVersion> versions; // oldest first
    // Both
    std::vector<SandboxReview> reviews; // newest first
    std::optional<QDate> firstDay;      // no data at all when absent
    std::optional<QDate> lastDay;       // data ends here (removed or suspended apps)
    double baseInstalls = 0;
    double userCrash = 0, crash = 0, userAnr = 0, anr = 0;
    bool turkish = false;
    // The public store listing (App Store apps)
    double storeAverage = 0;
    std::int64_t storeRatings = 0;
    double rating = 4.2;   // the daily average ratings' centre
    double ratingDrop = 0; // taken off the last 28 days' daily averages
    // Play versions with vitals, oldest first, each with its share of users and its rates'
    // factor against the app's.
    struct Version {
        int code = 0;
        double share = 0;
        double factor = 1;
    };
    std::vector<Version> vitalsVersions;

    bool isIos() const { return kind == AppKind::ios; }
    bool hasData(QDate day) const { return firstDay && day >= *firstDay && (!lastDay || day <= *lastDay); }
};

struct AdMobAppDef {
    QString appId;    // ca-app-pub-...~...
    QString platform; // ANDROID or IOS
    QString manualName;
    std::optional<QString> linkedStoreId;
    QString linkedName;
    int sourceApp = -1; // index of the store app whose traffic it earns from, -1 for none
};

struct InstallFigures {
    int installs = 0; // daily user installs
    int uninstalls = 0;
    int deviceInstalls = 0;
    int deviceUninstalls = 0;
    int upgrades = 0;
    std::int64_t active = 0;
    std::int64_t totalUsers = 0;
};

struct CountryFigures {
    QString country;
    int installs = 0;
    int uninstalls = 0;
    std::int64_t active = 0;
};

struct VitalsFigures {
    double crash = 0, userCrash = 0, anr = 0, userAnr = 0;
    std::int64_t users = 0;
};

struct RatingFigures {
    std::optional<double> daily; // "NA" on a day without new ratings
    double total = 0;
};

struct CountryRatingFigures {
    QString country;
    std::optional<double> daily; // "NA" on a day without new ratings there
    double total = 0;
};

struct RevenueFigures {
    std::int64_t micros = 0;
    std::int64_t impressions = 0;
    std::int64_t requests = 0;
    std::int64_t matched = 0;
    std::int64_t clicks = 0;
};

struct SalesRow {
    const SandboxApp* app = nullptr;
    QString productType; // 1F, 7, 3, IA1, IAY
    QString country;
    int units = 0;       // negative for refunds
    double proceeds = 0; // per unit
    QString currency;
};

// The generated developer account: the same seed, app count and day give the same data.
class Account {
public:
    Account(std::uint64_t seed, int appCount, QDate today);

    std::uint64_t seed() const { return seed_; }
    QDate today() const { return today_; }
    std::vector<SandboxApp>& apps() { return apps_; }
    const std::vector<SandboxApp>& apps() const { return apps_; }
    const std::vector<AdMobAppDef>& admobApps() const { return admob_; }
    SandboxApp* byPackage(const QString& package);
    SandboxApp* byAppleId(const QString& appleId);

    QString publisherId() const { return publisherId_; }
    QString bucket() const { return bucket_; }
    QString vendorNumber() const { return vendor_; }
    // The last day of the daily vitals (freshness: the day after it is the exclusive end).
    QDate vitalsFreshUntil() const { return today_.addDays(-2); }
    // The first day with an App Store sales report; later days up to yesterday have one.
    QDate salesFirstDay() const { return salesFirst_; }

    InstallFigures installs(const SandboxApp& app, QDate day) const;
    std::vector<CountryFigures> countries(const SandboxApp& app, QDate day) const;
    std::optional<VitalsFigures> vitals(const SandboxApp& app, QDate day) const;
    // One version's share of a day's vitals.
    static VitalsFigures versionShare(VitalsFigures all, const SandboxApp::Version& v);
    std::optional<RatingFigures> rating(const SandboxApp& app, QDate day) const;
    // The day's ratings per country: smaller countries go without new ratings more often.
    std::vector<CountryRatingFigures> countryRatings(const SandboxApp& app, QDate day) const;
    // The reviews of a Play app's monthly review report (`month` its first day), oldest first:
    // those the reviews API lists that fall in the month (a rewritten one also in the month of
    // its first form, as it was then), and, before the API's reviews begin, older ones of every
    // day, some of them ratings without text (empty body).
    std::vector<SandboxReview> reportReviews(const SandboxApp& app, QDate month) const;
    // The first day with data of any kind: two years before today.
    QDate firstDay() const { return firstDay_; }
    std::optional<RevenueFigures> revenue(const AdMobAppDef& app, QDate day) const;
    std::vector<SalesRow> sales(QDate day) const;

    // Moves the account on: new reviews arrive and some statuses change (see the .cpp).
    void evolve(const QDateTime& now);
    // Pauses every phased release under way.
    void pausePhasedReleases();

private:
    std::int64_t dayIndex(QDate day) const { return firstDay_.daysTo(day); }
    // Where the API's reviews begin: older days' reviews are in the reports only.
    QDate apiReviewsFrom(const SandboxApp& app) const;
    double weekly(QDate day) const;
    void buildApp(SandboxApp& app);
    void buildReviews(SandboxApp& app, int count, QDate until);
    SandboxReview makeReview(const SandboxApp& app, int n, QDateTime time) const;

    std::uint64_t seed_;
    QDate today_;
    QDate firstDay_;
    QDate salesFirst_;
    QString publisherId_;
    QString bucket_;
    QString vendor_;
    std::vector<SandboxApp> apps_;
    std::vector<AdMobAppDef> admob_;
    // Running active-install totals per app, by day index from firstDay_.
    std::vector<std::vector<std::int64_t>> active_;
    std::vector<std::vector<std::int64_t>> totalUsers_;
    int evolutions_ = 0;
};

} // namespace veyra::sandbox
