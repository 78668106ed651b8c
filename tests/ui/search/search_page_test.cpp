#include "kit/await.h"
#include "kit/children.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/reviews_list.h"
#include "ui/search/search_page.h"
#include "ui/shell/shell.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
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
};

QTEST_MAIN(SearchPageTest)
#include "search_page_test.moc"
