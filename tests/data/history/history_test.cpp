/*
 * Exercises HistoryStore, the sqlite file that keeps each refresh's reviews and its install,
 * rating and proceeds days, along with the History and Repository objects around it. The search
 * tests compare store->search against scanned, a plain scan of the texts, for Turkish folding,
 * word prefixes and filters. Other tests cover review versions, report and rating imports joining
 * kept rows, migrations from hand-built older schemas, the packed stored forms of ids and texts,
 * and recovery from a damaged file, a killed writer and a full disk. BackfillSources wraps the
 * fake sources so that the report import answers from a table the test fills, and each import is
 * counted on the fake world.
 */
#include "data/history/history.h"
#include "data/history/index_terms.h"
#include "data/history/search_text.h"
#include "data/history/stored_form.h"
#include "data/http/google_api.h"
#include "data/repository.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "kit/records.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <span>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace veyra;
using test::review;

namespace {

// Every review time and refresh time in this file counts from this fixed local midnight.
const DateTime t0 = DateTime::local(2025, 3, 10);

// Sets only the fetch time and the apps; tests pass a later fetchedAt for each later refresh of
// the same apps.
Snapshot snapshotOf(std::vector<AppData> apps, DateTime fetchedAt = t0) {
    Snapshot s;
    s.fetchedAt = fetchedAt;
    s.apps = List<AppData>(std::move(apps));
    return s;
}

// A live app titled "App" on the given platform, holding exactly these reviews.
AppData appWith(const char* id, std::vector<Review> reviews,
                StorePlatform platform = StorePlatform::android) {
    AppData a = test::app(id, "App", AppStatus::live, platform);
    a.reviews = List<Review>(std::move(reviews));
    return a;
}

// Search hits reduced to their texts in the store's order, so order is part of every comparison.
QStringList texts(const std::vector<FoundReview>& found) {
    QStringList out;
    for (const auto& f : found)
        out << f.review.text.toQString();
    return out;
}

// The tables of schema version 4 as its writers made them, without rows.
const char* const version4Schema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE apps(id INTEGER PRIMARY KEY, store_id TEXT NOT NULL UNIQUE, title TEXT, ios "
    "INTEGER);"
    "CREATE TABLE app_days(app INTEGER, day INTEGER, installs INTEGER, uninstalls INTEGER, "
    "devices "
    "INTEGER, crash REAL, user_crash REAL, anr REAL, user_anr REAL, users INTEGER, PRIMARY "
    "KEY(app, "
    "day)) WITHOUT ROWID;"
    "CREATE TABLE admob_days(admob TEXT, day INTEGER, earnings REAL, impressions INTEGER, "
    "requests "
    "INTEGER, matched INTEGER, PRIMARY KEY(admob, day)) WITHOUT ROWID;"
    "CREATE TABLE reviews(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, key INTEGER NOT NULL "
    "UNIQUE, "
    "rid TEXT NOT NULL, author TEXT, stars INTEGER, text TEXT, time INTEGER, lang TEXT, version "
    "TEXT, "
    "device TEXT, reply TEXT, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE review_versions(review INTEGER, seen INTEGER, stars INTEGER, text TEXT, time "
    "INTEGER, reply TEXT, PRIMARY KEY(review, seen)) WITHOUT ROWID;"
    "CREATE TABLE rating_days(app INTEGER, day INTEGER, daily REAL, total REAL, PRIMARY KEY(app, "
    "day)) "
    "WITHOUT ROWID;"
    "CREATE TABLE proceeds_days(app INTEGER, day INTEGER, currency TEXT, units INTEGER, proceeds "
    "REAL, "
    "PRIMARY KEY(app, day, currency)) WITHOUT ROWID;"
    "CREATE TABLE imports(app INTEGER PRIMARY KEY, at INTEGER NOT NULL, reviews INTEGER NOT "
    "NULL, days "
    "INTEGER NOT NULL, files INTEGER NOT NULL);"
    "CREATE VIRTUAL TABLE review_fts USING fts5(body, content='', columnsize=0, "
    "tokenize='unicode61 "
    "remove_diacritics 2');";

// The texts of the reviews holding every typed word as a word prefix, newest first: what a
// search must give.
QStringList scanned(const std::vector<Review>& reviews, const QString& typed, int limit) {
    // An empty typed text gives no terms, and all_of over none is true, so every review is listed
    // up to the limit.
    const std::vector<QString> terms = searchTerms(typed);
    std::vector<const Review*> byTime;
    for (const Review& r : reviews)
        byTime.push_back(&r);
    // stable_sort keeps the given order for equal times and otherwise puts the newest first.
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const Review* a, const Review* b) { return a->time > b->time; });
    QStringList out;
    for (const Review* r : byTime) {
        const std::vector<QString> held = searchTerms(r->text.toQString());
        const bool all = std::all_of(terms.begin(), terms.end(), [&](const QString& t) {
            // A typed term matches when any word of the folded text starts with it. Every term
            // must match, in any order.
            return std::any_of(held.begin(), held.end(), [&](const QString& w) { return w.startsWith(t); });
        });
        // The limit stops adding texts but not the scan, so out holds the newest `limit` matches.
        if (all && out.size() < limit) out << r->text.toQString();
    }
    return out;
}

