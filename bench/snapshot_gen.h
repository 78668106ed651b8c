#pragma once
// A generated snapshot of realistic shape (Turkish and English reviews, 90 days of installs,
// vitals and revenue, 40 countries) for the benchmarks. Deterministic for one process: the
// first call with the same options gives the same file.
#include "data/model/models.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace veyra::bench {

inline const char* const kTrWords[] = {
    "harika",    "uygulama",     "çok",       "güzel",      "ama",        "reklamlar",
    "fazla",     "şikayetçiyim", "oyun",      "donuyor",    "güncelleme", "sonrası",
    "açılmıyor", "teşekkürler",  "süper",     "kesinlikle", "tavsiye",    "ederim",
    "ışık",      "ğüşıöç",       "kelime",    "bulmaca",    "seviyeler",  "zorlaşıyor",
    "İstanbul",  "öğretici",     "eğlenceli", "👍",          "🎯",          "😡"};
inline const char* const kEnWords[] = {
    "great",  "app", "but",  "too",   "many",    "ads",       "crashes", "after", "the",    "update",
    "love",   "it",  "five", "stars", "would",   "recommend", "levels",  "are",   "hard",   "fun",
    "please", "fix", "dark", "mode",  "battery", "drain",     "works",   "fine",  "❤️", "🙂"};
inline const char* const kNames[] = {"Ayşe Yılmaz",   "Mehmet Öztürk", "Şule Işık", "Çağrı Güneş",
                                     "John Smith",    "Emily Clark",   "Oğuz Kaya", "Zeynep Çelik",
                                     "A Google user", "Max Müller"};
inline const char* const kDevices[] = {"a52q",     "OnePlus9Pro", "redfin", "SM-G991B",
                                       "star2lte", "beyond1",     "marlin"};
inline const char* const kCountries[] = {"TR", "US", "DE", "GB", "FR", "IT", "ES", "NL", "BR", "IN",
                                         "RU", "JP", "KR", "MX", "CA", "AU", "PL", "SE", "NO", "FI",
                                         "DK", "AT", "CH", "BE", "PT", "GR", "RO", "HU", "CZ", "UA",
                                         "AZ", "SA", "AE", "EG", "ZA", "NG", "ID", "TH", "VN", "PH"};

inline std::mt19937_64 rng(42);
inline int pick(int n) {
    return int(rng() % std::uint64_t(n));
}

inline std::string sentence(int minLen, int maxLen, bool turkish) {
    const int target = minLen + pick(maxLen - minLen);
    std::string s;
    while (int(s.size()) < target) {
        if (!s.empty()) s += ' ';
        s += turkish ? kTrWords[pick(30)] : kEnWords[pick(30)];
    }
    return s;
}

inline std::string token(int n) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string s;
    for (int i = 0; i < n; ++i)
        s += alphabet[pick(64)];
    return s;
}

// What to make; the defaults are the realistic size, about 28 MB of JSON.
struct GenerateOptions {
    int apps = 60;
    int reviewsPerApp = 1500;
    int admobApps = 80;
    int year = 2025, month = 3, day = 7; // the last stored day
};

