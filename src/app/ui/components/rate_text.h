#pragma once

#include "data/refresh/alerts.h" // crashThreshold, anrThreshold: Play's bad-behaviour thresholds

#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>

namespace veyra {

// Absent muted; at or above the threshold red; from 70 % of it amber; else green.
QColor rateColor(std::optional<double> rate, double threshold);

// How a rate stands against Play's threshold, in words (what the colour says).
QString rateWords(std::optional<double> rate, double threshold);
// The rate and its standing, for a screen reader: "1.20%, above Play's threshold".
QString spokenRate(std::optional<double> rate, double threshold);

struct RateTextData {
    std::optional<double> rate; // a fraction of 1
    double threshold = crashThreshold;
    std::optional<QFont> style; // the font to start from; semi-bold tabular figures on top
    bool operator==(const RateTextData&) const = default;
};

// A rate as a percentage with two decimals, coloured against its threshold.
class RateText : public QWidget {
    Q_OBJECT
public:
    explicit RateText(RateTextData data = {}, QWidget* parent = nullptr);
    void setData(const RateTextData& data);
    const RateTextData& data() const { return data_; }
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_() const;
    RateTextData data_;
};

} // namespace veyra
