#pragma once

#include "data/history/history_store.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <array>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veyra {

class Controller;

namespace search {

// The found reviews, newest first, with the words to mark in each.
class ResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setResults(std::vector<FoundReview> results, std::vector<QString> terms,
                    QHash<QString, QString> titles);
    const FoundReview& result(int row) const { return results_[std::size_t(row)]; }
    const std::vector<QString>& terms() const { return terms_; }
    QString title(const FoundReview& f) const {
        return titles_.value(f.appId.toQString(), f.appId.toQString());
    }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FoundReview> results_;
    std::vector<QString> terms_;
    QHash<QString, QString> titles_;
};

// Paints a found review as a review card whose matching words are marked; the text is laid
// out as plain text, the marks painted under it.
class ResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ResultDelegate(QListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListView* view_;
};

// What the search page's controls are set to, kept through a rebuild of the window.
struct SearchForm {
    QString text;
    std::array<bool, 5> stars{}; // index 0 is one star
    int store = 0;
    QString appId; // empty: every app
    int answered = 0;
    int period = 0;
};

// Search over every kept review of every app: results as the user types, filters for stars,
// store, app, answered and period. Opening a result asks for that app's reviews at it.
class SearchPage : public QWidget {
    Q_OBJECT
public:
    explicit SearchPage(Controller* controller, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    ResultsModel* results() const { return model_; }
    // The search as the controls set it now.
    ReviewSearch query() const;
    SearchForm form() const;
    // Sets every control, then searches once. Call after setApps, which the app choice needs.
    void setForm(const SearchForm& form);
    // Apps to pick from, by id with their titles.
    void setApps(const std::vector<std::pair<QString, QString>>& apps);

Q_SIGNALS:
    void openReview(const QString& appId, const QString& reviewId, qint64 atMicros);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void search();
    void placeFilters();
    QCoro::Task<> searchLater(quint64 asked, ReviewSearch query);

    Controller* controller_;
    QLineEdit* field_;
    std::array<QPushButton*, 5> stars_{};
    QComboBox* store_;
    QComboBox* app_;
    QComboBox* answered_;
    QComboBox* period_;
    QBoxLayout* filters_;
    QBoxLayout* chipRow_;
    QBoxLayout* boxRow_;
    QLabel* status_;
    QListView* list_;
    ResultsModel* model_;
    QHash<QString, QString> titles_;
    quint64 asked_ = 0;
};

} // namespace search
} // namespace veyra
