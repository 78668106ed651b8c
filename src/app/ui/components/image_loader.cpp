#include "ui/components/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

ImageLoader* installed = nullptr;

// What a picture of `size` becomes to cover `shown`: scaled down keeping its proportions,
// never up.
QSize coverSize(QSize size, QSize shown) {
    if (size.isEmpty()) return size;
    const double scale =
        std::max(double(shown.width()) / size.width(), double(shown.height()) / size.height());
    if (scale >= 1) return size;
    // Up to the next pixel, but not for the rounding error of an exact fit.
    const auto side = [scale](int n) { return std::max(1, int(std::ceil(n * scale - 1e-6))); };
    return {side(size.width()), side(size.height())};
}

// Runs on a worker. Decodes only what is an image within the size limit, scaled to cover
// `shown`; anything else is a null image.
QImage decode(const QByteArray& bytes, QSize shown) noexcept {
    try {
        if (bytes.isEmpty() || bytes.size() > ImageLoader::maxBytes) return {};
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        // A tiny file may claim a huge picture: refuse before allocating it.
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() > 16LL * 1024 * 1024) return {};
        // Readers that can (JPEG) decode straight at the smaller size.
        if (size.isValid() && coverSize(size, shown) != size) reader.setScaledSize(coverSize(size, shown));
        QImage image = reader.read();
        if (image.isNull()) return {};
        if (const QSize target = coverSize(image.size(), shown); target != image.size())
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } catch (...) {
        return {};
    }
}

QImage readDisk(const QString& path, QSize shown) noexcept {
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > ImageLoader::maxBytes) return {};
        return decode(f.readAll(), shown);
    } catch (...) {
        return {};
    }
}

void writeDisk(const QString& path, const QByteArray& bytes) noexcept {
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) f.commit();
    } catch (...) {
        // Only the next start is slower.
    }
}

