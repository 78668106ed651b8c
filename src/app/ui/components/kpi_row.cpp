#include "ui/components/kpi_row.h"

#include "ui/style/tokens.h"

#include <QGridLayout>

namespace veyra {

KpiRow::KpiRow(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(style::space::tile);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KpiRow::setData(const std::vector<KpiData>& data) {
    if (kpis_.size() != data.size()) {
        for (Kpi* k : kpis_)
            delete k;
        kpis_.clear();
        for (size_t i = 0; i < data.size(); ++i)
            kpis_.push_back(new Kpi(this));
        columns_ = 0;
    }
    for (size_t i = 0; i < data.size(); ++i)
        kpis_[i]->setData(data[i]);
    place(columnsFor(width(), least(), int(kpis_.size()), grid_->horizontalSpacing()));
}

int KpiRow::columnsFor(int width, int least, int count, int gap) {
    auto fits = [&](int columns) { return columns * least + (columns - 1) * gap <= width; };
    if (count <= 1 || fits(count)) return std::max(count, 1);
    if (count % 2 == 0 && fits(count / 2)) return count / 2;
    return 1;
}

int KpiRow::least() const {
    int w = 0;
    for (const Kpi* k : kpis_)
        w = std::max(w, k->minimumSizeHint().width());
    return w;
}

QSize KpiRow::minimumSizeHint() const {
    // One column is always possible: the row asks only for its widest figure.
    int h = 0;
    for (const Kpi* k : kpis_)
        h += k->minimumSizeHint().height() + grid_->verticalSpacing();
    return {least(), std::max(0, h - grid_->verticalSpacing())};
}

void KpiRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(columnsFor(width(), least(), int(kpis_.size()), grid_->horizontalSpacing()));
}

void KpiRow::place(int columns) {
    if (columns == columns_) return;
    columns_ = columns;
    for (Kpi* k : kpis_)
        grid_->removeWidget(k);
    for (int c = 0; c < grid_->columnCount(); ++c)
        grid_->setColumnStretch(c, 0);
    for (int i = 0; i < int(kpis_.size()); ++i)
        grid_->addWidget(kpis_[size_t(i)], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        grid_->setColumnStretch(c, 1);
}

} // namespace veyra
