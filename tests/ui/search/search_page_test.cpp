#include "data/history/history.h"
#include "kit/await.h"
#include "kit/children.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/reviews_list.h"
#include "ui/search/search_page.h"
#include "ui/shell/shell.h"
#include "ui/style/metrics.h"
#include "ui/style/theme.h"

#include <QAccessible>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using test::review;

namespace {

FoundReview found(const char* app, const char* id, int stars, const char* text) {
    return {Text(app), StorePlatform::android, review(id, stars, QString::fromUtf8(text), test::daysAgo(1)),
            false};
}

// One search card as the page paints it, 600 wide.
QImage card(const QString& text) {
    QListView view;
    view.resize(640, 400);
    search::ResultsModel model;
    model.setResults({found("a", "r1", 3, "")}, {}, {});
    const_cast<Review&>(model.result(0).review).text = Text(text);
    view.setModel(&model);
    search::ResultDelegate delegate(&view);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, delegate.sizeHint(option, model.index(0)).height());
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    delegate.paint(&p, option, model.index(0));
    return image;
}

} // namespace

class SearchPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resultsFollowTheTypingAndTheFilters() {
        test::ScriptedController controller(test::readyState({test::app("a")}));
        controller.searchAnswer = {found("a", "r1", 1, "Crashes on start"), found("a", "r2", 5, "Nice app")};
        search::SearchPage page(&controller);
        QCOMPARE(page.results()->rowCount(), 0);
        QVERIFY(controller.argsOf("searchReviews").isEmpty()); // nothing typed, nothing asked

        QTest::keyClicks(page.field(), "cra");
        QTRY_COMPARE(page.results()->rowCount(), 1);
        QCOMPARE(page.results()->result(0).review.id, "r1");
        // Every keystroke searched: the results came while typing.
        QCOMPARE(controller.argsOf("searchReviews"), (QStringList{"c", "cr", "cra"}));