// Resumes a download the moment its reply finishes, also inside abort(): a loader that goes
// away answers every caller before it is gone.
struct Finished {
    QNetworkReply* reply;
    bool await_ready() const noexcept { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h) {
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [h] { h.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

QString memoryKey(const QString& url, QSize shown) {
    return QStringLiteral("%1x%2 ").arg(shown.width()).arg(shown.height()) + url;
}

} // namespace

ImageLoader::ImageLoader(QString cacheDir, QObject* parent)
    : QObject(parent), cacheDir_(std::move(cacheDir)), manager_(new QNetworkAccessManager(this)) {
    if (cacheDir_.isEmpty())
        cacheDir_ =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
    // A plain picture download: no credentials, never from https to http.
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Two decodes at a time: a full-size picture is large until it is scaled.
    decoders_.setMaxThreadCount(2);
    memory_.setMaxCost(limits_.memoryBytes);
}

ImageLoader::~ImageLoader() {
    if (installed == this) installed = nullptr;
    // Every waiting caller gets its answer now, a null image for what did not arrive.
    closing_ = true;
    const auto downloads = downloads_;
    for (const QPointer<QNetworkReply>& reply : downloads)
        if (reply) reply->abort();
    wake(slotWaiters_);
    for (auto& waiters : inFlight_)
        wake(waiters);
    decoders_.waitForDone();
}

ImageLoader& ImageLoader::instance() {
    if (installed) return *installed;
    static auto* made = new ImageLoader(QString(), qApp);
    return *made;
}

void ImageLoader::setInstance(ImageLoader* loader) {
    installed = loader;
}

void ImageLoader::setLimits(const Limits& limits) {
    limits_ = limits;
    memory_.setMaxCost(limits_.memoryBytes);
}

std::optional<QImage> ImageLoader::cached(const QString& url, QSize shown) const {
    if (const QImage* hit = memory_.object(memoryKey(url, shown))) return *hit;
    return std::nullopt;
}

void ImageLoader::remember(const QString& key, const QImage& image) {
    // Over the whole budget it is only not kept.
    memory_.insert(key, new QImage(image), std::max<qsizetype>(image.sizeInBytes(), 1));
}

QString ImageLoader::diskPath(const QString& url) const {
    const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return cacheDir_ + QLatin1Char('/') + QString::fromLatin1(key);
}

void ImageLoader::finish() {
    if (--pending_ == 0) Q_EMIT idle();
}

QCoro::Task<QImage> ImageLoader::loadCached(QString url, QSize shown) {
    const QString key = memoryKey(url, shown);
    if (const QImage* hit = memory_.object(key)) co_return *hit;
    if (closing_) co_return QImage();
    ++pending_;
    QPointer<ImageLoader> self(this);
    QImage image;
    try {
        auto reading = QtConcurrent::run(&decoders_, readDisk, diskPath(url), shown);
        image = co_await reading;
    } catch (...) {
        // A missing or broken file is a miss.
    }
    if (!self) co_return image;
    if (!image.isNull()) remember(key, image);
    finish();
    co_return image;
}

QCoro::Task<QImage> ImageLoader::load(QString url, QSize shown) {
    QPointer<ImageLoader> self(this);
    auto fromDisk = loadCached(url, shown);
    QImage image = co_await fromDisk;
    if (!self || !image.isNull() || !network_ || closing_) co_return image;
    ++pending_;
    try {
        auto fetching = fetch(url, shown);
        image = co_await fetching;
    } catch (...) {
        // fetch() does not throw; nothing from a network answer may reach the event loop.
        image = QImage();
    }
    if (self) finish();
    co_return image;
}

void ImageLoader::wake(std::vector<std::coroutine_handle<>>& list) {
    for (std::coroutine_handle<> h : std::exchange(list, {})) {
        if (closing_)
            h.resume();
        else
            QMetaObject::invokeMethod(
                this, [h] { h.resume(); }, Qt::QueuedConnection);
    }
}

void ImageLoader::releaseSlot() {
    --running_;
    if (slotWaiters_.empty()) return;
    // One freed slot: the next waiter in line takes it.
    std::vector<std::coroutine_handle<>> next{slotWaiters_.front()};
    slotWaiters_.erase(slotWaiters_.begin());
    wake(next);
}

QCoro::Task<QImage> ImageLoader::fetch(QString url, QSize shown) {
    QPointer<ImageLoader> self(this);
    // One download per address: later callers wait for the first, then read what it stored.
    if (auto waiting = inFlight_.find(url); waiting != inFlight_.end()) {
        co_await Wait{&*waiting};
        if (!self || closing_) co_return QImage();
        auto reading = loadCached(url, shown);
        co_return co_await reading;
    }
    inFlight_.insert(url, {});
    while (running_ >= maxParallel && !closing_)
        co_await Wait{&slotWaiters_};
    QByteArray bytes;
    if (!closing_) {
        ++running_;
        auto downloading = download(url);
        bytes = co_await downloading;
        releaseSlot();
    }
    QImage image;
    if (!bytes.isEmpty() && !closing_) {
        auto decoding = QtConcurrent::run(&decoders_, decode, bytes, shown);
        image = co_await decoding;
        if (!self) co_return image;
    }
    if (!image.isNull()) {
        // Memory and disk both hold only pictures that decoded; the disk keeps the bytes as
        // they came, for any size.
        remember(memoryKey(url, shown), image);
        auto writing = QtConcurrent::run(writeDisk, diskPath(url), bytes);
        co_await writing;
        if (!self) co_return image;
    }
    auto waiters = inFlight_.take(url);
    wake(waiters);
    Q_EMIT loaded(url);
    co_return image;
}

QCoro::Task<QByteArray> ImageLoader::download(QString url) {
    QNetworkRequest request{QUrl(url)};
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(limits_.idleMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = manager_->get(request);
    // Bytes wait in the network layer until they are read: a stream that never ends cannot
    // fill the memory faster than it is counted here.
    reply->setReadBufferSize(256 * 1024);
    downloads_.emplace_back(reply);

    // The handlers below never throw: an exception must not reach the event loop.
    QByteArray body;
    bool refused = false, slow = false;
    QObject scope; // the connections end with this call
    const auto refuse = [&refused, reply]() noexcept {
        refused = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, [reply, &refused, refuse]() noexcept {
        if (refused) return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) refuse();
    });
    // Counted as they arrive, whatever the transfer encoding.
    const auto take = [reply, &body, &refused, refuse]() noexcept {
        if (refused || !reply->isOpen()) return;
        try {
            if (reply->bytesAvailable() > maxBytes - body.size()) return refuse();
            body.append(reply->readAll());
        } catch (...) {
            refuse();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &scope, take);
    QObject::connect(reply, &QNetworkReply::redirected, &scope, [&body]() noexcept { body.clear(); });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &scope, refuse);
    deadline.start(limits_.deadlineMs);
    QTimer slowness;
    slowness.setSingleShot(true);
    QObject::connect(&slowness, &QTimer::timeout, &scope, [this, &slow, refuse]() noexcept {
        if (slow_ >= maxParallel - 1) return refuse();
        slow = true;
        ++slow_;
    });
    slowness.start(limits_.slowMs);

    co_await Finished{reply};
    deadline.stop();
    slowness.stop();
    take();
    if (slow) --slow_;
    std::erase(downloads_, QPointer<QNetworkReply>(reply));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !refused && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    reply->deleteLater();
    if (!ok) body.clear();
    co_return body;
}

} // namespace veyra
