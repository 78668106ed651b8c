#pragma once

#include "data/model/date_time.h"
#include "data/model/text.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veyra {

// An immutable list held by a shared pointer: copying a record or a snapshot shares its
// lists, so a new snapshot can reuse every record that did not change.
template <class T> class List {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    List() = default;
    List(std::vector<T> items)
        : items_(items.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(items))) {}
    List(std::initializer_list<T> items) : List(std::vector<T>(items)) {}

    const std::vector<T>& vec() const { return items_ ? *items_ : none(); }
    std::size_t size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return !items_ || items_->empty(); }
    const_iterator begin() const { return vec().begin(); }
    const_iterator end() const { return vec().end(); }
    const T& operator[](std::size_t i) const { return (*items_)[i]; }
    const T& front() const { return items_->front(); }
    const T& back() const { return items_->back(); }
    // Same underlying list (not just equal items).
    bool sharesWith(const List& o) const { return items_ == o.items_; }

    friend bool operator==(const List& a, const List& b) {
        return a.items_ == b.items_ || a.vec() == b.vec();
    }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> nothing;
        return nothing;
    }
    std::shared_ptr<const std::vector<T>> items_;
};

// A map from text keys that keeps insertion order; setting an existing key keeps its place.
template <class V> class OrderedMap {
public:
    using Entry = std::pair<Text, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const auto& [k, v] : entries)
            set(k, v);
    }

    const V* find(std::string_view key) const {
        for (const auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(Text key, V value) {
        for (auto& e : entries_)
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        entries_.emplace_back(std::move(key), std::move(value));
    }
    // Appends without looking for the key (the caller knows it is new).
    void append(Text key, V value) { entries_.emplace_back(std::move(key), std::move(value)); }
    bool remove(std::string_view key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == key) {
                entries_.erase(it);
                return true;
            }
        return false;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }

    friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

private:
    std::vector<Entry> entries_;
};

enum class StorePlatform { android, ios };

enum class AppStatus { live, pending, rejected, removed, testing, draft, notLive, unknown };

// The value name ("live", "notLive", ...), as stored in files.
std::string_view appStatusName(AppStatus s);
std::optional<AppStatus> appStatusFromName(std::string_view name);

struct PlayApp {
    Text id;
    Text title;
    StorePlatform platform = StorePlatform::android;
    MaybeText bundleId;

    friend bool operator==(const PlayApp&, const PlayApp&) = default;
};

struct TrackRelease {
    Text track;
    Text status;
    MaybeText name;
    List<Text> versionCodes;
    // The share of users a staged ("inProgress") or "halted" rollout reaches, 0..1.
    std::optional<double> userFraction;

    bool isProduction() const { return track == "production"; }
    bool isSubmitted() const { return status == "completed" || status == "inProgress"; }

    friend bool operator==(const TrackRelease&, const TrackRelease&) = default;
};

struct InstallDay {
    DateTime day;
    std::int64_t installs = 0;
    std::int64_t uninstalls = 0;
    std::int64_t activeDevices = 0;

    friend bool operator==(const InstallDay&, const InstallDay&) = default;
};

struct CountryInstalls {
    Text country;
    std::int64_t installs = 0;
    std::int64_t activeDevices = 0;

    friend bool operator==(const CountryInstalls&, const CountryInstalls&) = default;
};

struct RevenueDay {
    DateTime day;
    Text admobAppId;
    double earnings = 0;
    std::int64_t impressions = 0;
    std::int64_t requests = 0;
    std::int64_t matchedRequests = 0;

    friend bool operator==(const RevenueDay&, const RevenueDay&) = default;
};

struct VitalsDay {
    DateTime day;
    std::optional<double> crashRate;
    std::optional<double> userCrashRate;
    std::optional<double> anrRate;
    std::optional<double> userAnrRate;
    std::optional<std::int64_t> users;

    friend bool operator==(const VitalsDay&, const VitalsDay&) = default;
};

struct ErrorIssue {
    Text id;
    Text type;
    Text cause;
    Text location;
    std::int64_t reports = 0;
    std::int64_t users = 0;
    std::optional<DateTime> lastReportAt;

    // The last path segment of the id: the issue's own id.
    Text shortId() const;

    friend bool operator==(const ErrorIssue&, const ErrorIssue&) = default;
};

// The rating the store shows: every rating, not only reviews with text.
struct StoreRating {
    double average = 0;
    std::optional<std::int64_t> count;
    DateTime day;

    friend bool operator==(const StoreRating&, const StoreRating&) = default;
};

// One day's in-app purchase and subscription sales of an App Store app in one proceeds
// currency: units (refunds count negative) and the developer's proceeds.
struct ProceedsDay {
    DateTime day;
    Text currency;
    std::int64_t units = 0;
    double proceeds = 0;

    friend bool operator==(const ProceedsDay&, const ProceedsDay&) = default;
};

// The phased release of an App Store version: Apple's state ("ACTIVE", "PAUSED",
// "COMPLETE", "INACTIVE") and the day of the seven it is on.
struct PhasedRelease {
    Text version;
    Text state;
    std::int64_t day = 0;

    bool paused() const { return state == "PAUSED"; }
    bool active() const { return state == "ACTIVE"; }

