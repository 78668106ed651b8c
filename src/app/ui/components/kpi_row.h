#pragma once

#include "ui/components/kpi.h"

#include <QWidget>
#include <vector>

namespace veyra {

// Headline figures of equal width side by side while every one fits, else in two rows (or one
// column): a figure is never squeezed below its text.
class KpiRow : public QWidget {
    Q_OBJECT
public:
    explicit KpiRow(QWidget* parent = nullptr);
    // Makes as many figures as `data` holds the first time, then hands them new values.
    void setData(const std::vector<KpiData>& data);
    const std::vector<Kpi*>& kpis() const { return kpis_; }
    int columns() const { return columns_; }
    // The columns that fit `width` for figures at least `least` wide, out of n, n/2 (n even) or 1.
    static int columnsFor(int width, int least, int count, int gap);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    int least() const;
    int tallest() const;

    std::vector<Kpi*> kpis_;
    int columns_ = 0;
};

} // namespace veyra
