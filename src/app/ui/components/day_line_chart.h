#pragma once

#include "data/model/date_time.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace veyra {

struct DayPoint {
    DateTime day;
    double value = 0;
    bool operator==(const DayPoint& o) const { return day == o.day && value == o.value; }
};

struct DayLineChartData {
    std::vector<DayPoint> points;          // oldest first
    std::function<QString(double)> format; // value → text (axis labels, tooltip)
    QColor color;
    std::optional<double> threshold;
    double height = 220;
    QString title; // read by screen readers; not drawn

    // `format` is not compared: a new language rebuilds the views anyway.
    bool operator==(const DayLineChartData& o) const {
        return points == o.points && color == o.color && threshold == o.threshold && height == o.height &&
               title == o.title;
    }
};

// The chart's scale, decided from the values alone.
struct ChartScale {
    double top = 1;                // the y axis runs from 0 to top
    std::vector<double> grid;      // grid line and label values: 0, top/4, ..., top
    int labelStep = 1;             // k: bottom labels at indexes divisible by k
    std::vector<int> labelIndexes; // the indexes that get a bottom label
    bool operator==(const ChartScale&) const = default;
};
ChartScale chartScale(const std::vector<double>& values, std::optional<double> threshold);

// Where the scale is drawn in a widget of `size`: the plot area right of the 64-wide label strip
// and above the 22-high date strip.
struct ChartGeometry {
    QRectF plot;
    static constexpr double leftStrip = 64;
    static constexpr double bottomStrip = 22;
    static ChartGeometry of(QSizeF size);
    // Point i of n with value v, on a scale with top `top`.
    QPointF map(int i, int n, double v, double top) const;
    // The index nearest to a widget x (rounded), clamped to 0..n-1.
    int indexAt(double x, int n) const;
};

// A line chart of one value per day, evenly spaced by index.
class DayLineChart : public QWidget {
    Q_OBJECT
public:
    explicit DayLineChart(QWidget* parent = nullptr);
    explicit DayLineChart(DayLineChartData data, QWidget* parent = nullptr);
    // A different data set animates from the drawn values (150 ms, linear).
    void setData(DayLineChartData data);
    const DayLineChartData& data() const { return data_; }
    // The hovered index, if any (also set by keyboard arrows).
    std::optional<int> hovered() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setHovered(std::optional<int> index);
    ChartScale scale() const;
    void paintLine(QPainter& p, const ChartScale& s, const ChartGeometry& g) const;
    // At the ratio of the device painted on.
    const QImage* line(const ChartScale& s, const ChartGeometry& g, qreal ratio);

    // A settled chart's area and line. Switching back to a range draws the same data again,
    // and a long line costs milliseconds to stroke.
    struct Drawn {
        DayLineChartData data;
        QSize size;
        qreal ratio = 1;
        QImage image;
    };
    static constexpr size_t keptDrawings = 3, keptPrints = 8;

    DayLineChartData data_;
    std::vector<double> from_;  // values drawn when the transition started
    std::vector<double> shown_; // values drawn now
    bool settled_ = false;      // shown_ holds the data's values
    std::vector<Drawn> drawn_;  // most recently used first
    std::vector<size_t> seen_;  // fingerprints of the last drawings painted straight
    std::optional<int> hovered_;
};

} // namespace veyra
