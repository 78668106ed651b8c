/*
 * Draws a line chart of daily values, with the scale from chartScale and the layout from
 * ChartGeometry. setData animates shown_ from the values drawn before to the new ones and rebuilds
 * the screen-reader summary. Each paint draws the grid, the date labels, the line, an optional
 * dashed threshold and the hovered day's tooltip. Once the animation has settled, line() may keep
 * the area and line as an image: a data set is cached only the second time it is seen, and the few
 * cached images are kept most recently used first. Mouse movement and the left and right keys pick
 * the hovered index.
 */
#include "ui/components/day_line_chart.h"

#include "figures/format.h"
#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/style/motion.h"
#include "ui/style/tokens.h"

#include <QHashFunctions>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace veyra {

namespace {
constexpr double topPad = style::space::s;   // room for the top grid label
constexpr double rightPad = style::space::s; // room for the last point's line cap
constexpr double tipMaxWidth = 120;

// Thin horizontal lines on a pixel row's centre stay crisp instead of smearing over two rows.
double crisp(double y) {
    return std::floor(y) + 0.5;
}
} // namespace

// Non-finite values are skipped, and the maximum never falls below 0.
ChartScale chartScale(const std::vector<double>& values, std::optional<double> threshold) {
    ChartScale s;
    double m = 0;
    for (double v : values)
        if (std::isfinite(v)) m = std::max(m, v);
    // Values far below the threshold still show the threshold line.
    if (threshold && std::isfinite(*threshold) && m < *threshold) m = *threshold;
    // Top sits 15% above the largest value, or above the threshold if that is higher, so the peak
    // never touches the edge. A peak of 200 gives top 230 and grid lines at 0, 57.5, 115, 172.5
    // and 230. Empty or all-zero data gives top 1.
    s.top = m == 0 ? 1 : 1.15 * m;
    for (int i = 0; i <= 4; ++i)
        s.grid.push_back(s.top * i / 4);
    const int n = int(values.size());
    // Gives at most about six bottom labels: 30 points give step 5 and labels at 0, 5, …, 25,
    // while up to 6 points label every day. With no points the step is clamped to 1 and no labels
    // are made.
    s.labelStep = std::clamp((n + 5) / 6, 1, 1000);
    for (int x = 0; x < n; x += s.labelStep)
        s.labelIndexes.push_back(x);
    return s;
}

ChartGeometry ChartGeometry::of(QSizeF size) {
    ChartGeometry g;
    // A widget smaller than the strips gets an empty plot rather than a negative one.
    g.plot = QRectF(leftStrip, topPad, std::max(0.0, size.width() - leftStrip - rightPad),
                    std::max(0.0, size.height() - bottomStrip - topPad));
    return g;
}

QPointF ChartGeometry::map(int i, int n, double v, double top) const {
    // A single point sits at the left edge; otherwise the points spread evenly, so 0 and n-1 land
    // on the plot's edges.
    const double x = n <= 1 ? plot.left() : plot.left() + plot.width() * i / (n - 1);
    // A top of 0 or less maps every value to the bottom.
    const double y = plot.bottom() - plot.height() * (top > 0 ? v / top : 0);
    return {x, y};
}

int ChartGeometry::indexAt(double x, int n) const {
    if (n <= 1) return 0;
    // Undoes map's x: x becomes a fractional index and is rounded. With a plot 400 wide and 5
    // points, x = left+150 gives 1.5, which rounds to 2.
    const double i = std::round((x - plot.left()) / plot.width() * (n - 1));
    return std::clamp(int(i), 0, n - 1);
}

DayLineChart::DayLineChart(QWidget* parent) : DayLineChart(DayLineChartData{}, parent) {}

DayLineChart::DayLineChart(DayLineChartData data, QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    data_.height = -1; // differs from any real data, so setData applies
    setData(std::move(data));
}