// A PRAGMA's value in a database file, as text.
QString pragmaOf(const QString& path, const char* name) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    QString value;
    // sqlite3_open creates the file when it is missing. Any failure along the way leaves the value
    // empty.
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    // Both calls are harmless no-ops on a null handle, so they run whatever failed above.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fake sources with a report import that answers from `reports` (recorded as
// "backfill:PACKAGE", failing as the world says).
class BackfillSources final : public SourceFactory {
public:
    // inner_ is built from the same world, so every source except the report import behaves as
    // FakeSources does.
    BackfillSources(std::shared_ptr<test::FakeWorld> w,
                    std::shared_ptr<QHash<QString, BackfillResult>> reports)
        : w_(w), inner_(w), reports_(std::move(reports)) {}
    std::unique_ptr<HttpClient> plainClient() override { return inner_.plainClient(); }
    std::unique_ptr<VitalsApi> vitals(HttpClient& c) override { return inner_.vitals(c); }
    std::unique_ptr<ReviewsApi> reviews(HttpClient& c) override { return inner_.reviews(c); }
    std::unique_ptr<InstallsFetcher> installs(HttpClient& c, const std::vector<QString>& b) override {
        return inner_.installs(c, b);
    }
    std::unique_ptr<StatusApi> status(HttpClient& a, HttpClient& p) override { return inner_.status(a, p); }
    std::unique_ptr<AdMobApi> admob(HttpClient& c) override { return inner_.admob(c); }
    // The client and bucket list go unused; each call makes a fake that answers from the shared
    // reports table.
    std::unique_ptr<ReportsBackfill> backfill(HttpClient&, const std::vector<QString>&) override {
        struct Fake final : ReportsBackfill {
            std::shared_ptr<test::FakeWorld> w;
            std::shared_ptr<QHash<QString, BackfillResult>> reports;
            // Records the call as backfill:PACKAGE, the name under which tests count calls and set
            // failures. QHash::value gives a default-constructed result for a package without an
            // entry.
            QCoro::Task<BackfillResult> fetch(QString package, DateTime) override {
                w->hit(QStringLiteral("backfill:") + package);
                co_return reports->value(package);
            }
        };
        auto fake = std::make_unique<Fake>();
        fake->w = w_;
        fake->reports = reports_;
        return fake;
    }

private:
    std::shared_ptr<test::FakeWorld> w_;
    test::FakeSources inner_;
    // Shared with the test that fills it, so both see one table.
    std::shared_ptr<QHash<QString, BackfillResult>> reports_;
};

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchFoldsAsTurkishUsersType_data() {
        // Each row types what a Turkish user might type, without accents or case, against one
        // review text; found says whether that text comes back.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("accents") << "cokuyor"
                                 << "Uygulama sürekli çöküyor" << true;
        QTest::newRow("dotless i typed as i") << "isik"
                                              << "Ekranda ışık yanıp sönüyor" << true;
        QTest::newRow("capital dotted I") << "istanbul"
                                          << "İstanbul'da açılmıyor" << true;
        QTest::newRow("upper case typed") << "ŞEKER"
                                          << "seker gibi oyun" << true;
        QTest::newRow("g breve") << "guncelleme"
                                 << "Son güncellemeden sonra" << true;
        QTest::newRow("prefix while typing") << "uygu"
                                             << "Uygulama sürekli çöküyor" << true;
        QTest::newRow("two words, any order") << "cok uygulama"
                                              << "Uygulama sürekli çöküyor" << true;
        QTest::newRow("two words, one missing") << "uygulama harika"
                                                << "Uygulama sürekli çöküyor" << false;
        QTest::newRow("another word") << "kotu"
                                      << "Uygulama sürekli çöküyor" << false;
        // Quote, star and bracket are no query syntax, so the words cok and uygulama are what
        // match.
        QTest::newRow("quotes, stars and brackets are no syntax") << "\"cok* (uygulama"
                                                                  << "Uygulama sürekli çöküyor" << true;
        // OR becomes a third required term. No word in either review starts with "or", so nothing
        // is found, though harika alone would find the other review.
        QTest::newRow("OR is a word, not an operator") << "cok OR harika"
                                                       << "Uygulama sürekli çöküyor" << false;
        QTest::newRow("english") << "crashes"
                                 << "It crashes on start" << true;
    }
    void searchFoldsAsTurkishUsersType() {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, found);
        QTemporaryDir dir;
        auto store = HistoryStore::open(dir.filePath(QStringLiteral("h.sqlite")));
        store->record(
            snapshotOf({appWith("a", {review("r1", 2, text, t0), review("r2", 5, "Harika bir oyun", t0)})}));
        // Designated initializers leave every other filter at its default.
        const auto hits = store->search({.text = typed});
        QCOMPARE(texts(hits), found ? QStringList{text} : QStringList{});
    }

    void matchSpansMarkTheTypedWords_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("marked");
        // "cok" marks the prefix çök of çöküyor and the whole word çok. Each span is cut from the
        // original text, not from its folded form.
        QTest::newRow("folded prefix") << "cok"
                                       << "Sürekli çöküyor, çok kötü" << QStringList{"çök", "çok"};
        QTest::newRow("dotless") << "isik"
                                 << "IŞIK ışıklar" << QStringList{"IŞIK", "ışık"};
        // c followed by a combining cedilla: the span takes the mark with it, so it covers the
        // word as written.
        QTest::newRow("decomposed accent kept whole")
            << "cok" << QString::fromUtf8("c\xcc\xa7ok") << QStringList{QString::fromUtf8("c\xcc\xa7ok")};
        // kuy lies inside çöküyor, not at a word start, so nothing is marked.
        QTest::newRow("inside a word is no match") << "kuy"
                                                   << "çöküyor" << QStringList{};
        // u and uyg both match at the start of uygulama; a single span results, the longer one.
        QTest::newRow("longest word wins") << "u uyg"
                                           << "uygulama" << QStringList{"uyg"};
    }
    void matchSpansMarkTheTypedWords() {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QStringList, marked);
        QStringList got;
        // Spans are start and end offsets into the QString, with end exclusive.
        for (const auto& [start, end] : matchSpans(text, searchTerms(typed)))
            got << text.mid(start, end - start);
        QCOMPARE(got, marked);
    }

    void searchFiltersAndOrdersNewestFirst() {
        QTemporaryDir dir;
        auto store = HistoryStore::open(dir.filePath(QStringLiteral("h.sqlite")));
        // Reviews 3, 1 and 2 days back, the newest with a reply, the middle one on iOS.
        store->record(snapshotOf({
            appWith("a", {review("a1", 1, "crash one", t0.addSecs(-3 * 86400)),
                          review("a2", 5, "crash two", t0.addSecs(-86400), Text("Thanks"))}),
            appWith("i", {review("i1", 2, "crash three", t0.addSecs(-2 * 86400))}, StorePlatform::ios),
        }));
        // Newest first: 1 day back, then 2, then 3.
        QCOMPARE(texts(store->search({.text = "crash"})),
                 (QStringList{"crash two", "crash three", "crash one"}));
        QCOMPARE(texts(store->search({.text = "crash", .stars = {1, 2}})),
                 (QStringList{"crash three", "crash one"}));
        QCOMPARE(texts(store->search({.text = "crash", .appId = "a"})),
                 (QStringList{"crash two", "crash one"}));
        QCOMPARE(texts(store->search({.text = "crash", .store = StorePlatform::ios})),
                 QStringList{"crash three"});
        QCOMPARE(texts(store->search({.text = "crash", .answered = true})), QStringList{"crash two"});
        // from includes its own instant, so the review exactly 2 days back is kept.
        QCOMPARE(texts(store->search({.text = "crash", .from = t0.addSecs(-2 * 86400)})),
                 (QStringList{"crash two", "crash three"}));
        QCOMPARE(texts(store->search({.text = "crash", .limit = 1})), QStringList{"crash two"});
        // Filters apply without any typed text.
        QCOMPARE(texts(store->search({.stars = {5}})), QStringList{"crash two"});
    }

    // Typed words are word prefixes over the folded text; the search gives what a plain scan of
    // the texts gives, newest first, also where a prefix starts many words or a replaced text's
    // words are gone from the index.
    void searchGivesWhatAPlainScanGives_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("bulk"); // the first write holds more texts than IndexTerms cuts
        QTest::newRow("a word and its longer forms") << "the" << 50 << false;
        QTest::newRow("a short prefix") << "th" << 50 << false;
        QTest::newRow("one letter") << "t" << 50 << false;
        QTest::newRow("two words") << "the app" << 50 << false;
        QTest::newRow("two words, other order") << "app the" << 50 << false;
        QTest::newRow("two words, limited") << "the app" << 3 << false;
        QTest::newRow("typed with accents") << "thé Çok" << 50 << false;
        QTest::newRow("without accents") << "cok guzel" << 50 << false;
        QTest::newRow("dotless i") << "isik" << 50 << false;
        QTest::newRow("a prefix of many words") << "zed" << 50 << false;
        // A prefix shared by 60 words, combined with a second term under a limit of 7.
        QTest::newRow("many words and one") << "zed app" << 7 << false;
        // themes is only in the text that is later replaced, so it must find nothing.
        QTest::newRow("a replaced text's word") << "themes" << 50 << false;
        QTest::newRow("no word starts so") << "thx" << 50 << false;
        QTest::newRow("a word and none") << "the thx" << 50 << false;
        QTest::newRow("two words, one large write") << "the app" << 50 << true;
        QTest::newRow("many words and one, one large write") << "zed app" << 7 << true;
    }

    void searchGivesWhatAPlainScanGives() {
        QFETCH(QString, typed);
        QFETCH(int, limit);
        QFETCH(bool, bulk);
        // Words that share prefixes (the, then, there, theme), plus accented and dotless forms, so
        // prefixes and folding decide the matches.
        QStringList words{"the",         "then", "there", "thé",  "theme", "app",     "apps",
                          "application", "çok",  "güzel", "ışık", "işik",  "cokuyor", "guzelim"};
        // zed plus a letter plus the index: i = 27 gives 27 % 26 = 1, so zedb27. All 60 words
        // start with zed.
        for (int i = 0; i < 60; ++i) // more words of one prefix than the search spells out
            words << QStringLiteral("zed%1").arg(QChar(u'a' + i % 26)) + QString::number(i);
        std::vector<Review> reviews;
        // The fixed seed makes the 400 texts the same on every run.
        QRandomGenerator rng(7);
        for (int i = 0; i < 400; ++i) {
            QStringList text;
            // Each text takes 1 to 5 words, chosen with repeats.
            for (int w = 0, n = 1 + int(rng.bounded(5)); w < n; ++w)
                text << words[int(rng.bounded(qsizetype(words.size())))];
            // Review i is 60·i seconds back, so review 0 is the newest of these and no two times
            // tie.
            reviews.push_back(
                review(QByteArray::number(i).constData(), 3, text.join(u' '), t0.addSecs(-60 * i)));
        }
        // Only in bulk rows: cutTexts more texts, 30 days older than the rest, all in the first
        // write.
        for (int i = 0; bulk && i < IndexTerms::cutTexts; ++i)
            reviews.push_back(review(("bulk" + std::to_string(i)).c_str(), 3,
                                     QStringLiteral("bulk%1 text").arg(i), t0.addSecs(-30 * 86400 - i)));
        // Timed after all the others, so it heads every list it matches.
        reviews.push_back(review("edited", 3, "themes app", t0.addSecs(30)));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        // This store is a temporary; the second write below comes from a fresh open of the same
        // file.
        HistoryStore::open(path)->record(snapshotOf({appWith("a", reviews)}));
        // The text replaced later: its old words no longer match.
        reviews.back().text = Text("colours app");
        auto store = HistoryStore::open(path);
        // The second refresh replaces the edited review's text, so "themes" and "the" must no
        // longer find it through its old words.
        store->record(snapshotOf({appWith("a", reviews)}, t0.addSecs(3600)));

        // scanned reads the reviews as they now stand, with the replaced text.
        QCOMPARE(texts(store->search({.text = typed, .limit = limit})), scanned(reviews, typed, limit));
    }

    void aChangedReviewKeepsItsVersions() {
        QTemporaryDir dir;
        auto store = HistoryStore::open(dir.filePath(QStringLiteral("h.sqlite")));
        const DateTime written = t0.addSecs(-5 * 86400);
        // r is first written without a reply.
        store->record(snapshotOf({appWith("a", {review("r", 1, "Sürekli çöküyor", written)})}, t0));
        // The reply arrives, and the reply-less form becomes version 1.
        store->record(
            snapshotOf({appWith("a", {review("r", 1, "Sürekli çöküyor", written, Text("Düzelttik"))})},
                       t0.addSecs(3600)));
        // The same refresh again adds nothing.
        store->record(
            snapshotOf({appWith("a", {review("r", 1, "Sürekli çöküyor", written, Text("Düzelttik"))})},
                       t0.addSecs(7200)));
        // The edit changes stars, text and time and keeps the reply; the replied form becomes
        // version 2.
        const DateTime edited = written.addSecs(3 * 86400);
        store->record(
            snapshotOf({appWith("a", {review("r", 4, "Artık çalışıyor", edited, Text("Düzelttik"))})},
                       t0.addSecs(4 * 86400)));

        const auto versions = store->versions("a", "r");
        QCOMPARE(versions.size(), std::size_t(2));
        // Versions hold earlier forms, oldest first, as stars, text, time and reply.
        QCOMPARE(versions[0], (ReviewVersion{1, Text("Sürekli çöküyor"), written, std::nullopt}));
        QCOMPARE(versions[1], (ReviewVersion{1, Text("Sürekli çöküyor"), written, Text("Düzelttik")}));
        // r's text changed while it had a reply, so r is listed.
        QCOMPARE(store->changedAfterReply("a"), std::vector<Text>{Text("r")});
        // The index follows the text: the old words no longer find it, the new ones do.
        QVERIFY(store->search({.text = "cokuyor"}).empty());
        const auto found = store->search({.text = "calisiyor"});
        QCOMPARE(found.size(), std::size_t(1));
        // The hit carries the changed mark, and its stars come from the newest form.
        QVERIFY(found[0].changed);
        QCOMPARE(found[0].review.stars, 4);

        // A reply alone is a version, but no change after a reply.
        store->record(snapshotOf({appWith("a", {review("r", 4, "Artık çalışıyor", edited, Text("Düzelttik")),
                                                review("s", 2, "Yavaş", edited)})},
                                 t0.addSecs(5 * 86400)));
        // s gains only a reply.
        store->record(snapshotOf({appWith("a", {review("r", 4, "Artık çalışıyor", edited, Text("Düzelttik")),
                                                review("s", 2, "Yavaş", edited, Text("Bakıyoruz"))})},
                                 t0.addSecs(6 * 86400)));
        // One version for s: its reply-less form.
        QCOMPARE(store->versions("a", "s").size(), std::size_t(1));
        // s is not listed, because a reply alone is no change.
        QCOMPARE(store->changedAfterReply("a"), std::vector<Text>{Text("r")});
    }

    // The reports' reviews join those the API gave by id: none twice, an older different form
    // becomes an earlier version, a newer one is taken and a stale copy never undoes it; install
    // days fill what the refreshes left empty; the app is then marked imported.
    void reportsJoinTheKeptReviews() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        auto store = HistoryStore::open(path);
        const DateTime seen = t0.addSecs(-86400);
        // The API copy of gp:1 is the newer, replied form; gp:2 is the same as the form the report
        // will hold.
        AppData a = appWith("a", {review("gp:1", 4, "Artık çalışıyor", seen, Text("Düzelttik")),
                                  review("gp:2", 3, "Orta", seen)});
        // The refresh's install day for the day seen: 10 installs.
        a.installs = List<InstallDay>({{seen.startOfDay(), 10, 1, 100}});
        store->record(snapshotOf({a}));
        // No app is marked imported before importReports runs.
        QVERIFY(store->imported().empty());

        const DateTime older = seen.addSecs(-30 * 86400);
        // gp:3 is new to the store, gp:1 comes in an older form and gp:2 unchanged. The install
        // days cover the day seen, which the refresh already wrote, and a day 200 days earlier
        // that it left empty.
        store->importReports(
            "a", "App",
            {review("gp:3", 5, "Eski güzel yorum", older.addSecs(-86400)),
             review("gp:1", 1, "Sürekli çöküyor", older), review("gp:2", 3, "Orta", seen)},
            {{seen.startOfDay(), 99, 9, 999}, {seen.addSecs(-200 * 86400).startOfDay(), 5, 1, 40}}, 3, t0);
        // importReports marks the app imported.
        QCOMPARE(store->imported(), std::vector<Text>{Text("a")});
        // Three reviews, not five, because gp:1 and gp:2 are joined by id.
        QStringList all = texts(store->search({.appId = QStringLiteral("a")}));
        all.sort();
        QCOMPARE(all, (QStringList{"Artık çalışıyor", "Eski güzel yorum", "Orta"}));
        // gp:1's older report form becomes its earlier version, and its current form stays the
        // API's.
        QCOMPARE(
            store->versions("a", "gp:1"),
            std::vector<ReviewVersion>{(ReviewVersion{1, Text("Sürekli çöküyor"), older, std::nullopt})});
        // An identical form makes no version.
        QVERIFY(store->versions("a", "gp:2").empty());
        const HistoryDays days = store->days("a", seen.addSecs(-365 * 86400), t0);
        QCOMPARE(days.installs.size(), std::size_t(2));
        // Days come back oldest first: the imported day 200 back, then the refreshed day.
        QCOMPARE(days.installs.front().installs, 5);
        QCOMPARE(days.installs.back().installs, 10); // the refresh's figure stays

        // Edited after the copy the snapshot keeps: the report's form is taken, and neither the
        // snapshot's stale copy nor a reopened store brings the old one back.
        store->importReports("a", "App", {review("gp:2", 1, "Kötüleşti", seen.addSecs(86400))}, {}, 1, t0);
        QCOMPARE(texts(store->search({.text = "kotulesti"})), QStringList{"Kötüleşti"});
        // The snapshot still holds gp:2's older form. Recording it, both before and after
        // reopening the store, must leave the report's form current.
        store->record(snapshotOf({a}, t0.addSecs(3600)));
        store.reset();
        store = HistoryStore::open(path);
        store->record(snapshotOf({a}, t0.addSecs(7200)));
        QCOMPARE(texts(store->search({.text = "kotulesti"})), QStringList{"Kötüleşti"});
        QVERIFY(store->search({.text = "orta"}).empty());
        // Orta survives only as gp:2's one earlier version.
        QCOMPARE(store->versions("a", "gp:2").size(), std::size_t(1));
    }

    // Imported rating months give a year of rating days; a day a refresh wrote keeps its
    // figures, and the same import again changes nothing.
    void importedRatingMonthsBecomeRatingDays() {
        QTemporaryDir dir;
        auto store = HistoryStore::open(dir.filePath(QStringLiteral("h.sqlite")));
        // The start of the day `back` days before t0.
        const auto day = [](int back) { return t0.addSecs(-std::int64_t(back) * 86400).startOfDay(); };
        AppData a = appWith("a", {});
        // The refresh writes days 100 and 2.
        a.ratingDays = List<RatingDay>({{day(100), 4.0, 4.1}, {day(2), 3.5, 4.05}});
        store->record(snapshotOf({a}));

        std::vector<RatingDay> months;
        // Imports days 365 through 100, 266 in all, with no daily rating on each multiple of 7
        // (357 = 7·51).
        for (int back = 365; back >= 100; --back)
            months.push_back({day(back), back % 7 == 0 ? std::nullopt : std::optional<double>(2.0), 3.9});
        // Importing the same months twice must add nothing the second time.
        for (int twice = 0; twice < 2; ++twice)
            store->importRatingDays("a", "App", months);

        const HistorySpan span = store->span(day(365));
        const std::vector<RatingDay>& kept = span.apps.at(Text("a")).ratings;
        // 266 imported days, with day(100) shared with the refresh, plus day(2): 365 − 100 + 1 + 1
        // = 267.
        QCOMPARE(kept.size(), std::size_t(365 - 100 + 1 + 1));
        QCOMPARE(kept.front(), (RatingDay{day(365), 2.0, 3.9}));
        // Index 8 is day 365 − 8 = 357, a multiple of 7, so its daily rating is absent.
        QCOMPARE(kept[8], (RatingDay{day(357), std::nullopt, 3.9}));
        // day(100) keeps the refresh's 4.0 and 4.1, not the imported 2.0 and 3.9.
        QCOMPARE(kept[kept.size() - 2], (RatingDay{day(100), 4.0, 4.1})); // the refresh's day
        QCOMPARE(kept.back(), (RatingDay{day(2), 3.5, 4.05}));
        // A later refresh still writes its own days over what was imported.
        a.ratingDays = List<RatingDay>({{day(200), 1.0, 1.5}});
        // The import wrote day(200) as 2.0; this refresh overwrites it.
        store->record(snapshotOf({a}, t0.addSecs(3600)));
        QCOMPARE(store->span(day(200)).apps.at(Text("a")).ratings.front(), (RatingDay{day(200), 1.0, 1.5}));
    }

    // After a stored refresh, each Play app's reports are imported once, without the refresh
    // waiting; a failed one is named in the next refresh's error map and tried again then.
    void reportsAreImportedOnceAfterARefresh() {
        QTemporaryDir dir;
        // The repository's files, snapshot.json among them, share one directory with the history.
        auto files = test::await(LocalFiles::openAt(dir.path()));
        auto world = std::make_shared<test::FakeWorld>();
        world->apps = {test::playApp("a", "App A"), test::playApp("b", "App B")};
        // gp:1 is both in the API's reviews and in a's report, to check that it is kept once.
        world->reviews[QStringLiteral("a")] = {review("gp:1", 4, "Yeni yorum", t0)};
        auto reports = std::make_shared<QHash<QString, BackfillResult>>();
        (*reports)[QStringLiteral("a")].reviews = {
            review("gp:0", 2, "Eski rapor yorumu", t0.addSecs(-400 * 86400)),
            review("gp:1", 4, "Yeni yorum", t0)};
        (*reports)[QStringLiteral("a")].ratings = {
            {t0.addSecs(-300 * 86400).startOfDay(), 4.0, 4.2},
            {t0.addSecs(-299 * 86400).startOfDay(), std::nullopt, 4.2}};
        (*reports)[QStringLiteral("b")].reviews = {review("gp:9", 5, "B raporu", t0.addSecs(-90 * 86400))};
        (*reports)[QStringLiteral("b")].ratings = {{t0.addSecs(-300 * 86400).startOfDay(), 1.0, 1.0}};
        // b's import throws a 500 until the failure is cleared.
        world->fail[QStringLiteral("backfill:b")] = [] {
            throw GoogleRequestError(500, QStringLiteral("boom"));
        };
        auto repository =
            std::make_shared<Repository>(files, std::make_shared<BackfillSources>(world, reports));
        // Whatever the repository waits for through this hook ends at once.
        repository->setWait([](int) -> QCoro::Task<> { co_return; });
        // A weak capture, so the lambda does not keep the repository alive.
        std::weak_ptr<Repository> weak = repository;
        repository->setHistory(
            std::make_shared<History>(dir.path(), [weak] { return weak.lock()->latest(); }));
        auto client = std::make_shared<test::DeadClient>();
        // The error is keyed by its label in either English or Turkish, so both are accepted.
        const auto failedB = [](const SnapshotPtr& s) {
            return s->errors.contains("Review reports · App B") ||
                   s->errors.contains("Yorum raporları · App B");
        };

        // Without a reports bucket nothing is imported.
        test::await(repository->refresh(client, nullptr));
        // backfilled waits for the imports a refresh starts without waiting for them itself.
        test::await(repository->backfilled());
        QCOMPARE(world->count(QStringLiteral("backfill:a")), 0);

        test::await(repository->saveSettings(
            Settings{}.copyWith({.buckets = std::vector<Text>{Text("pubsite_prod_rev_1")}})));
        const SnapshotPtr first = test::await(repository->refresh(client, nullptr));
        // b's import runs after this refresh returns, so its failure is not in this snapshot.
        QVERIFY(!failedB(first));
        test::await(repository->backfilled());
        QCOMPARE(world->count(QStringLiteral("backfill:a")), 1);
        QCOMPARE(world->count(QStringLiteral("backfill:b")), 1);
        // "rapor" finds a's old report review; "B raporu" is missing because b's import failed.
        QCOMPARE(texts(test::await(repository->history()->search({.text = "rapor"}))),
                 QStringList{"Eski rapor yorumu"});
        // gp:1 came from both the API and a's report and is kept once.
        QCOMPARE(test::await(repository->history()->search({.text = "yeni"})).size(), std::size_t(1));
        const auto ratingDays = [&](const char* app) {
            const HistorySpan span = test::await(repository->history()->span(t0.addSecs(-400 * 86400)));
            const auto it = span.apps.find(Text(app));
            return it == span.apps.end() ? std::size_t(0) : it->second.ratings.size();
        };
        QCOMPARE(ratingDays("a"), std::size_t(2));
        // Nothing from b's import was kept, its ratings included.
        QCOMPARE(ratingDays("b"), std::size_t(0));
        // The import never writes the snapshot.
        QVERIFY(!readAll(dir.filePath(QStringLiteral("snapshot.json"))).contains("Eski rapor"));

        world->fail.clear();
        // The second refresh names b's earlier failure and tries b again, but not a.
        const SnapshotPtr second = test::await(repository->refresh(client, first));
        QVERIFY2(failedB(second), "the failed import is named");
        test::await(repository->backfilled());
        QCOMPARE(world->count(QStringLiteral("backfill:a")), 1);
        QCOMPARE(world->count(QStringLiteral("backfill:b")), 2);
        // "raporu" finds only b's review: a's word is "rapor", shorter than the typed term.
        QCOMPARE(texts(test::await(repository->history()->search({.text = "raporu"}))),
                 QStringList{"B raporu"});
        QCOMPARE(ratingDays("b"), std::size_t(1));

        const SnapshotPtr third = test::await(repository->refresh(client, second));
        QVERIFY(!failedB(third));
        test::await(repository->backfilled());
        // b succeeded last time, so the third refresh does not import it again.
        QCOMPARE(world->count(QStringLiteral("backfill:b")), 2);
    }

    // A database of the first schema opens with every row, still found by its words, and gains
    // the import table.
    void anOlderDatabaseIsMigratedKeepingItsRows() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        // Written by the current store, then turned back below into a first-schema file.
        HistoryStore::open(path)->record(snapshotOf({appWith("a", {review("r", 2, "Eski yorum", t0)})}));
        const auto sql = [&](const char* text) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        };
        // The later steps' tables and forms taken back out.
        sql("DROP TABLE imports; DROP TABLE review_terms;"
            "UPDATE reviews SET lang = (SELECT text FROM review_names WHERE id = lang),"
            " version = (SELECT text FROM review_names WHERE id = version),"
            " device = (SELECT text FROM review_names WHERE id = device);"
            "DROP TABLE review_names; UPDATE reviews SET time = time + (id >> 4) * 1000000;"
            "ALTER TABLE reviews ADD COLUMN changed INTEGER NOT NULL DEFAULT 0;"
            "PRAGMA user_version=1");
        // The first open migrates, and importReports with empty lists still marks a imported. The
        // second open must keep that mark and the searchable review.
        for (int open = 0; open < 2; ++open) {
            auto store = HistoryStore::open(path);
            QCOMPARE(texts(store->search({.text = "eski"})), QStringList{"Eski yorum"});
            if (open == 0) store->importReports("a", "App", {}, {}, 0, t0);
            QCOMPARE(store->imported(), std::vector<Text>{Text("a")});
        }
        // Migration ends at currentSchema.
        QCOMPARE(pragmaOf(path, "user_version"), QString::number(HistoryStore::currentSchema));
        // A new file has the larger pages from its start.
        QCOMPARE(pragmaOf(path, "page_size"), QStringLiteral("16384"));
    }

    // A version-4 database as its writers left it (no word table) gains the index's words from
    // the index: its reviews are found by prefixes, and later writes add to the same table.
    void aVersion4DatabaseGainsTheIndexWords() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            // Two reviews in the index but no review_terms table, which version 4 lacked.
            const std::string schema =
                std::string(version4Schema) +
                "INSERT INTO apps VALUES(1, 'a', 'App', 0);"
                "INSERT INTO reviews(id, app, key, rid, author, stars, text, time) VALUES(1, 1, 11, 'r1', "
                "'x', 2,"
                " 'Uygulama çöküyor', 1741564800000000), (2, 1, 12, 'r2', 'y', 5, 'Harika uygulama',"
                " 1741568400000000);"
                "INSERT INTO review_fts(rowid, body) VALUES(1, 'Uygulama çöküyor'), (2, 'Harika uygulama');"
                "PRAGMA user_version=4;";
            QCOMPARE(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        {
            auto store = HistoryStore::open(path);
            // Newest first: the second review's time is an hour later.
            QCOMPARE(texts(store->search({.text = "uyg"})),
                     (QStringList{"Harika uygulama", "Uygulama çöküyor"}));
            QCOMPARE(texts(store->search({.text = "cok uyg"})), QStringList{"Uygulama çöküyor"});
            // No review holds "yeni" yet.
            QVERIFY(store->search({.text = "yeni"}).empty());
            // A write after migration adds its words to the same word table, which the reopened
            // store then finds.
            store->record(snapshotOf({appWith("a", {review("r3", 4, "Yeni sürüm iyi", t0)})}));
        }
        auto store = HistoryStore::open(path);
        QCOMPARE(texts(store->search({.text = "yeni"})), QStringList{"Yeni sürüm iyi"});
        // A one-letter prefix still finds only Harika uygulama.
        QCOMPARE(texts(store->search({.text = "h"})), QStringList{"Harika uygulama"});
    }

    // A version-5 database (plain values) and a version-7 one (stored forms, names and times in
    // full), their ids of every shape, texts long and short, names missing or shared, times
    // within a second, two reviews in one second and a review whose time moved after it was
    // written, move to the current schema with every review, version, reply and search hit read
    // back as it was; later writes keep and find the moved rows.
    void anOlderDatabaseIsMovedWithEveryValue_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("version 5") << 5;
        QTest::newRow("version 7") << 7;
    }
    void anOlderDatabaseIsMovedWithEveryValue() {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        // Deterministic ids: character i of n is alphabet[(i·7 + seed) % 64], so each seed gives a
        // different string of the given length.
        const auto chars = [](int n, int seed) {
            static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
            std::string out;
            for (int i = 0; i < n; ++i)
                out += alphabet[(i * 7 + seed) % 64];
            return out;
        };
        const QString longTr = QStringLiteral(
            "Uygulama son güncellemeden sonra sürekli çöküyor, açılmıyor bile. Lütfen düzeltin, çok "
            "fazla reklam var ve ışık modu da çalışmıyor.");
        const QString longEn = QStringLiteral(
            "The app keeps crashing after the latest update, please fix this. Great game otherwise, "
            "I would recommend it to everyone who likes word puzzles.");
        using Name = std::optional<QString>;
        // One review row as written into the old file; the same row also yields the FoundReview
        // expected back.
        struct Row {
            bool ios;
            std::string rid;
            Name author;
            int stars;
            QString text;
            int hoursAgo;
            Name lang, reply, appVersion, device;
            std::int64_t micros = 0;  // past the hour
            int writtenHoursAgo = -1; // when the row was first written (its id), if not then
            int n = 0;                // the id's place within its second
        };
        // The upper-case uuid row and the 1234567890 row share a second (8 hours back, n 1 and 0).
        // The last row was first written 9 hours back but is timed 1500 µs after t0. micros places
        // times within their second, up to 999999 µs.
        const std::vector<Row> rows = {
            {false, "gp:AOqpTO" + chars(80, 1), "Ayşe", 4,
             QStringLiteral("Artık çalışıyor, teşekkürler ekibe"), 1, "tr",
             QStringLiteral("Düzelttik, güncellemeyi indirip tekrar deneyin lütfen. İyi oyunlar!"), "1.2",
             "Pixel 7"},
            {false, "gp:AOqpTO" + chars(81, 2), "Tom", 2, longEn, 2, "en", std::nullopt, "1.2", "Pixel 7",
             250000},
            {false, "gp:AOqpTO" + chars(82, 3), "Ali", 5, QStringLiteral("ok"), 3, "tr",
             QStringLiteral("Sağ ol"), "1.3", std::nullopt, 999999},
            {false, "gp:AOqpTO" + chars(83, 4), std::nullopt, 3, QString(), 4, std::nullopt, std::nullopt,
             std::nullopt, std::nullopt},
            {false, "gp:" + chars(5, 5), "Can", 1, longTr, 5, "tr", longTr, "", "Galaxy S23"},
            {false, "gp:AOqpTO:not-base64", "Eve", 3, QStringLiteral("the app is fine"), 6, "en",
             std::nullopt, "1.2", "Pixel 7"},
            {true, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", std::nullopt, 5, longTr, 7, std::nullopt,
             std::nullopt, "Pixel 7", std::nullopt},
            {true, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "Kim", 1, QStringLiteral("Crashes on start"), 8,
             "USA", std::nullopt, "1.2", "iPhone", 0, -1, 1},
            {true, "1234567890", "Lee", 4, longEn, 8, "USA", QStringLiteral("Thanks!"), "1.2", "iPhone"},
            {false, "gp:AOqpTO" + chars(84, 6), "Mia", 2, QStringLiteral("Edited later, still slow"), 0, "en",
             std::nullopt, "1.4", "Pixel 7", 1500, 9},
        };
        // A review's time: hoursAgo hours before t0, plus micros.
        const auto timeOf = [](const Row& row) {
            return t0.addSecs(-3600 * row.hoursAgo).addMicros(row.micros);
        };
        // The id is the second of the first write times 1024, plus n. Reviews of one second keep
        // distinct ids in write order, and ids sort by when a review was first written, not by its
        // current time.
        const auto idOf = [](const Row& row) {
            const int written = row.writtenHoursAgo < 0 ? row.hoursAgo : row.writtenHoursAgo;
            return t0.addSecs(-3600 * written).secsSinceEpoch() * 1024 + row.n;
        };
        // byId pairs each expected hit with its id and is sorted below into search order; all
        // keeps the reviews in row order.
        std::vector<std::pair<std::int64_t, FoundReview>> byId;
        std::vector<Review> all;
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            // Version 7 as its writers left it: no review key, ids, texts and replies in their
            // stored forms (made by the same SQL functions its step used).
            const std::string schema =
                std::string(version4Schema) +
                "CREATE TABLE review_terms(term TEXT PRIMARY KEY) WITHOUT ROWID;"
                "INSERT INTO apps VALUES(1, 'a', 'App', 0), (2, 'i', 'iApp', 1);" +
                (version == 5
                     ? ""
                     : "DROP TABLE reviews; DROP TABLE review_versions;"
                       "CREATE TABLE reviews(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, rid NOT NULL,"
                       " author TEXT, stars INTEGER, text, time INTEGER, lang TEXT, version TEXT,"
                       " device TEXT, reply, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
                       "CREATE TABLE review_versions(review INTEGER, seen INTEGER, stars INTEGER, text,"
                       " time INTEGER, reply, PRIMARY KEY(review, seen)) WITHOUT ROWID;");
            // Version 5 keeps version 4's reviews table with its key column. Version 7 swaps in
            // tables without key and with untyped rid, text and reply, which will hold packed
            // forms.
            QCOMPARE(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_stmt* insert = nullptr;
            sqlite3_stmt* index = nullptr;
            // In version 5, ?1 fills both id and key. sig is 0, ?9 is the reply and ?10 the
            // changed flag.
            const char* insertSql =
                version == 5
                    ? "INSERT INTO reviews(id, app, key, rid, author, stars, text, time, lang, version,"
                      " device, reply, sig, changed)"
                      " VALUES(?1, ?2, ?1, ?3, ?4, ?5, ?6, ?7, ?8, ?11, ?12, ?9, 0, ?10)"
                    : "INSERT INTO reviews(id, app, rid, author, stars, text, time, lang, version,"
                      " device, reply, sig, changed)"
                      " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?11, ?12, ?9, 0, ?10)";
            QCOMPARE(sqlite3_prepare_v2(db, insertSql, -1, &insert, nullptr), SQLITE_OK);
            QCOMPARE(sqlite3_prepare_v2(db, "INSERT INTO review_fts(rowid, body) VALUES(?1, ?2)", -1, &index,
                                        nullptr),
                     SQLITE_OK);
            // A missing value binds NULL. SQLITE_TRANSIENT makes sqlite copy the text, since the
            // temporary QByteArray dies with the call.
            const auto bindText = [](sqlite3_stmt* s, int i, const std::optional<QString>& v) {
                if (!v) return sqlite3_bind_null(s, i);
                return sqlite3_bind_text(s, i, v->toUtf8().constData(), -1, SQLITE_TRANSIENT);
            };
            for (const Row& row : rows) {
                const DateTime time = timeOf(row);
                const std::int64_t id = idOf(row);
                // Only the first row is marked changed; it gets versions from before its edit
                // below.
                const bool changed = &row == &rows[0];
                sqlite3_bind_int64(insert, 1, id);
                sqlite3_bind_int64(insert, 2, row.ios ? 2 : 1);
                sqlite3_bind_text(insert, 3, row.rid.c_str(), -1, SQLITE_TRANSIENT);
                bindText(insert, 4, row.author);
                sqlite3_bind_int64(insert, 5, row.stars);
                bindText(insert, 6, row.text);
                sqlite3_bind_int64(insert, 7, time.microsSinceEpoch());
                bindText(insert, 8, row.lang);
                bindText(insert, 9, row.reply);
                sqlite3_bind_int(insert, 10, changed);
                bindText(insert, 11, row.appVersion);
                bindText(insert, 12, row.device);
                QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
                // Resets the statement so it can run again for the next row, whose values are all
                // bound anew.
                sqlite3_reset(insert);
                sqlite3_bind_int64(index, 1, id);
                // The full-text index is given indexedText of the text, under the review's id as
                // rowid.
                bindText(index, 2, indexedText(row.text));
                QCOMPARE(sqlite3_step(index), SQLITE_DONE);
                sqlite3_reset(index);

                FoundReview f;
                f.appId = Text(row.ios ? "i" : "a");
                f.platform = row.ios ? StorePlatform::ios : StorePlatform::android;
                f.review.id = Text(row.rid);
                // A missing author reads back as empty text, not as absent.
                f.review.author = Text(row.author.value_or(QString()));
                f.review.stars = row.stars;
                f.review.text = Text(row.text);
                f.review.time = time;
                if (row.lang) f.review.language = Text(*row.lang);
                if (row.appVersion) f.review.appVersion = Text(*row.appVersion);
                if (row.device) f.review.device = Text(*row.device);
                if (row.reply) f.review.reply = Text(*row.reply);
                f.changed = changed;
                byId.emplace_back(id, f);
                all.push_back(f.review);
            }
            sqlite3_finalize(insert);
            sqlite3_finalize(index);
            // The first review: written without a reply, answered, then edited.
            const std::string first = std::to_string(idOf(rows[0]));
            // Two earlier forms for the first review: seen 1 without a reply, seen 2 with the
            // reply it still has, both 1 star and with a text other than its current one.
            // fts5vocab then lists the index's terms to fill review_terms.
            std::string versions =
                "INSERT INTO review_versions SELECT id, 1, 1, 'Sürekli çöküyor, hiç açılmıyor artık', time,"
                " NULL FROM reviews WHERE id = " +
                first +
                ";"
                "INSERT INTO review_versions SELECT id, 2, 1, 'Sürekli çöküyor, hiç açılmıyor artık', time,"
                " reply FROM reviews WHERE id = " +
                first +
                ";"
                "CREATE VIRTUAL TABLE temp.vocab USING fts5vocab(main, review_fts, row);"
                "INSERT INTO review_terms SELECT term FROM temp.vocab;";
            // Version 7 stored ids, texts and replies packed, made here by the SQL functions
            // stored::addFunctions registers.
            if (version == 7) {
                stored::addFunctions(db);
                versions +=
                    "UPDATE reviews SET rid = packed_id(rid), text = packed_text(text),"
                    " reply = packed_text(reply);"
                    "UPDATE review_versions SET text = packed_text(text), reply = packed_text(reply);";
            }
            versions += "PRAGMA user_version=" + std::to_string(version);
            QCOMPARE(sqlite3_exec(db, versions.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // Searches list by id (the first time written), the reviews tab by time.
        std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // expected lists every review by id, newest first write first; between keeps those timed
        // in [t0 − 2 h, t0 + 1 s).
        std::vector<FoundReview> expected, between;
        for (const auto& [id, f] : byId) {
            expected.push_back(f);
            if (f.review.time >= t0.addSecs(-2 * 3600) && f.review.time < t0.addSecs(1)) between.push_back(f);
        }
        // The Play reviews, whose ids start with gp:, belong to app a; appReviews lists them by
        // time, newest first.
        std::vector<Review> ofA;
        for (const Review& r : all)
            if (Text(r.id).view().starts_with("gp:")) ofA.push_back(r);
        std::stable_sort(ofA.begin(), ofA.end(),
                         [](const Review& a, const Review& b) { return a.time > b.time; });
        // The moved review among them by its time, listed by its id.
        QCOMPARE(between.size(), std::size_t(3));
        // between holds the first two rows (1 and 2 hours back) and the moved one, timed just
        // after t0. First written 9 hours back, the moved one has the smallest id of the three, so
        // it comes last.
        QCOMPARE(between.back().review.id, Text(rows.back().rid));
        const ReviewVersion before{1, Text("Sürekli çöküyor, hiç açılmıyor artık"), all[0].time,
                                   std::nullopt};
        // The second open checks that the first migration left nothing for a later open to change.
        for (int open = 0; open < 2; ++open) {
            auto store = HistoryStore::open(path);
            // With every filter at its default and a limit of 100, all ten reviews are listed.
            QCOMPARE(store->search({.limit = 100}), expected);
            QCOMPARE(store->search({.from = t0.addSecs(-2 * 3600), .to = t0.addSecs(1), .limit = 100}),
                     between);
            QCOMPARE(store->appReviews("a", DateTime::fromMicros(0)), ofA);
            // from is inclusive: the moved review and rows 0, 1 and 2 are at or after row 2's
            // time, the first four of ofA.
            QCOMPARE(store->appReviews("a", all[2].time), std::vector<Review>(ofA.begin(), ofA.begin() + 4));
            QCOMPARE(store->versions("a", rows[0].rid),
                     (std::vector<ReviewVersion>{before, {1, before.text, before.time, all[0].reply}}));
            for (const Row& row : std::span(rows).subspan(1))
                QVERIFY(store->versions(row.ios ? "i" : "a", row.rid).empty());
            QCOMPARE(store->changedAfterReply("a"), std::vector<Text>{Text(rows[0].rid)});
            // "edit" matches "Edited" and "tesekkur" matches "teşekkürler"; each query is checked
            // against the plain scan.
            for (const QString typed : {"uyg", "cok", "the app", "crash", "isik", "tesekkur", "edit"})
                QCOMPARE(texts(store->search({.text = typed})), scanned(all, typed, 50));
        }
        // The file was copied into larger pages, and is back in WAL mode.
        QCOMPARE(pragmaOf(path, "page_size"), QStringLiteral("16384"));
        QCOMPARE(pragmaOf(path, "journal_mode"), QStringLiteral("wal"));
        // A refresh edits a moved review, a minute later and on another device: its former
        // text is a version, the index follows, and it keeps its place among the searches.
        Review edited = all[1];
        // The second row, timed 2 hours back, is edited: new text, a minute later, another device.
        edited.text = Text("Fixed now, thanks");
        edited.time = all[1].time.addSecs(60);
        edited.device = Text("Pixel 9");
        // A new review between the first two takes its place between them.
        const Review fresh =
            review("gp:between", 3, QStringLiteral("Between the first two"), t0.addSecs(-5400));
        {
            auto store = HistoryStore::open(path);
            // The refresh holds only the edited review and a new one, timed 1.5 hours back,
            // between the first row (1 hour) and the second (2 hours). The other moved reviews
            // stay as they are.
            store->record(snapshotOf({appWith("a", {edited, fresh})}, t0.addSecs(3600)));
        }
        auto store = HistoryStore::open(path);
        // The former text becomes a version: 2 stars, the long English text, its former time, no
        // reply.
        QCOMPARE(store->versions("a", rows[1].rid),
                 (std::vector<ReviewVersion>{{2, Text(longEn), all[1].time, std::nullopt}}));
        QCOMPARE(texts(store->search({.text = "fixed"})), QStringList{"Fixed now, thanks"});
        // "puzzles" still finds the long English text through the 1234567890 row, which holds the
        // same text.
        QCOMPARE(texts(store->search({.text = "puzzles"})), QStringList{longEn});
        std::vector<FoundReview> nowExpected = expected;
        // The edit keeps the review's id, so it stays second in id order.
        QCOMPARE(nowExpected[1].review.id, edited.id);
        nowExpected[1].review = edited;
        nowExpected[1].changed = true;
        // The test expects the new review to go in before the edited one, between the first two
        // rows.
        nowExpected.insert(nowExpected.begin() + 1, FoundReview{Text("a"), StorePlatform::android, fresh});
        QCOMPARE(store->search({.limit = 100}), nowExpected);
        // Newer than the edit: the moved review, the first one and the new one.
        QCOMPARE(store->appReviews("a", edited.time),
                 (std::vector<Review>{all.back(), all[0], fresh, edited}));
    }

    // Ids and texts read back byte for byte from whichever form they were stored in; the usual
    // shapes are stored shorter, and bytes of no known form are a damaged database.
    void storedFormsReadBackExactly_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("isId");
        QTest::addColumn<bool>("shorter");
        // A run of base64url characters used to build long Play ids.
        const QByteArray b64 = "AOqpTOH-_09azAZ";
        for (int extra = 0; extra < 4; ++extra)
            QTest::addRow("play id, %d over a multiple of 4", extra)
                << "gp:AOqpTO" + b64.repeated(5).left(80 + extra) << true << true;
        QTest::newRow("play id, other start") << QByteArray("gp:xY") << true << true;
        // +, / and = are outside base64url, so this id has no shorter form.
        QTest::newRow("play id, a character outside base64url")
            << QByteArray("gp:AOqpTO+x/y=") << true << false;
        QTest::newRow("play prefix alone") << QByteArray("gp:") << true << false;
        QTest::newRow("uuid") << QByteArray("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0") << true << true;
        QTest::newRow("uuid, upper case")
            << QByteArray("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0") << true << true;
        QTest::newRow("uuid, mixed case")
            << QByteArray("0f1e2d3c-4b5a-6978-8796-A5B4C3D2E1F0") << true << false;
        QTest::newRow("uuid, dash misplaced")
            << QByteArray("0f1e2d3c4-b5a-6978-8796-a5b4c3d2e1f0") << true << false;
        QTest::newRow("other id") << QByteArray("1234567890") << true << false;
        QTest::newRow("empty text") << QByteArray() << false << false;
        QTest::newRow("short text") << QByteArray("ok") << false << false;
        QTest::newRow("review") << QByteArray(
                                       "Uygulama son güncellemeden sonra çok fazla reklam gösteriyor, lütfen "
                                       "düzeltin. The app keeps crashing after the update.")
                                << false << true;
        QTest::newRow("long, past one read chunk")
            << QByteArray("çöküyor ışık 0123456789 ").repeated(400) << false << true;
        // The length is given so that the embedded zero byte is kept.
        QTest::newRow("random bytes") << QByteArray("\x01\x9f\x00\xff\x10 q", 7) << false << false;
    }

    void storedFormsReadBackExactly() {
        QFETCH(QByteArray, value);
        QFETCH(bool, isId);
        QFETCH(bool, shorter);
        const std::string_view plain(value.constData(), std::size_t(value.size()));
        // Packing gives nothing when no shorter form exists.
        const std::optional<std::string> packed = isId ? stored::packId(plain) : stored::packText(plain);
        QCOMPARE(packed.has_value(), shorter);
        if (!packed) return;
        QVERIFY(packed->size() < plain.size());
        // The round trip gives back the same bytes.
        QCOMPARE(isId ? stored::unpackId(*packed) : stored::unpackText(*packed), std::string(plain));
        // A stored form cut short is no form at all.
        const std::string cut = packed->substr(0, packed->size() / 2);
        // Half a packed value must throw HistoryDamaged rather than read back as some other value.
        QVERIFY_THROWS_EXCEPTION(HistoryDamaged, isId ? stored::unpackId(cut) : stored::unpackText(cut));
    }

    void aYearOfDaysComesFromEarlierRefreshes() {
        QTemporaryDir dir;
        auto store = HistoryStore::open(dir.filePath(QStringLiteral("h.sqlite")));
        const DateTime today = DateTime::local(2025, 12, 1);
        // Each refresh holds its 90 days; the history keeps them all.
        for (int refresh = 0; refresh < 5; ++refresh) {
            AppData a = test::app("a");
            std::vector<InstallDay> days;
            // Refreshes end 0, 80, 160, 240 and 320 days before today, each with 90 days.
            // Neighbours overlap by 10 days, and together they reach 409 days back.
            const DateTime end = today.addSecs(-std::int64_t(refresh) * 80 * 86400);
            for (int d = 0; d < 90; ++d)
                days.push_back({end.addSecs(-std::int64_t(d) * 86400).startOfDay(), 10, 1, 100});
            a.installs = List<InstallDay>(std::move(days));
            // Each refresh is recorded at its own end time.
            store->record(snapshotOf({a}, end));
        }
        // A year ending today: days 364 back through today, 365 days, read up to a day past today.
        const HistoryDays year =
            store->days("a", today.addSecs(-364LL * 86400).startOfDay(), today.addSecs(86400));
        QCOMPARE(year.installs.size(), std::size_t(365));
        QVERIFY(year.installs.front().day < year.installs.back().day);
        QCOMPARE(year.installs.back().installs, 10);
        // An app never recorded gives no days.
        QVERIFY(store->days("b", today.addSecs(-400LL * 86400), today).installs.empty());
    }

    void aDamagedDatabaseIsSetAsideAndRebuilt() {
        QTemporaryDir dir;
        const QByteArray snapshotBytes = "{\"kept\":true}";
        QFile snapshot(dir.filePath(QStringLiteral("snapshot.json")));
        QVERIFY(snapshot.open(QIODevice::WriteOnly) && snapshot.write(snapshotBytes) == snapshotBytes.size());
        snapshot.close();
        // 8192 bytes of x in place of the history file, which cannot be read as a database.
        QFile damaged(dir.filePath(QString::fromLatin1(HistoryStore::fileName)));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
        damaged.close();

        const auto current = std::make_shared<const Snapshot>(
            snapshotOf({appWith("a", {review("r", 3, "Kayıtlı yorum", t0)})}));
        // The history rebuilds from the current snapshot the callback gives.
        auto history = std::make_shared<History>(dir.path(), [current] { return current; });
        // The first search opens the file, sets the damaged one aside and finds the snapshot's
        // review.
        QCOMPARE(texts(test::await(history->search({.text = "kayitli"}))), QStringList{"Kayıtlı yorum"});
        QVERIFY(history->keptAside().has_value());
        // keptAside names the set-aside file inside the directory, and it holds the damaged bytes
        // unchanged.
        QCOMPARE(readAll(dir.filePath(*history->keptAside())), QByteArray(8192, 'x'));
        // snapshot.json is left as it was.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("snapshot.json"))), snapshotBytes);
    }

    void aKilledWriteLeavesOneWholeRefresh_data() {
        // Kill delays in milliseconds after the first refresh, with the trials for each; 100
        // trials in all.
        QTest::addColumn<int>("fromMs");
        QTest::addColumn<int>("toMs");
        QTest::addColumn<int>("trials");
        QTest::newRow("at once") << 0 << 5 << 34;
        QTest::newRow("within a few writes") << 5 << 60 << 33;
        QTest::newRow("after many writes") << 60 << 400 << 33;
    }
    void aKilledWriteLeavesOneWholeRefresh() {
        QFETCH(int, fromMs);
        QFETCH(int, toMs);
        QFETCH(int, trials);
        for (int trial = 0; trial < trials; ++trial) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("h.sqlite"));
            QProcess child;
            // The writer child stores refreshes into the file at path and prints once its first
            // refresh is stored.
            child.start(QStringLiteral(VEYRA_TEST_HELPERS "/history_writer_child"), {path});
            QVERIFY(child.waitForStarted());
            QVERIFY2(child.waitForReadyRead(30000), "the writer never finished its first refresh");
            // A random delay in [fromMs, toMs) lands the kill at different points of a write.
            QTest::qSleep(int(QRandomGenerator::global()->bounded(fromMs, toMs)));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));

            auto store = HistoryStore::open(path);
            const auto last = store->lastRefresh();
            QVERIFY(last.has_value());
            // The refresh time's seconds past this base give the round n, and every row checked
            // below must come from that same round.
            const std::int64_t n = last->secsSinceEpoch() - 1700000000LL;
            QVERIFY(n >= 1);
            const auto reviews = store->search({.limit = 10000});
            // 20 apps with 40 reviews each, all from one round.
            QCOMPARE(reviews.size(), std::size_t(20 * 40));
            const Text expected("round " + std::to_string(n) + " uygulama çöküyor sürekli");
            for (const auto& f : reviews)
                QCOMPARE(f.review.text, expected);
            for (int a = 0; a < 20; ++a) {
                const auto days = store->days("app." + std::to_string(a), DateTime::fromMicros(0),
                                              DateTime::fromMicros(std::int64_t(1) << 60));
                // 90 install days per app, each showing n installs.
                QCOMPARE(days.installs.size(), std::size_t(90));
                for (const auto& d : days.installs)
                    QCOMPARE(d.installs, n);
            }
        }
    }

    void aFullDiskFailsTheHistoryAndKeepsTheSnapshot() {
        QTemporaryDir dir;
        auto files = test::await(LocalFiles::openAt(dir.path()));
        auto world = std::make_shared<test::FakeWorld>();
        world->apps = {test::playApp("a", "App")};
        std::vector<Review> many;
        // 40 reviews keep the snapshot a few kilobytes in size.
        for (int i = 0; i < 40; ++i)
            many.push_back(review(("r" + std::to_string(i)).c_str(), 3,
                                  QStringLiteral("Yorum %1 biraz uzun bir metin").arg(i), t0.addSecs(i)));
        world->reviews[QStringLiteral("a")] = many;
        auto repository = std::make_shared<Repository>(files, std::make_shared<test::FakeSources>(world));
        repository->setWait([](int) -> QCoro::Task<> { co_return; });
        std::weak_ptr<Repository> weak = repository;
        repository->setHistory(
            std::make_shared<History>(dir.path(), [weak] { return weak.lock()->latest(); }));
        auto client = std::make_shared<test::DeadClient>();
        const SnapshotPtr first = test::await(repository->refresh(client, nullptr));
        // The first refresh writes the history with no error under either language's label.
        QVERIFY(!first->errors.contains("History") && !first->errors.contains("Geçmiş"));

        // Files may not grow past a little more than the snapshot: the next snapshot still fits,
        // the history's journal, which takes whole pages of 4 KiB, does not.
        const qint64 snapshotSize = QFileInfo(dir.filePath(QStringLiteral("snapshot.json"))).size();
        QVERIFY(snapshotSize < 6000);
        world->reviews[QStringLiteral("a")] = {review("new", 1, "Yeni yorum", t0.addSecs(100))};
        // SIGXFSZ would kill the process when a write passes the size limit; ignored, the write
        // fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit was{};
        ::getrlimit(RLIMIT_FSIZE, &was);
        rlimit limited = was;
        // Room for the snapshot to grow by up to 1024 bytes, restored right after the refresh
        // below.
        limited.rlim_cur = rlim_t(snapshotSize + 1024);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        const SnapshotPtr second = test::await(repository->refresh(client, first));
        ::setrlimit(RLIMIT_FSIZE, &was);

        // Finds the History error under its English or Turkish label.
        const auto said = [&](const SnapshotPtr& s) {
            return s->errors.find("History") ? s->errors.find("History") : s->errors.find("Geçmiş");
        };
        QVERIFY2(said(second), "the failed history write is said");
        // The snapshot itself was saved without error.
        QVERIFY(!second->errors.contains("Saved data") && !second->errors.contains("Kayıtlı veriler"));
        const SnapshotPtr stored = test::await(repository->cached());
        QVERIFY(stored->find(std::string_view("a")));
        // The stored snapshot has the 40 earlier reviews and the new one.
        QCOMPARE(stored->find(std::string_view("a"))->reviews.size(), std::size_t(41));
        // The history did not take the new review.
        QVERIFY(test::await(repository->history()->search({.text = "yeni"})).empty());

        // Room again: the next refresh writes it.
        const SnapshotPtr third = test::await(repository->refresh(client, second));
        // With the limit back, the third refresh writes the history without an error.
        QVERIFY(!said(third));
        QCOMPARE(texts(test::await(repository->history()->search({.text = "yeni"}))),
                 QStringList{"Yeni yorum"});
    }
};

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(HistoryTest)
#include "history_test.moc"
