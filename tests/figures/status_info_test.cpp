#include "figures/status_info.h"
#include "l10n.h"

#include <QTest>

using namespace veyra;

Q_DECLARE_METATYPE(veyra::TrackRelease)

namespace {

TrackRelease release(const char* track, const char* status, std::optional<Text> name,
                     std::vector<Text> codes) {
    return TrackRelease{track, status, std::move(name), List<Text>(std::move(codes))};
}

} // namespace

class StatusInfoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void vocabulary_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tr");
        QTest::addColumn<QString>("en");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("icon");
        QTest::newRow("live") << int(AppStatus::live) << "Yayında"
                              << "Live" << int(StatusTone::good) << "check_circle";
        QTest::newRow("pending") << int(AppStatus::pending) << "İncelemede"
                                 << "In review" << int(StatusTone::info) << "hourglass_empty";
        QTest::newRow("rejected") << int(AppStatus::rejected) << "Reddedildi"
                                  << "Rejected" << int(StatusTone::bad) << "do_not_disturb_on";
        QTest::newRow("removed") << int(AppStatus::removed) << "Kaldırıldı"
                                 << "Removed" << int(StatusTone::warn) << "remove_circle_outline";
        QTest::newRow("testing") << int(AppStatus::testing) << "Test"
                                 << "Testing" << int(StatusTone::accent) << "science";
        QTest::newRow("draft") << int(AppStatus::draft) << "Taslak"
                               << "Draft" << int(StatusTone::muted) << "edit_note";
        QTest::newRow("notLive") << int(AppStatus::notLive) << "Mağazada değil"
                                 << "Not on store" << int(StatusTone::muted) << "visibility_off";
        QTest::newRow("unknown") << int(AppStatus::unknown) << "Bilinmiyor"
                                 << "Unknown" << int(StatusTone::muted) << "help";
    }
    void vocabulary() {
        QFETCH(int, status);
        QFETCH(QString, tr);
        QFETCH(QString, en);
        QFETCH(int, tone);
        QFETCH(QString, icon);
        L10n::setLang(AppLang::tr);
        const StatusInfo t = statusInfo(AppStatus(status));
        L10n::setLang(AppLang::en);
        const StatusInfo e = statusInfo(AppStatus(status));
        QCOMPARE(t.label, tr);
        QCOMPARE(e.label, en);
        QCOMPARE(int(e.tone), tone);
        QCOMPARE(int(t.tone), tone);
        QCOMPARE(e.icon, icon);
        QVERIFY(!e.help.isEmpty() && e.help != t.help);
    }

    void helpTexts() {
        L10n::setLang(AppLang::en);
        QCOMPARE(statusInfo(AppStatus::notLive).help,
                 "Not visible on the store. For details turn on Settings → \"Read release status from Play "
                 "Console\".");
        QCOMPARE(iosStatusHelp(AppStatus::pending),
                 "In Apple review, or approved and waiting to be released.");
        // Statuses without an App Store text fall back to the Play one.
        QCOMPARE(iosStatusHelp(AppStatus::testing), statusInfo(AppStatus::testing).help);
        QCOMPARE(iosStatusHelp(AppStatus::unknown), "Couldn't get the status; try refreshing.");
        L10n::setLang(AppLang::tr);
        QCOMPARE(iosStatusHelp(AppStatus::removed), "App Store'dan kaldırıldı.");
    }

    void releaseLabels_data() {
        QTest::addColumn<TrackRelease>("release");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("tr");
        QTest::newRow("rolling out") << release("production", "inProgress", Text("1.4.2"), {"57", "58"})
                                     << "Production · 1.4.2 (57, 58) · rolling out"
                                     << "Üretim · 1.4.2 (57, 58) · kademeli dağıtımda";
        QTest::newRow("no name, no codes")
            << release("beta", "halted", std::nullopt, {}) << "Open testing · ? · halted"
            << "Açık test · ? · durduruldu";
        QTest::newRow("App Store state") << release("appstore", "PENDING_DEVELOPER_RELEASE", Text("2.0"), {})
                                         << "App Store · 2.0 · approved, waiting for you to release"
                                         << "App Store · 2.0 · onaylandı, yayınlamanı bekliyor";
        QTest::newRow("unknown track and status")
            << release("qa-team", "somethingNew", Text("3"), {"9"}) << "qa-team · 3 (9) · somethingNew"
            << "qa-team · 3 (9) · somethingNew";
    }
    void releaseLabels() {
        QFETCH(TrackRelease, release);
        QFETCH(QString, en);
        QFETCH(QString, tr);
        L10n::setLang(AppLang::en);
        QCOMPARE(releaseLabel(release), en);
        L10n::setLang(AppLang::tr);
        QCOMPARE(releaseLabel(release), tr);
    }

    void newestPerTrackInTrackOrder() {
        const List<TrackRelease> releases{
            release("custom", "completed", Text("c"), {}),
            release("production", "completed", Text("58"), {"58"}),
            release("internal", "completed", Text("i1"), {}),
            release("production", "completed", Text("57"), {"57"}),
            release("internal", "completed", Text("i2"), {}),
            release("beta", "completed", Text("b"), {"x"}),
        };
        QStringList names;
        for (const TrackRelease& r : newestPerTrack(releases))
            names << r.name->toQString();
        // Higher code wins whatever the order; equal codes: the later one.
        QCOMPARE(names, (QStringList{"58", "b", "i2", "c"}));
    }
};

QTEST_GUILESS_MAIN(StatusInfoTest)
#include "status_info_test.moc"
