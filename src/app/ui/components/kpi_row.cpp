#include "ui/components/kpi_row.h"

#include "ui/style/tokens.h"

namespace veyra {

namespace {
constexpr int gap = style::space::tile;
}

KpiRow::KpiRow(QWidget* parent) : QWidget(parent) {
    // Placed by hand, not by a layout: a layout's height would hide this one's height for width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void KpiRow::setData(const std::vector<KpiData>& data) {
    if (kpis_.size() != data.size()) {
        for (Kpi* k : kpis_)
            delete k;
        kpis_.clear();
        for (size_t i = 0; i < data.size(); ++i) {
            kpis_.push_back(new Kpi(this));
            kpis_.back()->show();
        }
    }
    for (size_t i = 0; i < data.size(); ++i)
        kpis_[i]->setData(data[i]);
    place();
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

int KpiRow::tallest() const {
    int h = 0;
    for (const Kpi* k : kpis_)
        h = std::max(h, k->sizeHint().height());
    return h;
}

int KpiRow::heightForWidth(int width) const {
    const int count = int(kpis_.size());
    if (count == 0) return 0;
    const int columns = columnsFor(width, least(), count, gap);
    const int rows = (count + columns - 1) / columns;
    return rows * tallest() + (rows - 1) * gap;
}

QSize KpiRow::sizeHint() const {
    const int count = int(kpis_.size());
    const int width = count * least() + std::max(0, count - 1) * gap;
    return {width, heightForWidth(width)};
}

QSize KpiRow::minimumSizeHint() const {
    // One column is always possible: the row asks only for its widest figure.
    return {least(), heightForWidth(std::max(width(), least()))};
}

void KpiRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void KpiRow::place() {
    const int count = int(kpis_.size());
    if (count == 0) return;
    const int columns = columnsFor(width(), least(), count, gap);
    const int w = (width() - (columns - 1) * gap) / columns, h = tallest();
    for (int i = 0; i < count; ++i)
        kpis_[size_t(i)]->setGeometry((i % columns) * (w + gap), (i / columns) * (h + gap), w, h);
    if (columns != columns_) {
        columns_ = columns;
        updateGeometry(); // the height for this width changed
    }
}

} // namespace veyra