    friend bool operator==(const PhasedRelease&, const PhasedRelease&) = default;
};

// One day of Play's ratings report: the average of that day's new ratings (none on a day
// without any) and the store average of all ratings up to that day.
struct RatingDay {
    DateTime day;
    std::optional<double> dailyAverage;
    std::optional<double> totalAverage;

    friend bool operator==(const RatingDay&, const RatingDay&) = default;
};

// One country of Play's ratings report for one month: the store average there on the latest
// day that has one, and how many days of that month brought new ratings (the report has no
// count, so this is what orders countries by weight).
struct CountryRating {
    Text country; // as the report names it: an ISO 3166 code
    DateTime day;
    double average = 0;
    std::int64_t ratedDays = 0;

    friend bool operator==(const CountryRating&, const CountryRating&) = default;
};

// One day of user-perceived rates of one app version (Play's versionCode dimension).
struct VersionVitalsDay {
    DateTime day;
    Text versionCode;
    std::optional<double> userCrashRate;
    std::optional<double> userAnrRate;
    std::optional<std::int64_t> users;

    friend bool operator==(const VersionVitalsDay&, const VersionVitalsDay&) = default;
};

struct Review {
    Text id;
    Text author;
    std::int64_t stars = 0;
    Text text;
    DateTime time;
    MaybeText language;
    MaybeText appVersion;
    MaybeText device;
    MaybeText reply;

    Review withReply(MaybeText r) const {
        Review copy = *this;
        copy.reply = std::move(r);
        return copy;
    }

    friend bool operator==(const Review&, const Review&) = default;
};

struct IosSale {
    Text appleId;
    Text country;
    std::int64_t units = 0;

    friend bool operator==(const IosSale&, const IosSale&) = default;
};

struct AdMobApp {
    Text id;
    Text name;
    MaybeText storeId;

    friend bool operator==(const AdMobApp&, const AdMobApp&) = default;
};

struct AppData {
    PlayApp app;
    AppStatus status = AppStatus::unknown;
    List<TrackRelease> releases;
    MaybeText iconUrl;
    MaybeText featureUrl;
    std::optional<DateTime> consoleCheckedAt;
    List<InstallDay> installs;
    List<CountryInstalls> countries;
    List<VitalsDay> vitals;
    List<ErrorIssue> issues;
    List<Review> reviews;
    std::optional<StoreRating> storeRating;
    List<ProceedsDay> proceeds;
    std::optional<PhasedRelease> phasedRelease;
    // Play only: the ratings report's days, the newest versions' daily rates, and where the
    // error issue search started (absent: the API's default of the last 24 hours).
    List<RatingDay> ratingDays;
    List<VersionVitalsDay> versionVitals;
    std::optional<DateTime> issuesSince;
    // Play only: the latest month's ratings by country, most rated days first.
    List<CountryRating> ratingCountries;

    // A copy with another review list; every other list is shared.
    AppData withReviews(List<Review> r) const {
        AppData copy = *this;
        copy.reviews = std::move(r);
        return copy;
    }

    friend bool operator==(const AppData&, const AppData&) = default;
};

struct Snapshot {
    DateTime fetchedAt;
    List<AppData> apps;
    List<AdMobApp> admobApps;
    List<RevenueDay> revenue;
    Text currency = "USD";
    OrderedMap<Text> errors;
    OrderedMap<List<IosSale>> iosSales; // by day key

    // The app with this store id, or null.
    const AppData* find(std::string_view id) const {
        for (const AppData& a : apps)
            if (a.app.id == id) return &a;
        return nullptr;
    }
    const AppData* find(const QString& id) const { return find(std::string_view(id.toUtf8())); }

    // A copy with another app list; everything else is shared.
    Snapshot withApps(List<AppData> a) const {
        Snapshot copy = *this;
        copy.apps = std::move(a);
        return copy;
    }

    // The JSON text of "snapshot.json" (no indentation, keys in the stored order).
    QByteArray toJson() const;
    // The same text in the pieces it was written in, to be written out one after another: a
    // large snapshot's later apps are written at once by a second thread into a piece of their own.
    QByteArrayList toJsonPieces() const;
    // Reads the JSON text of "snapshot.json" (a large one in two halves at once); throws
    // FormatError on anything it cannot use.
    static Snapshot fromJson(std::string_view json);
    static Snapshot fromJson(const QByteArray& json) {
        return fromJson(std::string_view(json.constData(), std::size_t(json.size())));
    }
    // The same, pulling the text piece by piece: `next` fills the buffer it is given and
    // returns how many bytes it wrote, 0 at the end. Failures of `next` pass through.
    static Snapshot fromJsonPieces(const std::function<std::size_t(char*, std::size_t)>& next);
    // Reads `capacity` bytes from `offset` (fewer at the end, 0 past it); called from two threads.
    using ReadAt = std::function<std::size_t(std::size_t offset, char* buffer, std::size_t capacity)>;
    // A file of `size` bytes read through `readAt`: a large one in two halves at once.
    static Snapshot fromJsonAt(const ReadAt& readAt, std::size_t size);

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

using SnapshotPtr = std::shared_ptr<const Snapshot>;

} // namespace veyra