inline Snapshot generate(const GenerateOptions& o) {
    const DateTime today = DateTime::local(o.year, o.month, o.day);
    auto dayAt = [&](int back) { return DateTime::local(o.year, o.month, o.day - back); };
    std::vector<AppData> apps;
    for (int a = 0; a < o.apps; ++a) {
        const bool ios = a % 6 == 5;
        AppData app;
        app.app = {
            .id = ios ? Text(std::to_string(1400000000 + a)) : Text("com.studio.app" + std::to_string(a)),
            .title = Text((a % 2 ? "Kelime Avı " : "Puzzle Quest ") + std::to_string(a)),
            .platform = ios ? StorePlatform::ios : StorePlatform::android,
            .bundleId = ios ? std::optional<Text>("com.studio.ios" + std::to_string(a)) : std::nullopt};
        app.status = AppStatus(a % 8);
        app.releases = {
            {.track = "production",
             .status = "completed",
             .name = Text("2.3." + std::to_string(a)),
             .versionCodes = {Text(std::to_string(230 + a))}},
            {.track = "beta", .status = "inProgress", .name = Text("2.4.0"), .versionCodes = {"240", "241"}},
            {.track = "internal", .status = "draft"}};
        app.iconUrl = Text("https://play-lh.googleusercontent.com/" + token(60));
        if (a % 3 == 0) app.featureUrl = Text("https://play-lh.googleusercontent.com/" + token(60));
        app.consoleCheckedAt = today.addSecs(-3600 * (a % 5));
        std::vector<InstallDay> installs;
        std::vector<VitalsDay> vitals;
        for (int d = 89; d >= 0; --d) {
            installs.push_back({dayAt(d), pick(500), pick(120), 5000 + pick(50000)});
            vitals.push_back({.day = dayAt(d),
                              .crashRate = pick(1000) / 50000.0,
                              .userCrashRate = pick(1000) / 60000.0,
                              .anrRate = pick(1000) / 80000.0,
                              .userAnrRate = pick(1000) / 90000.0,
                              .users = 1000 + pick(100000)});
        }
        app.installs = std::move(installs);
        app.vitals = std::move(vitals);
        std::vector<CountryInstalls> countries;
        for (const char* c : kCountries)
            countries.push_back({c, pick(20000), pick(100000)});
        app.countries = std::move(countries);
        std::vector<ErrorIssue> issues;
        for (int i = 0; i < 25; ++i)
            issues.push_back({.id = Text("apps/" + app.app.id.toStdString() + "/errorIssues/" + token(16)),
                              .type = i % 3 ? "CRASH" : "ANR",
                              .cause = Text("java.lang.IllegalStateException: " + sentence(20, 60, false)),
                              .location = Text("com.studio.game.ui.MainActivity.onResume(MainActivity.kt:" +
                                               std::to_string(pick(900)) + ")"),
                              .reports = pick(5000),
                              .users = pick(2000),
                              .lastReportAt = today.addSecs(-pick(90 * 86400)).toUtc()});
        app.issues = std::move(issues);
        std::vector<Review> reviews;
        for (int r = 0; r < o.reviewsPerApp; ++r) {
            const bool tr = pick(2) == 0;
            Review review{.id = Text("gp:AOqpTO" + token(80)),
                          .author = kNames[pick(10)],
                          .stars = 1 + pick(5),
                          .text = Text(sentence(10, 110, tr)),
                          .time =
                              today.addMicros(-std::int64_t(pick(90 * 86400)) * 1000000 - pick(1000) * 1000),
                          .language = Text(tr ? "tr" : "en"),
                          .appVersion = Text("2.3." + std::to_string(pick(20))),
                          .device = Text(kDevices[pick(7)])};
            if (r % 2) review.time = review.time.toUtc();
            if (pick(10) < 3) review.reply = Text(sentence(20, 120, tr));
            reviews.push_back(std::move(review));
        }
        app.reviews = std::move(reviews);
        apps.push_back(std::move(app));
    }
    Snapshot s;
    s.fetchedAt = DateTime::now();
    s.apps = std::move(apps);
    std::vector<AdMobApp> adm;
    std::vector<RevenueDay> revenue;
    for (int a = 0; a < o.admobApps; ++a) {
        const std::string id =
            "ca-app-pub-" + std::to_string(3940256099942544LL) + "~" + std::to_string(1000000 + a);
        adm.push_back({Text(id), Text("App " + std::to_string(a)),
                       a % 4 ? std::optional<Text>("com.studio.app" + std::to_string(a)) : std::nullopt});
        for (int d = 89; d >= 0; --d)
            revenue.push_back(
                {dayAt(d), Text(id), pick(100000) / 1000.0, pick(100000), pick(120000), pick(110000)});
    }
    s.admobApps = std::move(adm);
    s.revenue = std::move(revenue);
    s.errors.set("Yüklemeler · Kelime Avı 3", "HTTP 500 — backend error");
    s.errors.set("AdMob", "Bağlantı hatası, yenilemeyi dene.");
    for (int d = 89; d >= 0; --d) {
        std::vector<IosSale> rows;
        for (int a = 5; a < o.apps; a += 6)
            for (int c = 0; c < 15; ++c)
                rows.push_back({Text(std::to_string(1400000000 + a)), kCountries[c], pick(300)});
        s.iosSales.set(dayKey(dayAt(d)), std::move(rows));
    }
    return s;
}

} // namespace veyra::bench
