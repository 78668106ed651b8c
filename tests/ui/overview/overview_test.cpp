#include "figures/format.h"
#include "kit/children.h"
#include "kit/pixels.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/components/kpi.h"
#include "ui/overview/app_card.h"
#include "ui/overview/app_list.h"
#include "ui/overview/overview_page.h"
#include "ui/overview/overview_rules.h"
#include "ui/style/tokens.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>

using namespace veyra;
using test::admob;
using test::earning;
using test::idsOf;
using test::installDay;
using test::march;

namespace {

// Every figure is read against one fixed noon, so the 28-day window is the same on every run:
// it starts on 20 February and the period before it on 23 January.
DateTime fixedNow() {
    return DateTime::local(2025, 3, 20, 12);
}

std::shared_ptr<const Metrics> metricsOf(Snapshot s, OrderedMap<AppStatus> overrides = {}) {
    return std::make_shared<const Metrics>(std::make_shared<const Snapshot>(std::move(s)), Range::d28,
                                           std::move(overrides), &fixedNow);
}

// Four apps whose snapshot order differs from every sorted order, so each tie-break shows:
// a rejected app stands after a live one and an app without vitals before one at crash rate 0.
Snapshot orderFixture() {
    AppData quiet = test::app("com.quiet", "c", AppStatus::draft);
    quiet.installs = {installDay(march(10), 0)};
    AppData live = test::app("com.live", "B", AppStatus::live);
    live.vitals = {test::vitalsDay(march(10), 0)};
    live.installs = {installDay(march(10), 10)};
    AppData rejected = test::app("com.rej", "a", AppStatus::rejected);
    AppData earner = test::app("com.earn", "Earner", AppStatus::live);
    earner.vitals = {test::vitalsDay(march(10), 0.02)};
    earner.installs = {installDay(march(10), 3)};
    Snapshot s = test::snapshotOf({quiet, live, rejected, earner});
    s.admobApps = {admob("adm-earn", "Earner", Text("com.earn"))};
    s.revenue = {earning("adm-earn", march(12), 5, 1000)};
    return s;
}

Snapshot sevenApps() {
    std::vector<AppData> apps;
    for (const char* id : {"com.1", "com.2", "com.3", "com.4", "com.5", "com.6", "com.7"})
        apps.push_back(test::app(id, id, AppStatus::live));
    return test::snapshotOf(apps);
}

// The row labels of the unmatched-revenue panel a user sees, in order: the title and the
// explanation are muted, the rows are not.
QStringList unlinkedTexts(QWidget* panel) {
    QStringList texts;
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (!l->property("muted").toBool() && l->isVisibleTo(panel)) texts << l->text();
    for (const DrawnText& d :
         dynamic_cast<DrawsTexts&>(*test::child<QWidget>(panel, "unlinkedLines")).drawnTexts())
        texts << d.text;
    return texts;
}

// Colours are compared this closely.
int pixelsNear(const QImage& image, const QColor& c, int tolerance = 20) {
    return test::pixelsNear(image, c, tolerance);
}

// Apps "com.0" … titled "App 0" …, in that order.
std::shared_ptr<const Metrics> numberedApps(int count) {
    std::vector<AppData> apps;
    for (int i = 0; i < count; ++i)
        apps.push_back(test::app(QStringLiteral("com.%1").arg(i).toUtf8().constData(),
                                 QStringLiteral("App %1").arg(i).toUtf8().constData(), AppStatus::live));
    return metricsOf(test::snapshotOf(apps));
}

std::vector<const AppData*> allRows(const Metrics& m) {
    std::vector<const AppData*> rows;
    for (const AppData& a : m.snapshot().apps)
        rows.push_back(&a);
    return rows;
}

QImage rendered(QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(style::color::background);
    w->render(&image);
    return image;
}

} // namespace

class OverviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { style::motion::setEnabled(false); }
    void init() { L10n::setLang(AppLang::en); }

    void effectiveFilter_data() {
        QTest::addColumn<int>("stored"); // an AppStatus, -1 for "All"
        QTest::addColumn<int>("effective");
        QTest::newRow("all") << -1 << -1;
        QTest::newRow("status with apps") << int(AppStatus::rejected) << int(AppStatus::rejected);
        QTest::newRow("status nobody has") << int(AppStatus::pending) << -1;
        QTest::newRow("status the only app was marked away from") << int(AppStatus::draft) << -1;
        QTest::newRow("status reached by a mark") << int(AppStatus::removed) << int(AppStatus::removed);
    }
    void effectiveFilter() {
        QFETCH(int, stored);
        QFETCH(int, effective);
        // A mark moves the draft app to removed; a mark on a live app changes nothing.
        const auto m = metricsOf(test::snapshotOf({test::app("com.l", "L", AppStatus::live),
                                                   test::app("com.r", "R", AppStatus::rejected),
                                                   test::app("com.d", "D", AppStatus::draft)}),
                                 {{"com.d", AppStatus::removed}, {"com.l", AppStatus::testing}});
        const StatusCounts counts = statusCounts(*m);
        QCOMPARE(counts[size_t(AppStatus::live)], 1);
        QCOMPARE(counts[size_t(AppStatus::testing)], 0);
        QCOMPARE(counts[size_t(AppStatus::draft)], 0);
        QCOMPARE(counts[size_t(AppStatus::removed)], 1);
        const auto toStatus = [](int v) { return v < 0 ? std::nullopt : std::optional(AppStatus(v)); };
        QCOMPARE(veyra::effectiveFilter(toStatus(stored), counts), toStatus(effective));
    }

    void storedFilterOutlivesItsStatus() {
        test::ScriptedController controller;
        OverviewPage page(&controller);
        const AppData live = test::app("com.l", "L", AppStatus::live);
        const AppData other = test::app("com.o", "O", AppStatus::live);
        const AppData rejected = test::app("com.r", "R", AppStatus::rejected);
        page.setData(metricsOf(test::snapshotOf({live, rejected})), false);
        page.clickChip(AppStatus::rejected);
        QCOMPARE(idsOf(page.rows()), QStringList{"com.r"});
        // The rejected app is gone: everything shows and "All" is the checked chip.
        page.setData(metricsOf(test::snapshotOf({live, other})), false);
        QCOMPARE(idsOf(page.rows()), (QStringList{"com.l", "com.o"}));
        QCOMPARE(page.storedFilter(), std::optional(AppStatus::rejected));
        QVERIFY(page.chips().at(0)->isChecked());
        QCOMPARE(page.chips().size(), 2); // "All" and "Live"
        QVERIFY(!page.chips().at(1)->isChecked());
        // It comes back: the stored filter applies again.
        page.setData(metricsOf(test::snapshotOf({live, other, rejected})), false);
        QCOMPARE(idsOf(page.rows()), QStringList{"com.r"});
        // Clicking the selected chip clears it.
        page.clickChip(AppStatus::rejected);
        QVERIFY(!page.storedFilter());
        QCOMPARE(page.rows().size(), size_t(3));
    }

    void tableOrder_data() {
        QTest::addColumn<int>("sort");
        QTest::addColumn<int>("filter"); // an AppStatus, -1 for "All"
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("revenue, then rejected before live before draft")
            << int(AppSort::revenue) << -1 << QStringList{"com.earn", "com.rej", "com.live", "com.quiet"};
        QTest::newRow("crash rate 0 before no vitals")
            << int(AppSort::crash) << -1 << QStringList{"com.earn", "com.live", "com.quiet", "com.rej"};
        QTest::newRow("name, any case")
            << int(AppSort::name) << -1 << QStringList{"com.rej", "com.live", "com.quiet", "com.earn"};
        QTest::newRow("installs, ties in snapshot order")
            << int(AppSort::installs) << -1 << QStringList{"com.live", "com.earn", "com.quiet", "com.rej"};
        QTest::newRow("filtered to live")
            << int(AppSort::revenue) << int(AppStatus::live) << QStringList{"com.earn", "com.live"};
    }
    void tableOrder() {
        QFETCH(int, sort);
        QFETCH(int, filter);
        QFETCH(QStringList, ids);
        const auto m = metricsOf(orderFixture());
        const std::optional<AppStatus> status = filter < 0 ? std::nullopt : std::optional(AppStatus(filter));
        QCOMPARE(idsOf(tableRows(*m, status, AppSort(sort))), ids);
        // The page hands the cards the same order.
        test::ScriptedController controller;
        OverviewPage page(&controller);
        page.setData(m, false);
        page.setSort(AppSort(sort));
        if (status) page.clickChip(status);
        QCOMPARE(test::child<CardGrid>(&page, "cardGrid")->appIds(), ids);
    }

    void gridColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<int>("height"); // of seven cards
        QTest::newRow("narrow") << 289 << 1 << 289 << 7 * 236 + 6 * 14;
        QTest::newRow("one card's width") << 290 << 1 << 290 << 7 * 236 + 6 * 14;
        QTest::newRow("two") << 580 << 2 << 283 << 4 * 236 + 3 * 14;
        QTest::newRow("capped at six") << 2000 << 6 << 321 << 2 * 236 + 14;
    }
    void gridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, cardWidth);
        QFETCH(int, height);
        QCOMPARE(veyra::gridColumns(width), columns);
        QCOMPARE(veyra::cardWidth(width, columns), cardWidth);
        // The grid lays its cards out by the same rule.
        const auto m = metricsOf(sevenApps());
        std::vector<const AppData*> rows;
        for (const AppData& a : m->snapshot().apps)
            rows.push_back(&a);
        CardGrid grid;
        grid.resize(width, 2000);
        grid.setApps(rows, m);
        QCOMPARE(grid.columns(), columns);
        const QRect second = grid.cards()[1]->geometry();
        QCOMPARE(second.width(), cardWidth);
        if (columns == 1)
            QCOMPARE(second.topLeft(), QPoint(0, AppCard::cardHeight + cardGap));
        else
            QCOMPARE(second.topLeft(), QPoint(cardWidth + cardGap, 0));
        QCOMPARE(grid.heightForWidth(width), height);
        QCOMPARE(grid.minimumHeight(), height);
    }

    // Cards whose figures need more than 290 come in fewer columns, the gaps counted.
    void gridColumnsMakeRoomForFigures_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("figures");
        QTest::addColumn<int>("columns");
        QTest::newRow("figures within 290") << 900 << 280 << 3;
        QTest::newRow("the gaps leave 288") << 590 << 290 << 1;
        QTest::newRow("wide figures") << 1000 << 400 << 2;
        QTest::newRow("wider than the grid") << 300 << 400 << 1;
    }
    void gridColumnsMakeRoomForFigures() {
        QFETCH(int, width);
        QFETCH(int, figures);
        QFETCH(int, columns);
        QCOMPARE(veyra::gridColumns(width, figures), columns);
    }

    // The list's columns: each at least what it needs, the app column giving way first, then
    // eCPM, active devices, ANR and rating dropped in that order; the widths fill the list.
    void listColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("hidden");
        // App, status, revenue, eCPM, installs, active, crashes, ANR, rating.
        QTest::newRow("room for all") << 1000 << QList<int>{};
        QTest::newRow("tight, all shown") << 760 << QList<int>{};
        QTest::newRow("eCPM first") << 700 << QList<int>{AppListModel::colEcpm};
        QTest::newRow("then active devices")
            << 610 << QList<int>{AppListModel::colEcpm, AppListModel::colActive};
        QTest::newRow("down to the five that matter")
            << 450
            << QList<int>{AppListModel::colEcpm, AppListModel::colActive, AppListModel::colAnr,
                          AppListModel::colRating};
    }
    void listColumns() {
        QFETCH(int, width);
        QFETCH(QList<int>, hidden);
        const std::array<int, AppListModel::columns> needs{120, 90, 100, 80, 70, 100, 60, 60, 60};
        const auto widths = listColumnWidths(width, needs);
        int sum = 0;
        QList<int> dropped;
        for (int c = 0; c < AppListModel::columns; ++c) {
            sum += widths[size_t(c)];
            if (widths[size_t(c)] == 0)
                dropped << c;
            else
                QVERIFY2(widths[size_t(c)] >= needs[size_t(c)], qPrintable(QString::number(c)));
        }
        QCOMPARE(dropped, hidden);
        QCOMPARE(sum, width);
    }

    void headlineFigures_data() {
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("now");
        QTest::addColumn<qint64>("impressions");
        QTest::addColumn<bool>("hasChange");
        QTest::addColumn<double>("change");
        QTest::addColumn<QString>("ecpm");
        QTest::newRow("nothing earned before: no change line")
            << 0.0 << 12.0 << qint64(0) << false << 0.0 << "$0.00";
        QTest::newRow("nothing at all") << 0.0 << 0.0 << qint64(0) << false << 0.0 << "$0.00";
        QTest::newRow("up") << 8.0 << 12.0 << qint64(4000) << true << 0.5 << "$3.00";
        QTest::newRow("down") << 10.0 << 5.0 << qint64(1000) << true << -0.5 << "$5.00";
    }
    void headlineFigures() {
        QFETCH(double, before);
        QFETCH(double, now);
        QFETCH(qint64, impressions);
        QFETCH(bool, hasChange);
        QFETCH(double, change);
        QFETCH(QString, ecpm);
        Snapshot s = test::snapshotOf({test::app("com.a", "Alpha", AppStatus::live)});
        s.admobApps = {admob("adm-a", "Alpha", Text("com.a"))};
        s.revenue = {earning("adm-a", DateTime::local(2025, 2, 10), before),
                     earning("adm-a", march(15), now, impressions)};
        test::ScriptedController controller;
        OverviewPage page(&controller);
        page.setData(metricsOf(s), false);
        const KpiData earnings = test::child<Kpi>(&page, "kpi-earnings")->data();
        QCOMPARE(earnings.value, fmtMoney(QStringLiteral("USD"), now));
        QCOMPARE(earnings.change.has_value(), hasChange);
        const QString foot = kpiFoot(earnings).text;
        if (hasChange) {
            QCOMPARE(*earnings.change, change);
            QVERIFY2(foot.contains(QStringLiteral("vs previous period")), qPrintable(foot));
        } else {
            QCOMPARE(foot.trimmed(), QString());
        }
        QCOMPARE(test::child<Kpi>(&page, "kpi-ecpm")->data().value, ecpm);
    }

    void unlinkedRevenuePanel() {
        test::ScriptedController controller;
        OverviewPage page(&controller);
        Snapshot s = test::snapshotOf({test::app("com.a", "Alpha", AppStatus::live)});
        s.admobApps = {admob("adm-linked", "Alpha", Text("com.a")), admob("adm-old", "<b>Old</b> Puzzle"),
                       admob("adm-zero", "Zero Quest"), admob("adm-new", "Word Hunt")};
        // Matched revenue and an unmatched app that showed ads but earned nothing.
        s.revenue = {earning("adm-linked", march(12), 9), earning("adm-zero", march(12), 0, 300)};
        page.setData(metricsOf(s), false);
        QWidget* panel = test::child<QWidget>(&page, "unlinkedRevenue");
        QVERIFY(!panel->isVisibleTo(&page));

        s.revenue = {earning("adm-linked", march(12), 9), earning("adm-old", march(12), 3.5),
                     earning("adm-zero", march(12), 0, 300), earning("adm-new", march(13), 1.25)};
        page.setData(metricsOf(s), false);
        QVERIFY(panel->isVisibleTo(&page));
        QCOMPARE(unlinkedTexts(panel), (QStringList{"<b>Old</b> Puzzle", "$3.50", "Word Hunt", "$1.25"}));
        for (QLabel* l : panel->findChildren<QLabel*>())
            QCOMPARE(l->textFormat(), Qt::PlainText);
        // Drawn as they are, in full where the panel is wide enough, and read out too.
        auto* lines = test::child<QWidget>(panel, "unlinkedLines");
        panel->resize(600, panel->heightForWidth(600));
        page.resize(700, page.heightForWidth(700));
        for (const DrawnText& d : dynamic_cast<DrawsTexts&>(*lines).drawnTexts())
            QVERIFY2(d.fits(), qPrintable(d.text));
        QCOMPARE(accessibleValue(QAccessible::queryAccessibleInterface(lines)),
                 QStringLiteral("<b>Old</b> Puzzle: $3.50\nWord Hunt: $1.25"));
        const int twoLines = lines->sizeHint().height();

        // One earner left: the first row shows it, the second is hidden.
        s.revenue = {earning("adm-new", march(13), 2)};
        page.setData(metricsOf(s), false);
        QVERIFY(panel->isVisibleTo(&page));
        QCOMPARE(unlinkedTexts(panel), (QStringList{"Word Hunt", "$2.00"}));
        QVERIFY(lines->sizeHint().height() < twoLines);

        // Its revenue falls out of the range.
        s.revenue = {earning("adm-new", DateTime::local(2025, 2, 1), 2)};
        page.setData(metricsOf(s), false);
        QVERIFY(!panel->isVisibleTo(&page));
    }

    // Active devices are a Play figure: an App Store app shows a dash, not the 0 it never reported.
    void activeDevicesOnlyForPlayApps() {
        AppData play = test::app("com.play", "Twin", AppStatus::live);
        AppData ios = test::app("123", "Twin", AppStatus::live, StorePlatform::ios);
        for (AppData* a : {&play, &ios})
            a->installs = {installDay(march(11), 5)};
        const auto m = metricsOf(test::snapshotOf({play, ios}));
        QCOMPARE(veyra::appFigures(*m, m->snapshot().apps[0]).active, QStringLiteral("0"));
        QCOMPARE(veyra::appFigures(*m, m->snapshot().apps[1]).active, QStringLiteral("—"));
        // The list tells the twins apart by their store.
        AppListModel list;
        list.setRows({&m->snapshot().apps[0], &m->snapshot().apps[1]}, *m, AppSort::name);
        QSet<int> platforms;
        for (int row = 0; row < 2; ++row)
            platforms << list.data(list.index(row, AppListModel::colApp), AppListModel::PlatformRole).toInt();
        QCOMPARE(platforms, (QSet<int>{int(StorePlatform::android), int(StorePlatform::ios)}));
    }

    void appFigures_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("revenue");
        QTest::addColumn<QString>("ecpm");
        QTest::addColumn<QString>("installs");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("proceeds");
        QTest::newRow("ads shown, nothing earned, installs summing to 0, no reviews") << "com.zero"
                                                                                      << "—"
                                                                                      << "$0.00"
                                                                                      << "0"
                                                                                      << "—"
                                                                                      << "";
        QTest::newRow("no ads, no install data, only an old review") << "com.none"
                                                                     << "—"
                                                                     << "—"
                                                                     << "—"
                                                                     << "—"
                                                                     << "";
        QTest::newRow("earned without impressions") << "com.noimp"
                                                    << "$1.00"
                                                    << "—"
                                                    << "—"
                                                    << "—"
                                                    << "";
        QTest::newRow("earned, installed, rated") << "com.rated"
                                                  << "$2.50"
                                                  << "$2.50"
                                                  << "12"
                                                  << "★ 4.3"
                                                  << "";
        QTest::newRow("the store rating over the reviews") << "com.store"
                                                           << "—"
                                                           << "—"
                                                           << "—"
                                                           << "★ 4.5"
                                                           << "€40.89";
    }
    void appFigures() {
        QFETCH(QString, id);
        QFETCH(QString, revenue);
        QFETCH(QString, ecpm);
        QFETCH(QString, installs);
        QFETCH(QString, rating);
        QFETCH(QString, proceeds);
        AppData zero = test::app("com.zero", "Zero", AppStatus::live);
        zero.installs = {installDay(march(10), 0), installDay(march(11), 0)};
        AppData none = test::app("com.none", "None", AppStatus::live);
        none.reviews = {test::review("old", 5, QStringLiteral("old"), DateTime::local(2025, 2, 1))};
        AppData rated = test::app("com.rated", "Rated", AppStatus::live);
        rated.installs = {installDay(march(10), 7), installDay(march(11), 5)};
        rated.reviews = {test::review("r1", 4, QStringLiteral("ok"), march(10)),
                         test::review("r2", 4, QStringLiteral("ok"), march(11)),
                         test::review("r3", 5, QStringLiteral("good"), march(12)),
                         test::review("r4", 1, QStringLiteral("old"), DateTime::local(2025, 2, 1))};
        const AppData noImpressions = test::app("com.noimp", "NoImp", AppStatus::live);
        AppData store = test::app("com.store", "Store", AppStatus::live);
        store.reviews = {test::review("s1", 1, QStringLiteral("bad"), march(12))};
        store.storeRating = StoreRating{4.46, std::nullopt, march(11)};
        store.proceeds = {ProceedsDay{march(12), Text("EUR"), 3, 40.89}};
        Snapshot s = test::snapshotOf({zero, none, rated, noImpressions, store});
        s.admobApps = {admob("adm-zero", "Zero", Text("com.zero")),
                       admob("adm-rated", "Rated", Text("com.rated")),
                       admob("adm-noimp", "NoImp", Text("com.noimp"))};
        s.revenue = {earning("adm-zero", march(12), 0, 500), earning("adm-rated", march(12), 2.5, 1000),
                     earning("adm-noimp", march(12), 1)};
        const auto m = metricsOf(s);
        QVERIFY(m->snapshot().find(id));
        const AppData& app = *m->snapshot().find(id);

        const AppFigures f = veyra::appFigures(*m, app);
        QCOMPARE(f.revenue, revenue);
        QCOMPARE(f.proceeds, proceeds);
        QCOMPARE(f.ecpm, ecpm);
        QCOMPARE(f.installs, installs);
        QCOMPARE(f.rating, rating);
        QCOMPARE(f.rated, rating != QStringLiteral("—"));
        // A card and a list row show the same texts.
        AppCard card;
        card.setData(app, m);
        QCOMPARE(card.figures().revenue, revenue);
        QCOMPARE(card.figures().installs, installs);
        QCOMPARE(card.figures().rating, rating);
        QVERIFY(card.description().contains(QStringLiteral("Revenue ") + (revenue == QStringLiteral("—")
                                                                              ? QStringLiteral("no data")
                                                                              : revenue)));
        AppListModel list;
        list.setRows({&app}, *m, AppSort::revenue);
        QCOMPARE(list.data(list.index(0, AppListModel::colEcpm), Qt::DisplayRole).toString(), ecpm);
        // Store proceeds stay out of the revenue cell, which they would widen past whole figures,
        // and are told in its tooltip and to assistive tools.
        QCOMPARE(list.data(list.index(0, AppListModel::colRevenue), Qt::DisplayRole).toString(), revenue);
        QCOMPARE(card.description().contains(QStringLiteral("Store proceeds ") + proceeds),
                 !proceeds.isEmpty());
        QCOMPARE(list.data(list.index(0, AppListModel::colRevenue), Qt::ToolTipRole).toString(),
                 proceeds.isEmpty() ? QString() : QStringLiteral("Store proceeds: ") + proceeds);
        QCOMPARE(list.data(list.index(0, AppListModel::colInstalls), Qt::DisplayRole).toString(), installs);
        // Read aloud, a dash is "No data".
        QCOMPARE(list.data(list.index(0, AppListModel::colInstalls), Qt::AccessibleTextRole).toString(),
                 installs == QStringLiteral("—") ? QStringLiteral("No data") : installs);
        // The sorted heading and the rates are read in words, not as an arrow and a colour.
        QCOMPARE(list.headerData(AppListModel::colRevenue, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Revenue, sorted descending"));
        QCOMPARE(
            list.headerData(AppListModel::colInstalls, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
            QStringLiteral("Installs"));
        const QString crashShown =
            list.data(list.index(0, AppListModel::colCrashes), Qt::DisplayRole).toString();
        const QString crashSaid =
            list.data(list.index(0, AppListModel::colCrashes), Qt::AccessibleTextRole).toString();
        QVERIFY2(crashShown == QStringLiteral("—")
                     ? crashSaid == QStringLiteral("no data")
                     : crashSaid.startsWith(crashShown + QStringLiteral(", ")) &&
                           crashSaid.endsWith(QStringLiteral("Play's threshold")),
                 qPrintable(crashSaid));
    }

    void ratingKeepsAPoint() {
        for (AppLang lang : {AppLang::en, AppLang::tr}) {
            L10n::setLang(lang);
            QCOMPARE(ratingText(13.0 / 3), QStringLiteral("★ 4.3"));
            QCOMPARE(ratingText(std::nullopt), QStringLiteral("—"));
        }
    }

    void cardSubtitle_data() {
        QTest::addColumn<bool>("release");
        QTest::addColumn<QString>("releaseName");
        QTest::addColumn<QString>("bundleId");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("release name") << true << "2.1.0"
                                      << ""
                                      << "v2.1.0";
        QTest::newRow("unnamed release: bundle id") << true << ""
                                                    << "com.example.ios"
                                                    << "com.example.ios";
        QTest::newRow("nothing: the id") << false << ""
                                         << ""
                                         << "com.s";
    }
    void cardSubtitle() {
        QFETCH(bool, release);
        QFETCH(QString, releaseName);
        QFETCH(QString, bundleId);
        QFETCH(QString, subtitle);
        AppData a = test::app("com.s", "S", AppStatus::live);
        if (release) {
            TrackRelease r;
            r.track = "production";
            r.status = "completed";
            if (!releaseName.isEmpty()) r.name = Text(releaseName);
            r.versionCodes = {Text("21")};
            a.releases = {r};
        }
        if (!bundleId.isEmpty()) a.app.bundleId = Text(bundleId);
        const auto m = metricsOf(test::snapshotOf({a}));
        AppCard card;
        card.setData(m->snapshot().apps[0], m);
        QCOMPARE(card.subtitle(), subtitle);
    }

    void ratingSortFollowsWhatIsShown() {
        // Reviews say 5 and 1, the stores say otherwise: the store's figure is shown and sorted on.
        AppData a = test::app("com.a", "A", AppStatus::live), b = test::app("com.b", "B", AppStatus::live),
                c = test::app("com.c", "C", AppStatus::live), none = test::app("com.n", "N", AppStatus::live);
        a.reviews = {test::review("a", 5, QStringLiteral("x"), march(12))};
        a.storeRating = StoreRating{3.2, std::nullopt, march(11)};
        b.reviews = {test::review("b", 1, QStringLiteral("x"), march(12))};
        b.storeRating = StoreRating{4.6, std::nullopt, march(11)};
        c.reviews = {test::review("c", 4, QStringLiteral("x"), march(12))};
        const auto m = metricsOf(test::snapshotOf({none, a, b, c}));
        QCOMPARE(idsOf(tableRows(*m, std::nullopt, AppSort::rating)),
                 (QStringList{"com.b", "com.c", "com.a", "com.n"}));
        QCOMPARE(AppListModel::sortOf(AppListModel::colRating), std::optional<AppSort>(AppSort::rating));
        AppListModel list;
        list.setRows(tableRows(*m, std::nullopt, AppSort::rating), *m, AppSort::rating);
        QCOMPARE(list.data(list.index(0, AppListModel::colRating), Qt::DisplayRole).toString(),
                 QStringLiteral("★ 4.6"));
    }

    void cardSubtitleSaysTheRollout() {
        AppData a = test::app("com.s", "S", AppStatus::live);
        a.releases = {TrackRelease{"production", "completed", Text("2.0"), {Text("20")}},
                      TrackRelease{"production", "halted", Text("2.1"), {Text("21")}, 0.2}};
        const auto m = metricsOf(test::snapshotOf({a}));
        AppCard card;
        card.setData(m->snapshot().apps[0], m);
        QCOMPARE(card.subtitle(), QStringLiteral("v2.1 · halted at 20 %"));
        L10n::setLang(AppLang::tr);
        card.setData(m->snapshot().apps[0], m);
        QCOMPARE(card.subtitle(), QStringLiteral("v2.1 · %20 düzeyinde durduruldu"));
    }

    void cardBanner_data() {
        QTest::addColumn<bool>("hasFeature");
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("banner");
        QTest::newRow("plain address gets the size")
            << true << "https://play-lh.googleusercontent.com/AbC-123"
            << "https://play-lh.googleusercontent.com/AbC-123=w640";
        QTest::newRow("already sized stays")
            << true << "https://play-lh.googleusercontent.com/AbC-123=w526-h296"
            << "https://play-lh.googleusercontent.com/AbC-123=w526-h296";
        QTest::newRow("no feature graphic") << false << ""
                                            << "";
    }
    void cardBanner() {
        QFETCH(bool, hasFeature);
        QFETCH(QString, feature);
        QFETCH(QString, banner);
        AppData a = test::app("com.b", "B", AppStatus::live);
        if (hasFeature) a.featureUrl = Text(feature);
        const auto m = metricsOf(test::snapshotOf({a}));
        AppCard card;
        card.setData(m->snapshot().apps[0], m);
        QCOMPARE(card.bannerUrl(), banner);
        QCOMPARE(card.bannerUrl().isEmpty(), !hasFeature);
    }

    void cardPlatformBadge() {
        // Two cards that differ only in the store: the badge is Android green or Apple in main text.
        const auto m =
            metricsOf(test::snapshotOf({test::app("com.p", "P", AppStatus::draft, StorePlatform::android),
                                        test::app("com.p", "P", AppStatus::draft, StorePlatform::ios)}));
        AppCard android, ios;
        android.setData(m->snapshot().apps[0], m);
        ios.setData(m->snapshot().apps[1], m);
        for (AppCard* c : {&android, &ios})
            c->resize(290, AppCard::cardHeight);
        const QImage a = rendered(&android), i = rendered(&ios);
        QVERIFY(a != i);
        const int greenGap = pixelsNear(a, style::color::good) - pixelsNear(i, style::color::good);
        const int textGap = pixelsNear(i, style::color::text) - pixelsNear(a, style::color::text);
        QVERIFY2(greenGap > 15, qPrintable(QString::number(greenGap)));
        QVERIFY2(textGap > 15, qPrintable(QString::number(textGap)));
    }

    void cardHover() {
        const auto m = metricsOf(test::snapshotOf({test::app("com.h", "H", AppStatus::live)}));
        // Inside a window, away from the pointer's resting place at the window's corner.
        QWidget window;
        window.resize(400, 300);
        AppCard card(&window);
        card.setData(m->snapshot().apps[0], m);
        card.setGeometry(50, 30, 290, AppCard::cardHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage rest = card.grab().toImage();
        QVERIFY(!card.hovered());

        const QPointF inside(40, 40);
        QEnterEvent enter(inside, inside, card.mapToGlobal(inside));
        QCoreApplication::sendEvent(&card, &enter);
        QVERIFY(card.hovered());
        // With motion off the lifted look is there at once.
        QVERIFY(card.grab().toImage() != rest);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&card, &leave);
        QVERIFY(!card.hovered());
        QCOMPARE(card.grab().toImage(), rest);
    }

    // The card's parts stay inside it, in reading order, at every width a grid gives and lifted
    // or not; lifting moves the card up without resizing it.
    void cardLayout_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest") << style::appCard.minWidth;
        QTest::newRow("middle") << 410;
        QTest::newRow("wide") << 2 * style::appCard.minWidth - 1;
    }
    void cardLayout() {
        QFETCH(int, width);
        const QSize size(width, AppCard::cardHeight);
        const QSize chip(96, 20);
        const AppCardLayout rest = layoutAppCard(size, 0, chip);
        for (double lift : {0.0, 0.5, 1.0}) {
            const AppCardLayout l = layoutAppCard(size, lift, chip);
            const QRectF& card = l.card;
            QVERIFY(QRectF(QPointF(0, 0), QSizeF(size)).contains(card));
            QCOMPARE(card.size(), rest.card.size());
            QCOMPARE(card.left(), rest.card.left());
            QVERIFY(lift == 0 ? card.top() == rest.card.top() : card.top() < rest.card.top());

            QCOMPARE(l.banner.topLeft(), card.topLeft());
            QCOMPARE(l.banner.width(), card.width());
            QVERIFY(l.banner.contains(QRectF(l.chip)));
            QVERIFY(card.contains(l.chipBacking));
            QVERIFY(l.chipBacking.contains(QRectF(l.chip)));

            QVERIFY(l.icon.top() > l.banner.bottom());
            QVERIFY(l.icon.left() > card.left());
            QVERIFY(l.icon.contains(l.badge.topLeft()) && !l.icon.contains(l.badge.bottomRight()));
            for (const QRectF& text : {l.title, l.subtitle}) {
                QVERIFY(text.left() > l.icon.right());
                QVERIFY(text.right() < card.right());
                QVERIFY(text.width() > 100);
            }
            QVERIFY(l.subtitle.top() >= l.title.bottom());
            QVERIFY(l.subtitle.bottom() <= l.icon.bottom());

            QVERIFY(l.divider.y1() == l.divider.y2() && l.divider.y1() > l.icon.bottom());
            QVERIFY(l.divider.x1() > card.left() && l.divider.x2() < card.right());
            for (size_t i = 0; i < 4; ++i) {
                const QRectF &label = l.statLabels[i], &value = l.statValues[i];
                QVERIFY(label.top() > l.divider.y1());
                QVERIFY(value.top() >= label.bottom());
                QVERIFY(value.bottom() < card.bottom());
                QCOMPARE(value.left(), label.left());
                QVERIFY(label.left() >= l.divider.x1() && label.right() <= l.divider.x2());
                if (i > 0) QVERIFY(label.left() > l.statLabels[i - 1].right());
            }
        }
    }

    void cardOpensOnClickAndReturn() {
        const auto m = metricsOf(test::snapshotOf(
            {test::app("com.a", "A", AppStatus::live), test::app("com.b", "B", AppStatus::live)}));
        CardGrid grid;
        grid.setApps({&m->snapshot().apps[0], &m->snapshot().apps[1]}, m);
        grid.resize(600, grid.heightForWidth(600));
        grid.show();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        QSignalSpy opened(&grid, &CardGrid::open);
        AppCard* second = grid.cards()[1];
        QSignalSpy clicked(second, &AppCard::clicked);

        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("com.b"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("com.b"));
        // Released outside, or another button: nothing opens.
        QTest::mousePress(second, Qt::LeftButton);
        QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(-4, second->height() / 2));
        QTest::mouseClick(second, Qt::RightButton);
        QCOMPARE(opened.size(), 1);

        // Return goes to the focused card; other keys do nothing.
        grid.cards()[0]->setFocus();
        QVERIFY(grid.cards()[0]->hasFocus());
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_A);
        QCOMPARE(opened.size(), 1);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1).at(0).toString(), QStringLiteral("com.a"));

        // To assistive tools a card is a button whose press opens its app.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(second);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::Button);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("B"));
        QVERIFY(reader->actionInterface());
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.at(2).at(0).toString(), QStringLiteral("com.b"));
    }

    // The table is reachable without a mouse: arrows move through the rows, Return opens one.
    void listOpensFromTheKeyboard() {
        test::ScriptedController controller;
        OverviewPage page(&controller);
        page.setCardsMode(false);
        page.setSort(AppSort::name);
        page.setData(metricsOf(test::snapshotOf({test::app("com.a", "A", AppStatus::live),
                                                 test::app("com.b", "B", AppStatus::live)})),
                     false);
        page.resize(1200, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QSignalSpy opened(&page, &OverviewPage::open);
        AppListView* list = test::child<AppListView>(&page, "appList");
        list->setFocus();
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("com.b"));
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Enter);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1).at(0).toString(), QStringLiteral("com.a"));
    }

    // Cards exist only near the view: every app in view has its card in its slot, whatever
    // widget it reuses, and Tab walks the apps in order past the view's edge.
    void gridMakesOnlyTheCardsInView() {
        const auto m = numberedApps(300);
        const std::vector<const AppData*> rows = allRows(*m);
        const int rowStep = AppCard::cardHeight + cardGap;
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* grid = new CardGrid;
        area.setWidget(grid);
        area.resize(620, 3 * rowStep);
        grid->setApps(rows, m);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        QSignalSpy opened(grid, &CardGrid::open);
        const int columns = grid->columns();
        QCOMPARE(columns, 2);
        // The rows in view, one either side and a focused card.
        const int most = (area.viewport()->height() / rowStep + 4) * columns + 1;

        auto problem = [&]() -> QString {
            const int width = cardWidth(grid->width(), columns);
            const QRect view(grid->mapFrom(area.viewport(), QPoint(0, 0)), area.viewport()->size());
            if (grid->findChildren<AppCard*>().size() > most) return QStringLiteral("too many widgets");
            QSet<int> made;
            for (AppCard* card : grid->cards()) {
                const int index = card->appId().mid(4).toInt();
                const QRect slot(index % columns * (width + cardGap), index / columns * rowStep, width,
                                 AppCard::cardHeight);
                if (!card->isVisible() || card->geometry() != slot)
                    return QStringLiteral("misplaced %1").arg(index);
                if (QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name) !=
                    QStringLiteral("App %1").arg(index))
                    return QStringLiteral("wrong name at %1").arg(index);
                made.insert(index);
            }
            for (int i = 0; i < 300; ++i) {
                const QRect slot(i % columns * (width + cardGap), i / columns * rowStep, width,
                                 AppCard::cardHeight);
                if (slot.intersects(view) && !made.contains(i))
                    return QStringLiteral("no card for %1").arg(i);
            }
            return {};
        };
        QVERIFY2(problem().isEmpty(), qPrintable(problem()));
        QScrollBar* bar = area.verticalScrollBar();
        for (int value : {bar->maximum(), bar->maximum() / 2 + 37, 0}) {
            bar->setValue(value);
            QVERIFY2(problem().isEmpty(), qPrintable(problem()));
        }

        // Tab from the first card through the next ten apps, each brought into view.
        grid->cards().front()->setFocus(Qt::TabFocusReason);
        for (int i = 1; i <= 10; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* card = qobject_cast<AppCard*>(QApplication::focusWidget());
            QVERIFY(card);
            QCOMPARE(card->appId(), QStringLiteral("com.%1").arg(i));
            QVERIFY(!card->visibleRegion().isEmpty());
            QVERIFY2(problem().isEmpty(), qPrintable(problem()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("com.9"));

        // The focused card keeps its app while the view moves away and comes back.
        AppCard* focused = qobject_cast<AppCard*>(QApplication::focusWidget());
        bar->setValue(bar->maximum());
        QCOMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(focused->appId(), QStringLiteral("com.9"));
        QVERIFY2(problem().isEmpty(), qPrintable(problem()));
        bar->setValue(0);
        QVERIFY2(problem().isEmpty(), qPrintable(problem()));
        QCOMPARE(focused->appId(), QStringLiteral("com.9"));
    }

    // Assistive tools read one button per app, made or not, and can open or move onto any of them.
    void gridNamesEveryAppToAssistiveTools() {
        const auto m = numberedApps(300);
        std::vector<const AppData*> rows = allRows(*m);
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* grid = new CardGrid;
        area.setWidget(grid);
        area.resize(620, 3 * (AppCard::cardHeight + cardGap));
        grid->setApps(rows, m);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        QSignalSpy opened(grid, &CardGrid::open);
        QVERIFY(grid->cards().size() < 20);

        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(reader);
        QCOMPARE(reader->childCount(), 300);
        for (int i = 0; i < 300; ++i) {
            QAccessibleInterface* entry = reader->child(i);
            QVERIFY(entry && entry->isValid());
            QCOMPARE(entry->role(), QAccessible::Button);
            QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("App %1").arg(i));
            QCOMPARE(reader->indexOfChild(entry), i);
            QCOMPARE(entry->parent(), reader);
            QVERIFY(!entry->state().invisible);
            QVERIFY(entry->actionInterface());
        }
        // A stand-in says what its card would, and offers the card's actions.
        AppCard* first = grid->cards().front();
        QAccessibleInterface* made = reader->child(0);
        QAccessibleInterface* far = reader->child(250);
        QCOMPARE(made->object(), first);
        QVERIFY(!far->object());
        QVERIFY(far->state().offscreen);
        QVERIFY(far->state().focusable);
        QCOMPARE(far->text(QAccessible::Description), first->description());
        QVERIFY(far->text(QAccessible::Description).contains(QStringLiteral("Revenue")));
        QCOMPARE(far->actionInterface()->actionNames(), made->actionInterface()->actionNames());
        QCOMPARE(reader->childAt(far->rect().center().x(), far->rect().center().y()), far);

        far->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("com.250"));

        // Moving onto it makes its card in view, focused, and read in its place.
        far->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        auto* card = qobject_cast<AppCard*>(QApplication::focusWidget());
        QVERIFY(card);
        QCOMPARE(card->appId(), QStringLiteral("com.250"));
        QVERIFY(!card->visibleRegion().isEmpty());
        QCOMPARE(reader->child(250)->object(), card);
        QCOMPARE(reader->focusChild(), reader->child(250));
        QVERIFY(grid->cards().size() < 20);

        // Another order: the entries follow the apps, not the indexes they had.
        std::reverse(rows.begin(), rows.end());
        grid->setApps(rows, m);
        QCOMPARE(reader->child(0)->text(QAccessible::Name), QStringLiteral("App 299"));
        QCOMPARE(reader->child(299)->text(QAccessible::Name), QStringLiteral("App 0"));
        // The focused card keeps its app, now at 49.
        QCOMPARE(QApplication::focusWidget(), card);
        QCOMPARE(card->appId(), QStringLiteral("com.250"));
        QCOMPARE(reader->child(49)->object(), card);
        QCOMPARE(reader->focusChild(), reader->child(49));
        // Fewer apps while the focused card's app is among those gone: its card is put away,
        // and the focus moving on (which scrolls) asks for a fill during this one.
        rows.resize(10);
        grid->setApps(rows, m);
        QVERIFY(!card->isVisible());
        QCOMPARE(reader->childCount(), 10);
        QVERIFY(!reader->child(10));

        // A hidden grid (the list is shown) hides its entries too.
        grid->hide();
        QVERIFY(reader->child(9)->state().invisible);
    }

    void gridReusesCards() {
        const auto m = metricsOf(sevenApps());
        const auto& all = m->snapshot().apps;
        CardGrid grid;
        grid.resize(580, 800);
        grid.setApps({&all[0], &all[1], &all[2]}, m);
        const std::vector<AppCard*> first = grid.cards();

        grid.setApps({&all[3], &all[4], &all[5]}, m);
        QCOMPARE(grid.cards(), first);
        QCOMPARE(idsOf(grid.cards()), (QStringList{"com.4", "com.5", "com.6"}));

        // One more: the three stay and the new one is placed in the second column of row two.
        grid.setApps({&all[0], &all[1], &all[2], &all[6]}, m);
        QCOMPARE(grid.cards().size(), size_t(4));
        QCOMPARE(std::vector<AppCard*>(grid.cards().begin(), grid.cards().begin() + 3), first);
        QCOMPARE(grid.cards()[3]->appId(), QStringLiteral("com.7"));
        QCOMPARE(grid.cards()[3]->geometry(),
                 QRect(283 + cardGap, AppCard::cardHeight + cardGap, 283, AppCard::cardHeight));
        QCOMPARE(grid.minimumHeight(), 2 * AppCard::cardHeight + cardGap);
    }
};

QTEST_MAIN(OverviewTest)
#include "overview_test.moc"
