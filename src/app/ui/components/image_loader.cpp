#include "ui/components/image_loader.h"

#include "data/http/network_client.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra {

namespace {

ImageLoader* installed = nullptr;

// Decodes only what is an image within the size limit; anything else is a null image.
QImage decode(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > ImageLoader::maxBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A tiny file may claim a huge picture: refuse before allocating it.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 16LL * 1024 * 1024) return {};
    return reader.read();
}

QImage readDisk(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > ImageLoader::maxBytes) return {};
    return decode(f.readAll());
}

void writeDisk(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) f.commit();
}

} // namespace

ImageLoader::ImageLoader(std::shared_ptr<HttpClient> client, QString cacheDir, QObject* parent)
    : QObject(parent), client_(std::move(client)), cacheDir_(std::move(cacheDir)) {
    if (!client_) client_ = std::make_shared<NetworkClient>();
    if (cacheDir_.isEmpty())
        cacheDir_ =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

ImageLoader::~ImageLoader() {
    if (installed == this) installed = nullptr;
}

ImageLoader& ImageLoader::instance() {
    if (installed) return *installed;
    static auto* made = new ImageLoader(nullptr, QString(), qApp);
    return *made;
}

void ImageLoader::setInstance(ImageLoader* loader) {
    installed = loader;
}

std::optional<QImage> ImageLoader::cached(const QString& url) const {
    const auto it = memory_.constFind(url);
    if (it == memory_.constEnd()) return std::nullopt;
    return *it;
}

QString ImageLoader::diskPath(const QString& url) const {
    const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return cacheDir_ + QLatin1Char('/') + QString::fromLatin1(key);
}

void ImageLoader::finish() {
    if (--pending_ == 0) Q_EMIT idle();
}

QCoro::Task<QImage> ImageLoader::loadCached(QString url) {
    if (auto hit = cached(url)) co_return *hit;
    ++pending_;
    QPointer<ImageLoader> self(this);
    auto reading = QtConcurrent::run(readDisk, diskPath(url));
    QImage image = co_await reading;
    if (!self) co_return image;
    if (!image.isNull()) memory_.insert(url, image);
    finish();
    co_return image;
}

QCoro::Task<QImage> ImageLoader::load(QString url) {
    auto fromDisk = loadCached(url);
    QImage image = co_await fromDisk;
    if (!image.isNull() || !network_) co_return image;
    ++pending_;
    auto fetching = fetch(url);
    image = co_await fetching;
    finish();
    co_return image;
}

void ImageLoader::wake(std::vector<std::coroutine_handle<>>& list) {
    for (std::coroutine_handle<> h : std::exchange(list, {}))
        QMetaObject::invokeMethod(
            this, [h] { h.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<QImage> ImageLoader::fetch(QString url) {
    // One download per address: later callers wait for the first and take its result.
    if (auto waiting = inFlight_.find(url); waiting != inFlight_.end()) {
        co_await Wait{this, &*waiting};
        co_return cached(url).value_or(QImage());
    }
    if (auto hit = cached(url)) co_return *hit;
    inFlight_.insert(url, {});
    while (running_ >= maxParallel)
        co_await Wait{this, &slotWaiters_};
    ++running_;
    QPointer<ImageLoader> self(this);
    QByteArray bytes;
    try {
        HttpRequest request;
        request.url = QUrl(url);
        auto sending = client_->send(request);
        HttpResponse response = co_await sending;
        if (response.ok() && response.body.size() <= maxBytes) bytes = std::move(response.body);
    } catch (const std::exception&) {
        // Offline or refused: the placeholder stays.
    }
    if (!self) co_return QImage();
    QImage image = decode(bytes);
    if (!image.isNull()) {
        // Memory and disk both hold only pictures that decoded.
        memory_.insert(url, image);
        auto writing = QtConcurrent::run(writeDisk, diskPath(url), bytes);
        co_await writing;
        if (!self) co_return image;
    }
    --running_;
    if (!slotWaiters_.empty()) {
        // One freed slot: the next waiter in line takes it.
        const std::coroutine_handle<> next = slotWaiters_.front();
        slotWaiters_.erase(slotWaiters_.begin());
        QMetaObject::invokeMethod(
            this, [next] { next.resume(); }, Qt::QueuedConnection);
    }
    auto waiters = inFlight_.take(url);
    wake(waiters);
    Q_EMIT loaded(url);
    co_return image;
}

} // namespace veyra
