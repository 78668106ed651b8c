#pragma once

#include "data/http/endpoints.h"
#include "data/model/models.h"
#include "platform/services.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace veyra {
class Controller;
class DayLineChart;
class EmptyNote;
class Panel;
class Metrics;
class Stars;
} // namespace veyra

namespace veyra::app_page {

class FillBar;
class KeptReviews;
class ReviewsModel;
struct ReviewsSummary;
class ReviewsView;
class StatusStrip;
class StoreRatingBlock;
class CountryRatingsBlock;

// What the page needs of the program: the controller's actions, the host's URL opener and the
// store hosts.
struct AppPageServices {
    Controller* controller = nullptr;
    std::shared_ptr<UrlOpener> urlOpener;
    Endpoints endpoints;
};

// The reviews tab: summary, filter chips and the card list. Its filters survive new data and
// are cleared by reset().
class ReviewsTab : public QWidget {
    Q_OBJECT
public:
    // `controller`, when given, answers what the history knows (earlier versions, changes).
    explicit ReviewsTab(const QString& appId, Controller* controller = nullptr, QWidget* parent = nullptr);
    void setData(const AppData& app, const Metrics& metrics);
    void reset();
    void setStarFilter(std::optional<int> stars);
    void setUnansweredOnly(bool on);
    void setChangedOnly(bool on);
    std::optional<int> starFilter() const;
    bool unansweredOnly() const;
    bool changedOnly() const;

    ReviewsModel* model() const { return model_; }
    ReviewsView* view() const { return view_; }
    QString averageText() const;
    int shownStars() const;
    bool showsEmptyNote() const;
    // The history's reviews of the range are being read.
    bool loadingKept() const;
    // The count after each bar, 5 stars first, and each bar's fill.
    QStringList barCounts() const;
    std::vector<double> barFills() const;

Q_SIGNALS:
    void replyRequested(const veyra::Review& review);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showKept();
    // Measures the cards of `reviews` a batch per event-loop turn, then shows them: a list laid out
    // in batches paints no row until its last batch, so the rows shown stay until then.
    QCoro::Task<> measureThenShow(quint64 asked, List<Review> reviews);
    void applyFilter();
    void syncChips();
    void syncList();
    QCoro::Task<> summarizeLater(quint64 asked, AppData app, Metrics metrics);
    void showSummary(const ReviewsSummary& summary);

    ReviewsModel* model_;
    ReviewsView* view_;
    KeptReviews* kept_;
    QLabel* loadingKept_;
    QLabel* average_;
    Stars* stars_;
    QLabel* rangeLine_;
    StoreRatingBlock* store_;
    CountryRatingsBlock* countryRatings_;
    DayLineChart* ratingChart_;
    Panel* ratingPanel_;
    Panel* summaryPanel_ = nullptr;
    bool hasRatings_ = false;
    void placeRatingChart();
    std::vector<QLabel*> counts_;
    std::vector<FillBar*> bars_;
    QButtonGroup* starChips_;
    QPushButton* unanswered_;
    QPushButton* changed_;
    QBoxLayout* chipRows_;
    QStackedWidget* listOrNote_;
    EmptyNote* empty_;
    quint64 summaries_ = 0;
    quint64 shows_ = 0;
    bool measuring_ = false;
};

// One app: the status strip, the tab bar and the chosen tab. Built anew for another app; new
// figures (a range change, a refresh) keep the tab and the review filters.
class AppPage : public QWidget {
    Q_OBJECT
public:
    enum Tab { revenue, installs, stability, reviews };

    AppPage(AppPageServices services, QString storeId, QWidget* parent = nullptr);
    void setData(std::shared_ptr<const Metrics> metrics);
    void setTab(Tab tab);
    Tab tab() const;
    // Its filters and scroll are part of where the user is (the shell keeps them).
    ReviewsTab* reviewsTab() const { return reviews_; }
    const QString& storeId() const { return storeId_; }

private:
    void rebuildTab(Tab tab);
    QWidget* buildRevenue();
    QWidget* buildInstalls();
    QWidget* buildStability();
    void reply(const Review& review);
    void showIssue(const ErrorIssue& issue);
    void mark(std::optional<AppStatus> status);
    void openStore();

    AppPageServices services_;
    QString storeId_;
    std::shared_ptr<const Metrics> metrics_;
    std::optional<AppData> app_;
    StatusStrip* strip_;
    QTabBar* tabs_;
    QStackedWidget* stack_;
    QScrollArea* scrolls_[3];
    ReviewsTab* reviews_;
    int lastTab_ = revenue;
};

// A horizontal bar filled to a fraction (clamped to 0..1).
class FillBar : public QWidget {
    Q_OBJECT
public:
    explicit FillBar(QColor colour, QWidget* parent = nullptr);
    void setFill(double fraction);
    double fill() const { return fill_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    double fill_ = 0;
};

// The bar fill of a country line: its installs over the first country's, the divisor at least 1.
double countryFill(std::int64_t installs, std::int64_t firstInstalls);

// One Play error issue in the top errors list; a click (or Return/Space) asks for its report.
class IssueTile : public QWidget {
    Q_OBJECT
public:
    explicit IssueTile(ErrorIssue issue, QWidget* parent = nullptr);
    const ErrorIssue& issue() const { return issue_; }
    QString subtitle() const;
    bool isAnr() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;

private:
    ErrorIssue issue_;
    QString cause_; // elided to two lines for the current width
};

// "Reviews in the last 28 days" / "28 gün içindeki yorumlar".
QString reviewsRangeLine(const QString& rangeLabel);
// The average with one decimal, or "—".
QString averageText(std::optional<double> average);
// Whole stars for an average, halves rounded up; 0 without one.
int averageStars(std::optional<double> average);

} // namespace veyra::app_page
