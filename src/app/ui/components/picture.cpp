#include "ui/components/picture.h"

#include "ui/components/image_loader.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

namespace veyra {

namespace {

QCoro::Task<> fetch(QString url, QPointer<QWidget> view) {
    auto loading = ImageLoader::instance().load(url);
    co_await loading;
    if (view) view->update();
}

} // namespace

QImage pictureFor(const QString& url, QWidget* view) {
    if (url.isEmpty()) return {};
    ImageLoader& loader = ImageLoader::instance();
    if (std::optional<QImage> image = loader.cached(url)) return *image;
    // One request per address and loader; a failed one stays the placeholder.
    static QSet<QString> asked;
    static const ImageLoader* askedOf = nullptr;
    if (askedOf != &loader) {
        asked.clear();
        askedOf = &loader;
    }
    if (!asked.contains(url)) {
        asked.insert(url);
        fetch(url, view);
    }
    return {};
}

} // namespace veyra
