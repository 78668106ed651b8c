#include "kit/pixels.h"
#include "ui/components/menu_button.h"
#include "ui/components/status_look.h"
#include "ui/style/focus_ring.h"
#include "ui/style/icons.h"
#include "ui/style/metrics.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/style/tones.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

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

        // A divider is a line in the border colour, not in the text's.
        QFrame divider;
        divider.setProperty("divider", true);
        divider.setFrameShape(QFrame::NoFrame);
        divider.setFixedSize(40, 1);
        const QImage line = render(&divider);
        QCOMPARE(line.pixelColor(20, 0), style::color::border);
    }

    // A menu button stands as tall as the segments beside it and draws its own arrow; the
    // sidebar's overview item, picked, has the selected rows' background.
    void menuButtonAndNavItem() {
        QWidget bar;
        auto* row = new QHBoxLayout(&bar);
        auto* sort = new MenuButton;
        sort->setText(QStringLiteral("By revenue"));
        sort->setIcon(style::icons::icon(style::icons::sort, style::color::muted));
        sort->setMenu(new CheckMenu(sort));
        auto* segment = new QToolButton;
        segment->setProperty("segment", true);
        segment->setIcon(style::icons::icon(style::icons::list, style::color::text));
        row->addWidget(sort);
        row->addWidget(segment);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(sort->height(), style::size::control);
        QCOMPARE(segment->height(), style::size::control);
        // The arrow: text-coloured ink in the padding the look keeps at the right.
        const QImage button = sort->grab().toImage();
        const int room = style::menuButton.room;
        QVERIFY(test::pixelsNear(button.copy(button.width() - room, 0, room, button.height()),
                                 style::color::text, 80) > 10);

        QPushButton item(QStringLiteral("Overview"));
        item.setFlat(true);
        item.setCheckable(true);
        item.setProperty("navItem", true);
        const int unpicked = pixelsNear(render(&item), style::color::selected);
        item.setChecked(true);
        const int picked = pixelsNear(render(&item), style::color::selected);
        QVERIFY2(picked > 10 * unpicked + 500, qPrintable(QStringLiteral("%1 %2").arg(picked).arg(unpicked)));
    }

    // A menu's checked entry keeps its icon and shows a check mark after its text.
    void checkMenuMarksTheChoice() {
        struct Probe : CheckMenu {
            QStyleOptionMenuItem option(QAction* action) const {
                QStyleOptionMenuItem o;
                initStyleOption(&o, action);
                return o;
            }
        } menu;
        QAction* rejected = menu.addAction(style::icons::icon(style::icons::error, style::color::bad),
                                           QStringLiteral("Rejected"));
        rejected->setCheckable(true);
        rejected->setChecked(true);
        QAction* removed = menu.addAction(QStringLiteral("Removed"));
        removed->setCheckable(true);
        const QStyleOptionMenuItem checked = menu.option(rejected);
        QVERIFY(checked.text.endsWith(QStringLiteral("\t\u2713")));
        QVERIFY(!checked.icon.isNull());
        QCOMPARE(checked.checkType, QStyleOptionMenuItem::NotCheckable); // no box over the icon
        QVERIFY(!menu.option(removed).text.contains(QStringLiteral("\u2713")));
    }

    // Keyboard focus draws a ring in the focus colour around the control; the picked (checked)
    // look never uses that colour, and focus that came from a click shows no ring.
    void focusRingIsNotThePickedLook_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"segment", "chip", "push", "scroll"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void focusRingIsNotThePickedLook() {
        QFETCH(QString, kind);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(30, 30, 30, 30);
        column->setSpacing(30);
        auto make = [&]() -> QWidget* {
            if (kind == QLatin1String("scroll")) {
                auto* area = new QScrollArea;
                area->setFixedSize(200, 60);
                return area;
            }
            QAbstractButton* b = kind == QLatin1String("push")
                                     ? static_cast<QAbstractButton*>(new QPushButton)
                                     : new QToolButton;
            b->setText(QStringLiteral("28 days"));
            b->setCheckable(true);
            b->setFocusPolicy(Qt::StrongFocus);
            b->setProperty(kind == QLatin1String("chip") ? "chip" : "segment", kind != QLatin1String("push"));
            return b;
        };
        QWidget* picked = make();
        QWidget* focused = make();
        if (auto* b = qobject_cast<QAbstractButton*>(picked)) b->setChecked(true);
        column->addWidget(picked);
        column->addWidget(focused);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        focused->setFocus(Qt::TabFocusReason);
        style::FocusRing* ring = style::FocusRing::of(&window);
        QVERIFY(ring && ring->isVisible());
        QCOMPARE(ring->target(), focused);
        const QRect around = focused->geometry().adjusted(-6, -6, 6, 6);
        QVERIFY(ring->geometry().contains(focused->geometry()));
        const QImage shot = window.grab().toImage();
        QVERIFY(pixelsNear(shot.copy(around), style::color::focus) > 2 * focused->width());
        QCOMPARE(pixelsNear(shot.copy(picked->geometry().adjusted(-6, -6, 6, 6)), style::color::focus), 0);

        picked->setFocus(Qt::MouseFocusReason);
        QVERIFY(!ring->isVisible());
    }

    // A control hidden or disabled while focused hands the focus on; the ring shows there only
    // when focus was moving by keyboard (a bar that goes away after its button is clicked
    // leaves no ring around what comes next).
    void focusHandedOnKeepsHowItMoved_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<bool>("hideBar"); // else the button is disabled
        QTest::newRow("click, bar hidden") << false << true;
        QTest::newRow("click, button disabled") << false << false;
        QTest::newRow("keyboard, bar hidden") << true << true;
        QTest::newRow("keyboard, button disabled") << true << false;
    }
    void focusHandedOnKeepsHowItMoved() {
        QFETCH(bool, byKeyboard);
        QFETCH(bool, hideBar);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* bar = new QWidget;
        auto* action = new QPushButton(QStringLiteral("Sign in again"), bar);
        (new QHBoxLayout(bar))->addWidget(action);
        auto* content = new QPushButton(QStringLiteral("Content"));
        auto* after = new QPushButton(QStringLiteral("After"));
        column->addWidget(bar);
        column->addWidget(content);
        column->addWidget(after);
        connect(action, &QPushButton::clicked, bar, [&] {
            if (hideBar)
                bar->hide();
            else
                action->setEnabled(false);
        });
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        if (byKeyboard) {
            action->setFocus(Qt::TabFocusReason);
            QTest::keyClick(action, Qt::Key_Space);
        } else {
            QTest::mouseClick(action, Qt::LeftButton);
        }
        QCOMPARE(QApplication::focusWidget(), content);
        const style::FocusRing* ring = style::FocusRing::of(&window);
        QCOMPARE(ring && ring->isVisible(), byKeyboard);
        if (byKeyboard) QCOMPARE(ring->target(), content);
        // Tab moves on from there with the ring, whichever way it came.
        QTest::keyClick(content, Qt::Key_Tab);
        QVERIFY(ring = style::FocusRing::of(&window));
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->target(), after);
    }
};

QTEST_MAIN(StyleTest)
#include "style_test.moc"