void DayLineChart::setData(DayLineChartData data) {
    // Equal data keeps the running animation and the caches; only the format is taken, since
    // operator== ignores it.
    if (data == data_) {
        data_.format = std::move(data.format);
        return;
    }
    data_ = std::move(data);
    if (!data_.format) data_.format = [](double v) { return QString::number(v, 'f', 0); };
    const size_t n = data_.points.size();
    // Each point starts from the value drawn at the same index, and new indexes start from 0, so
    // growing from 3 to 5 points animates the last two up from the baseline.
    from_.assign(n, 0.0);
    for (size_t i = 0; i < n && i < shown_.size(); ++i)
        from_[i] = shown_[i];
    shown_ = from_;
    settled_ = false;
    // A hovered index past the new end is dropped.
    if (hovered_ && *hovered_ >= int(n)) hovered_.reset();
    style::animate(this, "values", style::motion::chartMs, QEasingCurve::Linear, [this](qreal f) {
        // At f = 1, shown_ is set exactly to the data, so a settled line matches what the cache
        // keys on.
        settled_ = f >= 1.0;
        for (size_t i = 0; i < shown_.size(); ++i)
            shown_[i] = settled_ ? data_.points[i].value : from_[i] + (data_.points[i].value - from_[i]) * f;
        update();
    });
    QString value;
    if (!data_.points.empty()) {
        const DayPoint& a = data_.points.front();
        const DayPoint& b = data_.points.back();
        double low = a.value, high = a.value;
        for (const DayPoint& p : data_.points) {
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
        // Range, first and last day, lowest and highest: what the line shows at a glance.
        value = t("%1 – %2: ilk %3, son %4, en düşük %5, en yüksek %6",
                  "%1 – %2: first %3, last %4, lowest %5, highest %6")
                    .arg(fmtDate(a.day), fmtDate(b.day), data_.format(a.value), data_.format(b.value),
                         data_.format(low), data_.format(high));
    } else {
        value = t("Bu aralıkta veri yok", "No data in this range");
    }
    setAccessible(this, QAccessible::Chart, data_.title, value);
    updateGeometry();
    update();
}

QSize DayLineChart::sizeHint() const {
    return {480, int(std::ceil(std::max(0.0, data_.height)))};
}

QSize DayLineChart::minimumSizeHint() const {
    return {int(ChartGeometry::leftStrip) + 80, sizeHint().height()};
}

void DayLineChart::setHovered(std::optional<int> index) {
    if (index == hovered_) return;
    hovered_ = index;
    update();
}

void DayLineChart::mouseMoveEvent(QMouseEvent* e) {
    const int n = int(data_.points.size());
    const ChartGeometry g = ChartGeometry::of(size());
    // The hover zone is the plot widened by 6 px on each side and extended up to the widget's top,
    // so the end points stay easy to reach.
    if (n == 0 || !g.plot.adjusted(-6, -topPad, 6, 0).contains(e->position())) {
        setHovered(std::nullopt);
        return;
    }
    setHovered(g.indexAt(e->position().x(), n));
}

void DayLineChart::leaveEvent(QEvent*) {
    setHovered(std::nullopt);
}

void DayLineChart::keyPressEvent(QKeyEvent* e) {
    const int n = int(data_.points.size());
    if (n == 0 || (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right)) {
        QWidget::keyPressEvent(e);
        return;
    }
    const int step = e->key() == Qt::Key_Left ? -1 : 1;
    // The first arrow press starts from the matching end: Right picks day 0 and Left the last day.
    // Further presses stop at the ends.
    setHovered(std::clamp(hovered_ ? *hovered_ + step : (step > 0 ? 0 : n - 1), 0, n - 1));
}

ChartScale DayLineChart::scale() const {
    std::vector<double> values;
    values.reserve(data_.points.size());
    for (const DayPoint& d : data_.points)
        values.push_back(d.value);
    return chartScale(values, data_.threshold);
}

void DayLineChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int n = int(data_.points.size());
    if (n == 0) {
        p.setFont(style::font(style::type::body));
        p.setPen(style::color::muted);
        p.drawText(rect(), Qt::AlignCenter, t("Bu aralıkta veri yok", "No data in this range"));
        return;
    }
    const ChartScale s = scale();
    const ChartGeometry g = ChartGeometry::of(size());

    // Grid and left labels.
    const QFont axis = style::figureFont(style::type::axis);
    const QFontMetricsF afm(axis);
    p.setFont(axis);
    for (double v : s.grid) {
        const double y = crisp(g.map(0, n, v, s.top).y());
        p.setPen(QPen(style::color::border, 0.6));
        p.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
        p.setPen(style::color::muted);
        // Labels are elided to fit the 56 px left of the plot and are right-aligned on their grid
        // line.
        const QString label = afm.elidedText(data_.format(v), Qt::ElideRight, ChartGeometry::leftStrip - 8);
        p.drawText(QRectF(0, y - afm.height() / 2, ChartGeometry::leftStrip - 8, afm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // Bottom labels.
    p.setPen(style::color::muted);
    for (int i : s.labelIndexes) {
        const QPointF at = g.map(i, n, 0, s.top);
        const QString label = fmtDate(data_.points[size_t(i)].day);
        const double w = afm.horizontalAdvance(label) + 4;
        double x = at.x() - w / 2;
        // Keeps each date label inside the widget: the first and last labels are shifted inward
        // rather than cut off.
        x = std::clamp(x, 0.0, std::max(0.0, width() - w));
        p.drawText(QRectF(x, g.plot.bottom() + 6, w, ChartGeometry::bottomStrip - 6),
                   Qt::AlignHCenter | Qt::AlignTop, label);
    }
    // Only a settled line can come from line(); during the animation shown_ changes every frame,
    // so it is painted directly.
    const QImage* kept = settled_ ? line(s, g, p.paintEngine()->paintDevice()->devicePixelRatio()) : nullptr;
    if (kept)
        p.drawImage(QPointF(0, 0), *kept);
    else
        paintLine(p, s, g);
    // Drawn after the line, so the dashed threshold sits on top of it.
    if (data_.threshold && std::isfinite(*data_.threshold)) {
        QPen dash(style::color::alpha(style::color::bad, 0.7), 1);
        dash.setDashPattern({6, 4});
        p.setPen(dash);
        const double y = crisp(g.map(0, n, *data_.threshold, s.top).y());
        p.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
    }
    // Tooltip of the hovered day.
    if (hovered_ && *hovered_ < n) {
        const int i = *hovered_;
        const QPointF pt = g.map(i, n, shown_[size_t(i)], s.top);
        p.setPen(QPen(style::color::alpha(style::color::muted, 0.5), 1));
        p.drawLine(QPointF(pt.x(), g.plot.top()), QPointF(pt.x(), g.plot.bottom()));
        p.setPen(Qt::NoPen);
        p.setBrush(data_.color);
        p.drawEllipse(pt, 3.5, 3.5);

        const QFont tf = style::figureFont(style::type::small);
        const QFontMetricsF tfm(tf);
        const double inner = tipMaxWidth - 16;
        const QString l1 = tfm.elidedText(fmtDate(data_.points[size_t(i)].day), Qt::ElideRight, inner);
        const QString l2 = tfm.elidedText(data_.format(data_.points[size_t(i)].value), Qt::ElideRight, inner);
        // The width fits the wider of the two lines plus 16 px of padding, capped at 120.
        const double w =
            std::min(tipMaxWidth, std::max(tfm.horizontalAdvance(l1), tfm.horizontalAdvance(l2)) + 16);
        const double h = tfm.height() * 2 + 10;
        double x = std::clamp(pt.x() - w / 2, 0.0, std::max(0.0, width() - w));
        double y = pt.y() - h - 10;
        // The tooltip goes 10 px above the point, or 10 px below it when there is no room above.
        if (y < 0) y = pt.y() + 10;
        const QRectF box(x, y, w, h);
        p.setBrush(style::color::raised);
        p.setPen(QPen(style::color::border, 1));
        p.drawRoundedRect(box, style::radius::row, style::radius::row);
        p.setFont(tf);
        p.setPen(style::color::text);
        p.drawText(QRectF(x, y + 5, w, tfm.height()), Qt::AlignCenter, l1);
        p.drawText(QRectF(x, y + 5 + tfm.height(), w, tfm.height()), Qt::AlignCenter, l2);
    }
}

// The settled line of the data at this size, kept for a few data sets once it is drawn a second
// time: most are never shown again, and the window's first frame keeps nothing. None when this
// drawing is not kept.
const QImage* DayLineChart::line(const ChartScale& s, const ChartGeometry& g, qreal ratio) {
    const auto same = [&](const Drawn& d) { return d.size == size() && d.ratio == ratio && d.data == data_; };
    if (const auto it = std::find_if(drawn_.begin(), drawn_.end(), same); it != drawn_.end()) {
        // A hit moves to the front, which keeps drawn_ in most-recently-used order.
        std::rotate(drawn_.begin(), it, it + 1);
        return &drawn_.front().image;
    }
    // The fingerprint hashes the size, ratio, colour, height and every point's day and value.
    size_t print = qHashMulti(0, size().width(), size().height(), ratio, data_.color.rgba(), data_.height);
    for (const DayPoint& d : data_.points)
        print = qHashMulti(print, d.day.microsSinceEpoch(), d.value);
    // The first sighting only records the fingerprint (the last 8 are kept) and returns none, so a
    // data set shown once is never turned into an image.
    if (std::find(seen_.begin(), seen_.end(), print) == seen_.end()) {
        seen_.insert(seen_.begin(), print);
        if (seen_.size() > keptPrints) seen_.pop_back();
        return nullptr;
    }
    // The image is sized in device pixels, ratio times the widget size, so it stays sharp on
    // high-density screens.
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintLine(p, s, g);
    }
    // Data drawn at another size will not come back at it.
    std::erase_if(drawn_, [&](const Drawn& d) { return d.size != size() || d.ratio != ratio; });
    // At most three drawings are kept; the least recently used one, at the back, makes room.
    if (drawn_.size() >= keptDrawings) drawn_.pop_back();
    drawn_.insert(drawn_.begin(), Drawn{data_, size(), ratio, std::move(image)});
    return &drawn_.front().image;
}

// The area under the shown values and the line over it.
void DayLineChart::paintLine(QPainter& p, const ChartScale& s, const ChartGeometry& g) const {
    // Uses the animated values, so during a transition this draws the in-between line.
    const int n = int(shown_.size());
    QPainterPath line;
    for (int i = 0; i < n; ++i) {
        const QPointF pt = g.map(i, n, shown_[size_t(i)], s.top);
        if (i == 0)
            line.moveTo(pt);
        else
            line.lineTo(pt);
    }
    // An area needs at least two points; it is closed along the baseline from the last point back
    // to the first.
    if (n > 1) {
        QPainterPath area = line;
        area.lineTo(g.map(n - 1, n, 0, s.top));
        area.lineTo(g.map(0, n, 0, s.top));
        area.closeSubpath();
        // The top edge lies under the line: an aliased fill looks the same and costs a third.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillPath(area, style::color::alpha(data_.color, 0.12));
        p.setRenderHint(QPainter::Antialiasing, true);
    }
    p.setPen(QPen(data_.color, 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin)); // round joins cost more
    p.setBrush(Qt::NoBrush);
    if (n > 1)
        p.drawPath(line);
    else
        p.drawPoint(line.pointAtPercent(0)); // one day: a dot where the line would start
}

} // namespace veyra
