#include "figures/metrics.h"
#include "figures/phased_release.h"
#include "figures/proceeds.h"
#include "kit/records.h"
#include "l10n.h"

#include <QTest>

using namespace veyra;

namespace {

DateTime clock() {
    return DateTime::local(2026, 2, 12, 10, 0);
}

ProceedsDay sold(int day, const char* currency, std::int64_t units, double amount) {
    return ProceedsDay{DateTime::local(2026, 2, day), currency, units, amount};
}

} // namespace

class StoreFiguresTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    // Each currency on its own, in range only; a currency whose sales and refunds cancel out
    // is left out.
    void proceedsByCurrency() {
        AppData one = test::app("1", "One", AppStatus::live);
        one.proceeds =
            List<ProceedsDay>{sold(1, "USD", 99, 999), // before the 7 days
                              sold(6, "USD", 3, 2.97), sold(7, "EUR", 2, 13.98),  sold(8, "USD", -1, -0.99),
                              sold(9, "GBP", 1, 1.39), sold(10, "GBP", -1, -1.39)};
        AppData two = test::app("2", "Two", AppStatus::live);
        two.proceeds = List<ProceedsDay>{sold(11, "EUR", 4, 26.91)};
        Snapshot s;
        s.apps = List<AppData>{one, two};
        const Metrics m(std::make_shared<const Snapshot>(s), Range::d7, {}, &clock);

        const std::vector<CurrencyAmount> ofOne = storeProceeds(m, s.apps[0]);
        QCOMPARE(ofOne.size(), size_t(2));
        QCOMPARE(ofOne[0].currency, QStringLiteral("EUR"));
        QCOMPARE(ofOne[0].units, 2);
        QCOMPARE(ofOne[1].currency, QStringLiteral("USD"));
        QCOMPARE(ofOne[1].units, 2);
        QCOMPARE(ofOne[1].amount, 2.97 - 0.99);
        QCOMPARE(moneyList(ofOne), QStringLiteral("€13.98 + $1.98"));

        const std::vector<CurrencyAmount> all = storeProceeds(m);
        QCOMPARE(moneyList(all), QStringLiteral("€40.89 + $1.98"));
        QVERIFY(storeProceeds(m, test::app("3", "Three", AppStatus::live)).empty());
    }

    void revenueTexts_data() {
        QTest::addColumn<double>("earnings");
        QTest::addColumn<bool>("withProceeds");
        QTest::addColumn<QString>("text");
        QTest::newRow("neither") << 0.0 << false << "—";
        QTest::newRow("AdMob only") << 5.5 << false << "$5.50";
        QTest::newRow("proceeds only") << 0.0 << true << "€40.89 + $12.30";
        QTest::newRow("both") << 5.5 << true << "$5.50 + €40.89 + $12.30";
    }
    void revenueTexts() {
        QFETCH(double, earnings);
        QFETCH(bool, withProceeds);
        QFETCH(QString, text);
        std::vector<CurrencyAmount> proceeds;
        if (withProceeds) proceeds = {{"EUR", 40.89, 3}, {"USD", 12.30, 2}};
        QCOMPARE(revenueText(QStringLiteral("USD"), earnings, proceeds), text);
    }

    void phasedReleaseLine_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("under way") << "ACTIVE" << 3 << "1.4"
                                   << "phased release, day 3 of 7"
                                   << "aşamalı yayın, 7 günün 3. günü";
        QTest::newRow("another version than the line's") << "ACTIVE" << 3 << "1.5"
                                                         << "1.4: phased release, day 3 of 7"
                                                         << "1.4: aşamalı yayın, 7 günün 3. günü";
        QTest::newRow("paused") << "PAUSED" << 5 << "1.4"
                                << "phased release paused"
                                << "aşamalı yayın duraklatıldı";
        QTest::newRow("day out of bounds") << "ACTIVE" << 12 << "1.4"
                                           << "phased release, day 7 of 7"
                                           << "aşamalı yayın, 7 günün 7. günü";
        QTest::newRow("complete says nothing") << "COMPLETE" << 7 << "1.4"
                                               << ""
                                               << "";
        QTest::newRow("not started says nothing") << "INACTIVE" << 0 << "1.4"
                                                  << ""
                                                  << "";
    }
    void phasedReleaseLine() {
        QFETCH(QString, state);
        QFETCH(int, day);
        QFETCH(QString, shown);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        const PhasedRelease p{"1.4", Text(state), day};
        QCOMPARE(phasedReleaseText(p, shown), english);
        L10n::setLang(AppLang::tr);
        QCOMPARE(phasedReleaseText(p, shown), turkish);
        QCOMPARE(phasedReleaseText(std::nullopt, shown), QString());
    }
};

QTEST_GUILESS_MAIN(StoreFiguresTest)
#include "store_figures_test.moc"
