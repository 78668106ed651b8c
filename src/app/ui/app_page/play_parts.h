#pragma once

#include "data/model/models.h"
#include "ui/components/day_line_chart.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;

namespace veyra {
class Metrics;
class Stars;
} // namespace veyra

namespace veyra::app_page {

// The rating the store shows, beside the review average: two decimals, stars and its day.
// Hidden while there is none.
class StoreRatingBlock : public QWidget {
    Q_OBJECT
public:
    explicit StoreRatingBlock(QWidget* parent = nullptr);
    void setData(const std::optional<StoreRating>& rating);
    QString averageText() const;
    QString captionText() const;

private:
    QLabel* average_;
    Stars* stars_;
    QLabel* caption_;
};

// The store rating in the countries with the most rated days of the latest reported month:
// "Türkiye 4,21". Hidden while there is none.
class CountryRatingsBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int shown = 4;

    explicit CountryRatingsBlock(QWidget* parent = nullptr);
    void setData(const List<CountryRating>& countries);
    // "Türkiye 4,21" per row shown, for tests and the accessibility tree.
    QStringList lines() const;

private:
    QLabel* title_;
    std::vector<QLabel*> names_;
    std::vector<QLabel*> averages_;
};

// The daily average ratings of the range, oldest first.
std::vector<DayPoint> ratingPoints(const AppData& app, DateTime from);

// The stability tab's table of the newest versions' rates over the range, or null when there
// are none in it.
QWidget* versionRatesPanel(const AppData& app, const Metrics& metrics);

// "TOP ERRORS (18 Sep – 17 Dec)": the span the issues were searched over.
QString topErrorsTitle(const AppData& app, DateTime fetchedAt);

} // namespace veyra::app_page
