#pragma once

#include "data/model/models.h"
#include "figures/range.h"
#include "ui/app_page/reviews_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace veyra {
class Controller;
} // namespace veyra

namespace veyra::app_page {

// The snapshot's reviews with the kept ones of the range it lacks (same id: the snapshot's copy
// stays), newest first. The snapshot's list itself when the history adds none.
List<Review> withKeptReviews(const List<Review>& snapshot, const std::vector<Review>& kept);
// The summary of a shown list: the average of its ratings from `from` on, its reviews per star.
ReviewsSummary summarizeShown(const List<Review>& shown, DateTime from);

// What the reviews tab lists for an app and range: the snapshot's reviews at once, then with the
// history's reviews of the range read on its worker while the tab is open. Each range and
// snapshot list is read once; only the latest read is shown, a failed one is a toast.
class KeptReviews : public QObject {
    Q_OBJECT
public:
    // Without a controller the snapshot's reviews are all there is.
    KeptReviews(QString appId, Controller* controller, QWidget* toastAt);

    // The snapshot's reviews and the range shown; read again when the tab is open.
    void setSource(List<Review> snapshot, Range range, DateTime rangeStart);
    // The tab became visible (read then) or was left.
    void setOpen(bool open);

    // The snapshot's list until the history's answer for this source came.
    const List<Review>& shown() const { return merged_ ? merged_->reviews : snapshot_; }
    // The summary of shown() once the history answered; absent while it shows the snapshot's.
    std::optional<ReviewsSummary> summary() const {
        return merged_ ? std::optional<ReviewsSummary>(merged_->summary) : std::nullopt;
    }
    bool loading() const { return loading_; }

Q_SIGNALS:
    // shown(), summary() or loading() changed.
    void changed();

private:
    void read();
    QCoro::Task<> readLater(quint64 asked);
    DateTime from() const;

    QString appId_;
    Controller* controller_;
    QWidget* toastAt_;
    List<Review> snapshot_;
    Range range_ = Range::d28;
    DateTime start_;
    bool open_ = false;
    bool loading_ = false;
    quint64 asked_ = 0;
    struct Merged {
        List<Review> reviews;
        ReviewsSummary summary;
    };
    static Merged merge(const List<Review>& snapshot, const std::vector<Review>& kept, DateTime averageFrom);
    std::vector<Review> withPublished(std::vector<Review> kept) const;
    std::optional<Merged> merged_;
    // What the history gave for the range last.
    std::shared_ptr<const std::vector<Review>> kept_;
};

} // namespace veyra::app_page
