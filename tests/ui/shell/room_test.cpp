// Every page at the window's smallest size and at a wide one, in both languages: no figure,
// status label or heading is drawn narrower than its text, and none runs out of its page.
#include "kit/records.h"
#include "l10n.h"
#include "ui/components/drawn_text.h"
#include "ui/shell/veyra_app.h"
#include "ui/shots/shot_pages.h"
#include "ui/style/metrics.h"
#include "ui/style/motion.h"
#include "ui/style/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using test::daysAgo;

namespace {

TrackRelease release(const char* track, const char* status, const char* name) {
    return TrackRelease{Text(track), Text(status), Text(name), List<Text>({Text("4021")})};
}

// Apps whose figures are as wide as real accounts get: six-figure revenue in euros, six-figure
// installs, a rate above the threshold, long titles, and every status with a long label.
DashboardState wideFigures(AppLang lang) {
    std::vector<AppData> apps;
    std::vector<AdMobApp> admobApps;
    std::vector<RevenueDay> revenue;
    struct Made {
        const char* id;
        const char* title;
        AppStatus status;
        StorePlatform platform;
    };
    const Made made[] = {
        {"com.big.earner", "Photo Editor Pro — Collage Maker & Filters", AppStatus::live,
         StorePlatform::android},
        {"com.in.review", "Weather Radar Live", AppStatus::pending, StorePlatform::android},
        {"com.removed", "Old Flashlight", AppStatus::removed, StorePlatform::android},
        {"com.testing", "Habit Tracker", AppStatus::testing, StorePlatform::android},
        {"com.draft", "Recipe Book", AppStatus::draft, StorePlatform::android},
        {"com.rejected", "Coin Counter", AppStatus::rejected, StorePlatform::android},
        {"1234567890", "Sleep Sounds", AppStatus::live, StorePlatform::ios},
    };
    int n = 0;
    for (const Made& m : made) {
        AppData a = test::app(m.id, m.title, m.status, m.platform);
        if (m.platform == StorePlatform::ios) a.app.bundleId = Text("com.example.sleepsounds");
        a.releases = List<TrackRelease>({release("production", "completed", "12.40.1 (4021)")});
        std::vector<InstallDay> installs;
        std::vector<VitalsDay> vitals;
        std::vector<Review> reviews;
        for (int d = 1; d <= 90; ++d) {
            InstallDay day = test::installDay(daysAgo(d), 4051 + d);
            day.uninstalls = 1200 + d;
            day.activeDevices = 1843210 + d;
            installs.push_back(day);
            vitals.push_back(test::vitalsDay(daysAgo(d), 0.0134, 0.0061, 250000));
        }
        for (int r = 0; r < 5; ++r)
            reviews.push_back(test::review(qPrintable(QStringLiteral("r%1-%2").arg(n).arg(r)), 1 + r % 5,
                                           QStringLiteral("Works well."), daysAgo(2 + r)));
        a.installs = List<InstallDay>(std::move(installs));
        a.vitals = List<VitalsDay>(std::move(vitals));
        a.reviews = List<Review>(std::move(reviews));
        a.countries = List<CountryInstalls>(
            {CountryInstalls{Text("TR"), 118204, 1512034}, CountryInstalls{Text("US"), 98211, 1003321}});
        a.issues = List<ErrorIssue>(
            {ErrorIssue{Text("apps/x/errorIssues/1"), Text("CRASH"), Text("java.lang.IllegalStateException"),
                        Text("com.example.MainActivity.onCreate"), 123456, 98765, daysAgo(1)}});
        const std::string admobId = "ca-app-pub-1~" + std::to_string(n);
        admobApps.push_back(test::admob(admobId.c_str(), m.title, Text(m.id)));
        for (int d = 1; d <= 90; ++d)
            revenue.push_back(test::earning(admobId.c_str(), daysAgo(d), 14218.37 + n, 91234567));
        apps.push_back(std::move(a));
        ++n;
    }
    DashboardState s = test::readyState(std::move(apps));
    Snapshot snapshot = *s.snapshot;
    snapshot.currency = Text("EUR");
    snapshot.admobApps = List<AdMobApp>(std::move(admobApps));
    snapshot.revenue = List<RevenueDay>(std::move(revenue));
    snapshot.fetchedAt = daysAgo(0);
    s.snapshot = std::make_shared<const Snapshot>(std::move(snapshot));
    s.settings.language = Text(lang == AppLang::tr ? "tr" : "en");
    return s;
}

QString where(const QWidget* w) {
    QStringList path;
    for (const QWidget* p = w; p; p = p->parentWidget())
        path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                               : p->objectName());
    return path.join(QLatin1Char('/'));
}

// The horizontal span a text is drawn in must lie inside every widget around it: a page wider
// than the window cuts what runs past its edge.
bool insideAncestors(const QWidget* w, const QRectF& rect) {
    const QWidget* top = w->window();
    const QPointF origin = w->mapTo(top, QPointF(0, 0));
    const double left = origin.x() + rect.left(), right = origin.x() + rect.right();
    for (const QWidget* a = w; a; a = a->parentWidget()) {
        const double aLeft = a->mapTo(top, QPointF(0, 0)).x();
        if (left < aLeft - 0.5 || right > aLeft + a->width() + 0.5) return false;
    }
    return true;
}

