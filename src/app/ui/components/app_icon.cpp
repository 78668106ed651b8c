/*
 * Shows an app's store icon as a widget. setData stores what to show, raises a generation counter
 * and drops the old picture. load then either takes the image straight from the loader's cache or
 * starts a coroutine that awaits it. The coroutine holds only a guarded pointer, and its callback
 * ignores any answer whose generation no longer matches, so a slow load for older data never
 * replaces newer data. paintEvent draws nothing while a load is pending and otherwise defers to
 * the static paint, which delegates call too.
 */
#include "ui/components/app_icon.h"

#include "figures/format.h"
#include "ui/components/accessible.h"
#include "ui/components/image_loader.h"
#include "ui/style/tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <cmath>

namespace veyra {

namespace {

// The QPointer turns null if the widget is deleted during the await, so done is only called on a
// live widget.
QCoro::Task<> loadInto(QPointer<AppIcon> icon, quint64 generation, QString url, QSize pixels,
                       std::function<void(AppIcon*, quint64, QImage)> done) {
    auto loading = ImageLoader::instance().load(url, pixels);
    QImage image = co_await loading;
    if (icon) done(icon, generation, std::move(image));
}

} // namespace

AppIconData AppIconData::of(const AppData& app, double size) {
    AppIconData d;
    if (app.iconUrl) d.iconUrl = app.iconUrl->toQString();
    d.title = app.app.title.toQString();
    d.size = size;
    return d;
}

QString placeholderLetter(const QString& title) {
    if (title.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    const qsizetype end = finder.toNextBoundary();
    // Cuts at the first grapheme boundary so a character made of several code units stays whole;
    // with no boundary past 0 the whole title is used.
    return title.left(end > 0 ? end : title.size()).toUpper();
}

QString appIconAddress(const QString& iconUrl, double size) {
    // Asks for twice the logical size, rounded: 44 gives "s88" and 22.5 gives "s45".
    return sizedImage(iconUrl, QStringLiteral("s%1").arg(qRound(size * 2)));
}

QSize appIconPixels(double size) {
    // Uses the same doubling as the address, but never goes below one pixel: a size of 0 or less
    // still gives 1×1.
    const int side = std::max(1, qRound(size * 2));
    return {side, side};
}

AppIcon::AppIcon(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A size of -1 makes the default AppIconData differ from data_, so the setData below does not
    // return early.
    data_.size = -1;
    setData(AppIconData{});
}

AppIcon::AppIcon(const AppData& app, double size, QWidget* parent) : AppIcon(parent) {
    setData(app, size);
}

AppIcon::Shows AppIcon::shows() const {
    if (!image_.isNull()) return Shows::picture;
    // A failed load falls back to the placeholder, and with no address there is nothing to wait
    // for.
    if (data_.iconUrl && !failed_) return Shows::waiting;
    return Shows::placeholder;
}

void AppIcon::setData(const AppIconData& data) {
    if (data == data_) return;
    data_ = data;
    setAccessible(this, QAccessible::Graphic, data_.title);
    // Any load still in flight for the previous data now carries a stale generation.
    ++generation_;
    image_ = QImage();
    failed_ = false;
    updateGeometry();
    update();
    load();
}

void AppIcon::load() {
    if (!data_.iconUrl) return;
    const QString url = appIconAddress(*data_.iconUrl, data_.size);
    const QSize pixels = appIconPixels(data_.size);
    if (auto hit = ImageLoader::instance().cached(url, pixels)) {
        image_ = *hit;
        return;
    }
    loadInto(this, generation_, url, pixels, [](AppIcon* icon, quint64 generation, QImage image) {
        // An answer for older data is dropped.
        if (generation != icon->generation_) return;
        // A null answer marks the load as failed, so shows() gives the placeholder instead of
        // waiting forever.
        icon->failed_ = image.isNull();
        icon->image_ = std::move(image);
        icon->update();
    });
}

QSize AppIcon::sizeHint() const {
    // Rounds a fractional size up and treats a negative one, such as the constructor's -1, as 0.
    const int s = int(std::ceil(std::max(0.0, data_.size)));
    return {s, s};
}

void AppIcon::paint(QPainter& painter, const QRectF& rect, const QString& title, const QImage& image) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = std::min(rect.width(), rect.height());
    // The corner radius is 22% of the shorter side: a 44-pixel icon gets about 9.7.
    const double r = 0.22 * side;
    QPainterPath clip;
    clip.addRoundedRect(rect, r, r);
    if (!image.isNull()) {
        painter.setClipPath(clip);
        painter.drawImage(rect, image);
    } else {
        painter.fillPath(clip, style::color::raised);
        const QString letter = placeholderLetter(title);
        if (!letter.isEmpty()) {
            QFont f = style::font(1, QFont::Bold);
            // The letter is 45% of the side and at least one pixel high: 44 gives 20.
            f.setPixelSize(std::max(1, qRound(0.45 * side)));
            painter.setFont(f);
            painter.setPen(style::color::muted);
            painter.drawText(rect, Qt::AlignCenter, letter);
        }
    }
    painter.restore();
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double s = data_.size;
    // Centres the size×size square in whatever size the layout gave the widget.
    const QRectF r((width() - s) / 2, (height() - s) / 2, s, s);
    // While the picture is on its way the square stays empty, so it does not flash a letter.
    if (shows() == Shows::waiting) return;
    paint(p, r, data_.title, image_);
}

} // namespace veyra
