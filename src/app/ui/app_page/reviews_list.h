#pragma once

#include "data/model/models.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace veyra {
class Controller;
class Metrics;
} // namespace veyra

namespace veyra::app_page {

// The reviews of one app that the filters leave visible, one row each, in stored order. A long
// list is filtered on a worker: the rows shown stay until the new ones are ready (a model reset
// brings them), and only the latest reviews and filters are ever shown.
class ReviewsModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Up to this many reviews are filtered at once, on the UI thread.
    static constexpr std::size_t filterAtOnce = 20000;

    // `controller`, when given, answers what the history knows of the reviews.
    explicit ReviewsModel(QString appId, QObject* parent = nullptr, Controller* controller = nullptr);

    // New reviews keep the filters; their history is asked again.
    void setReviews(List<Review> reviews);
    void setFilter(std::optional<int> stars, bool unansweredOnly);
    std::optional<int> starFilter() const { return stars_; }
    bool unansweredOnly() const { return unanswered_; }
    // Only the reviews that changed after a reply, once the history has said which.
    void setChangedOnly(bool on);
    bool changedOnly() const { return changedOnly_; }
    // Asks the history again which reviews changed after a reply.
    void askChanged();

    // The line about a review's earlier versions, empty while unknown or when it has none.
    QString historyLine(int row) const;
    // Asks the history for the review's earlier versions once per review list; the answer
    // comes later through historyChanged.
    void wantHistory(int row);
    // Why the history could not say which reviews changed, when it could not.
    const QString& changedFailure() const { return changedFailure_; }
    const QString& appId() const { return appId_; }
    // Rows are being made on a worker.
    bool filtering() const { return filtering_; }

    const Review& review(int row) const { return shown_[std::size_t(rows_[std::size_t(row)])]; }
    bool isSending(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    // A card's history line changed: its height may have too.
    void historyChanged();

private:
    void sendingChanged(const QString& appId);
    void refilter();
    QCoro::Task<> filterOnWorker(quint64 generation);
    void show(List<Review> reviews, std::vector<int> rows);
    QCoro::Task<> readVersions(Review review);
    QCoro::Task<> readChanged(quint64 asked);
    const QSet<QString>* onlyIds() const;

    QString appId_;
    Controller* controller_;
    QHash<QString, QString> history_; // review id -> its line, for those that have one
    QSet<QString> asked_;
    std::optional<QSet<QString>> changed_; // absent until the history answers
    quint64 changedAsked_ = 0;
    bool changedOnly_ = false;
    QString changedFailure_;
    List<Review> reviews_; // the latest given
    List<Review> shown_;   // the list rows_ count in
    std::vector<int> rows_;
    std::optional<int> stars_;
    bool unanswered_ = false;
    bool filtering_ = false;
    quint64 generation_ = 0;
};

// The figures above the list: the range's average rating and the stored reviews per star
// (index 0 is one star).
struct ReviewsSummary {
    std::optional<double> average;
    std::array<std::int64_t, 5> counts{};
    std::int64_t total = 0; // every stored review, whatever its rating
};
ReviewsSummary summarizeReviews(const AppData& app, const Metrics& metrics);
// The same on a worker, for long lists.
QCoro::Task<ReviewsSummary> summarizeReviewsOnWorker(AppData app, Metrics metrics);

// Where the parts of one review card go, for a card `width` wide at the top left of (0, 0).
struct ReviewCardLayout {
    QRect card;
    QRect stars;
    QRect author;
    QRect meta;
    QRect history; // the line about earlier versions, when there is one
    QRect text;
    QRect reply;    // the "Your reply" box, when there is a reply
    QRect button;   // the Reply button, when there is none
    int height = 0; // the row's height, card plus the gap below it
};

struct ReviewCardFonts {
    QFont body;
    QFont author;
    QFont small;
};

ReviewCardFonts reviewCardFonts(const QFont& base);
// `history` is the line about earlier versions, shown under the first line when not empty.
ReviewCardLayout layoutReviewCard(const Review& review, int width, const ReviewCardFonts& fonts,
                                  const QString& history = {});
// Its `height` alone, which costs about half as much: the list measures every row.
int reviewCardHeight(const Review& review, int width, const ReviewCardFonts& fonts,
                     const QString& history = {});
// The texts a card shows, in the current language.
QString reviewMeta(const Review& review);
QString reviewBody(const Review& review);
// The body as review cards paint it: every control character but a line break is one space,
// so a tab reads the same on the reviews tab and on the search page.
QString cardBody(const Review& review);
QString replyLine(const Review& review);
QString replyButtonText(bool sending);

// Paints review cards; a click on a card's Reply button asks for a reply. Row heights are
// remembered per review and width, so a filter switch measures no text again; whole card
// layouts only for the rows painted.
class ReviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ReviewDelegate(QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Measures a card ahead of its row, so a list about to be shown lays out without measuring it.
    void measure(const Review& review) const;

Q_SIGNALS:
    void replyRequested(int row);

private:
    int cardWidth() const;
    const ReviewCardLayout& layoutFor(const ReviewsModel& model, int row) const;
    int heightFor(const ReviewsModel& model, int row) const;

    QListView* view_;
    ReviewCardFonts fonts_;
    struct Cached {
        int width = -1;
        bool answered = false;
        QString history;
        ReviewCardLayout layout;
    };
    mutable QHash<QString, Cached> cache_;
    struct Height {
        int width = -1;
        bool answered = false;
        QString history;
        int height = 0;
    };
    mutable QHash<QString, Height> heights_;
};

// The list view of review cards: keyboard Return/Enter replies to the current card, Ctrl+C
// copies its text (the painted cards hold no selectable label).
class ReviewsView : public QListView {
    Q_OBJECT
public:
    explicit ReviewsView(QWidget* parent = nullptr);
    ReviewsModel* reviews() const { return model_; }
    void setReviewsModel(ReviewsModel* model);
    // See ReviewDelegate::measure.
    void measure(const Review& review) const;

    // What a card's Reply button and Copy text do, for the keyboard, the menu and screen readers.
    bool canReply(int row) const;
    void replyTo(int row);
    void copyText(int row);

Q_SIGNALS:
    void replyRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ReviewsModel* model_ = nullptr;
};

} // namespace veyra::app_page
