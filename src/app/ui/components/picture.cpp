#include "ui/components/picture.h"

#include "ui/components/image_loader.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

namespace veyra {

namespace {

// Addresses asked for and not in memory: on their way, or failed. One that arrived is
// dropped again, so it is asked for anew once the memory cache lets it go.
QSet<QString> asked;
const ImageLoader* askedOf = nullptr;

QCoro::Task<> fetch(QString url, QSize pixels, QString key, QPointer<QWidget> view) {
    QPointer<ImageLoader> loader = &ImageLoader::instance();
    auto loading = loader->load(url, pixels);
    co_await loading;
    // Asked again only once the memory cache has let it go: a picture the cache does not take
    // must not be read again at every repaint.
    if (loader && askedOf == loader && loader->cached(url, pixels)) asked.remove(key);
    if (view) view->update();
}

} // namespace

QImage pictureFor(const QString& url, QSize pixels, QWidget* view) {
    if (url.isEmpty()) return {};
    ImageLoader& loader = ImageLoader::instance();
    if (std::optional<QImage> image = loader.cached(url, pixels)) return *image;
    // One request per address, size and loader; a failed one stays the placeholder.
    if (askedOf != &loader) {
        asked.clear();
        askedOf = &loader;
    }
    const QString key = QStringLiteral("%1x%2 ").arg(pixels.width()).arg(pixels.height()) + url;
    if (!asked.contains(key)) {
        asked.insert(key);
        fetch(url, pixels, key, view);
    }
    return {};
}

} // namespace veyra
