#pragma once

#include "ui/components/drawn_text.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace veyra {

struct KpiData {
    QString label;
    QString value;                    // already formatted
    std::optional<double> change;     // a fraction of 1
    std::optional<QColor> valueColor; // default: main text
    std::optional<QString> note;

    bool operator==(const KpiData&) const = default;
};

// The last line of a KPI: the change against the previous period when it is a finite number,
// else the note (a single space without one).
struct KpiFoot {
    QString text;
    QColor color;
    bool operator==(const KpiFoot&) const = default;
};
KpiFoot kpiFoot(const KpiData& data);
// The change as a screen reader says it ("down 13.3% against the previous period"), else the note.
QString kpiSpokenFoot(const KpiData& data);

// A headline figure on a card: label, value in large tabular figures, change or note.
class Kpi : public QWidget, public DrawsTexts {
    Q_OBJECT
public:
    explicit Kpi(QWidget* parent = nullptr);
    explicit Kpi(KpiData data, QWidget* parent = nullptr);
    void setData(const KpiData& data);
    const KpiData& data() const { return data_; }

    QSize sizeHint() const override;
    // As wide as its widest line: a figure is never cut.
    QSize minimumSizeHint() const override;
    std::vector<DrawnText> drawnTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        DrawnText text;
        QColor ink;
    };
    std::vector<Line> lines() const;
    KpiData data_;
    // Layouts ask many times a frame; measuring the lines means shaping their text.
    mutable std::optional<QSize> least_;
};

} // namespace veyra