// What the page draws too narrow, one line per text.
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    auto check = [&cut](const QWidget* w, const QRectF& rect, const QString& text, double needed) {
        if (text.trimmed().isEmpty()) return;
        if (needed > rect.width() + 0.5)
            cut << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                       .arg(where(w), text)
                       .arg(needed)
                       .arg(rect.width());
        else if (!insideAncestors(w, rect))
            cut << QStringLiteral("%1: \"%2\" runs out of its page").arg(where(w), text);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0) continue;
        if (const auto* painted = dynamic_cast<const DrawsTexts*>(w)) {
            for (const DrawnText& d : painted->drawnTexts())
                if (!d.mayElide) check(w, d.rect, d.text, d.needed());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
            const QRect inside = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
            double needed = 0;
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                needed = std::max(needed, QFontMetricsF(label->font()).horizontalAdvance(line));
            check(label, inside, label->text(), needed);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            auto* tool = qobject_cast<QToolButton*>(button);
            if (button->text().isEmpty() || qobject_cast<QTabBar*>(w->parentWidget()) ||
                (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()))
                continue; // an icon's name is no drawn text
            // A button narrower than it asks for is squeezed: its text is cut by the style.
            check(button, QRectF(button->rect()), button->text(), button->sizeHint().width());
        }
    }
    return cut;
}

} // namespace

class RoomTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        style::motion::setEnabled(false);
        theme::apply(*qApp);
    }

    void nothingCut_data() {
        QTest::addColumn<AppLang>("lang");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("page");
        const QStringList pages{QStringLiteral("overview:cards"),
                                QStringLiteral("overview:list"),
                                QStringLiteral("app:com.big.earner:revenue"),
                                QStringLiteral("app:com.big.earner:installs"),
                                QStringLiteral("app:com.big.earner:stability"),
                                QStringLiteral("app:com.big.earner:reviews"),
                                QStringLiteral("app:com.in.review:revenue"),
                                QStringLiteral("app:1234567890:installs"),
                                QStringLiteral("settings")};
        for (AppLang lang : {AppLang::tr, AppLang::en})
            for (QSize size : {style::windowMinimum, QSize(1600, 900)})
                for (const QString& page : pages)
                    QTest::addRow("%s %dx%d %s", lang == AppLang::tr ? "tr" : "en", size.width(),
                                  size.height(), qPrintable(page))
                        << lang << size << page;
    }

    void nothingCut() {
        QFETCH(AppLang, lang);
        QFETCH(QSize, size);
        QFETCH(QString, page);
        L10n::setLang(lang);
        StillController controller(wideFigures(lang));
        QMainWindow window;
        window.setMinimumSize(style::windowMinimum);
        window.resize(size);
        auto* root = new VeyraApp(&controller);
        window.setCentralWidget(root);
        window.show();
        const auto setup = shotPage(page);
        QVERIFY(setup);
        ShotContext context{&window, root, &controller, Range::d28, setup->second};
        QCOMPARE(setup->first(context), QString());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The window keeps the size it was given: nothing wider than the window is laid out.
        QCOMPARE(window.size(), size);
        const QStringList cut = cutTexts(&window);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("\n") + cut.join(QLatin1Char('\n'))));
    }

    // At the smallest window an app's name of everyday length stays whole in the top bar: the
    // bar gives it room before shortening it.
    void appNameWholeAtTheSmallestWindow_data() {
        QTest::addColumn<AppLang>("lang");
        QTest::newRow("tr") << AppLang::tr;
        QTest::newRow("en") << AppLang::en;
    }
    void appNameWholeAtTheSmallestWindow() {
        QFETCH(AppLang, lang);
        L10n::setLang(lang);
        StillController controller(wideFigures(lang));
        QMainWindow window;
        window.setMinimumSize(style::windowMinimum);
        window.resize(style::windowMinimum);
        auto* root = new VeyraApp(&controller);
        window.setCentralWidget(root);
        window.show();
        const auto setup = shotPage(QStringLiteral("app:com.testing:reviews"));
        QVERIFY(setup);
        ShotContext context{&window, root, &controller, Range::d28, setup->second};
        QCOMPARE(setup->first(context), QString());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const auto* title =
            dynamic_cast<const DrawsTexts*>(window.findChild<QWidget*>(QStringLiteral("pageTitle")));
        QVERIFY(title);
        const DrawnText shown = title->drawnTexts().front();
        QCOMPARE(shown.text, QStringLiteral("Habit Tracker"));
        QVERIFY2(
            shown.fits(),
            qPrintable(QStringLiteral("needs %1 px, has %2").arg(shown.needed()).arg(shown.rect.width())));
    }
};

QTEST_MAIN(RoomTest)
#include "room_test.moc"
