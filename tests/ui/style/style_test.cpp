#include "kit/pixels.h"
#include "ui/components/status_look.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/style/tones.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace veyra;

namespace {

QImage render(QWidget* w) {
    w->ensurePolished();
    w->resize(w->sizeHint());
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(style::color::background);
    w->render(&image);
    return image;
}

int pixelsNear(const QImage& image, const QColor& c) {
    return test::pixelsNear(image, c, 24);
}

} // namespace

class StyleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::apply(*qApp); }

    // Every status colour comes from the one tone map.
    void statusColours_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<uint>("rgb");
        QTest::newRow("live") << int(AppStatus::live) << 0x3FB950u;
        QTest::newRow("pending") << int(AppStatus::pending) << 0x58A6FFu;
        QTest::newRow("rejected") << int(AppStatus::rejected) << 0xF85149u;
        QTest::newRow("removed") << int(AppStatus::removed) << 0xD29922u;
        QTest::newRow("testing") << int(AppStatus::testing) << 0xA371F7u;
        QTest::newRow("draft") << int(AppStatus::draft) << 0x8B949Eu;
        QTest::newRow("notLive") << int(AppStatus::notLive) << 0x8B949Eu;
        QTest::newRow("unknown") << int(AppStatus::unknown) << 0x8B949Eu;
    }
    void statusColours() {
        QFETCH(int, status);
        QFETCH(uint, rgb);
        const QColor colour = statusColor(AppStatus(status));
        QCOMPARE(colour, QColor(QRgb(rgb)));
        QCOMPARE(colour.alpha(), 255);
        QCOMPARE(colour, style::toneColor(statusInfo(AppStatus(status)).tone));
    }

    void toneNamesAreDistinct() {
        QSet<QString> names;
        for (StatusTone tone : style::statusTones)
            names << style::toneName(tone);
        QCOMPARE(names.size(), int(style::statusTones.size()));
    }

    // A picked status chip is framed in its tone's colour, and takes a new tone's colour once
    // restyled: the sheet selects on the property, no widget carries a sheet of its own.
    void chipFollowsItsTone() {
        QToolButton chip;
        chip.setText(QStringLiteral("Rejected  3"));
        chip.setCheckable(true);
        chip.setChecked(true);
        chip.setProperty("chip", true);
        chip.setProperty("tone", style::toneName(StatusTone::bad));
        const QImage bad = render(&chip);
        QVERIFY(pixelsNear(bad, style::color::bad) > 20);
        QVERIFY(pixelsNear(bad, style::color::good) == 0);

        chip.setProperty("tone", style::toneName(StatusTone::good));
        theme::restyle(&chip);
        const QImage good = render(&chip);
        QVERIFY(pixelsNear(good, style::color::good) > 20);
        QVERIFY(pixelsNear(good, style::color::bad) == 0);
        QVERIFY(chip.styleSheet().isEmpty());
    }

    void propertyLooks() {
        QLabel badge(QStringLiteral("3"));
        badge.setProperty("badge", true);
        QVERIFY(pixelsNear(render(&badge), style::color::warn) > 20);
        QCOMPARE(badge.font().pixelSize(), style::type::badge);

        // A link button reads in the link colour, where a plain flat button reads in the text's.
        QPushButton link(QStringLiteral("Privacy"));
        link.setFlat(true);
        link.setProperty("link", true);
        const QImage l = render(&link);
        QVERIFY(pixelsNear(l, style::color::info) > 5);
        QCOMPARE(pixelsNear(l, style::color::text), 0);
    }
};

QTEST_MAIN(StyleTest)
#include "style_test.moc"
