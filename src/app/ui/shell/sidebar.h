#pragma once

#include "data/refresh/update_check.h"
#include "ui/shell/sidebar_model.h"

#include <QWidget>
#include <optional>

class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace veyra {

// The left column of the shell: logo, the overview item, the app search and the apps grouped
// by status, with the update banner at the bottom. It keeps the search text and the folded
// groups; everything else is handed in by the shell.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(QWidget* parent = nullptr);

    // `selected` is the id of the app whose page is shown (empty on the overview and the review
    // search, which `searching` tells apart).
    void setContent(std::vector<SidebarApp> apps, const QString& selected, std::optional<UpdateInfo> update,
                    bool searching = false);
    QLineEdit* search() const { return search_; }
    const SidebarModel& model() const { return model_; }
    const QSet<AppStatus>& collapsed() const { return collapsed_; }
    void toggle(AppStatus status);

Q_SIGNALS:
    // An app id, or empty for the overview.
    void open(const QString& appId);
    void searchReviews();
    void openUrl(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void activate(const QModelIndex& index);

    SidebarModel model_;
    std::vector<SidebarApp> apps_;
    QString selected_;
    bool searching_ = false;
    QSet<AppStatus> collapsed_{AppStatus::draft, AppStatus::unknown};
    QPushButton* overview_;
    QPushButton* searchReviews_;
    QLineEdit* search_;
    QListView* list_;
    QPushButton* banner_;
    std::optional<UpdateInfo> update_;
};

} // namespace veyra
