#include "kit/await.h"
#include "kit/children.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/reviews_list.h"
#include "ui/search/search_page.h"
#include "ui/shell/shell.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace veyra;
using test::review;

namespace {

FoundReview found(const char* app, const char* id, int stars, const char* text) {
    return {Text(app), StorePlatform::android, review(id, stars, QString::fromUtf8(text), test::daysAgo(1)),
            false};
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

    void aResultOpensTheAppsReviewsAtIt() {
        AppData a = test::app("a", "Alpha", AppStatus::live);
        std::vector<Review> reviews;
        for (int i = 0; i < 40; ++i)
            reviews.push_back(review(("r" + std::to_string(i)).c_str(), i % 5 + 1,
                                     QStringLiteral("text %1").arg(i), test::daysAgo(i)));
        a.reviews = List<Review>(std::move(reviews));
        test::ScriptedController controller(test::readyState({a}));
        controller.searchAnswer = {found("a", "r31", 2, "text 31")};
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
        QCOMPARE(view->reviews()->review(view->currentIndex().row()).id, "r31");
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