        test::child<QPushButton>(&page, "searchStars5")->click();
        QCOMPARE(page.query().stars, std::vector<int>{5});
        QCOMPARE(page.query().text, QStringLiteral("cra"));
    }

    void onlyTheLatestSearchIsShown() {
        test::ScriptedController controller(test::readyState({test::app("a")}));
        controller.searchAnswer = {found("a", "r1", 1, "crash one"), found("a", "r2", 1, "crash two")};
        search::SearchPage page(&controller);
        controller.hold("searchReviews");
        page.field()->setText(QStringLiteral("crash"));
        page.field()->setText(QStringLiteral("crash two"));
        controller.release("searchReviews");
        QTRY_COMPARE(controller.waiting(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(page.results()->rowCount(), 1);
        QCOMPARE(page.results()->result(0).review.id, "r2");
    }

    // A review the snapshot holds opens under the picked range; one only the history holds,
    // older than that range, opens under a range that reaches back to it.
    void aResultOpensTheAppsReviewsAtIt_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("daysOld");
        QTest::addColumn<int>("range"); // the range it opens under
        QTest::newRow("in the snapshot") << "r31" << 31 << 28;
        QTest::newRow("kept, 200 days old") << "gp:kept" << 200 << 365;
        QTest::newRow("imported, 400 days old") << "report:1" << 400 << 0;
    }
    void aResultOpensTheAppsReviewsAtIt() {
        QFETCH(QString, id);
        QFETCH(int, daysOld);
        QFETCH(int, range);
        AppData a = test::app("a", "Alpha", AppStatus::live);
        std::vector<Review> reviews;
        for (int i = 0; i < 40; ++i)
            reviews.push_back(review(("r" + std::to_string(i)).c_str(), i % 5 + 1,
                                     QStringLiteral("text %1").arg(i), test::daysAgo(i)));
        a.reviews = List<Review>(std::move(reviews));
        test::ScriptedController controller(test::readyState({a}));
        QTemporaryDir dir;
        controller.history = std::make_shared<History>(dir.path(), [] { return SnapshotPtr(); });
        test::await(controller.history->record(test::sharedSnapshotOf({a})));
        test::await(controller.history->importReports(
            "a", QStringLiteral("Alpha"),
            {review("gp:kept", 3, QStringLiteral("text kept"), test::daysAgo(200)),
             review("report:1", 1, QStringLiteral("text imported"), test::daysAgo(400))},
            {}, 2));
        FoundReview hit = found("a", "", 2, "text");
        hit.review = review(id.toUtf8().constData(), 2, QStringLiteral("text"), test::daysAgo(daysOld));
        controller.searchAnswer = {hit};
        Shell shell(&controller);
        shell.resize(1200, 800);
        shell.show();
        shell.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        test::child<QPushButton>(&shell, "searchReviewsItem")->click();
        QVERIFY(qobject_cast<search::SearchPage*>(shell.page()));
        shell.open(QString());
        QVERIFY(!qobject_cast<search::SearchPage*>(shell.page()));
        QTest::keyClick(&shell, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        auto* page = qobject_cast<search::SearchPage*>(shell.page());
        QVERIFY(page);
        QTRY_VERIFY(page->field()->hasFocus());
        page->field()->setText(QStringLiteral("text"));
        QTRY_COMPARE(page->results()->rowCount(), 1);

        auto* list = test::child<QListView>(page, "searchResults");
        const QModelIndex first = page->results()->index(0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        auto* app = qobject_cast<app_page::AppPage*>(shell.page());
        QVERIFY(app);
        QCOMPARE(app->tab(), app_page::AppPage::reviews);
        app_page::ReviewsView* view = app->reviewsTab()->view();
        QTRY_VERIFY(view->currentIndex().isValid());
        QCOMPARE(view->reviews()->review(view->currentIndex().row()).id.toQString(), id);
        QCOMPARE(shell.pickedRange(), *Range::ofDays(range));
    }

    // The top bar names the page, and a rebuild of the window (a language change) keeps the
    // page and every control of its search.
    void thePageAndItsSearchLiveThroughARebuild() {
        L10n::setLang(AppLang::en);
        test::ScriptedController controller(test::readyState(
            {test::app("a", "Alpha", AppStatus::live), test::app("b", "Beta", AppStatus::live)}));
        controller.searchAnswer = {found("b", "r1", 1, "crash here")};
        Shell shell(&controller);
        test::child<QPushButton>(&shell, "searchReviewsItem")->click();
        QCOMPARE(test::child<QLabel>(&shell, "pageTitle")->text(), QStringLiteral("Search reviews"));
        auto* page = qobject_cast<search::SearchPage*>(shell.page());
        QVERIFY(page);
        page->field()->setText(QStringLiteral("crash"));
        test::child<QPushButton>(page, "searchStars1")->click();
        auto* app = test::child<QComboBox>(page, "searchApp");
        app->setCurrentIndex(app->findData(QStringLiteral("b")));
        test::child<QComboBox>(page, "searchPeriod")->setCurrentIndex(2);
        test::child<QComboBox>(page, "searchAnswered")->setCurrentIndex(2);
        const search::SearchForm before = page->form();
        const ShellPlace place = shell.place();
        QVERIFY(place.searchPage);

        L10n::setLang(AppLang::tr);
        Shell rebuilt(&controller);
        const int asked = int(controller.argsOf("searchReviews").size());
        rebuilt.restore(place);
        L10n::setLang(AppLang::en);
        auto* again = qobject_cast<search::SearchPage*>(rebuilt.page());
        QVERIFY(again);
        QCOMPARE(test::child<QLabel>(&rebuilt, "pageTitle")->text(), QStringLiteral("Yorumlarda ara"));
        const search::SearchForm after = again->form();
        QCOMPARE(after.text, before.text);
        QCOMPARE(after.stars, before.stars);
        QCOMPARE(after.appId, QStringLiteral("b"));
        QCOMPARE(after.period, 2);
        QCOMPARE(after.answered, 2);
        QCOMPARE(again->query().appId, std::optional<QString>(QStringLiteral("b")));
        // The restored form searched once, not once per control.
        QTRY_COMPARE(int(controller.argsOf("searchReviews").size()), asked + 1);
        QTRY_COMPARE(again->results()->rowCount(), 1);

        // Another page's place does not bring the search back.
        rebuilt.open(QStringLiteral("a"));
        Shell third(&controller);
        third.restore(rebuilt.place());
        QVERIFY(!qobject_cast<search::SearchPage*>(third.page()));
        QCOMPARE(test::child<QLabel>(&third, "pageTitle")->text(), QStringLiteral("Alpha"));
    }

    // The sidebar marks the page shown: the search, the overview, or neither on an app's page.
    void sidebarMarksTheOpenPage() {
        test::ScriptedController controller(test::readyState({test::app("a", "Alpha", AppStatus::live)}));
        Shell shell(&controller);
        auto* overview = test::child<QPushButton>(&shell, "overviewItem");
        auto* search = test::child<QPushButton>(&shell, "searchReviewsItem");
        QVERIFY(overview->isChecked() && !search->isChecked());
        search->click();
        QVERIFY(qobject_cast<search::SearchPage*>(shell.page()));
        QVERIFY(!overview->isChecked() && search->isChecked());
        search->click(); // again: still the search page, still marked
        QVERIFY(!overview->isChecked() && search->isChecked());
        overview->click();
        QVERIFY(overview->isChecked() && !search->isChecked());
        shell.openSearch();
        shell.open(QStringLiteral("a"));
        QVERIFY(!overview->isChecked() && !search->isChecked());
    }

    // A tab or another control character reads as one space, as on the reviews tab, not as a
    // gap to the next tab stop.
    void controlCharactersReadAsOneSpace_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("tab") << QStringLiteral("Crashes\tevery time");
        QTest::newRow("carriage return") << QStringLiteral("Crashes\revery time");
        QTest::newRow("other control")
            << QStringLiteral("Crashes") + QChar(0x01) + QStringLiteral("every time");
    }
    void controlCharactersReadAsOneSpace() {
        QFETCH(QString, text);
        const QImage spaced = card(QStringLiteral("Crashes every time"));
        QVERIFY(card(text) == spaced);
        QVERIFY(card(QStringLiteral("Crashes  every time")) != spaced); // the comparison sees a gap
        Review r = review("r", 3, text, test::daysAgo(1));
        QCOMPARE(app_page::cardBody(r), QStringLiteral("Crashes every time"));
        // A line break stays one.
        r.text = Text("one\ntwo");
        QCOMPARE(app_page::cardBody(r), QStringLiteral("one\ntwo"));
        QVERIFY(card(QStringLiteral("one\ntwo")).height() > spaced.height());
    }

    // At the window's smallest, every filter shows its whole text in both languages.
    void filtersWholeAtTheSmallestWindow_data() {
        QTest::addColumn<bool>("turkish");
        QTest::newRow("en") << false;
        QTest::newRow("tr") << true;
    }
    void filtersWholeAtTheSmallestWindow() {
        QFETCH(bool, turkish);
        theme::apply(*qApp); // the product's padding and fonts
        L10n::setLang(turkish ? AppLang::tr : AppLang::en);
        test::ScriptedController controller(test::readyState(
            {test::app("a", "Alpha", AppStatus::live),
             test::app("b", "A rather long application title that goes on", AppStatus::live)}));
        Shell shell(&controller);
        shell.resize(style::windowMinimum);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        shell.openSearch();
        auto* page = qobject_cast<search::SearchPage*>(shell.page());
        QVERIFY(page);
        QCoreApplication::processEvents();
        QList<QWidget*> controls;
        for (QComboBox* box : page->findChildren<QComboBox*>())
            controls << box;
        for (QPushButton* chip : page->findChildren<QPushButton*>())
            controls << chip;
        QCOMPARE(controls.size(), 9);
        // The page fits the window rather than widening it.
        QCOMPARE(shell.size(), style::windowMinimum);
        for (QWidget* w : controls) {
            // Within the window: a page wider than its place is cut at the window's edge.
            const QRect inWindow(w->mapTo(&shell, QPoint(0, 0)), w->size());
            QVERIFY2(w->width() >= w->sizeHint().width() && shell.rect().contains(inWindow),
                     qPrintable(w->objectName() + QStringLiteral(" %1 of %2 at %3")
                                                      .arg(w->width())
                                                      .arg(w->sizeHint().width())
                                                      .arg(inWindow.right())));
        }
        // A wide window keeps one row.
        shell.resize(1440, 875);
        QCoreApplication::processEvents();
        const QRect chip = test::child<QPushButton>(page, "searchStars1")->geometry();
        QVERIFY(chip.contains(chip.center().x(),
                              test::child<QComboBox>(page, "searchStore")->geometry().center().y()));
        L10n::setLang(AppLang::en);
    }

    // Each result is an item with a name (who, stars, when) and a value (text and reply) for
    // assistive tools; its action opens it.
    void resultsReadAsItems() {
        L10n::setLang(AppLang::en);
        test::ScriptedController controller(test::readyState({test::app("a", "Alpha", AppStatus::live)}));
        FoundReview answered = found("a", "r2", 4, "Works <b>now</b>");
        answered.review.reply = Text("Thanks");
        answered.review.author = Text("Ada");
        controller.searchAnswer = {found("a", "r1", 1, "Works badly"), answered};
        search::SearchPage page(&controller);
        page.setApps({{QStringLiteral("a"), QStringLiteral("Alpha")}});
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.field()->setText(QStringLiteral("works"));
        QTRY_COMPARE(page.results()->rowCount(), 2);
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(test::child<QListView>(&page, "searchResults"));
        QCOMPARE(list->childCount(), 2);
        QAccessibleInterface* item = list->child(1);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QVERIFY2(
            item->text(QAccessible::Name).startsWith(QStringLiteral("Alpha · Google Play · Ada, 4 stars, ")),
            qPrintable(item->text(QAccessible::Name)));
        QCOMPARE(item->text(QAccessible::Description),
                 QStringLiteral("Works <b>now</b>\nYour reply: Thanks"));
        QCOMPARE(list->child(0)->text(QAccessible::Description), QStringLiteral("Works badly\nNot answered"));
        QSignalSpy opened(&page, &search::SearchPage::openReview);
        item->actionInterface()->doAction(item->actionInterface()->actionNames().value(0));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(1).toString(), QStringLiteral("r2"));
    }
};

QTEST_MAIN(SearchPageTest)
#include "search_page_test.moc"
