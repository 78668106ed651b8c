#include "data/http/failure.h"
#include "data/model/models.h"
#include "data/repository.h"
#include "kit/await.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <variant>

using namespace veyra;

namespace {

DateTime day(int y, int m, int d) {
    return DateTime::local(y, m, d);
}

// Every record kind, optional values present and absent, Turkish letters, emoji,
// control characters, UTC and local instants with and without microseconds.
Snapshot fullSnapshot() {
    AppData play{
        .app = {.id = "com.example.kelime", .title = "Kelime Avı ğüşıöç 🎯"},
        .status = AppStatus::live,
        .releases = {{.track = "production",
                      .status = "completed",
                      .name = Text("2.3.1"),
                      .versionCodes = {"231", "230"}},
                     {.track = "beta", .status = "draft"}},
        .iconUrl = Text("https://img.example/icon.png"),
        .consoleCheckedAt = DateTime::local(2025, 3, 7, 10, 0, 0, 0, 456),
        .installs = {{.day = day(2025, 3, 5), .installs = 12, .uninstalls = 3, .activeDevices = 1500}},
        .countries = {{.country = "Türkiye", .installs = 120, .activeDevices = 900}},
        .vitals = {{.day = day(2025, 3, 5), .crashRate = 0.0123},
                   {.day = day(2025, 3, 6),
                    .crashRate = 0.01,
                    .userCrashRate = 0.0109,
                    .anrRate = 0.0047,
                    .userAnrRate = 0.002,
                    .users = 4200}},
        .issues = {{.id = "apps/com.example.kelime/errorIssues/abc123",
                    .type = "CRASH",
                    .cause = "java.lang.NullPointerException",
                    .location = "com.example.Main.onCreate",
                    .reports = 17,
                    .users = 9,
                    .lastReportAt = DateTime::utc(2025, 3, 6, 8)},
                   {.id = "plain", .type = "ANR"}},
        .reviews = {{.id = "gp:AOqpTOH1",
                     .author = "Şule Işık",
                     .stars = 5,
                     .text = "Harika uygulama! 👍\n\"çok\" iyi\\ \t\x01",
                     .time = DateTime::local(2025, 3, 6, 21, 30, 15, 250),
                     .language = Text("tr"),
                     .appVersion = Text("2.3.1"),
                     .device = Text("a52q")},
                    {.id = "r2",
                     .time = DateTime::utc(2025, 3, 1, 0, 0, 0, 0, 1),
                     .reply = Text("Teşekkürler")}},
    };
    AppData ios{.app = {.id = "1234567890",
                        .title = "Puzzle",
                        .platform = StorePlatform::ios,
                        .bundleId = Text("com.example.puzzle")},
                .status = AppStatus::pending};
    Snapshot s;
    s.fetchedAt = DateTime::utc(2025, 3, 7, 14, 5, 9, 123);
    s.apps = {play, ios};
    s.admobApps = {{.id = "ca-app-pub-1~1", .name = "Kelime", .storeId = Text("com.example.kelime")},
                   {.id = "ca-app-pub-1~2", .name = "Old"}};
    s.revenue = {{.day = day(2025, 3, 5),
                  .admobAppId = "ca-app-pub-1~1",
                  .earnings = 1.25,
                  .impressions = 1000,
                  .requests = 1200,
                  .matchedRequests = 1100},
                 {.day = day(2025, 3, 6), .admobAppId = "ca-app-pub-1~1", .earnings = 3.0}};
    s.currency = "EUR";
    s.errors.set("Yorumlar · Puzzle", "HTTP 500 — boom");
    s.errors.set("AdMob", "x");
    s.iosSales.set("2025-03-06", List<IosSale>{{.appleId = "1234567890", .country = "TR", .units = 5},
                                               {.appleId = "1234567890", .units = 1}});
    s.iosSales.set("2025-03-05", {});
    return s;
}

QByteArray fixture(const char* name) {
    QFile f(QFINDTESTDATA(QString("fixtures/") + name));
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return f.readAll().trimmed();
}

Snapshot read(const QByteArray& json) {
    return Snapshot::fromJson(std::string_view(json.constData(), json.size()));
}

// Pieces of `size` bytes, so keys, escapes and multi-byte letters fall across the cuts.
Snapshot readInPieces(const QByteArray& json, qsizetype size) {
    qsizetype at = 0;
    return Snapshot::fromJsonPieces([&](char* buffer, std::size_t capacity) {
        const qsizetype n = std::min({size, qsizetype(capacity), json.size() - at});
        std::memcpy(buffer, json.constData() + at, std::size_t(n));
        at += n;
        return std::size_t(n);
    });
}

// A snapshot of several megabytes, large enough to be read in two halves at once.
const QByteArray& largeJson() {
    static const QByteArray json = [] {
        const Snapshot base = fullSnapshot();
        const AppData& model = base.apps.front();
        std::vector<AppData> apps;
        for (int a = 0; a < 50; ++a) {
            std::vector<Review> reviews;
            for (int r = 0; r < 700; ++r)
                reviews.push_back({.id = Text(QStringLiteral("gp:%1-%2").arg(a).arg(r)),
                                   .author = "Şule Işık",
                                   .stars = 1 + r % 5,
                                   .text = Text(QStringLiteral("Çok güzel bir oyun, %1. sürümde \"donuyor\" "
                                                               "ama reklamlar az 🎯 %2")
                                                    .arg(a)
                                                    .arg(r)),
                                   .time = DateTime::utc(2025, 3, 1 + r % 28, r % 24)});
            AppData app = model.withReviews(List<Review>(std::move(reviews)));
            app.app.id = Text(QStringLiteral("com.example.app%1").arg(a));
            apps.push_back(std::move(app));
        }
        return base.withApps(List<AppData>(std::move(apps))).toJson();
    }();
    return json;
}

// What a read gives: the snapshot, or the complaint it throws.
std::variant<Snapshot, QString> outcome(const std::function<Snapshot()>& reading) {
    try {
        return reading();
    } catch (const FormatError& e) {
        return e.text();
    }
}

} // namespace

class SnapshotJsonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "Europe/Istanbul");
        tzset();
    }

    void writesTheStoredForm() { QCOMPARE(fullSnapshot().toJson(), fixture("snapshot_full.json")); }

    void roundTrip() {
        const Snapshot original = fullSnapshot();
        const Snapshot back = Snapshot::fromJson(original.toJson());
        QVERIFY(back == original);
        // Spot checks that equality really looked at the parts that are easy to lose.
        QCOMPARE(back.apps[0].reviews[1].time, DateTime::utc(2025, 3, 1, 0, 0, 0, 0, 1));
        QVERIFY(back.apps[0].reviews[1].time.isUtc());
        QVERIFY(!back.apps[0].consoleCheckedAt->isUtc());
        QCOMPARE(back.apps[0].app.title.toQString(), QString("Kelime Avı ğüşıöç 🎯"));
        QCOMPARE(back.apps[1].app.platform, StorePlatform::ios);
        QVERIFY(!back.apps[0].app.bundleId.has_value());
        QVERIFY(!back.apps[0].vitals[0].users.has_value());
        QCOMPARE(back.errors.entries().front().first, Text("Yorumlar · Puzzle"));
        QCOMPARE(back.iosSales.entries().front().first, Text("2025-03-06"));
        QCOMPARE(back.revenue[1].earnings, 3.0);
    }

    // The store's rating, in-app proceeds and a phased release: written only when present, in
    // this form, and read back; a file without them reads and writes as before.
    void storeFigures() {
        Snapshot s;
        s.fetchedAt = DateTime::utc(2025, 3, 7);
        AppData rated{.app = {.id = "1", .title = "One", .platform = StorePlatform::ios}};
        rated.storeRating = StoreRating{4.5, 1200, day(2025, 3, 7)};
        rated.proceeds = {{.day = day(2025, 3, 6), .currency = "EUR", .units = -1, .proceeds = -0.99},
                          {.day = day(2025, 3, 6), .currency = "USD", .units = 3, .proceeds = 2.97}};
        rated.phasedRelease = PhasedRelease{"1.4", "PAUSED", 3};
        AppData uncounted{.app = {.id = "2", .title = "Two", .platform = StorePlatform::ios}};
        uncounted.storeRating = StoreRating{3.25, std::nullopt, day(2025, 3, 7)};
        s.apps = {rated, uncounted, AppData{.app = {.id = "3", .title = "Three"}}};
        const QByteArray json = s.toJson();
        QVERIFY(json.contains(
            R"("rev":[],"storeRating":{"average":4.5,"count":1200,"day":"2025-03-07"},)"
            R"("prc":[{"d":"2025-03-06","c":"EUR","u":-1,"p":-0.99},{"d":"2025-03-06","c":"USD",)"
            R"("u":3,"p":2.97}],"phr":{"v":"1.4","s":"PAUSED","d":3}})"));
        QVERIFY(json.contains(R"("rev":[],"storeRating":{"average":3.25,"day":"2025-03-07"}})"));
        QVERIFY(read(json) == s);

        Snapshot bare = s;
        bare.apps = {s.apps[2]};
        const QByteArray old = bare.toJson();
        QVERIFY(!old.contains("storeRating") && !old.contains("\"prc\"") && !old.contains("\"phr\""));
        QCOMPARE(read(old).toJson(), old);
        QByteArray nulls = old;
        nulls.replace(R"("rev":[]})", R"("rev":[],"storeRating":null,"phr":null})");
        QVERIFY(nulls != old);
        QCOMPARE(read(nulls).toJson(), old);
    }

    void readsTheFixture() { QVERIFY(read(fixture("snapshot_full.json")) == fullSnapshot()); }

    void readsInPieces_data() {
        QTest::addColumn<int>("size");
        for (int size : {1, 2, 3, 5, 7, 64, 1 << 20})
            QTest::addRow("%d", size) << size;
    }
    void readsInPieces() {
        QFETCH(int, size);
        const QByteArray json = fixture("snapshot_full.json");
        // The pieces cut inside keys ("tm"), escapes (\") and letters of two to four bytes.
        QVERIFY(json.contains("\\\"") && json.contains("\xf0\x9f") && json.contains("\"tm\""));
        QVERIFY(readInPieces(json, size) == fullSnapshot());
    }

    void invalidUtf8FailsTheRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("size");
        const QByteArray good = fullSnapshot().toJson();
        const auto with = [&](const char* before, const QByteArray& bytes) {
            QByteArray bad = good;
            const qsizetype at = bad.indexOf(before);
            bad.insert(at, bytes);
            return std::pair(bad, int(at));
        };
        auto [lone, loneAt] = with("Harika", "\xff");
        QTest::newRow("lone byte mid-piece") << lone << 64;
        QTest::newRow("lone byte, whole") << lone << int(lone.size());
        auto [overlong, overlongAt] = with("Harika", "\xc0\xaf");
        QTest::newRow("overlong across a cut") << overlong << overlongAt + 1;
        auto [surrogate, surrogateAt] = with("Harika", "\xed\xa0\x80");
        QTest::newRow("surrogate across a cut") << surrogate << surrogateAt + 2;
        // "ı" (c4 b1) with its second byte replaced, the lead ending a piece.
        QByteArray broken = good;
        const qsizetype dotless = broken.indexOf("\xc4\xb1");
        broken[dotless + 1] = 'x';
        QTest::newRow("bad continuation after a cut") << broken << int(dotless + 1);
    }
    void invalidUtf8FailsTheRead() {
        QFETCH(QByteArray, json);
        QFETCH(int, size);
        QVERIFY_THROWS_EXCEPTION(FormatError, readInPieces(json, size));
        QVERIFY_THROWS_EXCEPTION(FormatError, read(json));
    }

    // A large text is read in two halves at once; whatever it holds, the outcome is the plain
    // reader's: the same records, or the same complaint.
    void largeTextsReadAsOnePlainRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("damaged");
        const QByteArray good = largeJson();
        QVERIFY(good.size() > 5'000'000);
        const QByteArray meeting = R"(},{"app":{)";
        const auto insertAt = [&](qsizetype at, const QByteArray& bytes) {
            QByteArray out = good;
            out.insert(at, bytes);
            return out;
        };
        QTest::newRow("as written") << good << false;
        QByteArray nested = good;
        nested.replace(meeting, R"(},{"zz":[{},{"app":{}}],"app":{)");
        QTest::newRow("apps meet only inside an unknown key") << nested << false;
        QTest::newRow("spaces between the later apps")
            << QByteArray(good).replace(meeting, "}\n ,\t{\"app\":{") << false;
        // The last app's reviews ("rev" at the top holds the earnings).
        const qsizetype lastReviews = good.lastIndexOf("\"rev\":[{\"id\"") + 7;
        QTest::newRow("a later review not an object") << insertAt(lastReviews, "\"r\",") << true;
        QTest::newRow("an early review not an object")
            << insertAt(good.indexOf("\"rev\":[") + 7, "\"r\",") << true;
        QTest::newRow("bad UTF-8 in a later text")
            << insertAt(good.lastIndexOf("\"t\":\"") + 5, "\xff") << true;
        QTest::newRow("bad UTF-8 after the apps") << insertAt(good.indexOf("\"err\""), " \xc0") << true;
        QTest::newRow("a later comma doubled") << insertAt(good.lastIndexOf(meeting) + 1, ",") << true;
        QTest::newRow("cut short in a later app") << good.left(good.size() * 3 / 4) << true;
        // The reader's limit of nesting holds inside a later app as inside the whole text.
        for (int n : {253, 254})
            QTest::addRow("%d arrays deep in a later app", n)
                << insertAt(lastReviews - 7, "\"zz\":" + QByteArray(n, '[') + QByteArray(n, ']') + ",")
                << (n > 253);
    }
    void largeTextsReadAsOnePlainRead() {
        QFETCH(QByteArray, json);
        QFETCH(bool, damaged);
        const auto plain = outcome([&] { return readInPieces(json, 1 << 16); });
        QCOMPARE(std::holds_alternative<QString>(plain), damaged);
        if (!damaged) QCOMPARE(std::get<Snapshot>(plain).apps.size(), std::size_t(50));
        const auto whole = outcome([&] { return read(json); });
        std::vector<std::size_t> asked;
        std::mutex askedLock;
        const auto fromFile = outcome([&] {
            return Snapshot::fromJsonAt(
                [&](std::size_t offset, char* buffer, std::size_t capacity) {
                    const std::lock_guard lock(askedLock);
                    asked.push_back(offset);
                    if (offset >= std::size_t(json.size())) return std::size_t(0);
                    const std::size_t n = std::min(capacity, std::size_t(json.size()) - offset);
                    std::memcpy(buffer, json.constData() + offset, n);
                    return n;
                },
                std::size_t(json.size()));
        });
        QVERIFY(whole == plain);
        QVERIFY(fromFile == plain);
        // The second half was looked for where it starts; the text as written was read on from
        // the end of the apps list, which only the read in two halves does.
        QVERIFY(std::find(asked.begin(), asked.end(), std::size_t(json.size()) / 2) != asked.end());
        const bool readOnFromListEnd = std::any_of(asked.begin(), asked.end(), [&](std::size_t at) {
            return at > std::size_t(json.size()) / 2 && at < std::size_t(json.size()) &&
                   json[qsizetype(at)] == ']';
        });
        const QByteArray tag = QTest::currentDataTag();
        QCOMPARE(readOnFromListEnd, tag == "as written" || tag.startsWith("253"));
    }

    // After a large read, a large snapshot's later apps are written by a second thread into a piece
    // of their own: the pieces still make exactly the one writer's text, each app as it is written
    // alone, and the save writes and reads back that text.
    void largeSnapshotsAreWrittenAsOneText() {
        const Snapshot big = read(largeJson());
        const QByteArrayList pieces = big.toJsonPieces();
        QCOMPARE(pieces.size(), 3);
        const QByteArray written = pieces.join();
        QTemporaryDir dir;
        auto repo = std::make_shared<Repository>(std::make_shared<LocalFiles>(dir.path()));
        test::await(repo->storeSnapshot(std::make_shared<const Snapshot>(big))); // in pieces too
        QFile saved(dir.filePath(QString::fromLatin1(Repository::snapshotFile)));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == written);
        const QByteArray none = big.withApps({}).toJson();
        const qsizetype list = none.indexOf("\"apps\":[]") + 8;
        QByteArray expected = none.left(list);
        for (std::size_t i = 0; i < big.apps.size(); ++i) {
            const QByteArray alone = big.withApps(List<AppData>(std::vector<AppData>{big.apps[i]})).toJson();
            if (i) expected += ',';
            expected += alone.mid(list, alone.size() - (none.size() - list) - list);
        }
        expected += none.mid(list);
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
        QVERIFY(written == largeJson());
    }

    void repeatedTextsAreShared() {
        const Snapshot s = read(R"({"at":"2025-01-01","apps":[{"app":{"p":"x","t":"y"},"rev":[
            {"id":"r1","a":"Şule Işık","s":5,"t":"güzel uygulama","tm":"2025-01-01","d":"OnePlus9Pro"},
            {"id":"r2","a":"Şule Işık","s":4,"t":"güzel uygulama","tm":"2025-01-02","d":"OnePlus9Pro"}]}]})");
        const Review& a = s.apps[0].reviews[0];
        const Review& b = s.apps[0].reviews[1];
        QVERIFY(a.author.sharesWith(b.author));
        QVERIFY(a.device->sharesWith(*b.device));
        QCOMPARE(b.author.toQString(), QString("Şule Işık"));
    }

    void realsRoundTripExactly() {
        Snapshot s;
        std::vector<VitalsDay> days;
        for (double v : {0.1, 1.0 / 3, 2.2250738585072014e-308, 1e-7, 0.010900000000000002, 123456789.125})
            days.push_back({.day = day(2025, 1, 1), .crashRate = v, .userAnrRate = -v});
        s.apps = {AppData{.app = {.id = "a", .title = "a"}, .vitals = days}};
        QVERIFY(Snapshot::fromJson(s.toJson()) == s);
    }

    // Each byte that must be escaped, at every place in a text long enough to be scanned in
    // blocks, with bytes on either side that must not be: the written text is the plain
    // byte-by-byte form, and it reads back.
    void escapesAtEveryPlace() {
        const auto plain = [](const std::string& t) {
            std::string out = "\"";
            for (const char c : t) {
                const auto u = static_cast<unsigned char>(c);
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += c;
                } else if (c == '\n') {
                    out += "\\n";
                } else if (u < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out += c;
                }
            }
            return out + '"';
        };
        const std::string base = "ab\x7f ç~ 🎯defghijklmnopqrstuvwxyz0123456789ABCDEFG";
        for (const char special : {'"', '\\', '\n', '\x01', '\x1f'})
            for (std::size_t at = 0; at <= base.size(); ++at) {
                if (at < base.size() && (static_cast<unsigned char>(base[at]) & 0xc0) == 0x80) continue;
                std::string text = base;
                text.insert(at, 1, special);
                // A second one in the next block, where it does not cut a letter.
                if (at + 17 < text.size() && static_cast<unsigned char>(text[at + 17]) < 0x80)
                    text[at + 17] = '"';
                Snapshot s;
                s.currency = Text(text);
                const QByteArray json = s.toJson();
                const QByteArray expected = QByteArray("\"cur\":") + plain(text).c_str();
                QVERIFY2(json.contains(expected), qPrintable(QString::number(at)));
                QCOMPARE(read(json).currency, Text(text));
            }
    }

    void onlyFetchedAt() {
        const Snapshot s = read(R"({"at":"2025-03-07T14:05:09.123"})");
        QCOMPARE(s.fetchedAt, DateTime::local(2025, 3, 7, 14, 5, 9, 123));
        QVERIFY(s.apps.empty() && s.admobApps.empty() && s.revenue.empty());
        QCOMPARE(s.currency, Text("USD"));
        QVERIFY(s.errors.empty() && s.iosSales.empty());
    }

    void defaultsAndLenientKeys_data() {
        QTest::addColumn<QByteArray>("app");
        QTest::addColumn<QByteArray>("check");
        QTest::newRow("unknown status") << QByteArray(R"("st":"archived")") << QByteArray("unknown");
        QTest::newRow("status not a text") << QByteArray(R"("st":5)") << QByteArray("unknown");
        QTest::newRow("known status") << QByteArray(R"("st":"notLive")") << QByteArray("notLive");
        QTest::newRow("platform android")
            << QByteArray(R"("st":"live","app":{"p":"x","t":"y","pl":"android"})") << QByteArray("android");
        QTest::newRow("platform IOS")
            << QByteArray(R"("app":{"p":"x","t":"y","pl":"IOS"})") << QByteArray("android");
        QTest::newRow("platform number")
            << QByteArray(R"("app":{"p":"x","t":"y","pl":1})") << QByteArray("android");
        QTest::newRow("platform ios")
            << QByteArray(R"("app":{"p":"x","t":"y","pl":"ios"})") << QByteArray("ios");
        QTest::newRow("bad cc") << QByteArray(R"("cc":"soon")") << QByteArray("no cc");
        QTest::newRow("cc number") << QByteArray(R"("cc":17)") << QByteArray("no cc");
        QTest::newRow("cc object") << QByteArray(R"("cc":{"x":1})") << QByteArray("no cc");
        QTest::newRow("cc null") << QByteArray(R"("cc":null)") << QByteArray("no cc");
        QTest::newRow("cc with offset")
            << QByteArray(R"("cc":"2025-03-07T10:00:00+03:00")") << QByteArray("cc 07:00Z");
    }
    void defaultsAndLenientKeys() {
        QFETCH(QByteArray, app);
        QFETCH(QByteArray, check);
        QByteArray json = R"({"at":"2025-01-01","apps":[{"app":{"p":"x","t":"y"},)" + app + "}]}";
        const AppData a = read(json).apps[0];
        if (check == "no cc")
            QVERIFY(!a.consoleCheckedAt);
        else if (check == "cc 07:00Z")
            QCOMPARE(a.consoleCheckedAt, DateTime::utc(2025, 3, 7, 7));
        else if (check == "android")
            QCOMPARE(a.app.platform, StorePlatform::android);
        else if (check == "ios")
            QCOMPARE(a.app.platform, StorePlatform::ios);
        else
            QCOMPARE(QByteArray(appStatusName(a.status).data()), check);
    }

    void versionCodesAndNulls() {
        const Snapshot s = read(R"({"at":"2025-01-01T00:00:00Z","cur":null,"err":null,"adm":null,
            "ios":{"2025-01-02":null,"2025-01-01":[{"a":"1"}]},
            "apps":[{"app":{"p":"x","t":"y"},"rel":[{"t":"production","s":"halted","v":[1,"2",-3,1.5,true,null]}],
                     "inst":null,"vit":[{"d":"2025-01-01","c":0.5}],"x":{"deep":[1,{"a":[[]]}]}}],
            "rev":[{"d":"2025-01-01","a":"ad","e":2,"i":1,"r":2,"m":3,"extra":[1]}],"unknown":[{}]})");
        const TrackRelease& r = s.apps[0].releases[0];
        QCOMPARE(r.versionCodes.vec(), (std::vector<Text>{"1", "2", "-3", "1.5", "true", "null"}));
        QVERIFY(r.isProduction() && !r.isSubmitted() && !r.name);
        QCOMPARE(s.currency, Text("USD"));
        QVERIFY(s.errors.empty());
        QVERIFY(s.apps[0].installs.empty());
        const VitalsDay& v = s.apps[0].vitals[0];
        QCOMPARE(v.crashRate, std::optional<double>(0.5));
        QVERIFY(!v.userCrashRate && !v.anrRate && !v.userAnrRate && !v.users);
        QCOMPARE(s.revenue[0].earnings, 2.0);
        QCOMPARE(s.iosSales.size(), std::size_t(2));
        QVERIFY(s.iosSales.find("2025-01-02")->empty());
        const IosSale& sale = s.iosSales.find("2025-01-01")->front();
        QCOMPARE(sale.country, Text(""));
        QCOMPARE(sale.units, std::int64_t(0));
        // A vitals day with only a crash rate writes the others as null.
        QVERIFY(s.toJson().contains(R"({"d":"2025-01-01","c":0.5,"uc":null,"a":null,"ua":null,"u":null})"));
    }

    // Keys that came later: written only when they hold something, read back exactly, and the
    // store rating's long keys read like the short ones.
    void playExtras() {
        const QByteArray json =
            R"({"at":"2025-03-07T14:05:09.000","apps":[{"app":{"p":"x","t":"y"},"st":"live","rel":[)"
            R"({"t":"production","s":"inProgress","n":"2.0","v":["20"],"f":0.2},)"
            R"({"t":"beta","s":"draft","n":null,"v":[]}],"ico":null,"fea":null,"cc":null,"inst":[],"ctry":[],)"
            R"("vit":[],"iss":[],"rev":[],"storeRating":{"average":4.37,"count":1250,"day":"2025-03-06"},)"
            R"("rtd":[{"d":"2025-03-05","a":4.5,"t":4.36},{"d":"2025-03-06","t":4.37}],)"
            R"("vv":[{"d":"2025-03-06","v":"20","uc":0.012,"ua":0.001,"u":400},{"d":"2025-03-06","v":"19"}],)"
            R"("isf":"2024-12-07T00:00:00.000",)"
            R"("rtc":[{"c":"TR","d":"2025-03-06","a":4.41,"n":20},{"c":"DE","d":"2025-03-05","a":3.9,"n":0}]}],)"
            R"("adm":[],"rev":[],"cur":"USD","err":{},"ios":{}})";
        const Snapshot s = read(json);
        const AppData& a = s.apps[0];
        QCOMPARE(a.releases[0].userFraction, std::optional<double>(0.2));
        QVERIFY(!a.releases[1].userFraction);
        QVERIFY(a.storeRating);
        QCOMPARE(a.storeRating->average, 4.37);
        QCOMPARE(a.storeRating->count, std::optional<std::int64_t>(1250));
        QCOMPARE(a.storeRating->day, day(2025, 3, 6));
        QCOMPARE(a.ratingDays.size(), size_t(2));
        QCOMPARE(a.ratingDays[0].dailyAverage, std::optional<double>(4.5));
        QVERIFY(!a.ratingDays[1].dailyAverage);
        QCOMPARE(a.versionVitals[0].versionCode, Text("20"));
        QCOMPARE(a.versionVitals[0].users, std::optional<std::int64_t>(400));
        QVERIFY(!a.versionVitals[1].userCrashRate && !a.versionVitals[1].users);
        QCOMPARE(a.issuesSince, std::optional<DateTime>(day(2024, 12, 7)));
        QCOMPARE(a.ratingCountries.size(), size_t(2));
        QCOMPARE(a.ratingCountries[0].country, Text("TR"));
        QCOMPARE(a.ratingCountries[0].average, 4.41);
        QCOMPARE(a.ratingCountries[0].ratedDays, std::int64_t(20));
        QCOMPARE(a.ratingCountries[1].day, day(2025, 3, 5));
        QCOMPARE(s.toJson(), json);

        // A store rating without a count leaves the key out.
        AppData plain{.app = {.id = "p", .title = "P"}};
        plain.storeRating = StoreRating{.average = 4.0, .day = day(2025, 3, 6)};
        Snapshot one;
        one.fetchedAt = DateTime::utc(2025, 3, 7);
        one.apps = {plain};
        QVERIFY(one.toJson().contains(R"("storeRating":{"average":4.0,"day":"2025-03-06"}})"));
        QVERIFY(read(one.toJson()) == one);
    }

    void failuresFailTheWholeRead_data() {
        QTest::addColumn<QByteArray>("json");
        const QByteArray app = R"({"at":"2025-01-01","apps":[{"app":{"p":"x","t":"y"},)";
        const QByteArray review = R"("rev":[{"id":"r","a":"n","s":5,"t":"x","tm":"2025-01-01T10:00:00.000")";
        QTest::newRow("not JSON") << QByteArray("{\"at\":");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("trailing text") << QByteArray(R"({"at":"2025-01-01"} x)");
        QTest::newRow("array at the top") << QByteArray(R"([{"at":"2025-01-01"}])");
        QTest::newRow("no at") << QByteArray(R"({"apps":[]})");
        QTest::newRow("at null") << QByteArray(R"({"at":null})");
        QTest::newRow("at a number") << QByteArray(R"({"at":5})");
        QTest::newRow("bad at") << QByteArray(R"({"at":"2025-02-30"})");
        QTest::newRow("bad tm") << app + R"("rev":[{"id":"r","a":"n","s":5,"t":"x","tm":"yesterday"}]}]})";
        QTest::newRow("review without author")
            << app + R"("rev":[{"id":"r","s":5,"t":"x","tm":"2025-01-01"}]}]})";
        QTest::newRow("stars a text")
            << app + R"("rev":[{"id":"r","a":"n","s":"5","t":"x","tm":"2025-01-01"}]}]})";
        QTest::newRow("stars a real")
            << app + R"("rev":[{"id":"r","a":"n","s":5.0,"t":"x","tm":"2025-01-01"}]}]})";
        QTest::newRow("reply a number") << app + review + R"(,"r":5}]}]})";
        QTest::newRow("app without identity") << QByteArray(R"({"at":"2025-01-01","apps":[{"st":"live"}]})");
        QTest::newRow("identity without title")
            << QByteArray(R"({"at":"2025-01-01","apps":[{"app":{"p":"x"}}]})");
        QTest::newRow("non-object app") << QByteArray(R"({"at":"2025-01-01","apps":[1]})");
        QTest::newRow("null app") << QByteArray(R"({"at":"2025-01-01","apps":[null]})");
        QTest::newRow("apps an object") << QByteArray(R"({"at":"2025-01-01","apps":{}})");
        QTest::newRow("non-object review") << app + R"("rev":["r"]}]})";
        QTest::newRow("install day missing u") << app + R"("inst":[{"d":"2025-01-01","i":1,"a":2}]}]})";
        QTest::newRow("installs a real") << app + R"("inst":[{"d":"2025-01-01","i":1.5,"u":0,"a":2}]}]})";
        QTest::newRow("installs too large")
            << app + R"("inst":[{"d":"2025-01-01","i":18446744073709551615,"u":0,"a":2}]}]})";
        QTest::newRow("bad day") << app + R"("inst":[{"d":"2025-13-01","i":1,"u":0,"a":2}]}]})";
        QTest::newRow("vitals users a real") << app + R"("vit":[{"d":"2025-01-01","u":1.5}]}]})";
        QTest::newRow("vitals rate a text") << app + R"("vit":[{"d":"2025-01-01","c":"0.1"}]}]})";
        QTest::newRow("issue bad s")
            << app + R"("iss":[{"id":"i","t":"CRASH","c":"","l":"","r":1,"u":1,"s":"x"}]}]})";
        QTest::newRow("issue without users")
            << app + R"("iss":[{"id":"i","t":"CRASH","c":"","l":"","r":1}]}]})";
        QTest::newRow("release without status") << app + R"("rel":[{"t":"production"}]}]})";
        QTest::newRow("version code an object") << app + R"("rel":[{"t":"p","s":"s","v":[{}]}]}]})";
        QTest::newRow("icon a number") << app + R"("ico":5}]})";
        QTest::newRow("store rating without average") << app + R"("storeRating":{"day":"2025-01-01"}}]})";
        QTest::newRow("store rating count a real")
            << app + R"("storeRating":{"average":4,"count":1.5,"day":"2025-01-01"}}]})";
        QTest::newRow("store rating a number") << app + R"("storeRating":4.5}]})";
        QTest::newRow("rating day without day") << app + R"("rtd":[{"a":4}]}]})";
        QTest::newRow("version day without code") << app + R"("vv":[{"d":"2025-01-01"}]}]})";
        QTest::newRow("country rating without country")
            << app + R"("rtc":[{"d":"2025-01-01","a":4,"n":1}]}]})";
        QTest::newRow("country rating days a real")
            << app + R"("rtc":[{"c":"TR","d":"2025-01-01","a":4,"n":1.5}]}]})";
        QTest::newRow("rollout share a text") << app + R"("rel":[{"t":"p","s":"halted","f":"0.2"}]}]})";
        QTest::newRow("err value a number") << QByteArray(R"({"at":"2025-01-01","err":{"AdMob":5}})");
        QTest::newRow("err value null") << QByteArray(R"({"at":"2025-01-01","err":{"AdMob":null}})");
        QTest::newRow("err an array") << QByteArray(R"({"at":"2025-01-01","err":["x"]})");
        QTest::newRow("currency a number") << QByteArray(R"({"at":"2025-01-01","cur":978})");
        QTest::newRow("ios day a number") << QByteArray(R"({"at":"2025-01-01","ios":{"2025-01-01":5}})");
        QTest::newRow("sale without apple id")
            << QByteArray(R"({"at":"2025-01-01","ios":{"2025-01-01":[{"u":1}]}})");
        QTest::newRow("earnings a text") << QByteArray(
            R"({"at":"2025-01-01","rev":[{"d":"2025-01-01","a":"x","e":"1","i":1,"r":1,"m":1}]})");
        QTest::newRow("store rating without average")
            << app + R"("storeRating":{"count":3,"day":"2025-01-01"}}]})";
        QTest::newRow("store rating an array") << app + R"("storeRating":[4.5]}]})";
        QTest::newRow("proceeds units a text")
            << app + R"("prc":[{"d":"2025-01-01","c":"USD","u":"1","p":1}]}]})";
        QTest::newRow("phased release without state") << app + R"("phr":{"v":"1.0","d":2}}]})";
        QTest::newRow("admob app without name") << QByteArray(R"({"at":"2025-01-01","adm":[{"id":"x"}]})");
    }
    void failuresFailTheWholeRead() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, read(json));
    }

    void sharesUnchangedRecords() {
        const Snapshot s = fullSnapshot();
        const AppData& app = s.apps[0];
        const AppData replied = app.withReviews({app.reviews[0].withReply(Text("Sağ ol")), app.reviews[1]});
        const Snapshot next = s.withApps({replied, s.apps[1]});
        QVERIFY(next.apps[0].installs.sharesWith(app.installs));
        QVERIFY(next.apps[0].vitals.sharesWith(app.vitals));
        QVERIFY(next.revenue.sharesWith(s.revenue));
        QVERIFY(next.apps[0].reviews[0].text.sharesWith(app.reviews[0].text));
        QCOMPARE(next.apps[0].reviews[0].reply, std::optional<Text>(Text("Sağ ol")));
        QVERIFY(!s.apps[0].reviews[0].reply); // the old snapshot is untouched
    }

    void derivedProperties() {
        QCOMPARE(ErrorIssue{.id = "apps/a/errorIssues/123"}.shortId(), Text("123"));
        QCOMPARE(ErrorIssue{.id = "123"}.shortId(), Text("123"));
        QCOMPARE(ErrorIssue{.id = "a/"}.shortId(), Text(""));
        QVERIFY((TrackRelease{.track = "production", .status = "inProgress"}.isSubmitted()));
        QVERIFY(!(TrackRelease{.track = "Production", .status = "completed "}.isSubmitted()));
        QVERIFY(!TrackRelease{.track = "Production"}.isProduction());
        QCOMPARE(appStatusFromName("notLive"), std::optional(AppStatus::notLive));
        QCOMPARE(appStatusFromName("Live"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(SnapshotJsonTest)
#include "snapshot_json_test.moc"
