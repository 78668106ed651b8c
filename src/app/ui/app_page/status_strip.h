#pragma once

#include "data/model/models.h"

#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QAction;

namespace veyra {
class Metrics;
class StatusChip;
} // namespace veyra

namespace veyra::app_page {

// The App Store line of the store's own rating.
QString storeRatingLine(const StoreRating& rating);

// The strip at the top of the app page: the effective status, its help, the newest release
// per track, and either the menu that marks a Play status by hand or the store link.
class StatusStrip : public QWidget {
    Q_OBJECT
public:
    explicit StatusStrip(QWidget* parent = nullptr);
    void setData(const AppData& app, const Metrics& metrics);

    QString helpText() const;
    QStringList releaseLines() const;
    AppStatus shownStatus() const { return status_; }

Q_SIGNALS:
    // A mark chosen in the menu; absent for "Automatic".
    void markChosen(std::optional<veyra::AppStatus> status);
    void openStoreRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppStatus status_ = AppStatus::unknown;
    StatusChip* chip_;
    QLabel* help_;
    QVBoxLayout* releases_;
    QToolButton* fix_;
    QPushButton* store_;
    QMenu* menu_;
    QAction* rejected_;
    QAction* removed_;
    QAction* automatic_;
};

} // namespace veyra::app_page
