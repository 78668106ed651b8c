/*
 * Tests the shared widgets and the helpers behind them: chart scaling, geometry, animation and
 * kept line drawings, rate and change colours, KPI cards, icons, stars, icon addresses, panels,
 * notes, error boxes, badges, toasts and the logo. Widgets are drawn offscreen by render at a
 * chosen device pixel ratio over the window background. Each drawing is judged by counting pixels
 * near a theme colour, and each widget is read back through its accessibility interface as an
 * assistive tool would read it. A message handler stays installed for the whole run and collects
 * warnings, so a test can require that drawing logged none; init empties that list before each
 * test. Motion is off and the language is English by default, and a test that changes either sets
 * it back before it ends.
 */
#include "kit/pixels.h"
#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/components/app_icon.h"
#include "ui/components/day_line_chart.h"
#include "ui/components/empty_note.h"
#include "ui/components/error_box.h"
#include "ui/components/kpi.h"
#include "ui/components/panel.h"
#include "ui/components/platform_badge.h"
#include "ui/components/rate_text.h"
#include "ui/components/stars.h"
#include "ui/components/toast.h"
#include "ui/style/icons.h"
#include "ui/style/logo.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

using namespace veyra;

// Lets std::optional<double> travel through QTest data columns and QFETCH, as the chart scale,
// rate and KPI rows need.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Text of each warning, critical or fatal message since the last init; tests that draw require it
// to stay empty.
QStringList warnings;
// The handler that was in place before recordWarnings; it receives every message and is restored
// in cleanupTestCase.
QtMessageHandler previousHandler = nullptr;

// Records anything above info level, then hands the message on unchanged so the usual output still
// appears.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
    previousHandler(type, context, text);
}

// The widget drawn into an image at a device pixel ratio, as a screen of that ratio would.
QImage render(QWidget* w, qreal dpr) {
    // Polishing first applies the theme's style, so the size hint and the drawing match what a
    // shown widget would have.
    w->ensurePolished();
    // Only a widget that was never resized takes its size hint; tests that call resize keep their
    // chosen size.
    if (!w->testAttribute(Qt::WA_Resized)) w->resize(w->sizeHint());
    // The buffer holds device pixels: a 320 by 120 panel at ratio 2 gives 640 by 240, and the
    // ratio set below lets the widget still paint in logical units.
    QImage image(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // Filled with the window background so translucent parts blend as they would on screen, which
    // is what over() predicts.
    image.fill(style::color::background);
    w->render(&image);
    // Looked at by hand: KIT_PNG_DIR=/tmp/x ./components_test
    const QString dir = qEnvironmentVariable("KIT_PNG_DIR");
    // Files are named from the object name and the ratio, so tests give each widget its own object
    // name.
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(QStringLiteral("%1@%2x.png").arg(w->objectName()).arg(dpr)));
    return image;
}

// Colours are compared this closely.
int pixelsNear(const QImage& image, const QColor& c, int tolerance = 24) {
    // Tests ask for at least some number of matching pixels rather than exact positions, so small
    // anti-aliasing shifts do not break them.
    return test::pixelsNear(image, c, tolerance);
}

// `c` at `opacity` over the window background, as the painter blends it.
QColor over(const QColor& c, qreal opacity) {
    const QColor& b = style::color::background;
    // Per channel this is the colour times the opacity plus the background times the rest: at 0.7,
    // a channel of 200 over a background of 20 gives qRound(140 + 6) = 146.
    return QColor(qRound(c.red() * opacity + b.red() * (1 - opacity)),
                  qRound(c.green() * opacity + b.green() * (1 - opacity)),
                  qRound(c.blue() * opacity + b.blue() * (1 - opacity)));
}

// As an assistive tool reads it: the value through the text or value interface only.
QString a11y(QWidget* w, QAccessible::Text t) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    // The value goes through accessibleValue, while the other texts come back empty for a widget
    // without an interface.
    if (t == QAccessible::Value) return veyra::accessibleValue(i);
    return i ? i->text(t) : QString();
}

// One point per value on consecutive calendar days from a fixed first day, so axis labels and the
// spoken date range are the same on every run.
std::vector<DayPoint> days(const std::vector<double>& values) {
    std::vector<DayPoint> points;
    for (size_t i = 0; i < values.size(); ++i)
        points.push_back({DateTime::local(2025, 3, 1 + int(i)), values[i]});
    return points;
}

} // namespace

class ComponentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Off so that a chart given data draws its final line at once; chartAnimatesToNewValues
        // switches it on only for itself.
        style::motion::setEnabled(false);
        theme::apply(*qApp);
        // Installed before any widget is made, so warnings from polishing and painting are caught
        // in every test.
        previousHandler = qInstallMessageHandler(recordWarnings);
        // The expected strings below are English; tests that switch to Turkish switch back.
        L10n::setLang(AppLang::en);
    }
    // Restores the earlier handler so that messages after the run go where they went before.
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init() { warnings.clear(); }

    // Rows cover empty data, single points, negatives, lengths that need a label step, a threshold
    // above or below the data, and a length that reaches the step cap.
    void chartScale_data() {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<std::optional<double>>("threshold");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("step");
        QTest::addColumn<std::vector<int>>("labels");
        // With no points the top falls back to 1, so the grid still has four equal steps.
        QTest::newRow("none") << std::vector<double>{} << std::optional<double>() << 1.0 << 1
                              << std::vector<int>{};
        // One value of 40 gives a top of 46, which is 15 % headroom over the largest value.
        QTest::newRow("one point") << std::vector<double>{40} << std::optional<double>() << 46.0 << 1
                                   << std::vector<int>{0};
        QTest::newRow("one zero") << std::vector<double>{0} << std::optional<double>() << 1.0 << 1
                                  << std::vector<int>{0};
        // Negative values give the same top as all zeros, and each index still gets a label.
        QTest::newRow("negatives count as zero")
            << std::vector<double>{-3, -1} << std::optional<double>() << 1.0 << 1 << std::vector<int>{0, 1};
        // 30 points get a step of 5, which leaves six labels; the next row's 91 points get a step
        // of 16, again six labels ending at index 80.
        QTest::newRow("30 points") << std::vector<double>(30, 2.0) << std::optional<double>() << 2.3 << 5
                                   << std::vector<int>{0, 5, 10, 15, 20, 25};
        QTest::newRow("91 points") << std::vector<double>(91, 1.0) << std::optional<double>() << 1.15 << 16
                                   << std::vector<int>{0, 16, 32, 48, 64, 80};
        // While the data stay below the threshold, the threshold sets the top (1.15 × 0.0109); in
        // the next row the data rise above it and set the top themselves (1.15 × 0.02).
        QTest::newRow("far below threshold")
            << std::vector<double>{0.0001, 0.0002} << std::optional<double>(0.0109) << 1.15 * 0.0109 << 1
            << std::vector<int>{0, 1};
        QTest::newRow("above threshold") << std::vector<double>{0.02, 0.01} << std::optional<double>(0.0109)
                                         << 1.15 * 0.02 << 1 << std::vector<int>{0, 1};
        std::vector<double> many(7000, 1.0);
        // 7000 points would need a larger step to keep six labels, but the step stops at 1000,
        // which gives seven labels.
        QTest::newRow("step at most 1000") << many << std::optional<double>() << 1.15 << 1000
                                           << std::vector<int>{0, 1000, 2000, 3000, 4000, 5000, 6000};
    }
    void chartScale() {
        QFETCH(std::vector<double>, values);
        QFETCH(std::optional<double>, threshold);
        QFETCH(double, top);
        QFETCH(int, step);
        QFETCH(std::vector<int>, labels);
        const ChartScale s = veyra::chartScale(values, threshold);
        QVERIFY2(std::abs(s.top - top) < 1e-12, qPrintable(QString::number(s.top)));
        QCOMPARE(s.labelStep, step);
        QCOMPARE(s.labelIndexes, labels);
        // The grid always has five lines from zero to the top in quarters, for example 0, 0.575,
        // 1.15, 1.725 and 2.3 for the 30-point row.
        QCOMPARE(s.grid.size(), size_t(5));
        QCOMPARE(s.grid.front(), 0.0);
        QVERIFY(std::abs(s.grid[1] - top / 4) < 1e-12);
        QVERIFY(std::abs(s.grid.back() - top) < 1e-12);
    }

    void chartGeometryMapsIndexesAndRoundsHover() {
        // For a 464 by 222 widget the plot starts 64 px from the left and ends 22 px above the
        // bottom; 64 + 392 leaves 8 px on the right.
        const ChartGeometry g = ChartGeometry::of(QSizeF(464, 222));
        QCOMPARE(g.plot.left(), 64.0);
        QCOMPARE(g.plot.bottom(), 200.0);
        // 5 points over 392 px: one every 98.
        QCOMPARE(g.map(0, 5, 0, 10), QPointF(64, 200));
        // The last index maps to the right edge, and a value equal to the top maps to the top
        // edge.
        QCOMPARE(g.map(4, 5, 10, 10).x(), g.plot.right());
        QCOMPARE(g.map(4, 5, 10, 10).y(), g.plot.top());
        // Hover rounds to the nearest point: 1.49 steps past the left edge is point 1, and 1.51
        // steps is point 2.
        QCOMPARE(g.indexAt(64 + 98 * 1.49, 5), 1);
        QCOMPARE(g.indexAt(64 + 98 * 1.51, 5), 2);
        // Positions outside the plot clamp to the first or last point, and with a single point
        // that point is chosen wherever the pointer is.
        QCOMPARE(g.indexAt(0, 5), 0);
        QCOMPARE(g.indexAt(10000, 5), 4);
        QCOMPARE(g.indexAt(300, 1), 0);
    }

    void chartDrawsLineThresholdAndTooltip() {
        DayLineChart chart;
        chart.setObjectName(QStringLiteral("chart"));
        // Seven values with a threshold of 12, which lies above every point, so the pixels of the
        // threshold line are counted apart from those of the data line.
        chart.setData({days({3, 5, 4, 8, 6, 7, 9}), [](double v) { return QString::number(v, 'f', 1); },
                       style::color::good, 12.0, 200, QStringLiteral("Earnings")});
        chart.resize(480, 200);
        const QImage plain = render(&chart, 1);
        QVERIFY(pixelsNear(plain, style::color::good, 10) > 100); // the line
        // The dashed threshold, red at 70 % over the background.
        QVERIFY(pixelsNear(plain, over(style::color::bad, 0.7), 12) > 30);
        // The name comes from the data's title; the value sums up first, last, lowest and highest,
        // each formatted by the given function.
        QCOMPARE(a11y(&chart, QAccessible::Name), QStringLiteral("Earnings"));
        QCOMPARE(a11y(&chart, QAccessible::Value),
                 QStringLiteral("1 Mar – 7 Mar: first 3.0, last 9.0, lowest 3.0, highest 9.0"));

        // Hovering near x of point 3 shows its tooltip on the raised surface.
        const ChartGeometry g = ChartGeometry::of(chart.size());
        // Four pixels right of point 3 still rounds to point 3, since here points are 68 px apart
        // (408 px of plot over six gaps); the value and top only set y.
        const QPointF near3 = g.map(3, 7, 8, 12) + QPointF(4, 0);
        QMouseEvent move(QEvent::MouseMove, near3, chart.mapToGlobal(near3), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers the move at once, so hovered() is already set on the next line.
        QApplication::sendEvent(&chart, &move);
        QCOMPARE(chart.hovered(), std::optional<int>(3));
        const QImage hovered = render(&chart, 2);
        // The tooltip's raised surface must add more than 200 pixels of that colour over the plain
        // drawing.
        QVERIFY(pixelsNear(hovered, style::color::raised, 2) >
                pixelsNear(plain, style::color::raised, 2) + 200);
        // Arrow keys move the hovered point by one.
        QTest::keyClick(&chart, Qt::Key_Right);
        QCOMPARE(chart.hovered(), std::optional<int>(4));

        // Fewer points later: the hover does not point past the end.
        QTest::keyClick(&chart, Qt::Key_Right);
        // After this press point 6, the last of seven, is hovered, just before the data shrink to
        // two points.
        QTest::keyClick(&chart, Qt::Key_Right);
        // A null formatter and no threshold come in together with the shrink.
        chart.setData(
            {days({1, 2}), nullptr, style::color::info, std::nullopt, 200, QStringLiteral("Installs")});
        QVERIFY(!chart.hovered() || *chart.hovered() < 2);
        // Painting after the shrink must log no warning, which the next check requires.
        render(&chart, 1);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    // A new data set moves from the drawn line to the new one over the chart duration.
    void chartAnimatesToNewValues() {
        // Switched on only here; the end of the test switches it off so later charts draw settled.
        style::motion::setEnabled(true);
        // Starts as a flat line at zero, and the flat line at 10 is set right away, with nothing
        // painted in between.
        DayLineChart chart({days({0, 0, 0}), nullptr, style::color::good, std::nullopt, 200, QString()});
        chart.resize(400, 200);
        chart.setData({days({10, 10, 10}), nullptr, style::color::good, std::nullopt, 200, QString()});
        const ChartGeometry g = ChartGeometry::of(chart.size());
        // With values of 10 the top is 1.15 × 10 = 11.5; high is where point 1 ends up, and low is
        // one pixel above the zero line where it starts.
        const QPoint high = g.map(1, 3, 10, 11.5).toPoint();
        const QPoint low = g.map(1, 3, 0, 11.5).toPoint() - QPoint(0, 1);
        auto lineAt = [&](QPoint at) {
            const QColor c = render(&chart, 1).pixelColor(at);
            // A pixel counts as line when its green is close to the good colour and its red stays
            // low, as the good stroke's pixels would be.
            return std::abs(c.green() - style::color::good.green()) < 40 && c.red() < 120;
        };
        // Right after setData the line is still drawn at the old values.
        QVERIFY(lineAt(low));
        QVERIFY(!lineAt(high));
        // Waiting out the chart duration plus a margin lets the animation finish.
        QTest::qWait(style::motion::chartMs + 100);
        QVERIFY(lineAt(high));
        style::motion::setEnabled(false);
    }

    // A settled line drawn a second time is kept per data set and size: data coming back looks
    // as it did when painted straight, while other points, another colour or another size draw anew.
    void chartKeepsEachDrawnLine() {
        // The same rising values in a chosen colour, so two data sets can differ in colour alone.
        const auto rising = [](QColor c) {
            return DayLineChartData{days({1, 2, 3, 4, 5, 6, 10}), nullptr, c, std::nullopt, 200, QString()};
        };
        DayLineChart chart(rising(style::color::good));
        chart.resize(400, 200);
        // Looks for the colour in a 4 by 4 patch around the point, scaled to device pixels, since
        // the stroke's exact pixels shift with anti-aliasing; the top of 11.5 matches a largest
        // value of 10.
        auto lineAt = [&](int index, double value, const QColor& c, qreal ratio = 1) {
            const QImage image = render(&chart, ratio);
            const QPoint at = (ChartGeometry::of(chart.size()).map(index, 7, value, 11.5) * ratio).toPoint();
            return pixelsNear(image.copy(QRect(at - QPoint(2, 2), QSize(4, 4))), c, 30) > 0;
        };
        // Blending a kept drawing rounds a little differently from painting straight.
        auto looksLike = [](const QImage& a, const QImage& b) {
            // Sizes must match, and any channel more than 2 apart makes the images differ.
            if (a.size() != b.size()) return false;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                    if (std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2 ||
                        std::abs(p.blue() - q.blue()) > 2)
                        return false;
                }
            return true;
        };
        // The first render paints the line directly; the second is expected to come from the kept
        // drawing and must look the same within the tolerance.
        const QImage straight = render(&chart, 1);
        const QImage kept = render(&chart, 1);
        QVERIFY(looksLike(kept, straight));
        QVERIFY(lineAt(6, 10, style::color::good));
        // Run twice so the second pass meets data sets that already have kept drawings of their
        // own.
        for (int twice = 0; twice < 2; ++twice) {
            chart.setData(
                {days({10, 6, 5, 4, 3, 2, 1}), nullptr, style::color::good, std::nullopt, 200, QString()});
            // Falling data put the last point at 1, so the kept drawing of the rising line must
            // not be reused.
            QVERIFY(lineAt(6, 1, style::color::good));
            QVERIFY(!lineAt(6, 10, style::color::good));
            // The same points in the info colour are drawn anew rather than taken from the good
            // drawing.
            chart.setData(rising(style::color::info));
            QVERIFY(lineAt(6, 10, style::color::info));
            QVERIFY(!lineAt(6, 10, style::color::good));
            chart.setData(rising(style::color::good));
            // Back to the first data set, the kept drawing comes back pixel for pixel.
            QCOMPARE(render(&chart, 1), kept);
        }
        // Drawn again for a screen of twice the pixels, and for a new width.
        QVERIFY(lineAt(6, 10, style::color::good, 2));
        // The second drawing at ratio 2 must still show the line, as must the second drawing at
        // 600 px below.
        QVERIFY(lineAt(6, 10, style::color::good, 2));
        chart.resize(600, 200);
        QVERIFY(lineAt(6, 10, style::color::good));
        QVERIFY(lineAt(6, 10, style::color::good));
        chart.resize(400, 200);
        // Back at 400 px the result still matches the direct painting.
        QVERIFY(looksLike(render(&chart, 1), straight));
    }

    void chartWithoutPointsSaysSo() {
        // With no points the chart paints a muted message instead of a line.
        DayLineChart chart({{}, nullptr, style::color::good, std::nullopt, 120, QStringLiteral("Earnings")});
        chart.setObjectName(QStringLiteral("chart-empty"));
        chart.resize(300, 120);
        const QImage image = render(&chart, 1);
        QVERIFY(pixelsNear(image, style::color::muted, 30) > 20);
        QCOMPARE(a11y(&chart, QAccessible::Value), QStringLiteral("No data in this range"));
    }

    void rateColor_data() {
        QTest::addColumn<std::optional<double>>("rate");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("spoken"); // what the colour says, in words
        // These suffixes follow the percentage to say where the rate stands against the threshold.
        const QString above = QStringLiteral(", above Play's threshold"),
                      close = QStringLiteral(", close to Play's threshold"),
                      below = QStringLiteral(", below Play's threshold");
        // A missing rate is muted and spoken as no data, with no threshold words.
        QTest::newRow("absent") << std::optional<double>() << crashThreshold << style::color::muted
                                << QStringLiteral("no data");
        // A rate equal to the threshold already counts as above it.
        QTest::newRow("at threshold") << std::optional<double>(0.0109) << crashThreshold << style::color::bad
                                      << QStringLiteral("1.09%") + above;
        QTest::newRow("above") << std::optional<double>(0.05) << crashThreshold << style::color::bad
                               << QStringLiteral("5.00%") + above;
        // Amber starts at 70 % of the threshold: 0.0080 / 0.0109 ≈ 0.73 is amber, while 0.0076 /
        // 0.0109 ≈ 0.697 in the next row is just under and good.
        QTest::newRow("70 % of it") << std::optional<double>(0.0080) << crashThreshold << style::color::warn
                                    << QStringLiteral("0.80%") + close;
        QTest::newRow("just below 70 %") << std::optional<double>(0.0076) << crashThreshold
                                         << style::color::good << QStringLiteral("0.76%") + below;
        QTest::newRow("zero") << std::optional<double>(0.0) << anrThreshold << style::color::good
                              << QStringLiteral("0.00%") + below;
        QTest::newRow("anr amber") << std::optional<double>(0.0035) << anrThreshold << style::color::warn
                                   << QStringLiteral("0.35%") + close;
    }
    void rateColor() {
        QFETCH(std::optional<double>, rate);
        QFETCH(double, threshold);
        QFETCH(QColor, color);
        QFETCH(QString, spoken);
        // For each row the colour, the spoken text and the RateText widget's accessible name must
        // agree.
        QCOMPARE(veyra::rateColor(rate, threshold), color);
        QCOMPARE(veyra::spokenRate(rate, threshold), spoken);
        RateText text({rate, threshold, std::nullopt});
        QCOMPARE(a11y(&text, QAccessible::Name), spoken);
    }

    void rateTextShowsThePercentInItsColour() {
        RateText rate({0.0080, crashThreshold, std::nullopt});
        rate.setObjectName(QStringLiteral("rate"));
        // Shown with two decimals and a percent sign.
        QCOMPARE(rate.text(), QStringLiteral("0.80%"));
        QVERIFY(pixelsNear(render(&rate, 2), style::color::warn, 40) > 10);
        rate.setData({std::nullopt, crashThreshold, std::nullopt});
        // A missing rate shows a dash.
        QCOMPARE(rate.text(), QStringLiteral("—"));
        // Turkish writes the percent sign before the number; English is set back at the end of the
        // test.
        L10n::setLang(AppLang::tr);
        rate.setData({0.0109, crashThreshold, std::nullopt});
        QCOMPARE(rate.text(), QStringLiteral("%1.09"));
        L10n::setLang(AppLang::en);
    }

    // One of several choices reads as a radio button (or a tab, or a link) with its checked state,
    // even when an interface was made for it before its role was set.
    void choiceButtonsReadAsTheirRole_data() {
        QTest::addColumn<int>("role");
        QTest::newRow("radio") << int(QAccessible::RadioButton);
        QTest::newRow("tab") << int(QAccessible::PageTab);
        QTest::newRow("link") << int(QAccessible::Link);
    }
    void choiceButtonsReadAsTheirRole() {
        QFETCH(int, role);
        QToolButton a, b;
        QButtonGroup group;
        for (QToolButton* button : {&a, &b}) {
            button->setCheckable(true);
            group.addButton(button);
        }
        a.setText(QStringLiteral("7 days"));
        // Before setChoiceRole, Qt reports a checkable tool button as a check box, and this query
        // also makes the interface that setChoiceRole must then override.
        QCOMPARE(QAccessible::queryAccessibleInterface(&a)->role(), QAccessible::CheckBox); // Qt's own
        for (QToolButton* button : {&a, &b})
            setChoiceRole(button, QAccessible::Role(role));
        b.setChecked(true);
        QAccessibleInterface* first = QAccessible::queryAccessibleInterface(&a);
        QAccessibleInterface* second = QAccessible::queryAccessibleInterface(&b);
        QCOMPARE(int(first->role()), role);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("7 days"));
        QVERIFY(first->state().checkable && !first->state().checked);
        QVERIFY(second->state().checked);
        // The press action must check a, and the group, exclusive by default, then clears b.
        first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(a.isChecked() && !b.isChecked());
        QVERIFY(first->state().checked);
    }

    // Rows cover a rise, zero, a Turkish fall, an infinite change, NaN and no change at all.
    void kpiFoot_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<std::optional<double>>("change");
        QTest::addColumn<std::optional<QString>>("note");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The change is a fraction: 0.1234 shows as 12.3 % with one decimal, an up arrow and the
        // good colour.
        QTest::newRow("rise") << false << std::optional<double>(0.1234) << std::optional<QString>()
                              << QStringLiteral("▲ 12.3% vs previous period") << style::color::good;
        // Zero counts as a rise, not as a fall.
        QTest::newRow("zero is a rise") << false << std::optional<double>(0.0) << std::optional<QString>()
                                        << QStringLiteral("▲ 0.0% vs previous period") << style::color::good;
        // Turkish puts the percent sign first and the words after the number.
        QTest::newRow("fall, Turkish") << true << std::optional<double>(-0.5) << std::optional<QString>()
                                       << QStringLiteral("▼ %50.0 önceki döneme göre") << style::color::bad;
        // An infinite change shows the note in muted instead of a percentage.
        QTest::newRow("infinite shows the note")
            << false << std::optional<double>(inf) << std::optional<QString>(QStringLiteral("new"))
            << QStringLiteral("new") << style::color::muted;
        // NaN with no note gives a single space in muted.
        QTest::newRow("not a number, no note")
            << false << std::optional<double>(nan) << std::optional<QString>() << QStringLiteral(" ")
            << style::color::muted;
        QTest::newRow("no change") << false << std::optional<double>()
                                   << std::optional<QString>(QStringLiteral("7 apps"))
                                   << QStringLiteral("7 apps") << style::color::muted;
    }
    void kpiFoot() {
        QFETCH(bool, turkish);
        QFETCH(std::optional<double>, change);
        QFETCH(std::optional<QString>, note);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        // The foot is built under the row's language, and English is restored before the
        // comparisons, so a failing compare cannot leave Turkish set for later tests.
        L10n::setLang(turkish ? AppLang::tr : AppLang::en);
        const KpiFoot foot =
            veyra::kpiFoot({QStringLiteral("Earnings"), QStringLiteral("$1"), change, {}, note});
        L10n::setLang(AppLang::en);
        QCOMPARE(foot.text, text);
        QCOMPARE(foot.color, color);
    }

    void kpiReadsLabelValueAndChange() {
        Kpi kpi({QStringLiteral("Earnings"), QStringLiteral("$1,234.50"), 0.25, style::color::good,
                 std::nullopt});
        kpi.setObjectName(QStringLiteral("kpi"));
        // The width is fixed and the height comes from the size hint, so the card's own layout
        // decides how tall it is.
        kpi.resize(260, kpi.sizeHint().height());
        const QImage image = render(&kpi, 2);
        // At ratio 2 the card's panel-coloured background covers more than a thousand device
        // pixels.
        QVERIFY(pixelsNear(image, style::color::panel, 2) > 1000);
        QVERIFY(pixelsNear(image, style::color::good, 30) > 50);
        QCOMPARE(a11y(&kpi, QAccessible::Name), QStringLiteral("Earnings"));
        QCOMPARE(a11y(&kpi, QAccessible::Value), QStringLiteral("$1,234.50"));
        // The description states in words the change from the 0.25 fraction.
        QCOMPARE(a11y(&kpi, QAccessible::Description),
                 QStringLiteral("up 25.0% against the previous period"));
        // Drawn again at ratio 1 so that both ratios are covered by the warnings check.
        render(&kpi, 1);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    void figuresHaveTabularDigits() {
        // Equal advances for every digit keep columns of figures aligned; checked across three
        // sizes and three weights.
        for (int size : {style::type::axis, style::type::body, style::type::value})
            for (QFont::Weight w : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
                const QFontMetricsF fm(style::figureFont(size, w));
                QCOMPARE(fm.horizontalAdvance(QStringLiteral("1111")),
                         fm.horizontalAdvance(QStringLiteral("8888")));
                QCOMPARE(fm.horizontalAdvance(QStringLiteral("0")),
                         fm.horizontalAdvance(QStringLiteral("7")));
            }
    }

    void everyNamedIconIsInTheEmbeddedFont() {
        namespace ic = style::icons;
        // Each name must resolve in the embedded icon font; a failure prints the name that is
        // missing.
        for (const char* name :
             {ic::dashboard, ic::search,       ic::refresh,       ic::download,   ic::settings,
              ic::warning,   ic::hourglass,    ic::checkCircle,   ic::noEntry,    ic::minusCircle,
              ic::science,   ic::editNote,     ic::visibilityOff, ic::help,       ic::payments,
              ic::reviews,   ic::healing,      ic::cloud,         ic::lock,       ic::timer,
              ic::translate, ic::key,          ic::openInNew,     ic::star,       ic::starOutline,
              ic::reply,     ic::chevronRight, ic::chevronLeft,   ic::expandMore, ic::arrowUp,
              ic::arrowDown, ic::sort,         ic::gridView,      ic::list,       ic::error,
              ic::update,    ic::close,        ic::copy,          ic::info})
            QVERIFY2(ic::has(QString::fromLatin1(name)), name);
        // An unknown name must not be found.
        QVERIFY(!ic::has(QStringLiteral("no_such_icon_name")));
        // Drawn at ratio 2 from the outline: as many device pixels as the glyph's area allows.
        const QPixmap pm =
            ic::icon(QString::fromLatin1(ic::star), style::color::warn).pixmap(QSize(24, 24), 2.0);
        // 24 logical pixels at ratio 2 give 48 device pixels.
        QCOMPARE(pm.size(), QSize(48, 48));
        // More than 400 of the 2304 device pixels must be in the given colour.
        QVERIFY(pixelsNear(pm.toImage().convertToFormat(QImage::Format_ARGB32), style::color::warn, 10) >
                400);
    }

    void starsFillUpToCount_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("three") << 3;
        QTest::newRow("all") << 5;
        // Nine is clamped to five stars.
        QTest::newRow("clamped") << 9;
    }
    void starsFillUpToCount() {
        QFETCH(int, count);
        // Five stars of 20 px give a 100 by 20 hint.
        Stars stars({count, 20});
        stars.setObjectName(QStringLiteral("stars-%1").arg(count));
        QCOMPARE(stars.sizeHint(), QSize(100, 20));
        const QImage image = render(&stars, 2);
        const int filled = std::min(count, 5);
        // Each star's centre is amber when filled, and the outline's hole otherwise.
        for (int i = 0; i < 5; ++i) {
            // Star i's centre is at (i × 20 + 10, 10) in logical pixels, doubled for ratio 2: the
            // third star's centre is device pixel (100, 20).
            const QColor centre = image.pixelColor(int((i * 20 + 10) * 2), int(10 * 2));
            const bool amber = std::abs(centre.red() - style::color::warn.red()) < 30 &&
                               std::abs(centre.green() - style::color::warn.green()) < 30;
            QVERIFY2(amber == (i < filled), qPrintable(QStringLiteral("star %1").arg(i + 1)));
        }
        // The value reads the clamped count, so 9 reads as 5/5.
        QCOMPARE(a11y(&stars, QAccessible::Value), QStringLiteral("%1/5").arg(filled));
    }

    void placeholderLetter_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("letter");
        // An empty title gives an empty letter.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << QStringLiteral("word hunt") << QStringLiteral("W");
        // The first grapheme is taken whole and upper-cased, so a combining accent stays with its
        // letter and the next row's flag keeps both of its code points.
        QTest::newRow("combining accent stays whole")
            << QStringLiteral("e\u0301clair") << QStringLiteral("E\u0301");
        QTest::newRow("flag stays whole") << QStringLiteral("🇹🇷 Hava") << QStringLiteral("🇹🇷");
        QTest::newRow("outside the BMP") << QStringLiteral("𝒜pp") << QStringLiteral("𝒜");
        // The Turkish ç upper-cases to Ç.
        QTest::newRow("Turkish letter") << QStringLiteral("çay") << QStringLiteral("Ç");
    }
    void placeholderLetter() {
        QFETCH(QString, title);
        QFETCH(QString, letter);
        QCOMPARE(veyra::placeholderLetter(title), letter);
    }

    void appIconAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("address");
        // The size is doubled and rounded into an =s suffix: 44 becomes s88, and in the next row
        // 20.3 becomes 40.6, rounded to s41.
        QTest::newRow("44") << QStringLiteral("https://play-lh.example/abc") << 44.0
                            << QStringLiteral("https://play-lh.example/abc=s88");
        QTest::newRow("fraction rounds")
            << QStringLiteral("https://x/a") << 20.3 << QStringLiteral("https://x/a=s41");
        // An address that already ends in a size is left as it is.
        QTest::newRow("already sized")
            << QStringLiteral("https://x/a=w240") << 44.0 << QStringLiteral("https://x/a=w240");
    }
    void appIconAddress() {
        QFETCH(QString, url);
        QFETCH(double, size);
        QFETCH(QString, address);
        QCOMPARE(veyra::appIconAddress(url, size), address);
    }

    void smallComponentsRenderAtBothRatios() {
        QWidget host;
        // Rich text in the child shows whether the panel changes its text format.
        auto* content = new QLabel(QStringLiteral("<b>not bold</b>"));
        Panel panel(content, QStringLiteral("Top apps"), new QLabel(QStringLiteral("28 days")));
        panel.setObjectName(QStringLiteral("panel"));
        panel.resize(320, 120);
        QCOMPARE(content->textFormat(), Qt::AutoText); // the panel leaves its child alone
        EmptyNote note(QStringLiteral("No reviews in this range"));
        note.setObjectName(QStringLiteral("empty-note"));
        // Height from heightForWidth, so the note is as tall as its wrapped text needs at 320 px.
        note.resize(320, note.heightForWidth(320));
        // 24 above and below one line; a narrow note wraps and grows.
        QVERIFY(note.height() >= QFontMetrics(style::font(style::type::body)).height() + 48);
        // At 60 px the text wraps into more lines and the note grows.
        QVERIFY(note.heightForWidth(60) > note.height());
        // The markup in this message must show as literal text.
        ErrorBox error(QStringLiteral("<i>HTTP 403</i>: permission denied"));
        error.setObjectName(QStringLiteral("error-box"));
        error.resize(320, error.sizeHint().height());
        PlatformBadge android(StorePlatform::android, 18);
        android.setObjectName(QStringLiteral("badge-android"));
        PlatformBadge ios(StorePlatform::ios, 18);
        ios.setObjectName(QStringLiteral("badge-ios"));
        // Each badge's tooltip names its store.
        QCOMPARE(android.toolTip(), QStringLiteral("Google Play"));
        QCOMPARE(ios.toolTip(), QStringLiteral("App Store"));
        // Both ratios are checked; the badge thresholds scale with the square of the ratio, as the
        // glyph's area in device pixels does.
        for (qreal dpr : {1.0, 2.0}) {
            QVERIFY(pixelsNear(render(&panel, dpr), style::color::panel, 2) > 1000);
            QVERIFY(pixelsNear(render(&note, dpr), style::color::muted, 40) > 20);
            QVERIFY(pixelsNear(render(&error, dpr), style::color::bad, 40) > 20);
            QVERIFY(pixelsNear(render(&android, dpr), style::color::good, 20) > 10 * dpr * dpr);
            QVERIFY(pixelsNear(render(&ios, dpr), style::color::text, 20) > 10 * dpr * dpr);
        }
        // Outside text stays plain.
        auto* label = error.findChild<QLabel*>();
        // PlainText keeps the markup as visible characters, and message() returns the text
        // unchanged.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(error.message(), QStringLiteral("<i>HTTP 403</i>: permission denied"));
        // Polishing and painting all these widgets must have logged nothing.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    // A note with a line break is as tall as both lines wherever it sits, as in a tab's scroll area.
    void twoLineNoteShowsBothLines() {
        // A resizable scroll area sizes its widget from the layout, where a note that reported
        // only one line's height would cut off the second.
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* note =
            new EmptyNote(QStringLiteral("The API has no crash data.\nSee Xcode → Organizer → Crashes."));
        column->addWidget(note);
        column->addStretch();
        area.setWidget(content);
        area.resize(700, 400);
        area.show();
        // The layout only settles once the area is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        const QFontMetrics fm(style::font(style::type::body));
        // At least two line spacings plus 48 px of padding; the height is printed on failure.
        QVERIFY2(note->height() >= 2 * fm.lineSpacing() + 48, qPrintable(QString::number(note->height())));
        // Ink on both lines: muted pixels in the lower half of the text band.
        const QImage image = note->grab().toImage();
        // Each half of the note must carry muted ink, one line in each half.
        const int middle = note->height() / 2;
        QVERIFY(pixelsNear(image.copy(0, 0, image.width(), middle), style::color::muted, 40) > 20);
        QVERIFY(pixelsNear(image.copy(0, middle, image.width(), middle), style::color::muted, 40) > 20);
    }

    void toastsQueueAndExpire() {
        QWidget window;
        window.resize(600, 400);
        auto* area = new ToastArea(&window);
        auto* inside = new QWidget(&window);
        // of() finds the area from any widget inside the same window.
        QCOMPARE(ToastArea::of(inside), area);
        // post returns true when it found an area; 60 ms keeps the test short.
        QVERIFY(ToastArea::post(inside, QStringLiteral("Saved: /tmp/a.csv"), 60));
        // A second toast given while one shows waits its turn.
        area->show(QStringLiteral("Copied: x"), 60);
        QCOMPARE(area->current(), QStringLiteral("Saved: /tmp/a.csv"));
        window.setObjectName(QStringLiteral("toast"));
        QVERIFY(pixelsNear(render(&window, 1), style::color::raised, 2) > 500);
        // When the first expires the queued one shows, and after that the area is empty and
        // hidden.
        QTRY_COMPARE(area->current(), QStringLiteral("Copied: x"));
        QTRY_COMPARE(area->current(), QString());
        QVERIFY(!area->isVisible());

        // With an action: the whole text and the button fit in the box.
        int runs = 0;
        // 5000 ms so the toast stays up while the checks run.
        area->show(QStringLiteral("Saved: /tmp/a.csv"), 5000,
                   ToastAction{QStringLiteral("Show in folder"), [&] { ++runs; }});
        auto* button = area->findChild<QPushButton*>(QStringLiteral("toastAction"));
        QVERIFY(button && button->isVisibleTo(area));
        QVERIFY(area->rect().contains(button->geometry()));
        // The text must end at least the large spacing before the button, so the two never
        // overlap.
        QVERIFY(QFontMetrics(style::font(style::type::body)).horizontalAdvance(area->current()) <
                button->x() - style::space::l);
        window.setObjectName(QStringLiteral("toast-action"));
        QVERIFY(pixelsNear(render(&window, 1), style::color::info, 40) > 30); // the button's link colour
        // Clicking runs the action once and dismisses the toast at once.
        button->click();
        QCOMPARE(runs, 1);
        QCOMPARE(area->current(), QString());
        QWidget lonely;
        // A widget with no toast area in its window gets false.
        QVERIFY(!ToastArea::post(&lonely, QStringLiteral("nowhere")));
    }

    void logoDrawsInThemeColours() {
        const QImage logo = style::logoImage(128);
        QCOMPARE(logo.size(), QSize(128, 128));
        QCOMPARE(qAlpha(logo.pixel(0, 0)), 0); // rounded corner
        // The logo uses both the good and the info colours of the theme.
        QVERIFY(pixelsNear(logo, style::color::good, 20) > 200);
        QVERIFY(pixelsNear(logo, style::color::info, 20) > 100);
        // The icon form must give a pixmap at 32 px and ratio 2.
        QVERIFY(!style::logoIcon().pixmap(QSize(32, 32), 2.0).isNull());
        // Saved only when KIT_PNG_DIR is set, at 256 px for a closer look.
        if (!qEnvironmentVariable("KIT_PNG_DIR").isEmpty())
            style::logoImage(256).save(
                QDir(qEnvironmentVariable("KIT_PNG_DIR")).filePath(QStringLiteral("logo.png")));
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(ComponentsTest)
#include "components_test.moc"
